#pragma once
// The panel's only top-level window: frameless and translucent, its outline and colours from
// the current theme's background picture and style sheet. The left part is a square of the
// window's height holding the logo, the one-click panel, the service list, the web-server panel
// and the footer, with the title-button column (close, menu) at its left and the log toggle at
// its right; with the log shown the window widens to the right for the log view. It also owns
// the tray icon and the HTTP request the virtual-machine service asks for. Its parts carry
// object names ("logo", "footor", "logToggle", "titleWrapper", "closeButton", "menuButton",
// "popupMenu", "themePicture", "serviceContainer", ...).
//
// Made once by the Controller, with no parent, and shown by it; closing only hides it (only
// the tray's quit ends the program). User-interface thread only.

#include "controllerview.h"
#include "glang.h"
#include "gscale.h"
#include "rvhttprequest.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <memory>
#include <string>

class ApacheSetting;
class Controller;
class GlobalControl;
class LogContainer;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RvPopupButton;
class RvPopupMenu;
class ServiceContainer;
class TrayManager;

class MainWindow : public QMainWindow, public GScale, public GLang, public ControllerView {
    Q_OBJECT

public:
    // Builds the whole window, starts the PATH additions, rewrites the configuration files and
    // fills the log with the about lines. The controller is not owned and outlives the window.
    MainWindow(Controller* controller, QWidget* parent);
    ~MainWindow() override;

    // ControllerView.
    void appendLog(const MsgResult& message) override;
    void refreshGlobalControl() override;
    void updateServiceStates(const QString& text) override;
    void raiseView() override { raise(); }
    void activateView() override { activateWindow(); }
    void showView() override { show(); }

    // Switch, store in the user state and show at once.
    void setLanguage(const QString& code);
    void setTheme(const QString& name);

    bool isLogVisible() const { return m_logVisible; }
    // The page the help and update entries open when the configuration names none.
    static QString defaultSiteUrl();

public slots:
    void toggleLog();
    // The close question (unless switched off), then hide to the tray.
    void closeApp();
    // The sender's object name is the language or theme chosen.
    void onLangChanged();
    void onThemeChanged();
    void onClickViewService();
    void onClickUninstall();
    void onClickBackup();
    void onClickViewHelp();
    void onClickUpdateHelp();
    // Free ports and the database password first, then the one-click setup.
    void OneClickSetup();
    void oneClickStop();
    void clickVisit();
    void showMenu();
    // The scale of the screen under the cursor, then everything laid out again.
    void resized();
    // Called over a blocking queued connection from the virtual-machine worker, which waits
    // until the reply's body (or, after the time-out, nothing new) is in response.
    void OnHttpPostData(std::shared_ptr<std::string> url, std::shared_ptr<std::string> body,
                        std::shared_ptr<std::string> response);
    void OnNotifyPonderaInfo(std::shared_ptr<std::string> domain, int httpPort, int httpsPort);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A file of a theme's folder, "rigdock/res/theme/<theme>" + file below the base path.
    static QString themeFile(const QString& theme, const QString& file);
    int currentScreen() const;
    void loadLanguage();
    void applyTheme();
    void initLogo();
    void initFooter();
    void initServiceArea();
    void initTitleButtons();
    void initPopupMenu(QPushButton* menuButton);
    void initLogToggle();
    void showLog();
    void hideLog();
    void showExtendBackground();
    void showShrinkBackground();
    void showBackground(const QString& picture);
    void refreshAll();
    void retranslate();
    void retranslateMenu();
    void startEnvRunner();
    void initData();
    void connectScreens();
    void openUrl(const QString& address);

    std::unique_ptr<TrayManager> m_trayManager;
    Controller* m_controller = nullptr;
    bool m_logVisible = true;
    QString m_theme;
    QString m_language;
    QPixmap m_background;
    QLabel* m_logoLabel = nullptr;
    QLabel* m_footerLabel = nullptr;
    QWidget* m_titleWrapper = nullptr;
    QPushButton* m_logToggleButton = nullptr;
    GlobalControl* m_globalControl = nullptr;
    ServiceContainer* m_serviceContainer = nullptr;
    LogContainer* m_logContainer = nullptr;
    ApacheSetting* m_apacheSetting = nullptr;
    QVBoxLayout* m_titleLayout = nullptr;
    RvPopupMenu* m_popupMenu = nullptr;
    QLabel* m_themePicture = nullptr;
    RvPopupButton* m_viewServiceButton = nullptr;
    RvPopupButton* m_sysBackupButton = nullptr;
    RvPopupButton* m_languageButton = nullptr;
    RvPopupButton* m_viewHelpButton = nullptr;
    RvPopupButton* m_checkUpdateButton = nullptr;
    RvPopupButton* m_switchThemeButton = nullptr;
    RvPopupButton* m_removeServiceButton = nullptr;
    RvPopupButton* m_langZhCnButton = nullptr;
    RvPopupButton* m_langZhTwButton = nullptr;
    RvPopupButton* m_langEnButton = nullptr;
    RvPopupButton* m_themeBlueButton = nullptr;
    RvPopupButton* m_themeGreenButton = nullptr;
    RvPopupButton* m_themePinkButton = nullptr;
    RvHttpRequest m_httpRequest;
    const int m_baseHeight = 570;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QPoint m_pressPosition;
};
