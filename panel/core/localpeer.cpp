#include "localpeer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>

#include <memory>

namespace {

// A message travels as its UTF-8 length (4 bytes, big-endian) and bytes; the primary answers
// one byte once it has the whole message.
constexpr int kLengthSize = 4;
constexpr quint32 kMaxMessageSize = 64 * 1024;
const QByteArray kAck("A");
constexpr int kConnectRetryMs = 20;

QString currentUser()
{
    const QString name = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return name + QLatin1Char('\n') + QDir::homePath();
}

// "<id>-<hash of id and user>": readable in a listing, distinct per user, short enough for the
// length limit of a Unix socket path.
QString instanceKey(const QString& appId)
{
    QString readable = appId;
    readable.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]"))).truncate(32);
    const QByteArray identity = (appId + QLatin1Char('\n') + currentUser()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24);
    return readable + QLatin1Char('-') + QString::fromLatin1(hash);
}

int remaining(const QElapsedTimer& timer, int timeoutMs)
{
    return int(qMax<qint64>(0, timeoutMs - timer.elapsed()));
}

// The primary may have won the election and not be listening yet: retry until the deadline.
bool connectToPrimary(QLocalSocket* socket, const QString& name, const QElapsedTimer& timer, int timeoutMs)
{
    for (;;) {
        socket->connectToServer(name);
        if (socket->waitForConnected(remaining(timer, timeoutMs)))
            return true;
        if (remaining(timer, timeoutMs) <= kConnectRetryMs)
            return false;
        QThread::msleep(kConnectRetryMs);
    }
}

// Takes the lock at once, or not at all. A lock that a crashed instance left under the process id
// that this process now has looks held by a live instance; it is ours to take over. Wine hands
// out the same ids in every session, so there the next start would meet exactly that.
bool takeLock(QLockFile* lock)
{
    if (lock->tryLock(0))
        return true;
    qint64 holder = 0;
    if (lock->error() != QLockFile::LockFailedError || !lock->getLockInfo(&holder, nullptr, nullptr)
        || holder != QCoreApplication::applicationPid() || !lock->removeStaleLockFile())
        return false;
    return lock->tryLock(0);
}

QByteArray frame(const QString& message)
{
    const QByteArray payload = message.toUtf8();
    QByteArray bytes(kLengthSize, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

} // namespace

LocalPeer::LocalPeer(const QString& appId, QObject* parent)
    : QObject(parent)
    , m_serverName(instanceKey(appId))
    , m_lockFilePath(QDir(QDir::tempPath()).filePath(m_serverName + QStringLiteral(".lock")))
    , m_lock(std::make_unique<QLockFile>(m_lockFilePath))
{
    // Held for the primary's whole life, so it must never count as stale by age; a crashed
    // holder is still recognised by its process id.
    m_lock->setStaleLockTime(0);
    const bool locked = takeLock(m_lock.get());
    if (!locked && m_lock->error() != QLockFile::LockFailedError) {
        // Better a second instance than none at all.
        qWarning().noquote() << "Single-instance lock unavailable, starting anyway:" << m_lockFilePath;
    }
    m_primary = locked || m_lock->error() != QLockFile::LockFailedError;
    if (m_primary)
        listen();
}

LocalPeer::~LocalPeer()
{
    // Close (and remove) the socket while still holding the lock: once the lock is gone a new
    // primary may already listen under the same name.
    if (m_server)
        m_server->close();
}

void LocalPeer::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LocalPeer::onNewConnection);
    // With the lock held, a socket of this name can only be a crashed instance's.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        qWarning().noquote() << "Single-instance channel not open, later starts cannot reach this one:"
                             << m_serverName << m_server->errorString();
}

bool LocalPeer::sendMessage(const QString& message, int timeoutMs)
{
    if (m_primary)
        return false;
    QElapsedTimer timer;
    timer.start();
    QLocalSocket socket;
    if (!connectToPrimary(&socket, m_serverName, timer, timeoutMs)) {
        qWarning().noquote() << "Running instance not reached:" << m_serverName << socket.errorString();
        return false;
    }
    socket.write(frame(message));
    bool acknowledged = socket.waitForBytesWritten(remaining(timer, timeoutMs));
    while (acknowledged && socket.bytesAvailable() < kAck.size())
        acknowledged = socket.waitForReadyRead(remaining(timer, timeoutMs));
    acknowledged = acknowledged && socket.read(kAck.size()) == kAck;
    if (!acknowledged)
        qWarning().noquote() << "Running instance did not confirm the message within" << timeoutMs << "ms:"
                             << socket.errorString();
    socket.disconnectFromServer();
    return acknowledged;
}

void LocalPeer::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        auto read = [this, socket, received] { readFrom(socket, received.get()); };
        connect(socket, &QLocalSocket::readyRead, socket, read);
        read();
    }
}

void LocalPeer::readFrom(QLocalSocket* socket, QByteArray* received)
{
    received->append(socket->readAll());
    if (received->size() < kLengthSize)
        return;
    const quint32 length = qFromBigEndian<quint32>(received->constData());
    if (length > kMaxMessageSize) {
        socket->abort();
        return;
    }
    if (quint32(received->size()) < kLengthSize + length)
        return;
    disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
    socket->write(kAck);
    socket->disconnectFromServer();
    emit messageReceived(QString::fromUtf8(received->mid(kLengthSize, int(length))));
}
