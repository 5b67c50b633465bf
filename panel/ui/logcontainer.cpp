#include "logcontainer.h"

#include "controller.h"
#include "service.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Line breaks inside one paragraph: a "\n" given to the text cursor would start a new one,
// and a "\r" would stay in the text.
QString withLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

QPushButton* makeTab(const QString& text)
{
    auto* tab = new QPushButton(text);
    tab->setProperty("forUse", QStringLiteral("tabBtn"));
    tab->setCursor(Qt::PointingHandCursor);
    tab->setCheckable(true);
    return tab;
}

} // namespace

LogContainer::LogContainer(Controller* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    buildTabs();
    m_allTab->setChecked(true);
    showAll();
    refresh();
}

void LogContainer::buildTabs()
{
    m_buttonGroup = new QButtonGroup(this);
    m_tabBar = new QWidget(this);
    m_tabBar->setProperty("forUse", QStringLiteral("tabContainer"));
    m_tabLayout = new QHBoxLayout(m_tabBar);
    m_tabLayout->setAlignment(Qt::AlignLeft);
    m_tabLayout->setContentsMargins(0, 0, 0, int(scaled(8)));
    m_tabLayout->setSpacing(int(scaled(12)));

    m_allTab = makeTab(text(QStringLiteral("window.startLog")));
    m_tabLayout->addWidget(m_allTab);
    m_buttonGroup->addButton(m_allTab, 0);
    // Every configured service has a tab, Windows service or not, ignored or not.
    const QList<Service*> services = m_controller->services();
    for (int i = 0; i < services.size(); ++i) {
        QPushButton* tab = makeTab(services.at(i)->title());
        m_tabLayout->addWidget(tab);
        m_buttonGroup->addButton(tab, i + 1);
    }

    m_textView = new QTextEdit(this);
    m_textView->setReadOnly(true);
    connect(m_buttonGroup, SIGNAL(buttonClicked(int)), this, SLOT(serviceClicked(int)));
    m_buttonGroup->setExclusive(true);
}

void LogContainer::refresh()
{
    m_allTab->setText(text(QStringLiteral("window.startLog")));
    m_tabBar->setMinimumWidth(0);
    fitToParent();
    m_tabBar->adjustSize();

    const int width = this->width();
    const int height = this->height();
    const int tabWidth = m_tabBar->width();
    const int tabHeight = m_tabBar->height();
    const int left = int(scaled(40) + height * m_ratio);
    const int top = int(scaled(20));
    const int right = int(scaled(30));
    const int bottom = int(scaled(10));
    const int gap = int(scaled(10));
    const int available = width - left - right;

    // A strip wider than the room keeps its right end inside the right margin.
    m_tabBar->move(available < tabWidth ? width - right - tabWidth : left, top);
    m_tabBar->setMinimumWidth(width - m_tabBar->x() - right);
    // While the window is narrow (log hidden) there is no room: no size below zero.
    const QSize textSize(qMax(0, available), qMax(0, height - top - tabHeight - gap - bottom));
    m_textView->setMinimumSize(textSize);
    m_textView->setMaximumSize(textSize);
    m_textView->move(left, top + tabHeight + gap);

    serviceClicked(m_currentTab);
}

void LogContainer::fitToParent()
{
    const QWidget* parent = parentWidget();
    const int parentWidth = parent->width();
    const int parentHeight = parent->height();
    const int width = int((parentWidth - parentHeight) + parentHeight * m_ratio);
    setMinimumSize(width, parentHeight);
    setMaximumSize(width, parentHeight);
    move(parentWidth - width, 0);
}

void LogContainer::appendMsg(MsgResult msg)
{
    m_messages.append(msg);
    if (isShownInCurrentTab(msg))
        showMessage(msg);
    applyLineSpacing();
}

void LogContainer::serviceClicked(int id)
{
    m_currentTab = id;
    if (Service* service = tabService(id))
        showServiceLog(service);
    else
        showAll();
}

void LogContainer::showAll()
{
    clearView();
    for (const MsgResult& msg : qAsConst(m_messages))
        showMessage(msg);
    applyLineSpacing();
}

void LogContainer::showServiceLog(Service* service)
{
    clearView();
    for (const MsgResult& msg : qAsConst(m_messages)) {
        if (service->isName(msg.serviceId))
            showMessage(msg);
    }
    applyLineSpacing();
}

QString LogContainer::render(MsgResult msg)
{
    return message(msg);
}

void LogContainer::applyLineSpacing()
{
    QTextDocument* document = m_textView->document();
    QTextBlockFormat format;
    format.setLineHeight(10, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    m_textView->setTextCursor(cursor);
    m_textView->ensureCursorVisible();
    // The last paragraph may wrap below its first line: show its end too.
    QScrollBar* scrollBar = m_textView->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
}

void LogContainer::showMessage(const MsgResult& msg)
{
    appendParagraph(render(msg));
    if (!msg.extra.isEmpty())
        appendParagraph(msg.extra);
}

// Plain text, never markup: command output and titles may hold "<", ">" and "&".
void LogContainer::appendParagraph(const QString& text)
{
    QTextCursor cursor(m_textView->document());
    cursor.movePosition(QTextCursor::End);
    // The first paragraph goes into the block an empty document has; an empty text is a
    // paragraph too.
    if (m_hasParagraph)
        cursor.insertBlock();
    cursor.insertText(withLineBreaks(text));
    m_hasParagraph = true;
}

void LogContainer::clearView()
{
    m_textView->clear();
    m_hasParagraph = false;
}

bool LogContainer::isShownInCurrentTab(const MsgResult& msg) const
{
    Service* service = tabService(m_currentTab);
    return !service || service->isName(msg.serviceId);
}

Service* LogContainer::tabService(int id) const
{
    const QList<Service*> services = m_controller->services();
    return id >= 1 && id <= services.size() ? services.at(id - 1) : nullptr;
}
