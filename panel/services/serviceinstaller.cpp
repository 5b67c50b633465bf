/*
 * Turns a stored mode word into a sequence of Service operations on a separate thread. A starter
 * goes through begin(), which records the mode before the thread starts; run() maps it to a member
 * function and calls that inside guardedStep with the target's operation mutex held. The sequences
 * take a fresh Windows state first and, except for restart, choose their steps by it. Afterwards
 * finish() receives the result and the mode is cleared.
 */
#include "serviceinstaller.h"

#include "constants.h"
#include "guardedstep.h"
#include "service.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// For these states the sequences call removeService in place of the stop and uninstall steps. A
// paused service is treated the same way as one that is still starting or stopping.
bool isPending(const QString& state)
{
    return state == kServicePaused || state == kServiceStartPending || state == kServiceStopPending;
}

} // namespace

ServiceInstaller::ServiceInstaller(Service* target) : m_target(target)
{
}

ServiceInstaller::~ServiceInstaller() = default;

void ServiceInstaller::install()
{
    begin(QStringLiteral("install"));
}

void ServiceInstaller::reinstall()
{
    begin(QStringLiteral("reinstall"));
}

void ServiceInstaller::stop()
{
    begin(QStringLiteral("stop"));
}

void ServiceInstaller::restart()
{
    begin(QStringLiteral("restart"));
}

void ServiceInstaller::uninstall()
{
    begin(QStringLiteral("uninstall"));
}

void ServiceInstaller::begin(const QString& mode)
{
    // A second start (a double click) would run the same commands twice over the first run.
    if (isRunning()) {
        qDebug().noquote() << "ServiceInstaller of" << (m_target ? m_target->name() : QString())
                           << "is still running; the request" << mode << "is ignored";
        return;
    }
    // The mode must be in place before start(), because run() reads it on the new thread and does
    // nothing when it finds an empty one.
    setMode(mode);
    start();
}

QString ServiceInstaller::mode() const
{
    const std::lock_guard lock(m_modeMutex);
    return m_mode;
}

void ServiceInstaller::setMode(const QString& mode)
{
    const std::lock_guard lock(m_modeMutex);
    m_mode = mode;
}

ServiceInstaller::Action ServiceInstaller::actionFor(const QString& mode)
{
    if (mode == QLatin1String("install"))
        return &ServiceInstaller::doInstall;
    if (mode == QLatin1String("reinstall"))
        return &ServiceInstaller::doReinstall;
    if (mode == QLatin1String("stop"))
        return &ServiceInstaller::doStop;
    if (mode == QLatin1String("uninstall"))
        return &ServiceInstaller::doUninstall;
    if (mode == QLatin1String("restart"))
        return &ServiceInstaller::doRestart;
    // An empty or unknown mode gives null, which run() takes as nothing to do.
    return nullptr;
}

void ServiceInstaller::run()
{
    const Action action = actionFor(mode());
    if (action && m_target) {
        bool ok = false;
        {
            // Another worker acting on the same service waits until this sequence is done.
            const QMutexLocker lock(&m_target->operationMutex());
            ok = guardedStep(m_target, this, [this, action] { return (this->*action)(); });
        }
        // The inner block has already released the operation mutex, so whoever reacts to the
        // result is not held up by this runner.
        finish(ok);
    }
    setMode(QString());
}

QString ServiceInstaller::freshState()
{
    const QString state = m_target->queryState();
    m_target->setState(state);
    return state;
}

bool ServiceInstaller::doInstall()
{
    // An empty state, as after an unreadable report, differs from kServiceUnknown, so it counts as
    // nothing to install and the action ends with true.
    if (freshState() != kServiceUnknown)
        return true;
    return m_target->installService(this);
}

bool ServiceInstaller::doReinstall()
{
    // One reading selects the whole branch: a running service is stopped, uninstalled and
    // installed, a stopped one skips the stop, and an unknown one is only installed. An empty
    // state matches no branch, so no operation runs.
    const QString state = freshState();
    if (state == kServiceUnknown) {
        m_target->installService(this);
    } else if (state == kServiceRunning) {
        m_target->stopService(this);
        pause();
        m_target->uninstallService(this);
        pause();
        m_target->installService(this);
    } else if (state == kServiceStopped) {
        m_target->uninstallService(this);
        pause();
        m_target->installService(this);
    } else if (isPending(state)) {
        m_target->removeService(this);
        pause();
        m_target->installService(this);
    }
    return true;
}

bool ServiceInstaller::doStop()
{
    // A stopped, unknown or empty state needs no step.
    const QString state = freshState();
    if (state == kServiceRunning)
        m_target->stopService(this);
    else if (isPending(state))
        m_target->removeService(this);
    return true;
}

bool ServiceInstaller::doUninstall()
{
    const QString state = freshState();
    if (state == kServiceRunning) {
        m_target->stopService(this);
        pause();
        m_target->uninstallService(this);
    } else if (state == kServiceStopped) {
        m_target->uninstallService(this);
    } else if (isPending(state)) {
        m_target->removeService(this);
    }
    return true;
}

bool ServiceInstaller::doRestart()
{
    // The returned text is not needed here; the call is made for the cached state it stores before
    // restartOrInstall runs.
    freshState();
    m_target->restartOrInstall(this);
    return true;
}
