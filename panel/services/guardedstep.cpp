/*
 * Runs a worker's step and turns whatever it throws into a debug line, an error message and the
 * answer false. A step that itself returns false is passed through without a message, so reporting
 * that failure is left to the step.
 */
#include "guardedstep.h"

#include "msgresult.h"
#include "sendproxy.h"
#include "service.h"

#include <QDebug>

#include <exception>

namespace {

void reportRaised(Service* service, SendProxy* proxy, const QString& what)
{
    const QString id = service ? service->name() : QString();
    qDebug().noquote() << "A step of" << (id.isEmpty() ? QStringLiteral("a worker") : id)
                       << "raised an error and was abandoned:" << what;
    const QString title = service ? service->title() : QString();
    const QString port = service ? service->port() : QString();
    // The service may be null but the proxy may not: it is used here without a check.
    proxy->send(MsgResult::error(service, QStringLiteral("message.errorCommand"), title, port, what));
}

} // namespace

bool guardedStep(Service* service, SendProxy* proxy, const std::function<bool()>& step)
{
    try {
        return step();
    } catch (const std::exception& error) {
        reportRaised(service, proxy, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        reportRaised(service, proxy, QStringLiteral("unknown error"));
    }
    return false;
}
