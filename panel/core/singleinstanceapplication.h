#pragma once
// A QApplication of which one instance runs per application id and user: a later start learns
// that an instance runs (isRunning) and hands it a message (sendMessage), which the running
// instance announces with messageReceived.

#include <QApplication>
#include <QString>

class LocalPeer;

class SingleInstanceApplication : public QApplication {
    Q_OBJECT

public:
    SingleInstanceApplication(const QString& appId, int& argc, char** argv);
    ~SingleInstanceApplication() override;

    QString id() const { return m_id; }
    // True when another instance with the same id runs for this user.
    bool isRunning() const;
    // Hands the message to the running instance; false when none confirmed it within timeoutMs.
    // Blocks; meant for a later start before its event loop runs.
    bool sendMessage(const QString& message, int timeoutMs);

signals:
    // A later start handed this message over.
    void messageReceived(const QString& message);

private:
    QString m_id;
    LocalPeer* m_peer;
};
