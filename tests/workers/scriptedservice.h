#pragma once
// A Service whose state query and operations are scripted, for the workers' tests: nothing
// runs. Each call records its name, its start and end on a monotonic clock, the cached state
// it found and whether the service's operation mutex was held meanwhile. An operation answers
// its scripted result (true unless set); a failing one first sends the error
// "message.errorCommand" with the operation's name as extra. Thread-safe.

#include "service.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <mutex>

class ScriptedService final : public Service {
public:
    struct Call {
        QString name;
        qint64 startNs = 0;
        qint64 endNs = 0;
        QString cachedState;
        bool mutexHeld = false;
    };

    ScriptedService(ServiceHost* host, LayeredYaml* definition, const QString& id);

    void setQueryAnswer(const QString& state);
    void setResult(const QString& operation, bool ok);
    // The operation raises yaml-cpp's conversion error instead of answering.
    void setRaising(const QString& operation);
    // The next call of the operation waits inside until release().
    void holdNext(const QString& operation);
    bool isHolding() const;
    void release();

    QList<Call> calls() const;
    QStringList callNames() const;

    // Operation names: "queryState", "install", "uninstall", "start", "stop", "remove",
    // "restartOrInstall", "ensureRunning", "writeConfigs", "runCommands", "changePort".
    QString queryState() const override;
    bool installServiceImpl(SendProxy* proxy) override;
    bool uninstallServiceImpl(SendProxy* proxy) override;
    bool startServiceImpl(SendProxy* proxy) override;
    bool stopServiceImpl(SendProxy* proxy) override;
    bool removeServiceImpl(SendProxy* proxy) override;
    bool restartOrInstall(SendProxy* proxy) override;
    bool ensureRunning(SendProxy* proxy) override;
    bool writeConfigs(bool continueOnError, SendProxy* proxy) override;
    bool runCommands(bool continueOnError, SendProxy* proxy) override;
    ChangeResult changePort(const QString& port) override;

    static qint64 nowNs();

private:
    // Records the call, holds or raises as scripted, and answers the scripted result.
    bool call(const QString& name, SendProxy* proxy) const;
    bool isMutexHeld() const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_released;
    QString m_queryAnswer = QStringLiteral("UNKNOWN");
    QMap<QString, bool> m_results;
    QSet<QString> m_raising;
    mutable QString m_holdNext;
    mutable bool m_holding = false;
    bool m_releasedFlag = false;
    mutable QList<Call> m_calls;
};
