#pragma once
// The base of every worker thread: a QThread that is also the SendProxy its operations report
// through, turning their reports into signals. The receivers live on the user-interface thread,
// so every delivery is queued and carries its own copy; the signals of one runner arrive in the
// order they were emitted.
//
// Subclasses provide run(). The creator keeps the object until its finish signal has been
// delivered and never starts a second job while one runs.

#include "sendproxy.h"

#include <QThread>
#include <QVariant>

class Runner : public QThread, public SendProxy {
    Q_OBJECT

public:
    Runner();

    // Emit sendMsg with a copy of the record (worker thread).
    void send(const MsgResult& msg) override;
    // Emit stateChanged with the text (worker thread).
    void sendState(const QString& text) override;
    // Emit sendResult: the job has ended, ok or not.
    void finish(bool ok);
    // Send a record carrying only the text and the error flag.
    void sendText(const QString& text, bool isError);
    // The fixed pause of 100 ms between two steps of a job.
    void pause();

signals:
    void sendMsg(const QVariant& msg);
    void sendResult(bool ok);
    void stateChanged(const QString& text);
};
