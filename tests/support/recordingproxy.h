#pragma once
// A SendProxy that keeps what an operation reports, progress texts and messages in one ordered
// list. Safe to report into from a worker thread while the test reads.

#include "msgresult.h"
#include "sendproxy.h"

#include <QList>
#include <QStringList>

#include <mutex>

class RecordingProxy final : public SendProxy {
public:
    void send(const MsgResult& msg) override;
    void sendState(const QString& text) override;

    // In order: each progress text as sent ("web|install_ing") and each message's key
    // ("message.installSuccess").
    QStringList events() const;
    QList<MsgResult> messages() const;
    // The messages whose key is the given one.
    QList<MsgResult> messages(const QString& key) const;
    // The error messages, in order.
    QList<MsgResult> errors() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
    QList<MsgResult> m_messages;
};
