// tools/run-panel without a display: it installs into a fresh folder, runs the panel on an
// Xvfb of its own, prints the path of a screenshot that shows the window, and on SIGINT ends
// the panel and Xvfb and itself with 0. A folder the install-path rule refuses installs nothing.

#include "screenshotcheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

const QString kSourceDir = QStringLiteral(RIGDOCK_SOURCE_DIR);
const QString kBuildDir = QStringLiteral(RIGDOCK_BUILD_DIR);

// Looks up the process in /proc: a pid that is gone has no stat file there, so a failed open
// already means it has ended.
bool isAlive(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // A zombie has ended; only its parent has not reaped it yet.
    const QByteArray fields = status.readAll();
    // The command name stands in parentheses and may itself hold blanks or a closing parenthesis,
    // so the search runs from the end. In "42 (my prog) S 1" the last parenthesis is at index 11
    // and the state letter two places on, at 13.
    const int close = fields.lastIndexOf(')');
    return close > 0 && fields.mid(close + 2, 1) != "Z";
}

// Gives 0 for a file that cannot be opened and, through toLongLong, for text that is not a number,
// so a caller's test for more than 0 covers both.
qint64 pidFrom(const QString& file)
{
    QFile pid(file);
    return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
}

// Starts from the system environment so that PATH and the like stay, but drops the display
// variables: the script must not find a desktop session to draw on and has to bring its own X
// server.
QProcessEnvironment runEnvironment(const QString& scratch)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("XAUTHORITY")})
        environment.remove(name);
    environment.insert(QStringLiteral("RIGDOCK_BUILD_DIR"), kBuildDir);
    // A home of its own: the panel's single-instance key is per user and home.
    environment.insert(QStringLiteral("HOME"), scratch);
    environment.insert(QStringLiteral("RIGDOCK_SCM_ROOT"), scratch + QStringLiteral("/scm"));
    environment.insert(QStringLiteral("RIGDOCK_KEY_FILE"), scratch + QStringLiteral("/key/secret.key"));
    return environment;
}

} // namespace

// Both slots start the script through bash as a child process with a scratch home of their own.
// They judge it from outside, by its output, exit code, pid files and what it leaves on disk.
class TestRunPanel : public QObject {
    Q_OBJECT

private slots:
    void headlessRunLeavesAScreenshot();
    void refusedFolderInstallsNothing();
};

void TestRunPanel::headlessRunLeavesAScreenshot()
{
    // An explicit template, because the default one of QTemporaryDir puts a hyphen before the
    // random part, and a hyphen is outside the install-path rule that the other slot checks.
    QTemporaryDir folder(QStringLiteral("/tmp/tessaly_ui_XXXXXX"));
    QTemporaryDir scratch;
    QVERIFY(folder.isValid() && scratch.isValid());
    QProcess run;
    run.setProcessEnvironment(runEnvironment(scratch.path()));
    run.start(QStringLiteral("bash"), {kSourceDir + QStringLiteral("/tools/run-panel"), QStringLiteral("--dir"), folder.path()});
    QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));

    QByteArray out;
    QByteArray err;
    // Moves whatever has arrived on both channels into out and err, so later checks see the whole
    // text. It is also true once the script has ended, so an early failure shows at the next check
    // instead of after the full minute.
    const auto pngPrinted = [&] {
        out += run.readAllStandardOutput();
        err += run.readAllStandardError();
        return out.contains(".png\n") || run.state() == QProcess::NotRunning;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pngPrinted(), 60000);
    QVERIFY2(run.state() == QProcess::Running, (out + err).constData());
    // The path is the last line printed: "text\n/b/x.png\n" gives "/b/x.png".
    const QString png = QString::fromLocal8Bit(out).trimmed().split(QLatin1Char('\n')).last();
    QVERIFY2(png.startsWith(QDir(kBuildDir).absolutePath() + QLatin1Char('/')) && png.endsWith(QLatin1String(".png")),
             qPrintable(png));
    // The geometry comes on the error channel, a pipe separate from the path's, so it may arrive
    // later. Appending to err keeps what pngPrinted has read already.
    QTRY_VERIFY_WITH_TIMEOUT((err += run.readAllStandardError()).contains("HEIGHT="), 5000);

    const QRegularExpressionMatch geometry =
        QRegularExpression(QStringLiteral("X=(\\d+) Y=(\\d+) WIDTH=(\\d+) HEIGHT=(\\d+)")).match(QString::fromLocal8Bit(err));
    QVERIFY2(geometry.hasMatch(), err.constData());
    const QRect window(geometry.captured(1).toInt(), geometry.captured(2).toInt(), geometry.captured(3).toInt(),
                       geometry.captured(4).toInt());
    const QImage picture(png);
    const QString failure = checkScreenshot(picture, QSize(1920, 1080), window, QSize(570, 570), false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Read while the script still runs, since the panel's pid file is expected to be gone after it
    // ends.
    const qint64 panel = pidFrom(kBuildDir + QStringLiteral("/run/tessaly.pid"));
    const qint64 xvfb = pidFrom(kBuildDir + QStringLiteral("/run/xvfb.pid"));
    QVERIFY(panel > 0 && xvfb > 0);
    QVERIFY(isAlive(panel) && isAlive(xvfb));
    // The exe link names the program that really runs, which proves the panel came from the fresh
    // folder and not from another installation.
    QVERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(panel)).startsWith(folder.path()));

    // Sent with kill because QProcess::terminate would send SIGTERM, not the SIGINT under test.
    QCOMPARE(::kill(pid_t(run.processId()), SIGINT), 0);
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 0, (err + run.readAllStandardError()).constData());
    // Checked once without waiting: the script may end only after both of its children have.
    QVERIFY(!isAlive(panel));
    QVERIFY(!isAlive(xvfb));
    QVERIFY(!QFile::exists(kBuildDir + QStringLiteral("/run/tessaly.pid")));

    // The installed stand-ins end what the panel may have started there.
    QProcess reset;
    // The same scratch paths as the run had, so the reset works on the same state. It must happen
    // before the folder goes away at the end of this slot.
    reset.setProcessEnvironment(runEnvironment(scratch.path()));
    reset.start(folder.path() + QStringLiteral("/rigdock/platform/bin/scsim"), {QStringLiteral("reset")});
    QVERIFY(reset.waitForFinished(60000));
}

void TestRunPanel::refusedFolderInstallsNothing()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // The hyphen breaks the rule. The folder is not created here, so its absence at the end shows
    // that the script did not make it either.
    const QString refused = scratch.path() + QStringLiteral("/a-b");
    QProcess run;
    run.setProcessEnvironment(runEnvironment(scratch.path()));
    run.start(QStringLiteral("bash"), {kSourceDir + QStringLiteral("/tools/run-panel"), QStringLiteral("--dir"), refused});
    QVERIFY(run.waitForFinished(30000));
    QVERIFY(run.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    // The message names the folder with a slash appended, hence the slash after the refused path.
    QVERIFY2(err.contains(refused + QStringLiteral("/ does not match the install-path rule ^[a-zA-Z\\d_\\\\/:]*$")),
             qPrintable(err));
    QVERIFY(!QFileInfo::exists(refused));
}

QTEST_GUILESS_MAIN(TestRunPanel)
#include "test_runpanel.moc"
