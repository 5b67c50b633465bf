#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running copy per user session. The first copy listens on a local socket; a later copy
// hands its message to it and ends.
class SingleInstance final : public QObject {
  Q_OBJECT
public:
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);

  // Sends message to a running copy; false when none answers within a second.
  bool handOver(const QString& message);
  // Starts listening; false (with the reason in errorString) when the name cannot be taken.
  bool listen();
  QString errorString() const;

signals:
  void messageReceived(const QString& message);

private slots:
  void onNewConnection();

private:
  QString m_name;
  QLocalServer m_server;
};
