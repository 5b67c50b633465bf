/*
 * Forwards each report of a job as a Qt signal; sendText wraps its text in a record and takes the
 * same way through send.
 */
#include "runner.h"

#include "msgresult.h"

Runner::Runner()
{
    registerMsgResult();
}

void Runner::send(const MsgResult& msg)
{
    emit sendMsg(msg.toVariant());
}

void Runner::sendState(const QString& text)
{
    emit stateChanged(text);
}

void Runner::finish(bool ok)
{
    emit sendResult(ok);
}

void Runner::sendText(const QString& text, bool isError)
{
    MsgResult msg;
    msg.message = text;
    msg.isError = isError;
    send(msg);
}

void Runner::pause()
{
    QThread::msleep(100);
}
