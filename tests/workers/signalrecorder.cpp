/*
 * Turns signals from a worker thread into one list of strings a test can compare whole. Delivery
 * needs the receiving thread's event loop, so a test watches the runner first, starts it, then
 * waits for ended() before reading.
 */
#include "signalrecorder.h"

#include "modifyrunner.h"
#include "runner.h"

void SignalRecorder::watch(Runner* runner)
{
    connect(runner, &Runner::sendMsg, this, &SignalRecorder::onMsg, Qt::QueuedConnection);
    connect(runner, &Runner::stateChanged, this, &SignalRecorder::onState, Qt::QueuedConnection);
    connect(runner, &Runner::sendResult, this, &SignalRecorder::onResult, Qt::QueuedConnection);
    connect(runner, &QThread::finished, this, &SignalRecorder::ended, Qt::QueuedConnection);
}

void SignalRecorder::watch(ModifyRunner* runner)
{
    connect(runner, &ModifyRunner::modifySccess, this, &SignalRecorder::onModified, Qt::QueuedConnection);
    // The cast selects the Runner overload; without it this method would call itself forever.
    watch(static_cast<Runner*>(runner));
}

MsgResult SignalRecorder::message(const QString& key) const
{
    // A linear search from the oldest message, so a repeated key yields its earliest record.
    for (const MsgResult& msg : m_messages) {
        if (msg.message == key)
            return msg;
    }
    return MsgResult();
}

void SignalRecorder::clear()
{
    m_events.clear();
    m_messages.clear();
}

void SignalRecorder::onMsg(const QVariant& msg)
{
    const MsgResult record = MsgResult::fromVariant(msg);
    m_events.append(record.message);
    m_messages.append(record);
}

void SignalRecorder::onState(const QString& text)
{
    m_events.append(text);
}

void SignalRecorder::onResult(bool ok)
{
    m_events.append(ok ? QStringLiteral("result:true") : QStringLiteral("result:false"));
}

void SignalRecorder::onModified(const QString& port)
{
    m_events.append(QStringLiteral("modified:") + port);
}
