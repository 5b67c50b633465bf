#pragma once
// The panel's hub: one object, made by main and living until the event loop has ended. It owns
// the layered configuration, the user state, the product, the application entries, the services
// and the main window; it starts the whole-installation operations on worker threads and
// routes what they report to the window; it computes the aggregate state and publishes the
// substitution variables.
//
// Threads: construction, the operations and the slots run on the user-interface thread. The
// readers of the configuration and of the user state (theme, userValue, userBool and the like)
// may be called from any thread; the user state is read and written under userStateMutex().
// No reader raises: a value of the wrong kind, or a document that could not be parsed, reads
// as absent and gives the default.
//
// Lifetime: what the Controller makes lives as long as it does. Workers it started may still
// run when the event loop ends: shutdown() waits for them, and the destructor releases nothing
// while one still runs.

#include "msgresult.h"
#include "servicehost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class AppInstaller;
class ControllerUi;
class ControllerView;
class LayeredYaml;
class ProductService;
class QThread;
class Service;
class YamlFile;

class Controller final : public QObject, public ServiceHost {
    Q_OBJECT

public:
    // Loads everything, refreshes the services' states and publishes the variables. With a ui,
    // makes the main window through it, calls the services' after-window hooks and shows the
    // window; without one, no window is made. On an installation path that breaks the rule
    // only the path error is shown (through the ui, else on standard error, after which the
    // event loop ends as soon as it runs) and nothing is loaded. The ui is not owned.
    explicit Controller(ControllerUi* ui = nullptr);
    ~Controller() override;

    // The title and text of the installation-path error, exactly as shown.
    static QString pathErrorTitle();
    static QString pathErrorText();

    // Construction steps, in the order the constructor runs them.
    void computeScale();
    // The scale of a screen: 96 dpi gives 1.0, 120 gives 1.25, each times the pixel ratio.
    static float scaleFor(qreal dpi, qreal ratio);
    bool isInstallPathValid() const;
    // Whether the path holds only letters, digits, "_", "\", "/" and ":"; the empty path passes.
    static bool isInstallPathAllowed(const QString& path);
    void loadConfig();
    // An unparsable user-state file is set aside as tmp/rigdock.yml.bad-<yyyyMMddHHmmss>, so
    // the first save cannot overwrite it, and the panel goes on with an empty state.
    void loadUserState();
    void initLanguage();
    // Makes the language of the code current (installation copy over the shipped file); an
    // empty code loads no texts. The document replaced stays alive, as texts made from it may.
    static void loadLanguage(const QString& code);
    void initProductService();
    void loadAppEntries();
    void loadServices();

    // The user's theme when set, else "common.theme", else "blue".
    QString theme() const;
    void setTheme(const QString& name);
    // The user's language, default "zh-cn".
    QString language() const;
    void setLanguage(const QString& code);
    QString logoPath() const;
    // "common.title" (default "window.title", a language key) and "common.version" ("1.0.0").
    QString title() const;
    QString version() const;

    // ServiceHost. A password key reads revealed; a protected text that does not open reads
    // empty. userState() is null after an installation-path error.
    QString userValue(const QString& dottedKey) const override;
    bool userBool(const QString& dottedKey, bool defaultValue) const override;
    YamlFile* userState() const override;
    QString productCode() const override;
    // The window as a QObject, for services that connect their signals to its slots by name;
    // null without a window or when the view is no QObject.
    QObject* mainWindowObject() const override;

    ControllerView* mainWindow() const { return m_mainWindow.get(); }
    LayeredYaml* config() const { return m_config.get(); }
    ProductService* product() const { return m_product.get(); }
    QString productLaunch() const;
    bool backupEnabled() const;
    QList<Service*> apps() const { return m_apps; }
    QList<Service*> services() const { return m_services; }
    // The first service whose id is "apache" in any case; null when none.
    Service* apacheService() const;
    bool allowIgnoredActions() const { return true; }

    // The aggregate state: "notInstalled", "installing" or "installed"; empty before loading.
    QString state() const { return m_globalState; }
    // With refreshEach, every service's state is queried first (one sc per service, on this
    // thread). "installed" when every Windows service that is not ignored runs, and there is one.
    void refreshState(bool refreshEach);
    // The services in order: Windows services unless ignored (or withIgnored), and the others
    // only withNonWindows.
    QList<Service*> filteredServices(bool withNonWindows, bool withIgnored) const;
    // The seven base variables, then every service's, entry's and the product's own; a later
    // writer of a name wins.
    void registerVariables();
    void notifyWindowCreated();
    // Title, one version line per service (its version command's output, else the definition's
    // "version"), the product's version and the base path. Runs the version commands here.
    QList<MsgResult> aboutInfo() const;

    // The whole-installation operations, the reinstall of one service and the backup, each on
    // a worker of its own whose reports reach the slots below. One-click setup shows
    // "installing" at once. Workers are released once their last signal has been delivered.
    void oneClickSetup();
    void oneClickStop();
    void uninstallAll();
    void reinstallService(Service* service);
    void startBackup();
    // Every configuration file from its template, on this thread; the reports reach nobody.
    // False at the first file that cannot be written.
    bool rewriteAllConfigs();

    // Hands the message to the window's log view.
    void showMessage(const MsgResult& message);
    void refreshGlobalControl();

    // Waits at most ms in all for the workers this Controller started; true when none runs.
    bool shutdown(int ms);

public slots:
    void onReceiveMsg(const QVariant& message);
    void onOneInstallFinished(bool ok);
    void onOneStopFinished(bool ok);
    void onOneUninstallFinished(bool ok);
    void onStateChanged(const QString& progress);
    void onServiceStateChanged(const QString& progress);
    // Brings the window to the front; the text is not read. Nothing without a window.
    void toActiveWindow(const QString& message);

private:
    void reportPathError(ControllerUi* ui);
    // A whole-installation worker whose result goes to the finish slot (a SLOT() text).
    AppInstaller* makeAppInstaller(const char* finishSlot);
    // Connects a worker's signal to a slot of this Controller by their names.
    void connectWorker(QThread* worker, const char* signal, const char* slot);
    // Keeps a non-owning pointer to a worker just started, for shutdown().
    void trackWorker(QThread* worker);
    bool anyWorkerRunning() const;
    // Leaves everything a still running worker may reach alive.
    void releaseNothing();

    std::unique_ptr<ControllerView> m_mainWindow;
    QString m_globalState;
    std::unique_ptr<LayeredYaml> m_config;
    std::unique_ptr<YamlFile> m_userState;
    // Every definition made while loading, also of a switched-off service.
    std::vector<std::unique_ptr<LayeredYaml>> m_definitions;
    std::unique_ptr<ProductService> m_product;
    std::vector<std::unique_ptr<Service>> m_ownedApps;
    std::vector<std::unique_ptr<Service>> m_ownedServices;
    QList<Service*> m_apps;
    QList<Service*> m_services;
    QList<QPointer<QThread>> m_workers;
};
