#include "rvpopupmenu.h"

#include "gbus.h"

#include <QCursor>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// The check mark is a glyph of the icon font, at U+2714.
const QString kCheckMark = QString(QChar(0x2714));

bool isCursorInside(const QWidget* widget)
{
    const QPoint at = widget->mapFromGlobal(QCursor::pos());
    return QRect(0, 0, widget->width(), widget->height()).contains(at);
}

} // namespace

RvPopupMenu::RvPopupMenu(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setProperty("forUse", QStringLiteral("customMenu"));
    setProperty("forRadius", QStringLiteral("mainMenu"));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, int(scaled(4)), 0, int(scaled(4)));
    m_layout->setSpacing(0);

    // By signature, as every menu listens to the one bus.
    if (!connect(GBus::instance(), SIGNAL(pressed()), this, SLOT(closeMenu())))
        qWarning("RvPopupMenu: cannot connect GBus::pressed");
    if (!connect(GBus::instance(), SIGNAL(closeMenu()), this, SLOT(forceCloseMenu())))
        qWarning("RvPopupMenu: cannot connect GBus::closeMenu");
}

void RvPopupMenu::addButton(RvPopupButton* entry)
{
    entry->adjustSize();
    m_layout->addWidget(entry);
    m_buttons.append(entry);
}

void RvPopupMenu::setCompanion(QWidget* widget)
{
    m_companion = widget;
}

void RvPopupMenu::setNested(bool value)
{
    m_nested = value;
}

void RvPopupMenu::hideSubMenus()
{
    for (RvPopupButton* entry : qAsConst(m_buttons))
        entry->hideSubMenu();
}

void RvPopupMenu::adjustSizes()
{
    for (RvPopupButton* entry : qAsConst(m_buttons))
        entry->adjustSizes();
    adjustSize();
}

void RvPopupMenu::closeMenu()
{
    if (m_nested || !isVisible())
        return;
    if (isCursorInside(this))
        return;
    for (RvPopupButton* entry : qAsConst(m_buttons)) {
        if (entry->isCursorInSubMenu())
            return;
    }
    hideAll();
}

void RvPopupMenu::forceCloseMenu()
{
    if (m_nested)
        return;
    hideAll();
}

void RvPopupMenu::hideAll()
{
    hideSubMenus();
    hide();
    if (m_companion)
        m_companion->hide();
}

RvPopupButton::RvPopupButton(RvPopupMenu* menu)
    : QPushButton(nullptr)
    , m_menu(menu)
{
    // First, so that onClicked runs before the slots the owner connects later.
    connect(this, &QPushButton::clicked, this, &RvPopupButton::onClicked);

    m_checkMark = new QLabel(this);
    m_checkMark->setProperty("forUse", QStringLiteral("checked"));
    m_checkMark->setText(kCheckMark);
    m_checkMark->adjustSize();
    m_checkMark->move(int(scaled(5)), int(scaled(3)));
    m_checkMark->hide();
}

void RvPopupButton::setSubMenu(RvPopupMenu* subMenu)
{
    // Unpolished and polished again, so that the sheet sees the new "forRadius".
    style()->unpolish(subMenu);
    m_subMenu = subMenu;
    subMenu->setNested(true);
    subMenu->setProperty("forRadius", QStringLiteral("nestedMenu"));
    subMenu->hide();
    style()->polish(subMenu);
}

void RvPopupButton::hideSubMenu()
{
    if (m_subMenu)
        m_subMenu->hide();
}

void RvPopupButton::adjustSizes()
{
    if (m_subMenu)
        m_subMenu->adjustSize();
    adjustSize();
}

bool RvPopupButton::isCursorInSubMenu() const
{
    return m_subMenu && m_subMenu->isVisible() && isCursorInside(m_subMenu);
}

void RvPopupButton::showCheckMark(bool value)
{
    m_checked = value;
    m_checkMark->setVisible(value);
}

// Placed in the submenu's parent: the active window may be none (another program took the focus,
// or a modal dialog has just closed), and a submenu without a parent is a window of its own.
void RvPopupButton::enterEvent(QEvent* event)
{
    if (m_menu)
        m_menu->hideSubMenus();
    if (m_subMenu) {
        QPoint at = mapToGlobal(QPoint(0, 0));
        if (QWidget* parent = m_subMenu->parentWidget())
            at = parent->mapFromGlobal(at);
        m_subMenu->move(at.x() + width() + 1, at.y());
        m_subMenu->show();
    }
    QPushButton::enterEvent(event);
}

void RvPopupButton::onClicked()
{
    if (!m_subMenu)
        GBus::instance()->emitCloseMenu();
}
