#include "constants.h"
#include "paths.h"
#include "processrunner.h"
#include "serviceprobes.h"
#include "standintree.h"

#include <QtTest>

#include <mutex>
#include <thread>

namespace {

// Warnings from several threads at once: QtTest's own list of expected messages is not safe
// for that, so these are collected under a lock of our own.
std::mutex warningsMutex;
// Written under warningsMutex while the handler is installed. The test reads it without the lock,
// which is allowed only after the probing thread has been joined.
QStringList collectedWarnings;

// While this handler is installed, messages of other types are dropped, not passed on.
void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtWarningMsg)
        return;
    std::lock_guard<std::mutex> lock(warningsMutex);
    collectedWarnings << message;
}

// A recorded file holds only the text of a report, so the caller supplies the exit status. The
// time-out flag keeps its default; stateFixtures sets it by hand.
ProcessResult fixture(const QString& name, bool exitError)
{
    QFile file(QStringLiteral(RIGDOCK_WINTOOLS_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    ProcessResult result;
    result.error = exitError;
    result.text = QString::fromLocal8Bit(file.readAll());
    return result;
}

// The file is closed before it becomes executable, so the whole text is on disk and no write
// handle is open when the script is run. A failed QVERIFY leaves only this function; the calling
// test goes on, marked as failed.
void writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
}

// The blank after the key prevents a match on a longer name that begins the same way. For "  STATE
// : 1  STOPPED" and the key "STATE" the result is "1  STOPPED"; without a matching line it is
// empty.
QString fieldOf(const QString& report, const QString& key)
{
    for (const QString& line : report.split("\r\n")) {
        if (line.trimmed().startsWith(key + " "))
            return line.mid(line.indexOf(':') + 1).trimmed();
    }
    return {};
}

} // namespace

class TestServiceProbes : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stateFixtures_data();
    void stateFixtures();
    void binaryFixtures_data();
    void binaryFixtures();
    void pidFixtures_data();
    void pidFixtures();
    void portFixtures_data();
    void portFixtures();
    void liveStateMatchesFixture_data();
    void liveStateMatchesFixture();
    void liveBinaryAndPid_data();
    void liveBinaryAndPid();
    void refusedValuesRunNothing_data();
    void refusedValuesRunNothing();
    void validValuesRun();
    void timedOutProbesKnowNothing();
    void smokeSequence();

private:
    std::unique_ptr<StandinTree> m_tree;
};

// Runs before each data row too, so rows share no services or logged calls. It also puts the root
// path back after timedOutProbesKnowNothing has pointed it elsewhere.
void TestServiceProbes::init()
{
    m_tree = std::make_unique<StandinTree>();
    QVERIFY(m_tree->isValid());
    setRootPath(m_tree->root());
}

void TestServiceProbes::cleanup()
{
    m_tree.reset();
}

void TestServiceProbes::stateFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exitError");
    QTest::addColumn<QString>("state");
    QTest::newRow("running") << "sc-query-running.txt" << false << kServiceRunning;
    QTest::newRow("stopped, never started") << "sc-query-stopped.txt" << false << kServiceStopped;
    QTest::newRow("start pending") << "sc-query-start-pending.txt" << false << kServiceStartPending;
    // Pause and continue pending are reports that can be read but have no state of their own here,
    // so they give the empty answer.
    QTest::newRow("pause pending") << "sc-query-pause-pending.txt" << false << "";
    QTest::newRow("continue pending") << "sc-query-continue-pending.txt" << false << "";
    // The same text is used twice: only together with a failing exit does it mean that the service
    // is missing. With exit 0 the two contradict each other and the answer stays empty.
    QTest::newRow("missing, exit 1060") << "sc-query-missing.txt" << true << kServiceUnknown;
    QTest::newRow("missing text, exit 0") << "sc-query-missing.txt" << false << "";
    QTest::newRow("terse running report") << "sc-query-running-terse.txt" << false << kServiceRunning;
}

void TestServiceProbes::stateFixtures()
{
    QFETCH(QString, file);
    QFETCH(bool, exitError);
    QFETCH(QString, state);
    ProcessResult result = fixture(file, exitError);
    QCOMPARE(parseServiceState(result), state);
    // A time-out knows nothing, whatever was captured.
    result.error = true;
    // Take the "missing, exit 1060" row: its text and error flag gave kServiceUnknown above, and
    // the time-out flag alone must now turn that into an empty string.
    result.timedOut = true;
    QCOMPARE(parseServiceState(result), QString());
}

void TestServiceProbes::binaryFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exitError");
    QTest::addColumn<QString>("binary");
    // The expected value is the bare program path: quotes and arguments are cut off, but the blank
    // inside "web kit" stays.
    QTest::newRow("quoted path with blanks and arguments")
        << "sc-qc-quoted-path.txt" << false << R"(C:\web kit\bin\apache\bin\httpd.exe)";
    QTest::newRow("unquoted path with arguments")
        << "sc-qc-unquoted-path.txt" << false << R"(C:\web_kit\bin\mysql\bin\mysqld.exe)";
    QTest::newRow("fewer than six lines") << "sc-qc-short.txt" << false << "";
    QTest::newRow("missing, exit 1060") << "sc-qc-missing.txt" << true << "";
}

void TestServiceProbes::binaryFixtures()
{
    QFETCH(QString, file);
    QFETCH(bool, exitError);
    QFETCH(QString, binary);
    QCOMPARE(parseServiceBinary(fixture(file, exitError)), binary);
}

void TestServiceProbes::pidFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exitError");
    QTest::addColumn<QString>("pid");
    QTest::newRow("running") << "sc-queryex-running.txt" << false << "12345";
    // "0" is the process id reported for a stopped service and differs from the empty string,
    // which means that no id could be read.
    QTest::newRow("stopped") << "sc-queryex-stopped.txt" << false << "0";
    QTest::newRow("no PID line") << "sc-query-running.txt" << false << "";
    QTest::newRow("missing, exit 1060") << "sc-query-missing.txt" << true << "";
}

void TestServiceProbes::pidFixtures()
{
    QFETCH(QString, file);
    QFETCH(bool, exitError);
    QFETCH(QString, pid);
    QCOMPARE(parseServicePid(fixture(file, exitError)), pid);
}

void TestServiceProbes::portFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("inUse");
    // The port has to match as a whole number: "80" is a prefix of "8080" and must not be found
    // there. Only the local address counts, in any of the shown forms, so 80 as a foreign port
    // leaves it free, while TIME_WAIT and UDP entries occupy it.
    QTest::newRow("8080 only: 80 is free") << "netstat-8080-only.txt" << "80" << false;
    QTest::newRow("8080 listening") << "netstat-8080-only.txt" << "8080" << true;
    QTest::newRow("[::]:80 listening") << "netstat-ipv6-80-listening.txt" << "80" << true;
    QTest::newRow("0.0.0.0:80 in TIME_WAIT") << "netstat-80-time-wait.txt" << "80" << true;
    QTest::newRow("80 as the foreign port only") << "netstat-80-foreign-only.txt" << "80" << false;
    QTest::newRow("UDP on 80") << "netstat-80-udp.txt" << "80" << true;
    QTest::newRow("empty port") << "netstat-8080-only.txt" << "" << false;
}

void TestServiceProbes::portFixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, port);
    QFETCH(bool, inUse);
    QCOMPARE(portInUse(fixture(file, false).text, port), inUse);
}

// The setUp column picks the steps that bring the service into the state of the recorded report;
// "none" creates no service at all.
void TestServiceProbes::liveStateMatchesFixture_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exitError");
    QTest::addColumn<QString>("state");
    QTest::newRow("running") << "running" << "sc-query-running.txt" << false << kServiceRunning;
    QTest::newRow("stopped") << "stopped" << "sc-query-stopped.txt" << false << kServiceStopped;
    QTest::newRow("start pending") << "hanging" << "sc-query-start-pending.txt" << false << kServiceStartPending;
    QTest::newRow("pause pending") << "PAUSE_PENDING" << "sc-query-pause-pending.txt" << false << "";
    QTest::newRow("missing") << "none" << "sc-query-missing.txt" << true << kServiceUnknown;
}

void TestServiceProbes::liveStateMatchesFixture()
{
    QFETCH(QString, setUp);
    QFETCH(QString, file);
    QFETCH(bool, exitError);
    QFETCH(QString, state);
    const QString port = QString::number(StandinTree::freePort());
    const QString binPath = StandinTree::fakesvc() + " --port " + port + (setUp == "hanging" ? " --hang" : "");
    if (setUp != "none")
        QVERIFY(!runProcess("sc", {"create", "RvSmoke", "binPath=", binPath, "ready=", "tcp:" + port}).error);
    if (setUp == "running")
        QVERIFY(!runProcess("net start RvSmoke").error);
    // This service is started with --hang and is expected to be still in its pending state at the
    // query below, so the start is only requested here.
    if (setUp == "hanging")
        QVERIFY(!runProcess("sc start RvSmoke").error);
    if (setUp == "PAUSE_PENDING")
        QVERIFY(!runProcess("scsim force RvSmoke PAUSE_PENDING").error);
    const ProcessResult live = runProcess("sc query RvSmoke", {}, kProbeTimeoutMs);
    QCOMPARE(live.error, exitError);
    // The parsed states are compared, not the texts, so details of the reports that the parser
    // ignores may differ.
    QCOMPARE(parseServiceState(live), parseServiceState(fixture(file, exitError)));
    QCOMPARE(serviceState("RvSmoke"), state);
}

void TestServiceProbes::liveBinaryAndPid_data()
{
    QTest::addColumn<bool>("quotedPath");
    QTest::addColumn<bool>("running");
    QTest::newRow("quoted path with a blank, running") << true << true;
    QTest::newRow("unquoted path, stopped") << false << false;
}

void TestServiceProbes::liveBinaryAndPid()
{
    QFETCH(bool, quotedPath);
    QFETCH(bool, running);
    QString program = StandinTree::fakesvc();
    if (quotedPath) {
        // The program is copied into a folder with a blank in its name, since only such a path
        // shows whether the quotes are handled.
        QVERIFY(QDir().mkpath(m_tree->path("kit dir")));
        program = m_tree->path("kit dir/fakesvc.exe");
        QVERIFY(QFile::copy(StandinTree::fakesvc(), program));
    }
    const QString port = QString::number(StandinTree::freePort());
    // The quotes become part of the stored command line, yet serviceBinary must return the path
    // without them.
    const QString binPath = (quotedPath ? "\"" + program + "\"" : program) + " --port " + port;
    QVERIFY(!runProcess("sc", {"create", "RvSmoke", "binPath=", binPath}).error);
    if (running)
        QVERIFY(!runProcess("net start RvSmoke").error);
    QCOMPARE(serviceBinary("RvSmoke"), program);
    const QString pid = servicePid("RvSmoke");
    // The tree's own listing starts with name, state and process id, which gives a second source
    // to check servicePid against. Only these three fields are compared.
    const QStringList listed = runProcess("scsim list").text.trimmed().split(' ');
    QCOMPARE(listed.mid(0, 3), QStringList({"RvSmoke", running ? "RUNNING" : "STOPPED", pid}));
    QCOMPARE(pid == "0", !running);
    if (!running)
        QCOMPARE(pid, parseServicePid(fixture("sc-queryex-stopped.txt", false)));
}

void TestServiceProbes::refusedValuesRunNothing_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("answer");
    // Each value fails in its own way: a shell operator, a number outside 1 to 65535, a leading
    // zero or sign, a blank, full-width digits, or too many digits. A refused port is reported as
    // not free.
    for (const char* port : {"80 & x", "0", "65536", "080", "+80", " 80", "80 ", "８０", "99999999"})
        QTest::newRow(qPrintable(QStringLiteral("portFree \"%1\"").arg(port))) << "portFree" << port << "false";
    // The empty port is the exception: it counts as free, and no warning is expected for it.
    QTest::newRow("portFree of the empty port") << "portFree" << "" << "true";
    // 4294967296 is 2^32, one more than a 32-bit process id can hold; validValuesRun uses the
    // value just below it.
    for (const char* pid : {"", "0", "-1", "12 & x", "4294967296", "０"})
        QTest::newRow(qPrintable(QStringLiteral("killPid \"%1\"").arg(pid))) << "killPid" << pid
                                                                              << "invalid process id: " + QString(pid);
    for (const char* probe : {"serviceState", "serviceBinary", "servicePid"}) {
        for (const char* name : {"a b", "x&y", "../x", ""})
            QTest::newRow(qPrintable(QStringLiteral("%1 \"%2\"").arg(probe, name))) << probe << name << "";
    }
    // The letter "a" also occurs in a name that validValuesRun gets accepted, so this name can
    // only be refused for its length.
    QTest::newRow("serviceState of 257 characters") << "serviceState" << QString(257, 'a') << "";
}

void TestServiceProbes::refusedValuesRunNothing()
{
    QFETCH(QString, probe);
    QFETCH(QString, value);
    QFETCH(QString, answer);
    // An announced message that does not arrive fails the test, so this line also demands the
    // warning. The empty port gives none and must be left out.
    if (!(probe == "portFree" && value.isEmpty()))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refuse"));
    QString given;
    if (probe == "portFree") {
        given = portFree(value) ? "true" : "false";
    } else if (probe == "killPid") {
        const ProcessResult result = killPid(value);
        QVERIFY(result.error);
        given = result.text;
    } else if (probe == "serviceState") {
        given = serviceState(value);
    } else if (probe == "serviceBinary") {
        given = serviceBinary(value);
    } else {
        given = servicePid(value);
    }
    QCOMPARE(given, answer);
    // The answers alone could also come from a tool that failed; the empty call log proves that no
    // tool was started.
    QCOMPARE(m_tree->calls(), QStringList());
}

// The counterpart of refusedValuesRunNothing: values at the edge of what is allowed must get
// through to the tools. The service names do not exist, so the answers are "unknown" and an empty
// process id.
void TestServiceProbes::validValuesRun()
{
    QVERIFY(portFree(QString::number(StandinTree::freePort())));
    QCOMPARE(serviceState("Rv.Valid_name-1"), kServiceUnknown);
    QCOMPARE(servicePid("RvValid"), QString());
    // The largest 32-bit value passes the check, and the "not found" text shows that the error
    // came from the search for the process and not from a refusal.
    const ProcessResult killed = killPid("4294967295");
    QVERIFY(killed.error);
    QVERIFY2(killed.text.contains("not found"), qPrintable(killed.text));
    const QStringList calls = m_tree->calls();
    // Only log entries for these five tools are counted; the four probes above must add up to
    // seven of them.
    QCOMPARE(calls.filter(QRegularExpression("\\] (cmd|netstat|findstr|sc|taskkill) ")).size(), 7);
}

void TestServiceProbes::timedOutProbesKnowNothing()
{
    // A tool folder whose sc and cmd never answer.
    QTemporaryDir hung(QDir::tempPath() + "/rvtXXXXXX");
    QVERIFY(QDir().mkpath(hung.filePath("rigdock/platform/bin")));
    const QString pids = hung.filePath("pids");
    // Each script starts a sleep in the background, notes its process id and waits for it. Ending
    // the script alone would leave the sleep running, which the last check of this test would
    // notice.
    for (const char* tool : {"sc", "cmd"})
        writeScript(hung.filePath(QStringLiteral("rigdock/platform/bin/") + tool),
                    ("sleep 60 & echo $! >> " + pids + "\nwait\n").toUtf8());
    setRootPath(hung.path() + "/");
    // Emptied before the handler is installed, so that only warnings from these two probes are
    // counted.
    collectedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    // Both variables start with values the probes must not return, so an answer that was never
    // assigned cannot pass.
    QString state = "not asked";
    bool free = true;
    // Both bounds run at once, so the test takes one bound, not two.
    std::thread stateProbe([&] { state = serviceState("RvHung"); });
    free = portFree("80");
    stateProbe.join();
    // Put back after the join, when no probe can warn any more, and before the checks, so that
    // their messages reach QtTest again.
    qInstallMessageHandler(previous);
    QCOMPARE(collectedWarnings.filter(QRegularExpression("no end after 15 s")).size(), 2);
    QCOMPARE(state, QString());
    QCOMPARE(free, false);
    QFile started(pids);
    QVERIFY(started.open(QIODevice::ReadOnly));
    const QList<QByteArray> sleepers = started.readAll().trimmed().split('\n');
    QCOMPARE(sleepers.size(), 2);
    // The sleeps may take a moment to disappear after their scripts end, so the check is repeated
    // for a while before it fails.
    for (const QByteArray& pid : sleepers)
        QTRY_VERIFY(!StandinTree::isAlive(pid.toLongLong()));
}

// Follows one service through its whole life: created, started, found by its port, stopped and
// deleted. The steps depend on each other, and the state is read again after each change.
void TestServiceProbes::smokeSequence()
{
    const QString port = QString::number(StandinTree::freePort());
    const ProcessResult created =
        runProcess("sc create RvSmoke binPath= \"" + StandinTree::fakesvc() + " --port " + port + "\" start= auto");
    QVERIFY2(!created.error, qPrintable(created.text));
    QCOMPARE(serviceState("RvSmoke"), kServiceStopped);
    QVERIFY(!runProcess("net start RvSmoke").error);
    QCOMPARE(serviceState("RvSmoke"), kServiceRunning);

    const QString pid = servicePid("RvSmoke");
    QVERIFY(pid.toLongLong() > 0);
    const ProcessResult listing = runCmd("netstat -aon|findstr :" + port);
    QVERIFY(!listing.error);
    // A listing line holds the protocol, local address, foreign address, state and process id.
    // After runs of blanks are reduced to one, field 1 is the local address and the last field is
    // the id.
    const QStringList fields = listing.text.split("\r\n", Qt::SkipEmptyParts).first().simplified().split(' ');
    QVERIFY2(fields.at(1).endsWith(":" + port), qPrintable(listing.text));
    QCOMPARE(fields.last(), pid);
    QVERIFY(!portFree(port));

    QVERIFY(!runProcess("net stop RvSmoke").error);
    QCOMPARE(serviceState("RvSmoke"), kServiceStopped);
    // The same port was reported as taken while the service ran, so this also shows that the stop
    // has released it.
    QVERIFY(portFree(port));
    const ProcessResult deleted = runProcess("sc delete RvSmoke");
    QVERIFY(!deleted.error);
    const ProcessResult query = runProcess("sc query RvSmoke");
    QVERIFY(query.error);
    QVERIFY(query.text.contains("FAILED 1060"));
    QCOMPARE(serviceState("RvSmoke"), kServiceUnknown);
    // A report on a deleted service has no STATE line, so fieldOf finds nothing.
    QVERIFY(fieldOf(query.text, "STATE").isEmpty());
}

QTEST_GUILESS_MAIN(TestServiceProbes)
#include "test_serviceprobes.moc"
