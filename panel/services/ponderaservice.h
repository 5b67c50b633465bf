#pragma once
// The service of the virtual machine "Pondera", which runs the Pondera web platform under
// VirtualBox. Towards the workers and the user interface it is a Service like every other; it
// adds the machine: it installs VirtualBox from the package shipped with the panel when the
// VirtualBox service ("VBoxSDS") is missing, imports the machine from the shipped appliance,
// starts it headless with two NAT port forwards and the shared folder "env", powers it off,
// resets and deletes it, and keeps the environment file that the machine reads through that
// folder. Every VirtualBox and installer command goes through the one command interpreter
// (CommandShell); only the state of VBoxSDS is read from the service manager.
//
// All instances share the process-wide paths (vmpaths.h), the interpreter, the machine and
// the environment file. The operations run on workers; queryState also on the user-interface
// thread; attachWindow and afterWindowCreated on the user-interface thread only. The start must
// never run on the user-interface thread: the domain source may emit HttpPostData, which waits
// for that thread. A failure of any machine step sends an error message with the command's
// output; with unusable paths every operation fails naming the folder and runs nothing.

#include "service.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>
#include <string>

class QThread;

namespace platform {
class ServiceManager;
}

Q_DECLARE_METATYPE(std::shared_ptr<std::string>)

class PonderaService : public QObject, public Service {
    Q_OBJECT

public:
    // Sets up the shared paths (creating the folders), opens the service manager and locates
    // VBoxManage. The host and the definition are not owned.
    PonderaService(ServiceHost* host, LayeredYaml* definition, const QString& id);
    ~PonderaService() override;

    // "UNKNOWN" unless VirtualBox is installed and the machine is registered; then the state of
    // the definition's Windows service.
    QString queryState() const override;
    // attachWindow(the host's main window).
    void afterWindowCreated() override;
    // VirtualBox and the machine when missing, then the base install (which starts).
    bool installServiceImpl(SendProxy* reporter) override;
    // The base uninstall, then the machine's deletion, then the environment file emptied; a
    // failed base uninstall touches neither machine nor file.
    bool uninstallServiceImpl(SendProxy* reporter) override;
    // Domain, ports, environment file, machine start, forwards and shared folder, base start.
    bool startServiceImpl(SendProxy* reporter) override;
    // The base stop, then the power-off in any case; true when both succeeded.
    bool stopServiceImpl(SendProxy* reporter) override;
    bool removeServiceImpl(SendProxy* reporter) override;
    // The base operation, then the machine's reset in any case; true when both succeeded.
    bool restartOrInstall(SendProxy* reporter) override;
    // VirtualBox and the machine when missing, then the base ensure-running, which installs a
    // missing Windows service and starts a stopped one.
    bool ensureRunning(SendProxy* reporter) override;

    // The service manager's answer for VBoxSDS: 0 installed (in any state), 1 not installed,
    // 2 installed but unreadable, -1 the manager is not open.
    int vboxServiceStatus() const;
    // The machine list into output; positive only when it succeeded and names the machine.
    int listVms(char* output, size_t capacity) const;
    // The dry-run import, then importFromDryRun; positive when the machine was imported.
    int importVm(char* output, size_t capacity, SendProxy* reporter);
    // The import with the options of the dry-run text (dryrun.h), its output over the text.
    int importFromDryRun(char* dryRunText, size_t capacity, SendProxy* reporter);
    // VBoxManage.exe beside the registered VBoxSDS program, else beside the first running
    // "VBoxSDS.exe" (any case) whose path can be read; used only when it exists and its path is
    // usable, else the path stays.
    void locateVBoxManage();

    // The environment file (vmenvfile.h) at <VirtualBox home>/init/env.
    bool readDomain(std::shared_ptr<std::string> domain) const;
    void readPorts(int* httpPort, int* httpsPort) const;
    void writeEnv(std::shared_ptr<std::string> domain, int httpPort, int httpsPort);
    // Two ports from 8000 to 9000 that differ, are no other service's port and are free.
    void pickRandomPorts(int* httpPort, int* httpsPort) const;
    // The domain of the environment file, else the domain source's (domainsource.h): the
    // panel's asks the dynamic-DNS service (requestDomain, then registerRecord).
    bool ensureDomain(std::shared_ptr<std::string> domain, std::string* message);
    // Asks the dynamic-DNS service for a domain (dynamicdns.h). True with a host name in
    // *domain; otherwise false with the service's message in *message (empty without a usable
    // reply), or with "message.machineKeyError", nothing sent, when the machine has no key.
    // A worker thread: the request is made by the window, whose thread this waits for.
    bool requestDomain(std::shared_ptr<std::string> domain, std::string* message);
    // Registers the LAN address under *domain; the reply is not looked at. Always true, also
    // when nothing could be sent (no machine key). A worker thread, as requestDomain.
    bool registerRecord(std::shared_ptr<std::string> domain);

    // Connects HttpPostData (blocking queued) and NotifyPonderaInfo (queued) to the window's
    // slots OnHttpPostData and OnNotifyPonderaInfo by signature, then announces the domain and
    // ports of the environment file ("", 0, 0 without one). A null window, or one without the
    // slots, leaves a debug line; the announcement is made all the same. The window's thread
    // is the one that no HTTP exchange may be asked for on.
    void attachWindow(QObject* window);

signals:
    // Asks the main window to POST body to url and to write the reply's body into response.
    void HttpPostData(std::shared_ptr<std::string> url, std::shared_ptr<std::string> body,
                      std::shared_ptr<std::string> response);
    // The machine's domain and host ports.
    void NotifyPonderaInfo(std::shared_ptr<std::string> domain, int httpPort, int httpsPort);

private:
    // Sends the paths' problem and answers false when they cannot be used.
    bool checkPaths(SendProxy* reporter);
    // VirtualBox installed and the machine imported.
    bool prepareMachine(SendProxy* reporter);
    bool installVirtualBox(SendProxy* reporter);
    // A reported machine step of the start; false when it could not run at all.
    bool runStartStep(SendProxy* reporter, bool mustSucceed, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void sendOutput(SendProxy* reporter, const char* output);
    bool isOtherServicePort(int port) const;
    // One HTTP exchange through HttpPostData: the response the receiver wrote, empty when the
    // request failed, timed out or found no receiver. Asked for on the receiver's own thread
    // (without one, the application's), where the blocking emission would wait for itself, it
    // sends nothing and answers an empty response.
    std::shared_ptr<std::string> exchange(const std::string& url, const std::string& body);
    QThread* receiverThread() const;

    std::unique_ptr<platform::ServiceManager> m_serviceManager;
    mutable std::mutex m_receiverMutex;
    QPointer<QObject> m_receiver;
};
