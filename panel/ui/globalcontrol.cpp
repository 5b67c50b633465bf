/*
 * Shows the buttons that match the controller's state and passes their clicks on as signals.
 * updateState picks the visible buttons and always ends in retranslate, which sets texts, widths
 * and position. The order matters, because the panel's width, and so its centring, depends on
 * which buttons are visible.
 */
#include "globalcontrol.h"

#include "constants.h"
#include "controller.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

QPushButton* makeButton(const char* forUse, bool pointing)
{
    auto* button = new QPushButton;
    button->setProperty("forUse", QString::fromLatin1(forUse));
    if (pointing)
        button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

GlobalControl::GlobalControl(Controller* controller, QWidget* parent)
    : QWidget(parent)
{
    // A QWidget subclass needs this attribute to paint a background given by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    m_buttonLayout = new QHBoxLayout;
    m_buttonLayout->setSpacing(int(scaled(16)));
    setLayout(m_buttonLayout);
    // Must be set before updateState() below, which reads the state through it.
    m_controller = controller;

    m_installButton = makeButton("installBtn", true);
    m_buttonLayout->addWidget(m_installButton);
    connect(m_installButton, SIGNAL(clicked()), this, SLOT(sendOneSetup()));
    // No click is connected to this button, and it keeps the normal cursor.
    m_installingButton = makeButton("installBtn", false);
    m_buttonLayout->addWidget(m_installingButton);
    m_stopButton = makeButton("uninstallBtn", true);
    m_buttonLayout->addWidget(m_stopButton);
    m_visitButton = makeButton("uninstallBtn", true);
    m_buttonLayout->addWidget(m_visitButton);
    m_visitButton->hide();
    connect(m_stopButton, SIGNAL(clicked()), this, SLOT(sendOneStop()));
    connect(m_visitButton, SIGNAL(clicked()), this, SLOT(sendVisit()));
    show();

    updateState();
}

void GlobalControl::updateState()
{
    const QString state = m_controller->state();
    if (state == kStateNotInstalled) {
        m_installButton->show();
        m_installingButton->hide();
        m_visitButton->hide();
        m_stopButton->hide();
    } else if (state == kStateInstalling) {
        m_installButton->hide();
        m_installingButton->show();
        m_visitButton->hide();
        m_stopButton->hide();
    } else if (state == kStateInstalled) {
        m_installButton->hide();
        m_installingButton->hide();
        m_visitButton->show();
        m_stopButton->show();
    }
    retranslate();
}

void GlobalControl::retranslate()
{
    // The left square is as wide as the window is high, so the height serves for both directions.
    const int height = parentWidget()->height();
    const int gap = int(scaled(16));
    const QList<QPushButton*> buttons = {m_installButton, m_installingButton, m_stopButton, m_visitButton};
    // The minimum of the last call is dropped first; otherwise a button could never become
    // narrower after a change of text or scale.
    for (QPushButton* button : buttons)
        button->setMinimumWidth(0);
    m_installButton->setText(text(QStringLiteral("window.notInstalled")));
    m_installingButton->setText(text(QStringLiteral("window.installing")));
    m_stopButton->setText(text(QStringLiteral("window.installed.stop")));
    m_visitButton->setText(text(QStringLiteral("window.installed.visit")));
    for (QPushButton* button : buttons)
        button->adjustSize();

    const int rowWidth = layoutWidthA(height, gap);
    // Solves 2 * minimum + gap = 3 * rowWidth + 2 * gap. With rows of 100 and a gap of 16 it gives
    // (300 + 16) * 0.5 = 158, and 2 * 158 + 16 = 332 = 300 + 32.
    const int minimum = int((3 * rowWidth + scaled(16)) * 0.5);
    for (QPushButton* button : buttons)
        button->setMinimumWidth(minimum);
    adjustSize();
    // Comes after adjustSize, as it needs the final width: at height 600 and width 332, x is 300 -
    // 166 = 134 and y is 200.
    move(height / 2 - width() / 2, height / 3);
}

void GlobalControl::sendOneSetup()
{
    emit oneClickSetup();
}

void GlobalControl::sendOneStop()
{
    emit oneClickStop();
}

void GlobalControl::sendVisit()
{
    emit clickVisit();
}
