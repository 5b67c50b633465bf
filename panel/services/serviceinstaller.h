#pragma once
// The worker behind every single-service action: install, reinstall, stop, restart (which
// also installs or starts) and uninstall of one service. On its own thread it holds the
// service's operation mutex, reads the service's fresh Windows state, stores it as the cached
// state and runs the sequence of operations that fits the state, which report through this
// runner. Every run of an action ends with exactly one sendResult: the install's result for
// "install" when the install ran, otherwise true; false when a step raised an error, after
// "message.errorCommand". A run without an action emits nothing.
//
// Created on the user-interface thread, where the starters are called after the signals are
// connected. The target is not owned and must outlive the runner. The caller connects
// finished to deleteLater; the runner never deletes itself.

#include "runner.h"

#include <QString>

#include <mutex>

class Service;

class ServiceInstaller final : public Runner {
    Q_OBJECT

public:
    explicit ServiceInstaller(Service* target);
    ~ServiceInstaller() override;

    // Each stores its action and starts the thread with the inherited priority. While a run is
    // under way a starter does nothing but write a debug line.
    void install();
    void reinstall();
    void stop();
    void restart();
    void uninstall();

protected:
    void run() override;

private:
    using Action = bool (ServiceInstaller::*)();

    void begin(const QString& mode);
    QString mode() const;
    void setMode(const QString& mode);
    static Action actionFor(const QString& mode);
    // Queries the state and stores it as the cached state, so that the operations judge by it.
    QString freshState();

    bool doInstall();
    bool doReinstall();
    bool doStop();
    bool doUninstall();
    bool doRestart();

    Service* const m_target;
    mutable std::mutex m_modeMutex;
    QString m_mode;
};
