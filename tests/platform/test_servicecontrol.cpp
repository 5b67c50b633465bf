/*
 * Runs the sc, net, taskkill and scsim commands against real processes and checks their exit
 * codes, their exact text and what becomes of the processes. Each test builds its own StandinTree,
 * registers a service, starts it in most cases, and reads state and pid back from the sc output
 * through fieldOf(). Process checks then go past the commands' own reports, using liveness, group
 * members from /proc or a connection to the port. Stop timing is passed through the
 * RIGDOCK_SCM_STOP_MS environment variable, which belongs to the whole test process, so tests that
 * change it set it back.
 */
#include "processinfo.h"
#include "servicestore.h"
#include "standintree.h"
#include "statefolder.h"

#include <QtTest>

#include <QTcpSocket>

namespace {

// Returns the text after the first colon of the line that starts with the key, or a null string if
// there is none. A line "  STATE   : 4  RUNNING" gives "4  RUNNING" for STATE. The blank added to
// the key stops it from matching a longer field name that begins the same way.
QString fieldOf(const QByteArray& output, const QString& key)
{
    for (const QString& line : QString::fromUtf8(output).split("\r\n")) {
        if (line.trimmed().startsWith(key + " "))
            return line.mid(line.indexOf(':') + 1).trimmed();
    }
    return {};
}

// Live members of a process group, from /proc.
QList<qint64> groupMembers(qint64 group)
{
    QList<qint64> members;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // A process can end between the folder listing and this read, so a missing stat is skipped
        // just like an entry that is no number.
        const auto stat = isPid ? scm::readProcessStat(pid) : std::nullopt;
        // A zombie keeps its /proc entry until it is reaped but no longer runs, so it does not
        // count as live.
        if (stat && stat->processGroup == group && stat->state != 'Z')
            members << pid;
    }
    return members;
}

// Makes a real connection on the loopback address, giving up after two seconds.
bool listens(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

} // namespace

class TestServiceControl : public QObject {
    Q_OBJECT

private slots:
    void netStartAndStop();
    void startWaitsForTheReadyPort();
    void failingServiceEndsWith1067();
    void serviceIgnoringTermIsStillEnded();
    void childOfTheServiceIsEnded();
    void scStopNeitherWaitsNorEscalates();
    void silentReadyPortGives2186();
    void reusedPidIsNeverSignalled();
    void unrelatedProcessesSurvive();
    void taskkillNeedsForce_data();
    void taskkillNeedsForce();

private:
    QString createService(StandinTree& tree, const QString& name, const QStringList& options,
                          const QStringList& extra = {});
};

QString TestServiceControl::createService(StandinTree& tree, const QString& name, const QStringList& options,
                                          const QStringList& extra)
{
    const QString binPath = StandinTree::fakesvc() + " " + options.join(' ');
    const StandinTree::Result created = tree.run("sc", QStringList {"create", name, "binPath=", binPath} + extra);
    return created.exitCode == 0 ? binPath : QString();
}

void TestServiceControl::netStartAndStop()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    const quint16 port = StandinTree::freePort();
    QVERIFY(!createService(tree, "RvNet", {"--port", QString::number(port)}, {"DisplayName=", "Net Test"}).isEmpty());
    const StandinTree::Result started = tree.run("net", {"start", "RvNet"});
    QCOMPARE(started.exitCode, 0);
    // The display name appears here, although the command was given the service name.
    QCOMPARE(started.out, QByteArray("The Net Test service is starting.\r\nThe Net Test service was started successfully.\r\n\r\n"));
    const StandinTree::Result running = tree.run("sc", {"queryex", "RvNet"});
    QCOMPARE(fieldOf(running.out, "STATE"), QString("4  RUNNING"));
    const qint64 pid = fieldOf(running.out, "PID").toLongLong();
    // The reported state alone would not prove that a process exists, so the pid and the port are
    // checked as well.
    QVERIFY(StandinTree::isAlive(pid));
    QVERIFY(listens(port));
    QFile log(tree.scmRoot() + "/logs/RvNet.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("listening"));

    const StandinTree::Result stopped = tree.run("net", {"stop", "RvNet"});
    QCOMPARE(stopped.exitCode, 0);
    QCOMPARE(stopped.out, QByteArray("The Net Test service is stopping.\r\nThe Net Test service was stopped successfully.\r\n\r\n"));
    // net stop waits for the end, so the process must be gone at once, with no polling.
    QVERIFY(!StandinTree::isAlive(pid));
    const StandinTree::Result after = tree.run("sc", {"query", "RvNet"});
    QCOMPARE(fieldOf(after.out, "STATE"), QString("1  STOPPED"));
    QCOMPARE(fieldOf(after.out, "WIN32_EXIT_CODE"), QString("0  (0x0)"));
}

void TestServiceControl::startWaitsForTheReadyPort()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    const quint16 port = StandinTree::freePort();
    // Listening well after the settle time: only ready= keeps the start pending.
    QVERIFY(!createService(tree, "RvLate", {"--port", QString::number(port), "--delay", "1500"},
                           {"ready=", "tcp:" + QString::number(port)})
                 .isEmpty());
    QCOMPARE(tree.run("net", {"start", "RvLate"}).exitCode, 0);
    // On a closed loopback port the connection is refused immediately, so this fails if net start
    // returned before the 1500 ms delay had passed.
    QVERIFY(listens(port));
}

void TestServiceControl::failingServiceEndsWith1067()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(!createService(tree, "RvFail", {"--port", QString::number(StandinTree::freePort()), "--fail", "3"}).isEmpty());
    const StandinTree::Result started = tree.run("net", {"start", "RvFail"});
    // The service's own exit code 3 does not come through: net returns 2, and the record shows
    // 1067, which is 0x42b.
    QCOMPARE(started.exitCode, 2);
    QCOMPARE(started.out, QByteArray("The RvFail service is starting.\r\nThe RvFail service could not be started.\r\n\r\n"
                                     "The service did not report an error.\r\n\r\n"
                                     "More help is available by typing NET HELPMSG 3534.\r\n"));
    const StandinTree::Result after = tree.run("sc", {"query", "RvFail"});
    QCOMPARE(fieldOf(after.out, "STATE"), QString("1  STOPPED"));
    QCOMPARE(fieldOf(after.out, "WIN32_EXIT_CODE"), QString("1067  (0x42b)"));
}

void TestServiceControl::serviceIgnoringTermIsStillEnded()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    // Shortens the wait before the forced end. It must be set before net stop runs, as the command
    // takes the value from its environment.
    qputenv("RIGDOCK_SCM_STOP_MS", "1000");
    QVERIFY(!createService(tree, "RvStubborn", {"--port", QString::number(StandinTree::freePort()), "--ignore-term"}).isEmpty());
    QCOMPARE(tree.run("net", {"start", "RvStubborn"}).exitCode, 0);
    const qint64 pid = fieldOf(tree.run("sc", {"queryex", "RvStubborn"}).out, "PID").toLongLong();
    QVERIFY(StandinTree::isAlive(pid));
    QCOMPARE(tree.run("net", {"stop", "RvStubborn"}).exitCode, 0);
    qputenv("RIGDOCK_SCM_STOP_MS", QByteArray::number(StandinTree::kStopMs));
    QVERIFY(!StandinTree::isAlive(pid));
}

void TestServiceControl::childOfTheServiceIsEnded()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(!createService(tree, "RvParent", {"--port", QString::number(StandinTree::freePort()), "--child"}).isEmpty());
    QCOMPARE(tree.run("net", {"start", "RvParent"}).exitCode, 0);
    const qint64 pid = fieldOf(tree.run("sc", {"queryex", "RvParent"}).out, "PID").toLongLong();
    // The service pid doubles as its process group id. The child may appear a little after the
    // start is reported, so the count is polled until it reaches two, parent and child.
    QTRY_COMPARE(groupMembers(pid).size(), 2);
    QCOMPARE(tree.run("net", {"stop", "RvParent"}).exitCode, 0);
    // Checking the group rather than the pid catches a child that outlived its parent.
    QCOMPARE(groupMembers(pid), QList<qint64>());
}

void TestServiceControl::scStopNeitherWaitsNorEscalates()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(!createService(tree, "RvSlow", {"--port", QString::number(StandinTree::freePort()), "--ignore-term"}).isEmpty());
    QCOMPARE(tree.run("net", {"start", "RvSlow"}).exitCode, 0);
    const qint64 pid = fieldOf(tree.run("sc", {"queryex", "RvSlow"}).out, "PID").toLongLong();
    // With 200 ms as the stop time, the one second wait below is five times as long as net stop
    // would allow before using force.
    qputenv("RIGDOCK_SCM_STOP_MS", "200");
    QCOMPARE(tree.run("sc", {"stop", "RvSlow"}).exitCode, 0);
    // Well past the stop time, nothing has forced it down.
    QTest::qWait(1000);
    qputenv("RIGDOCK_SCM_STOP_MS", QByteArray::number(StandinTree::kStopMs));
    QVERIFY(StandinTree::isAlive(pid));
    QCOMPARE(fieldOf(tree.run("sc", {"query", "RvSlow"}).out, "STATE"), QString("3  STOP_PENDING"));
    // The service is already in STOP_PENDING, so a second stop request is turned down and does not
    // force it either.
    QCOMPARE(tree.run("net", {"stop", "RvSlow"}).exitCode, 2);
    // The service ignores the polite signal, so it takes a forced kill to keep it from outliving
    // the test.
    QCOMPARE(tree.run("taskkill", {"/f", "/pid", QString::number(pid)}).exitCode, 0);
    QVERIFY(!StandinTree::isAlive(pid));
}

void TestServiceControl::silentReadyPortGives2186()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    const QString port = QString::number(StandinTree::freePort());
    QVERIFY(!createService(tree, "RvSilent", {"--port", port, "--hang"}, {"ready=", "tcp:" + port}).isEmpty());
    const StandinTree::Result started = tree.run("net", {"start", "RvSilent"});
    QCOMPARE(started.exitCode, 2);
    QCOMPARE(started.out, QByteArray("The service is not responding to the control function.\r\n\r\n"
                                     "More help is available by typing NET HELPMSG 2186.\r\n"));
    // The process is neither ended nor marked as stopped after the failed start; the record stays
    // pending.
    QCOMPARE(fieldOf(tree.run("sc", {"query", "RvSilent"}).out, "STATE"), QString("2  START_PENDING"));
}

// A stored pid counts as the service only if the start time matches too. The test forges a record
// that points at a foreign process and then runs the commands that could signal it.
void TestServiceControl::reusedPidIsNeverSignalled()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    QProcess unrelated;
    unrelated.start("/bin/sleep", {"60"});
    QVERIFY(unrelated.waitForStarted());
    QCOMPARE(tree.run("sc", {"create", "RvReuse", "binPath=", "/bin/sleep 60"}).exitCode, 0);
    // The record names the unrelated process's pid, with another start time: a reused pid.
    std::string error;
    const auto folder = scm::StateFolder::open(tree.scmRoot().toStdString(), &error);
    QVERIFY2(folder, error.c_str());
    const scm::ServiceStore store(*folder);
    scm::RecordLoad loaded = store.load("RvReuse");
    QVERIFY(loaded.kind == scm::RecordLoad::Kind::Found);
    loaded.record.pid = unrelated.processId();
    // One tick off is enough to make it a different process. The boot id below is the current one,
    // so the start time is the only thing that gives the mismatch away.
    loaded.record.startTime = scm::readProcessStat(unrelated.processId())->startTime + 1;
    loaded.record.bootId = scm::currentBootId();
    loaded.record.exitCode = 1067;
    QVERIFY2(store.save(loaded.record, &error), error.c_str());

    QCOMPARE(fieldOf(tree.run("sc", {"queryex", "RvReuse"}).out, "STATE"), QString("1  STOPPED"));
    // 128 is the code for a process that was not found, although the pid exists on the machine.
    QCOMPARE(tree.run("taskkill", {"/F", "/PID", QString::number(unrelated.processId())}).exitCode, 128);
    QCOMPARE(tree.run("net", {"stop", "RvReuse"}).exitCode, 2);
    QCOMPARE(tree.run("scsim", {"reset"}).exitCode, 0);
    QVERIFY(StandinTree::isAlive(unrelated.processId()));
    unrelated.kill();
    QVERIFY(unrelated.waitForFinished());
}

// Two processes run the same program, but only one was started as a service. taskkill must see
// just that one, whether asked by image name or by pid.
void TestServiceControl::unrelatedProcessesSurvive()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    QCOMPARE(tree.run("sc", {"create", "RvSleeper", "binPath=", "/bin/sleep 300"}).exitCode, 0);
    QCOMPARE(tree.run("net", {"start", "RvSleeper"}).exitCode, 0);
    const qint64 service = fieldOf(tree.run("sc", {"queryex", "RvSleeper"}).out, "PID").toLongLong();
    QProcess unrelated;
    unrelated.start("/bin/sleep", {"300"});
    QVERIFY(unrelated.waitForStarted());

    // The image name matches although the program on disk is /bin/sleep, without an extension.
    const StandinTree::Result byImage = tree.run("taskkill", {"/f", "/im", "sleep.exe"});
    QCOMPARE(byImage.exitCode, 0);
    QCOMPARE(byImage.out, QStringLiteral("SUCCESS: The process \"sleep.exe\" with PID %1 has been terminated.\r\n")
                              .arg(service).toUtf8());
    QVERIFY(!StandinTree::isAlive(service));
    QVERIFY(StandinTree::isAlive(unrelated.processId()));

    const QString other = QString::number(unrelated.processId());
    const StandinTree::Result byPid = tree.run("taskkill", {"/f", "/pid", other});
    QCOMPARE(byPid.exitCode, 128);
    QCOMPARE(byPid.err, QStringLiteral("ERROR: The process \"%1\" not found.\r\n").arg(other).toUtf8());
    QCOMPARE(tree.run("scsim", {"reset"}).exitCode, 0);
    QVERIFY(StandinTree::isAlive(unrelated.processId()));
    // After the reset the query prints no STATE line, so fieldOf() returns a null string.
    QCOMPARE(fieldOf(tree.run("sc", {"query", "RvSleeper"}).out, "STATE"), QString());
    unrelated.kill();
    QVERIFY(unrelated.waitForFinished());
}

void TestServiceControl::taskkillNeedsForce_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // "@" is replaced by the real pid in the test, since it is not known when the table is built.
    // The rows would otherwise name a live target, so an option check that came too late would
    // show up as a dead service.
    QTest::newRow("without /F") << QStringList {"/PID", "@"} << 1;
    QTest::newRow("image without /F") << QStringList {"/IM", "sleep.exe"} << 1;
    QTest::newRow("unknown option") << QStringList {"/F", "/X", "@"} << 1;
    QTest::newRow("missing value") << QStringList {"/F", "/PID"} << 1;
    QTest::newRow("pid that is no number") << QStringList {"/F", "/PID", "12 & x"} << 1;
    QTest::newRow("both /PID and /IM") << QStringList {"/F", "/PID", "@", "/IM", "sleep.exe"} << 1;
}

void TestServiceControl::taskkillNeedsForce()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    StandinTree tree;
    QVERIFY(tree.isValid());
    QCOMPARE(tree.run("sc", {"create", "RvKeep", "binPath=", "/bin/sleep 300"}).exitCode, 0);
    QCOMPARE(tree.run("net", {"start", "RvKeep"}).exitCode, 0);
    const QString pid = fieldOf(tree.run("sc", {"queryex", "RvKeep"}).out, "PID");
    // Works on the fetched copy. Rows without "@", such as "12 & x", pass through unchanged.
    arguments.replaceInStrings("@", pid);
    const StandinTree::Result result = tree.run("taskkill", arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.startsWith("ERROR: "), result.err.constData());
    // Errors go to the error stream alone; nothing may appear on standard output.
    QVERIFY(result.out.isEmpty());
    QVERIFY(StandinTree::isAlive(pid.toLongLong()));
}

QTEST_GUILESS_MAIN(TestServiceControl)
#include "test_servicecontrol.moc"
