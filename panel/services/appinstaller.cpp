/*
 * Starts, stops or uninstalls the whole application in the background, one action at a time. A
 * public call stores the action's name and starts the run; run() looks up the procedure for it,
 * carries it out and clears the name. Each procedure goes through the services one by one, holding
 * that service's operation mutex for its step, and ends with one message and one result. Success
 * is judged at the end by the services' cached states, not by the return values of the individual
 * operations.
 */
#include "appinstaller.h"

#include "constants.h"
#include "guardedstep.h"
#include "productservice.h"
#include "service.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// Paused counts as pending, so a paused service is removed rather than stopped.
bool isPending(const QString& state)
{
    return state == kServicePaused || state == kServiceStartPending || state == kServiceStopPending;
}

// Runs the step on the service under its operation mutex, catching what it raises.
template <typename Step>
bool lockedStep(Service* service, SendProxy* proxy, Step step)
{
    const QMutexLocker lock(&service->operationMutex());
    return guardedStep(service, proxy, step);
}

// Stores the fresh state as the cached one, for the operations and the checks that follow.
QString storeFreshState(Service* service)
{
    const QString state = service->queryState();
    service->setState(state);
    return state;
}

} // namespace

// Keeps the pointers without owning them, so the lists and services must outlive a run. A null
// product or list is treated as having nothing to do.
AppInstaller::AppInstaller(ProductService* product, const QList<Service*>* apps, const QList<Service*>* services)
    : m_product(product)
    , m_apps(apps)
    , m_services(services)
{
}

AppInstaller::~AppInstaller() = default;

void AppInstaller::startApp()
{
    begin(QStringLiteral("start"));
}

void AppInstaller::stopApp()
{
    begin(QStringLiteral("stop"));
}

void AppInstaller::uninstallApp()
{
    begin(QStringLiteral("uninstall"));
}

void AppInstaller::begin(const QString& action)
{
    // Checked before the action is stored, so an ignored request cannot change the one being
    // carried out.
    if (isRunning()) {
        qDebug().noquote() << "AppInstaller is still running; the request" << action << "is ignored";
        return;
    }
    // Must come before start(), because run() reads the action as soon as it begins.
    setAction(action);
    start();
}

QString AppInstaller::action() const
{
    const std::lock_guard lock(m_actionMutex);
    return m_action;
}

void AppInstaller::setAction(const QString& action)
{
    const std::lock_guard lock(m_actionMutex);
    m_action = action;
}

// An unknown or empty action gives null, and run() then does nothing but clear it.
AppInstaller::Procedure AppInstaller::procedureFor(const QString& action)
{
    if (action == QLatin1String("start"))
        return &AppInstaller::startAll;
    if (action == QLatin1String("stop"))
        return &AppInstaller::stopAll;
    if (action == QLatin1String("uninstall"))
        return &AppInstaller::uninstallAll;
    return nullptr;
}

void AppInstaller::run()
{
    if (const Procedure procedure = procedureFor(action()))
        (this->*procedure)();
    setAction(QString());
}

// A filtered copy of the list; the other services take part in startItems() alone.
QList<Service*> AppInstaller::windowsServices() const
{
    QList<Service*> found;
    if (!m_services)
        return found;
    for (Service* service : *m_services) {
        if (service->isWindowsService())
            found.append(service);
    }
    return found;
}

// True when there are no Windows services, so an application without them can still start and
// uninstall successfully.
bool AppInstaller::allInState(const QString& state) const
{
    for (const Service* service : windowsServices()) {
        if (service->state() != state)
            return false;
    }
    return true;
}

bool AppInstaller::anyRunningOrPending() const
{
    for (const Service* service : windowsServices()) {
        const QString state = service->state();
        if (state == kServiceRunning || isPending(state))
            return true;
    }
    return false;
}

// The message goes out before finish(), and a failure is marked as an error by the inverted flag.
void AppInstaller::end(const QString& message, bool ok)
{
    sendText(message, !ok);
    finish(ok);
}

// Files come before commands, and both run under one hold of the item's mutex, so no other locked
// operation gets in between.
bool AppInstaller::prepareItem(Service* item)
{
    return lockedStep(item, this, [this, item] {
        // The commands run even when a file failed; each list stops at its own first failure.
        const bool written = item->writeConfigs(false, this);
        const bool ran = item->runCommands(false, this);
        return written && ran;
    });
}

bool AppInstaller::startWindowsService(Service* service)
{
    return lockedStep(service, this, [this, service] {
        // A service that died behind the panel's back must not keep a cached "RUNNING": the
        // start would refuse it silently.
        if (isPending(storeFreshState(service))) {
            // A pending service is removed first, and the pause gives the system time before it is
            // set up again.
            service->removeService(this);
            pause();
        }
        // The outcome is not looked at here; the check at the end of startAll() finds a service
        // that did not come up.
        service->ensureRunning(this);
        return true;
    });
}

// Works in a fixed order: product, then apps, then services. The first failure ends it, and what
// was already prepared or started stays so.
bool AppInstaller::startItems()
{
    if (m_product && !prepareItem(m_product))
        return false;
    if (m_apps) {
        for (Service* app : *m_apps) {
            if (!prepareItem(app))
                return false;
        }
    }
    if (!m_services)
        return true;
    for (Service* service : *m_services) {
        const bool ok = service->isWindowsService() ? startWindowsService(service) : prepareItem(service);
        if (!ok)
            return false;
    }
    return true;
}

bool AppInstaller::refreshWindowsStates()
{
    for (Service* service : windowsServices()) {
        const bool stored = lockedStep(service, this, [service] {
            storeFreshState(service);
            return true;
        });
        if (!stored)
            return false;
    }
    return true;
}

void AppInstaller::startAll()
{
    // The conditions run from left to right: states are refreshed only after all items went
    // through, and judged only after the refresh.
    sendText(QStringLiteral("message.startingApp"), false);
    // The final check asks every service anew: the operations' cached states may be stale.
    if (!startItems() || !refreshWindowsStates() || !allInState(kServiceRunning))
        return end(QStringLiteral("message.startAppError"), false);
    end(QStringLiteral("message.startAppSuccess"), true);
}

bool AppInstaller::stopWindowsService(Service* service)
{
    return lockedStep(service, this, [this, service] {
        const QString state = storeFreshState(service);
        // A service that is already stopped or not installed needs nothing and counts as done.
        if (state == kServiceRunning)
            service->stopService(this);
        else if (isPending(state))
            service->removeService(this);
        return true;
    });
}

void AppInstaller::stopAll()
{
    sendText(QStringLiteral("message.stopingApp"), false);
    // The first step that fails ends the run, leaving the remaining services as they are.
    for (Service* service : windowsServices()) {
        if (!stopWindowsService(service))
            return end(QStringLiteral("message.stopAppError"), false);
    }
    // Stopped and unknown both pass, so a service that was removed instead of stopped does not
    // spoil the result.
    if (anyRunningOrPending())
        return end(QStringLiteral("message.stopAppError"), false);
    end(QStringLiteral("message.stopAppSuccess"), true);
}

bool AppInstaller::uninstallWindowsService(Service* service)
{
    return lockedStep(service, this, [this, service] {
        const QString state = storeFreshState(service);
        // Chosen by the fresh state: stopped is uninstalled directly, running is stopped first,
        // pending is removed. A state outside these, such as unknown, is left alone.
        if (state == kServiceStopped) {
            service->uninstallService(this);
        } else if (state == kServiceRunning) {
            service->stopService(this);
            // Leaves the service time to stop before it is uninstalled.
            pause();
            service->uninstallService(this);
        } else if (isPending(state)) {
            service->removeService(this);
        }
        return true;
    });
}

void AppInstaller::uninstallAll()
{
    sendText(QStringLiteral("message.uninstallingApp"), false);
    for (Service* service : windowsServices()) {
        if (!uninstallWindowsService(service))
            return end(QStringLiteral("message.uninstallAppError"), false);
    }
    // Unknown is the state expected of a service that is no longer installed; a single service in
    // another state turns the whole run into a failure.
    if (!allInState(kServiceUnknown))
        return end(QStringLiteral("message.uninstallAppError"), false);
    end(QStringLiteral("message.uninstallAppSuccess"), true);
}
