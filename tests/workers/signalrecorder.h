#pragma once
// Records what a runner emits, as the user-interface thread receives it: every signal is
// connected queued to this object, which lives on the test thread, and each arrival is
// appended to one ordered list. ended() follows the runner's finished, so every signal the
// run emitted has arrived by then.

#include "msgresult.h"

#include <QList>
#include <QObject>
#include <QStringList>

class ModifyRunner;
class Runner;

class SignalRecorder final : public QObject {
    Q_OBJECT

public:
    // Connects sendMsg, stateChanged, sendResult and finished; the second form also
    // modifySccess.
    void watch(Runner* runner);
    void watch(ModifyRunner* runner);

    // In order of arrival: each progress text ("web|install_ing"), each message's key
    // ("message.installSuccess"), "result:true" or "result:false", "modified:<port>".
    QStringList events() const { return m_events; }
    QList<MsgResult> messages() const { return m_messages; }
    // The first message with the key; the default record when none came.
    MsgResult message(const QString& key) const;
    void clear();

signals:
    void ended();

private:
    void onMsg(const QVariant& msg);
    void onState(const QString& text);
    void onResult(bool ok);
    void onModified(const QString& port);

    QStringList m_events;
    QList<MsgResult> m_messages;
};
