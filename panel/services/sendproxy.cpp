/*
 * Empty default reports, so a subclass overrides only the ones it needs.
 */
#include "sendproxy.h"

void SendProxy::send(const MsgResult&)
{
}

void SendProxy::sendState(const QString&)
{
}
