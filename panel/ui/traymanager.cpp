/*
 * Puts the program in the system tray. setup makes the icon, menu and actions that the other
 * methods use, so it must run before refreshIcon or retranslate; clicks on the icon and the menu's
 * entries arrive as signals at the slots below.
 */
#include "traymanager.h"

#include "controller.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QWidget>

TrayManager::TrayManager(QWidget* window, Controller* controller)
    : m_controller(controller)
    , m_window(window)
{
}

void TrayManager::setup()
{
    m_trayIcon = new QSystemTrayIcon(m_window);
    m_trayIcon->setIcon(QIcon(m_controller->logoPath()));
    // Connected by signature text, so the enum must be written with its class name on both sides.
    connect(m_trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(trayIconAction(QSystemTrayIcon::ActivationReason)));

    m_trayMenu = new QMenu(m_window);
    m_trayMenu->setProperty("forUse", QStringLiteral("tray"));
    m_showAction = new QAction(text(QStringLiteral("tray.show")), this);
    m_quitAction = new QAction(text(QStringLiteral("tray.quit")), this);
    connect(m_showAction, SIGNAL(triggered()), this, SLOT(restory()));
    connect(m_quitAction, SIGNAL(triggered()), this, SLOT(quit()));

    // The icon does not take ownership of the menu; the window, its parent, deletes it.
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayMenu->addAction(m_showAction);
    m_trayMenu->addAction(m_quitAction);
    m_trayIcon->show();
}

void TrayManager::refreshIcon()
{
    m_trayIcon->setIcon(QIcon(m_controller->logoPath()));
}

void TrayManager::retranslate()
{
    m_showAction->setText(text(QStringLiteral("tray.show")));
    m_quitAction->setText(text(QStringLiteral("tray.quit")));
}

void TrayManager::quit()
{
    QApplication::quit();
}

void TrayManager::restory()
{
    // Brings back a hidden as well as a minimised window.
    m_window->showNormal();
    m_window->activateWindow();
}

void TrayManager::trayIconAction(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        restory();
}
