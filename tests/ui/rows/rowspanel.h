#pragma once
// What the tests of the service rows and the web-server panel share: the installed tree of a
// window test (WindowTree) with the English texts fixed by the test, and the one Controller of
// the executable over the test's services, made with the panel's own ControllerUi, so that the
// rows and the web-server panel are those of the real MainWindow. Made once per executable (the
// process-wide context allows one); going out of scope runs "scsim reset" on the tree's own
// folder and removes it.

#include "msgresult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ApacheSetting;
class Controller;
class MainWindow;
class QAction;
class ServiceContainer;
class ServiceControl;

class RowsPanel final {
public:
    RowsPanel();
    ~RowsPanel();
    RowsPanel(const RowsPanel&) = delete;
    RowsPanel& operator=(const RowsPanel&) = delete;

    // Empty when the tree is ready, else what failed.
    QString error() const;
    QString root() const;
    QString path(const QString& relative) const;
    bool writeFile(const QString& relative, const QByteArray& content) const;
    QByteArray readFile(const QString& relative) const;
    // fakesvc as bin/<id>/bin/<id>.exe.
    bool addFakeService(const QString& id) const;

    // Builds the Controller over the "service" items, and with it the main window, shown at
    // the screen's top-left, in English. Once.
    bool start(const QByteArray& serviceItems);
    Controller* controller() const;
    MainWindow* window() const;
    // The window's service list and web-server panel.
    ServiceContainer* list() const;
    ApacheSetting* apachePanel() const;
    ServiceControl* row(const QString& id) const;
    // Switches the language as the window's language menu does.
    void setLanguage(const QString& code);

    // The language keys of what the one-click panel offers, left to right: "window.notInstalled",
    // "window.installing", "window.installed.stop", "window.installed.visit".
    QStringList oneClickOffers() const;

    // Every message the log view received since start() returned (the about lines before it
    // are left out), in order.
    QList<MsgResult> messages() const;

    struct ToolResult {
        bool finished = false;
        int exitCode = -1;
        QByteArray out;
    };
    // A stand-in (sc, net, scsim, ...) over the tree's service manager.
    ToolResult runTool(const QString& tool, const QStringList& arguments) const;
    // Straight through the stand-ins, for a test's starting point: registers the fakesvc of
    // bin/<id>/bin/<id>.exe on the port, starts it, forces a state; true when the tool succeeded.
    bool registerService(const QString& windowsName, const QString& id, quint16 port,
                         const QString& arguments = QString()) const;
    bool startService(const QString& windowsName) const;
    bool forceState(const QString& windowsName, const QString& state) const;
    // The stand-ins' calls.log lines.
    QStringList calls() const;
    // "sc query NAME" says RUNNING, STOPPED, ...; empty when the service does not exist.
    QString scState(const QString& windowsName) const;
    // The pid of the service's process, from "scsim list"; 0 when none runs.
    qint64 servicePid(const QString& windowsName) const;

    // A "service" item that runs fakesvc (bin/<id>/bin/<id>.exe) on the port, with further
    // fakesvc arguments, registered through "sc create"; extra keys ("key: value" lines) follow.
    static QByteArray fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                      const QByteArray& extra = QByteArray(), const QByteArray& arguments = QByteArray());
    static quint16 freePort();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// The row's menu opened as a click opens it (aboutToShow runs, so the enabled set is fresh),
// then closed.
void openMenu(ServiceControl* row);
// The row's action of that object name ("installAction", ...); null when none.
QAction* rowAction(ServiceControl* row, const QString& name);
// Opens the menu and, when it enabled the action, triggers it: false when it did not.
bool triggerAction(ServiceControl* row, const QString& name);

// The panel's worker threads running in this process (ServiceInstaller, ModifyRunner, ...): a
// worker that ended is gone from the count.
int workerThreadCount();
