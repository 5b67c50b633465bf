/*
 * Appends each report under one mutex and hands out copies, so a reader can walk its list while a
 * worker goes on reporting. A message enters both lists under a single lock.
 */
#include "recordingproxy.h"

void RecordingProxy::send(const MsgResult& msg)
{
    const std::lock_guard lock(m_mutex);
    m_events.append(msg.message);
    m_messages.append(msg);
}

void RecordingProxy::sendState(const QString& text)
{
    const std::lock_guard lock(m_mutex);
    m_events.append(text);
}

QStringList RecordingProxy::events() const
{
    const std::lock_guard lock(m_mutex);
    return m_events;
}

QList<MsgResult> RecordingProxy::messages() const
{
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

QList<MsgResult> RecordingProxy::messages(const QString& key) const
{
    QList<MsgResult> found;
    // Filters a copy from messages(), which takes the lock itself; holding it here as well would
    // deadlock, since std::mutex isn't recursive.
    for (const MsgResult& msg : messages()) {
        if (msg.message == key)
            found.append(msg);
    }
    return found;
}

QList<MsgResult> RecordingProxy::errors() const
{
    QList<MsgResult> found;
    for (const MsgResult& msg : messages()) {
        if (msg.isError)
            found.append(msg);
    }
    return found;
}

void RecordingProxy::clear()
{
    const std::lock_guard lock(m_mutex);
    m_events.clear();
    m_messages.clear();
}
