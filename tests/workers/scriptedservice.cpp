/*
 * Stands in for a real service so that tests can dictate what each operation does and later see
 * how it was called. The overrides funnel into call(), which logs a record, waits if a hold is
 * armed, throws if told to, and otherwise returns the scripted result. Tests set the script from
 * their own thread while a worker runs the operations, so the script, the hold flags and the log
 * share m_mutex. A hold goes holdNext(), isHolding() until true, then release().
 */
#include "scriptedservice.h"

#include "msgresult.h"
#include "sendproxy.h"

#include <chrono>

#include <yaml-cpp/yaml.h>

ScriptedService::ScriptedService(ServiceHost* host, LayeredYaml* definition, const QString& id)
    : Service(host, definition, id)
{
}

qint64 ScriptedService::nowNs()
{
    // The steady clock never steps back, so these values order calls and intervals, but they are
    // not wall-clock times.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ScriptedService::setQueryAnswer(const QString& state)
{
    const std::lock_guard lock(m_mutex);
    m_queryAnswer = state;
}

void ScriptedService::setResult(const QString& operation, bool ok)
{
    const std::lock_guard lock(m_mutex);
    m_results[operation] = ok;
}

void ScriptedService::setRaising(const QString& operation)
{
    const std::lock_guard lock(m_mutex);
    m_raising.insert(operation);
}

void ScriptedService::holdNext(const QString& operation)
{
    const std::lock_guard lock(m_mutex);
    // One slot only: arming a second operation replaces one not yet reached. Arm again only after
    // the previous hold has ended, since this also clears the flag a waiting call checks.
    m_holdNext = operation;
    m_releasedFlag = false;
}

bool ScriptedService::isHolding() const
{
    const std::lock_guard lock(m_mutex);
    return m_holding;
}

void ScriptedService::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_releasedFlag = true;
    }
    m_released.notify_all();
}

QList<ScriptedService::Call> ScriptedService::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

QStringList ScriptedService::callNames() const
{
    QStringList names;
    for (const Call& call : calls())
        names.append(call.name);
    return names;
}

bool ScriptedService::isMutexHeld() const
{
    QMutex& mutex = const_cast<ScriptedService*>(this)->operationMutex();
    // The probe takes the mutex for an instant when it is free, so it must give it back.
    if (!mutex.tryLock())
        return true;
    mutex.unlock();
    return false;
}

bool ScriptedService::call(const QString& name, SendProxy* proxy) const
{
    Call record;
    record.name = name;
    record.startNs = nowNs();
    record.cachedState = state();
    record.mutexHeld = isMutexHeld();
    // Service's own methods run before this lock is taken or after it is dropped, so none of them
    // runs under m_mutex.
    std::unique_lock lock(m_mutex);
    const int index = m_calls.size();
    m_calls.append(record);
    if (m_holdNext == name) {
        m_holdNext.clear();
        m_holding = true;
        // Waiting gives up m_mutex, so other calls may append meanwhile; that is why the record is
        // found again by index, not as the last one.
        m_released.wait(lock, [this] { return m_releasedFlag; });
        m_holding = false;
    }
    m_calls[index].endNs = nowNs();
    // Checked before the result, so raising wins over setResult() and no error message is sent.
    if (m_raising.contains(name))
        throw YAML::TypedBadConversion<int>(YAML::Mark::null_mark());
    const bool ok = m_results.value(name, true);
    lock.unlock();
    if (!ok && proxy)
        proxy->send(MsgResult::error(this, QStringLiteral("message.errorCommand"), title(), port(), name));
    return ok;
}

QString ScriptedService::queryState() const
{
    call(QStringLiteral("queryState"), nullptr);
    // Read after call() returns, so an answer set while the query is held is the one returned.
    const std::lock_guard lock(m_mutex);
    return m_queryAnswer;
}

bool ScriptedService::installServiceImpl(SendProxy* proxy)
{
    return call(QStringLiteral("install"), proxy);
}

bool ScriptedService::uninstallServiceImpl(SendProxy* proxy)
{
    return call(QStringLiteral("uninstall"), proxy);
}

bool ScriptedService::startServiceImpl(SendProxy* proxy)
{
    return call(QStringLiteral("start"), proxy);
}

bool ScriptedService::stopServiceImpl(SendProxy* proxy)
{
    return call(QStringLiteral("stop"), proxy);
}

bool ScriptedService::removeServiceImpl(SendProxy* proxy)
{
    return call(QStringLiteral("remove"), proxy);
}

bool ScriptedService::restartOrInstall(SendProxy* proxy)
{
    return call(QStringLiteral("restartOrInstall"), proxy);
}

bool ScriptedService::ensureRunning(SendProxy* proxy)
{
    return call(QStringLiteral("ensureRunning"), proxy);
}

bool ScriptedService::writeConfigs(bool, SendProxy* proxy)
{
    return call(QStringLiteral("writeConfigs"), proxy);
}

bool ScriptedService::runCommands(bool, SendProxy* proxy)
{
    return call(QStringLiteral("runCommands"), proxy);
}

ChangeResult ScriptedService::changePort(const QString&)
{
    ChangeResult result;
    result.failed = !call(QStringLiteral("changePort"), nullptr);
    result.message = result.failed ? QStringLiteral("refused by the kind") : QString();
    return result;
}
