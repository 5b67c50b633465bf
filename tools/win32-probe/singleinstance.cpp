/*
 * Passes a short text between two processes over a named local socket. handOver() is the client
 * side and has to come before listen(), as a copy already listening would connect to itself.
 */
#include "singleinstance.h"

#include <QLocalSocket>

namespace {
constexpr int kTimeoutMs = 1000;
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name) {
  connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

bool SingleInstance::handOver(const QString& message) {
  QLocalSocket socket;
  socket.connectToServer(m_name);
  if (!socket.waitForConnected(kTimeoutMs)) return false;
  socket.write(message.toUtf8());
  // True means the bytes were written, not that the other copy has acted on them.
  return socket.waitForBytesWritten(kTimeoutMs);
}

bool SingleInstance::listen() {
  return m_server.listen(m_name);
}

QString SingleInstance::errorString() const {
  return m_server.errorString();
}

void SingleInstance::onNewConnection() {
  QLocalSocket* socket = m_server.nextPendingConnection();
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    emit messageReceived(QString::fromUtf8(socket->readAll()));
    // Closing after the first read triggers disconnected, which deletes the socket.
    socket->disconnectFromServer();
  });
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}
