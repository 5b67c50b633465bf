#pragma once
// The concrete service: writes its configuration files from templates, runs its configured
// commands, and installs, starts, stops, uninstalls and forcibly removes its Windows service.
//
// Every operation runs on the calling thread (a worker, or the user-interface thread for the
// start-up rewrite) and blocks it while commands run. It reports through the SendProxy it is
// given, which it never keeps: a MsgResult for each outcome the user should see (param0 the
// title, param1 the port) and, from the five reporting wrappers only, the progress texts
// "<id>|install_ing" and so on. Every operation answers true on success. Nothing a failing step
// follows is undone, and no operation deletes a data folder.

#include "processrunner.h"
#include "servicebase.h"

#include <QPair>

class SendProxy;
struct MsgResult;

class Service : public ServiceBase {
public:
    Service(ServiceHost* host, LayeredYaml* definition, const QString& id);

    // Every configuration file, or every command, in list order; with continueOnError false the
    // first failure ends the loop. An empty list gives true.
    virtual bool writeConfigs(bool continueOnError, SendProxy* proxy);
    virtual bool runCommands(bool continueOnError, SendProxy* proxy);
    // Called once after the main window is built; nothing here.
    virtual void afterWindowCreated();
    // Installs a missing service (files, then the "before" and "installer" commands, then a
    // start when the Windows service stands stopped, then the "after" commands).
    virtual bool installServiceImpl(SendProxy* proxy);
    // Deletes a stopped Windows service.
    virtual bool uninstallServiceImpl(SendProxy* proxy);
    virtual bool startServiceImpl(SendProxy* proxy);
    virtual bool stopServiceImpl(SendProxy* proxy);
    // Removes an installed Windows service in any state: running, pending or paused.
    virtual bool removeServiceImpl(SendProxy* proxy);
    // Brings the service to running by its cached state: install, restart, start, or a forced
    // removal followed by an install.
    virtual bool restartOrInstall(SendProxy* proxy);
    // Makes this installation's Windows service run, replacing one of the same name that
    // belongs to another installation.
    virtual bool ensureRunning(SendProxy* proxy);

    // The reporting wrappers: "_ing" first, then "_success" or "_error" by the result.
    bool installService(SendProxy* proxy);
    bool uninstallService(SendProxy* proxy);
    bool startService(SendProxy* proxy);
    bool stopService(SendProxy* proxy);
    bool removeService(SendProxy* proxy);

    // Runs one configured command; the stage is not looked at. A long job (a backup script)
    // passes kNoTimeout.
    bool runCommand(const QPair<QString, QString>& stageAndCommand, SendProxy* proxy,
                    int timeoutMs = kDefaultTimeoutMs);
    // Writes one configuration file from its template.
    bool writeConfig(const QPair<QString, QString>& templateAndTarget, SendProxy* proxy);

    // How long a forced removal waits for a start or stop in progress to settle (30 s). Tests
    // lower it; any thread.
    static int pendingSettleLimitMs();
    static void setPendingSettleLimitMs(int ms);

protected:
    MsgResult info(const QString& message, const QString& extra = QString());
    MsgResult error(const QString& message, const QString& extra = QString());
    // The fixed pause of 100 ms between two steps.
    static void pause();
    // Refuses, with "message.errorCommand" and the command as extra, an operation whose
    // Windows service name could change what its command lines do.
    bool checkServiceName(const QString& command, SendProxy* proxy);

private:
    bool runStage(const QString& stage, SendProxy* proxy);
    bool startAfterInstall(SendProxy* proxy);
    QString removeCommand() const;
    // The state after a start or stop in progress has settled, at most pendingSettleLimitMs().
    QString settledState() const;
    // The state once a killed service has stopped or vanished, at most 5 s.
    QString stateAfterKill() const;
    bool finishRemoval(SendProxy* proxy);
    // Ends the processes named exeFileName() whose executable lies below path(); the result
    // is not looked at.
    void killStrayProcesses() const;
    bool replaceByInstall(bool removed, SendProxy* proxy);
};
