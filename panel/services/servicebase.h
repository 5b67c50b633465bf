#pragma once
// The base of every managed service: its identity, its definition (the keys of its item in the
// configuration), the configuration files and commands it names, and its last known Windows
// state. Service adds the operations; the kinds override a few readers.
//
// Errors: the constructor raises yaml-cpp's conversion error when an element of "config",
// "beforeCommand", "serviceCommand" or "afterCommand" is not a text; the object is then not
// made. Every reader afterwards raises nothing: a definition value of the wrong kind gives the
// key's default and a debug line naming the service and the key.
//
// Threads: services are shared by the user-interface thread and the workers. The cached state
// sits behind a lock of its own, so state() never waits behind a running operation; the
// readers go through the locked variables and user state. parent is set once, before any other
// thread sees the object.

#include "changeresult.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <mutex>

class LayeredYaml;
class ServiceHost;

class ServiceBase {
public:
    // The host and the definition are not owned and must outlive the service.
    ServiceBase(ServiceHost* host, LayeredYaml* definition, const QString& id);
    virtual ~ServiceBase();

    ServiceBase(const ServiceBase&) = delete;
    ServiceBase& operator=(const ServiceBase&) = delete;

    // The id: the key of the item in the configuration, in lower case.
    QString name() const { return m_id; }
    // "title", else the id with its first letter in upper case; a member's is the group's
    // title, "." and its own.
    QString title() const;
    QString version() const;
    QString launch() const;
    QString log() const;
    // The user value "port" when not empty, else the definition's.
    QString port() const;
    QString definitionPort() const;
    // The candidate ports of the free-port check.
    QList<uint> autoPorts() const;
    bool fixPort() const;
    bool ignore() const;
    bool hasPort() const;
    bool hasAccount() const;
    // The user switch <id>.enableAuth: HTTP Basic authentication of the web server.
    bool authEnabled() const;
    // authEnabled() with an account and a password.
    bool authInForce() const;

    // The cached Windows state: empty until the first refresh or operation.
    QString state() const;
    void setState(const QString& state);

    ServiceBase* parent() const { return m_parent; }
    void setParent(ServiceBase* group) { m_parent = group; }

    // The executable below path(), from the first part of "exePath"; path() when it is empty.
    QString exe() const;
    // The part of exe() after its last "/".
    QString exeFileName() const;
    // (template, target) pairs and (stage, command) pairs, in definition order.
    QList<QPair<QString, QString>> configFiles() const { return m_configFiles; }
    QList<QPair<QString, QString>> commands() const { return m_commands; }
    // A template name below "etc/" and a target below path(); empty for an empty name.
    QString templatePath(const QString& name) const;
    QString targetPath(const QString& name) const;

    // Opens http://127.0.0.1[:port]/<launch> in the desktop's browser; the port falls back to
    // APACHE_PORT. User-interface thread.
    void openVisitUrl() const;
    // Opens tmp/logs/<log> with the desktop's handler (a folder in the file browser).
    void openLog() const;

    // Held by whoever runs an operation on this service, so that no two workers act on it at
    // once. The operations themselves never take it.
    QMutex& operationMutex() { return m_operationMutex; }

    ServiceHost* host() const { return m_host; }
    LayeredYaml* definition() const { return m_definition; }

    // The service's folder: bin/ + "path" (default <id>/) below the root path.
    virtual QString path() const;
    // The Windows service's name: "serviceName", default the id; "false" for none.
    virtual QString serviceName() const;
    // exe(), a blank and the second part of "exePath", default "--version".
    virtual QString versionCommand() const;
    virtual QString account() const;
    virtual QString password() const;
    virtual ChangeResult changePort(const QString& port);
    virtual bool accountEditable() const;
    virtual ChangeResult changeAccount(const QString& account, const QString& password);
    virtual bool isName(const QString& id) const;
    // Caches queryState().
    virtual void refreshState();
    virtual bool isWindowsService() const;
    // Publishes <ID>_PATH, _SER_NAME, _PORT, _ACCOUNT, _PASSWORD and _EXE.
    virtual void registerVars();
    // A fresh state: "RUNNING" for a service that is no Windows service, else what sc reports,
    // "UNKNOWN" when the service does not exist, empty when the report cannot be read.
    virtual QString queryState() const;

protected:
    // The definition's text or boolean at the key; the default when absent or of the wrong kind.
    QString definitionText(const QString& key, const QString& defaultValue = QString()) const;
    bool definitionBool(const QString& key, bool defaultValue) const;
    // The user-state text at <id>.key.
    QString userText(const QString& key) const;
    // The id in upper case, the prefix of the service's variables.
    QString upperId() const { return m_id.toUpper(); }
    // Sets <ID>_PORT and stores <id>.port in the user state, saved at once.
    ChangeResult storePort(const QString& port);

    // "exePath" split at the bar, empty parts kept: the executable, then its version arguments.
    QStringList exePathParts() const;

private:
    void loadConfigFiles();
    void loadCommands();

    const QString m_id;
    mutable std::mutex m_stateMutex;
    QString m_cachedState;
    ServiceBase* m_parent = nullptr;
    ServiceHost* const m_host;
    LayeredYaml* const m_definition;
    QList<QPair<QString, QString>> m_configFiles;
    QList<QPair<QString, QString>> m_commands;
    QMutex m_operationMutex;
};
