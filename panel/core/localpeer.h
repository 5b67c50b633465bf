#pragma once
// The single-instance channel: one primary instance per application id and user, elected with a
// lock file, and a local socket through which later starts hand a message to it.
//
// The lock file is taken exclusively and held for the primary's lifetime, so two simultaneous
// starts cannot both win; a lock left by a crashed instance is recognised as stale (its process
// is gone) and taken over, and the winner removes a socket that a crashed instance left behind
// before it listens. Both names carry a hash of the id and the current user, and the socket is
// open to its owner only, so another user's instance is not this user's.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class LocalPeer final : public QObject {
    Q_OBJECT

public:
    // Takes part in the election at once: a primary starts listening.
    explicit LocalPeer(const QString& appId, QObject* parent = nullptr);
    ~LocalPeer() override;

    // True when another instance with the same id and user is the primary.
    bool isRunning() const { return !m_primary; }

    // Hands the message to the primary and waits, at most timeoutMs, until it has confirmed
    // receipt. False, with the reason on the debug output, on timeout, failure, or when this
    // peer is itself the primary. Blocks the calling thread; any thread.
    bool sendMessage(const QString& message, int timeoutMs);

    // The names the channel uses for this id and user.
    QString serverName() const { return m_serverName; }
    QString lockFilePath() const { return m_lockFilePath; }

signals:
    // A later start handed this message over (primary only).
    void messageReceived(const QString& message);

private slots:
    void onNewConnection();

private:
    void listen();
    // Collects a message's bytes as they arrive; once it is whole, confirms it, closes the
    // connection and announces it.
    void readFrom(QLocalSocket* socket, QByteArray* received);

    QString m_serverName;
    QString m_lockFilePath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_primary = false;
};
