// Proves the Windows build chain: static Qt with its platform plugin, resources, yaml-cpp, the
// tray, a local socket, child processes and TLS.
//   win32probe [--report FILE] [--quit]
// A second start hands over to the first and ends; with --quit it also ends the first. Every
// result line goes to the window and, with --report, to FILE (a GUI program has no console).
#include "checks.h"
#include "probewindow.h"
#include "singleinstance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
QString g_reportPath;

void report(const QString& line) {
  if (g_reportPath.isEmpty()) return;
  QFile file(g_reportPath);
  if (file.open(QIODevice::Append | QIODevice::Text)) file.write((line + QLatin1Char('\n')).toUtf8());
}

QIcon trayIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(32, 110, 200));
  painter.drawEllipse(2, 2, 28, 28);
  return QIcon(pixmap);
}

QString argumentAfter(const QStringList& arguments, const QString& name) {
  const int index = arguments.indexOf(name);
  return index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1) : QString();
}
}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  g_reportPath = argumentAfter(arguments, QStringLiteral("--report"));

  SingleInstance instance(QStringLiteral("rigdock-win32probe"));
  const bool quit = arguments.contains(QStringLiteral("--quit"));
  if (instance.handOver(quit ? QStringLiteral("quit") : QStringLiteral("raise"))) {
    report(QStringLiteral("ok: handed over to the running copy"));
    return 0;
  }
  if (!instance.listen()) {
    report(QStringLiteral("FAILED: single instance: ") + instance.errorString());
    return 1;
  }

  ProbeWindow window;
  QSystemTrayIcon tray(trayIcon());
  tray.setToolTip(QStringLiteral("win32probe 服务面板"));
  QObject::connect(&instance, &SingleInstance::messageReceived, &window, [&](const QString& message) {
    report(QStringLiteral("ok: received ") + message);
    if (message == QLatin1String("quit")) app.quit();
    window.raise();
    window.activateWindow();
  });
  window.show();
  tray.show();
  QTimer::singleShot(0, &window, [&] {
    const QString shown = QStringLiteral("ok: window shown after %1 ms").arg(sinceStart.elapsed());
    for (const QString& line : QStringList{shown} + runChecks(app.applicationDirPath() + "/sample.yml")) {
      window.addLine(line);
      report(line);
    }
  });
  const int status = app.exec();
  report(QStringLiteral("ok: exit status %1").arg(status));
  return status;
}
