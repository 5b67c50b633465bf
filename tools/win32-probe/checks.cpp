/*
 * Runs four checks of the environment in turn and turns each outcome into a line of text built by
 * ok() or failed(). A check that fails returns its line like any other, so the ones after it still
 * run. The calls block their thread, the command check for up to ten seconds. The TLS check only
 * asks Qt what it supports and opens no connection.
 */
#include "checks.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslSocket>
#include <QSystemTrayIcon>

#include <yaml-cpp/yaml.h>

namespace {
QString ok(const QString& what, const QString& detail) {
  return QStringLiteral("ok: %1: %2").arg(what, detail);
}

QString failed(const QString& what, const QString& reason) {
  return QStringLiteral("FAILED: %1: %2").arg(what, reason);
}
}  // namespace

QString checkYaml(const QString& path) {
  const QString what = QStringLiteral("yaml-cpp reads %1").arg(path);
  try {
    const YAML::Node doc = YAML::LoadFile(path.toStdString());
    // A missing or unconvertible key makes as() throw a YAML::Exception, so it ends as a FAILED
    // line below.
    const QString title = QString::fromStdString(doc["title"].as<std::string>());
    if (title != QStringLiteral("服务面板")) return failed(what, QStringLiteral("title is ") + title);
    return ok(what, title + QStringLiteral(", ") + QString::fromStdString(doc["greeting"].as<std::string>()));
  } catch (const YAML::Exception& e) {
    return failed(what, QString::fromStdString(e.what()));
  }
}

QString checkCommand() {
  const QString what = QStringLiteral("cmd.exe /c ver");
  QProcess process;
  process.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("ver")});
  // Also false when the program could not be started; errorString() then tells which.
  if (!process.waitForFinished(10000)) return failed(what, process.errorString());
  const QString text = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
  if (process.exitCode() != 0 || text.isEmpty())
    return failed(what, QStringLiteral("exit code %1").arg(process.exitCode()));
  return ok(what, text);
}

QString checkTls() {
  const QString what = QStringLiteral("TLS");
  QNetworkAccessManager manager;
  if (!QSslSocket::supportsSsl()) return failed(what, QStringLiteral("no TLS backend"));
  if (!manager.supportedSchemes().contains(QStringLiteral("https")))
    return failed(what, QStringLiteral("no https scheme"));
  return ok(what, QSslSocket::sslLibraryVersionString());
}

QString checkTray() {
  const bool available = QSystemTrayIcon::isSystemTrayAvailable();
  return available ? ok(QStringLiteral("tray"), QStringLiteral("available"))
                   : failed(QStringLiteral("tray"), QStringLiteral("not available"));
}

QStringList runChecks(const QString& yamlPath) {
  // A braced list is evaluated from left to right, so the lines keep this order.
  return {checkYaml(yamlPath), checkCommand(), checkTls(), checkTray()};
}
