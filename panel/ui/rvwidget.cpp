#include "rvwidget.h"

#include "constants.h"

#include <QApplication>
#include <QBitmap>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// The corners' radius in pixels, the same at every scale.
constexpr int kCornerRadius = 8;

QPointer<QWidget>& anchorWindow()
{
    static QPointer<QWidget> anchor;
    return anchor;
}

QRect globalRect(const QWidget* window)
{
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

// Centred over the square of side H at the window's left, where the main window keeps its
// panels, and a quarter of the free height down.
QPoint overWindow(const QRect& window, const QSize& dialog)
{
    return QPoint(window.x() + (window.height() - dialog.width()) / 2,
                  window.y() + (window.height() - dialog.height()) / 4);
}

QPoint onScreen(const QRect& screen, const QSize& dialog)
{
    return QPoint(screen.x() + (screen.width() - dialog.width()) / 2,
                  screen.y() + (screen.height() - dialog.height()) / 4);
}

bool holdsUnsafeCharacter(const QString& password)
{
    for (const QChar c : password) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('%'))
            return true;
    }
    return false;
}

} // namespace

bool isAcceptablePassword(const QString& password)
{
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(kPasswordRule));
    return rule.match(password).hasMatch() && !holdsUnsafeCharacter(password);
}

RvWidget::RvWidget(QWidget* parent)
    : QDialog(parent)
{
}

void RvWidget::setupFrame()
{
    setMinimumWidth(int(scaled(320)));
    setProperty("forUse", QStringLiteral("window"));
    setWindowModality(Qt::ApplicationModal);
    // Qt::Dialog kept beside the frameless hint, so that a dialog given a parent stays a window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(int(scaled(30)), int(scaled(20)), int(scaled(30)), int(scaled(20)));

    m_titleLabel = new QLabel(this);
    m_layout->addWidget(m_titleLabel);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    m_layout->addWidget(rule);
    m_layout->addSpacing(int(scaled(10)));
}

void RvWidget::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
    setWindowTitle(title);
}

void RvWidget::showRounded()
{
    adjustSize();
    if (QWidget* active = QApplication::activeWindow())
        move(overWindow(globalRect(active), size()));
    else if (QWidget* anchor = anchorWindow())
        move(overWindow(globalRect(anchor), size()));
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(onScreen(screen->availableGeometry(), size()));
    setRoundedMask();
}

void RvWidget::setAnchorWindow(QWidget* window)
{
    anchorWindow() = window;
}

void RvWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    setRoundedMask();
}

// Polished first: before the dialog is shown, its children have not got the theme's fonts yet.
void RvWidget::growToFit()
{
    ensurePolished();
    resize(size().expandedTo(sizeHint()));
}

RvWidget::ButtonRow RvWidget::addButtonRow(QWidget* leading)
{
    ButtonRow buttons;
    buttons.row = new QWidget(this);
    buttons.layout = new QHBoxLayout(buttons.row);
    if (leading)
        buttons.layout->addWidget(leading);
    buttons.layout->addStretch();
    buttons.confirm = new QPushButton(text(QStringLiteral("common.confirm")), buttons.row);
    buttons.confirm->setProperty("forUse", QStringLiteral("yes"));
    buttons.layout->addWidget(buttons.confirm);
    buttons.layout->addSpacing(int(scaled(10)));
    buttons.cancel = new QPushButton(text(QStringLiteral("common.cancel")), buttons.row);
    buttons.cancel->setProperty("forUse", QStringLiteral("no"));
    buttons.layout->addWidget(buttons.cancel);
    m_layout->addWidget(buttons.row);
    return buttons;
}

// Opaque inside a rounded rectangle over the whole dialog, transparent at the corners.
void RvWidget::setRoundedMask()
{
    if (size().isEmpty())
        return;
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(mask.rect(), kCornerRadius, kCornerRadius);
    painter.end();
    setMask(mask);
}
