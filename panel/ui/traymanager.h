#pragma once
// The tray icon and its menu (show, then quit). Closing the main window only hides it: the
// tray brings it back, and its quit entry is the one way to end the program. The icon follows
// the theme's logo, the entries the language. User-interface thread only.

#include "glang.h"

#include <QObject>
#include <QSystemTrayIcon>

class Controller;
class QAction;
class QMenu;
class QWidget;

class TrayManager : public QObject, public GLang {
    Q_OBJECT

public:
    // Neither is owned; the window must outlive the tray (the icon and the menu are its
    // children). Makes nothing until setup.
    TrayManager(QWidget* window, Controller* controller);

    // Makes the icon, its menu and its actions and shows the icon. Once.
    void setup();
    // The icon from the current theme's logo.
    void refreshIcon();
    // The entries' texts in the current language.
    void retranslate();

public slots:
    // Ends the application's event loop.
    void quit();
    // Shows the window in its normal state and activates it.
    void restory();
    // A single click (Trigger) restores the window; every other reason is ignored.
    void trayIconAction(QSystemTrayIcon::ActivationReason reason);

private:
    Controller* m_controller = nullptr;
    QWidget* m_window = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_showAction = nullptr;
};
