/*
 * Joins a QApplication to a LocalPeer, whose election is settled during construction.
 */
#include "singleinstanceapplication.h"

#include "localpeer.h"

SingleInstanceApplication::SingleInstanceApplication(const QString& appId, int& argc, char** argv)
    : QApplication(argc, argv)
    , m_id(appId)
    , m_peer(new LocalPeer(appId, this))
{
    // The peer may already be listening, but connections are handled by the event loop, so no
    // message is missed before this connect.
    connect(m_peer, &LocalPeer::messageReceived, this, &SingleInstanceApplication::messageReceived);
}

SingleInstanceApplication::~SingleInstanceApplication() = default;

bool SingleInstanceApplication::isRunning() const
{
    return m_peer->isRunning();
}

bool SingleInstanceApplication::sendMessage(const QString& message, int timeoutMs)
{
    return m_peer->sendMessage(message, timeoutMs);
}
