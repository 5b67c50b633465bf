#include "standintree.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

QByteArray crlf(const QStringList& lines)
{
    // The last line gets its ending too, so a list that ends in "" stands for output that ends in
    // a blank line.
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

// The lines of a report, without their CR LF; fails the test on a bare LF or a blank-only line.
QStringList reportLines(const QByteArray& output)
{
    // Output that ends in CR LF leaves one empty piece after the split. Only that one is dropped,
    // so blank lines that were really printed still count.
    QStringList lines = QString::fromUtf8(output).split("\r\n");
    if (lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        // The bad line is returned as the whole result, so the caller's comparison fails and shows
        // it.
        if (line.contains('\n') || (!line.isEmpty() && line.trimmed().isEmpty()))
            return {"malformed line: [" + line + "]"};
    }
    return lines;
}

QString fieldOf(const QByteArray& output, const QString& key)
{
    // The blank after the key keeps a longer name with the same beginning from matching. From "
    // STATE              : 4  RUNNING" the key STATE gives "4  RUNNING". A missing key gives an
    // empty string, which a caller reading a pid turns into 0, and isAlive() refuses that.
    for (const QString& line : reportLines(output)) {
        if (line.trimmed().startsWith(key + " "))
            return line.mid(line.indexOf(':') + 1).trimmed();
    }
    return {};
}

} // namespace

class TestSc : public QObject {
    Q_OBJECT

private slots:
    void errors_data();
    void errors();
    void deletingARunningServiceMarksIt();
    void reports();
    void badCreateChangesNothing_data();
    void badCreateChangesNothing();
    void unparsableRecordIsNamedAndKept();
    void stateFolderIsPrivate();

private:
    void setUp(StandinTree& tree, const QString& what);
};

void TestSc::setUp(StandinTree& tree, const QString& what)
{
    // Both states start without a service; for "unusable" errors() prepares the folder itself.
    if (what == "none" || what == "unusable")
        return;
    // Creating a service does not need its program to exist, so this state is reached by a
    // successful create and the failure comes only at the start.
    const QString program = what == "no program" ? "/nonexistent/service.exe --run" : "/bin/sleep 60";
    QCOMPARE(tree.run("sc", {"create", "RvTable", "binPath=", program}).exitCode, 0);
    // "marked" has to be running before the delete, because the mark lasts only while the
    // service's process lives.
    if (what == "running" || what == "marked")
        QCOMPARE(tree.run("net", {"start", "RvTable"}).exitCode, 0);
    if (what == "marked")
        QCOMPARE(tree.run("sc", {"delete", "RvTable"}).exitCode, 0);
    // "forced " is 7 characters long, so "forced PAUSED" passes PAUSED to scsim.
    if (what.startsWith("forced "))
        QCOMPARE(tree.run("scsim", {"force", "RvTable", what.mid(7)}).exitCode, 0);
}

void TestSc::errors_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("command");
    // The full Windows code; errors() reduces it to the 8 bits that an exit status can hold.
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");
    // sc("OpenService", 1060, missing) gives four lines: "[SC] OpenService FAILED 1060:", a blank
    // one, the sentence and another blank one.
    const auto sc = [](const char* call, int code, const char* sentence) {
        return QStringList {QStringLiteral("[SC] %1 FAILED %2:").arg(call).arg(code), "", sentence, ""};
    };
    const char* missing = "The specified service does not exist as an installed service.";
    const char* marked = "The specified service has been marked for deletion.";
    const char* badName = "The filename, directory name, or volume label syntax is incorrect.";
    const char* denied = "Access is denied.";
    // query and queryex report a failed open under this longer call name, while qc, start, stop
    // and delete say OpenService.
    const char* query = "EnumQueryServicesStatus:OpenService";
    QTest::newRow("query missing") << "none" << QStringList {"sc", "query", "RvTable"} << 1060 << sc(query, 1060, missing);
    QTest::newRow("queryex missing") << "none" << QStringList {"sc", "queryex", "RvTable"} << 1060 << sc(query, 1060, missing);
    QTest::newRow("qc missing") << "none" << QStringList {"sc", "qc", "RvTable"} << 1060 << sc("OpenService", 1060, missing);
    QTest::newRow("start missing") << "none" << QStringList {"sc", "start", "RvTable"} << 1060 << sc("OpenService", 1060, missing);
    QTest::newRow("stop missing") << "none" << QStringList {"sc", "stop", "RvTable"} << 1060 << sc("OpenService", 1060, missing);
    QTest::newRow("delete missing") << "none" << QStringList {"sc", "delete", "RvTable"} << 1060 << sc("OpenService", 1060, missing);
    // The service was created as RvTable, so this row also shows that names are compared without
    // regard to case.
    QTest::newRow("create existing") << "stopped" << QStringList {"sc", "create", "rvtable", "binPath=", "/bin/true"} << 1073
                                     << sc("CreateService", 1073, "The specified service already exists.");
    QTest::newRow("start marked") << "marked" << QStringList {"sc", "start", "RvTable"} << 1072 << sc("StartService", 1072, marked);
    QTest::newRow("stop marked") << "marked" << QStringList {"sc", "stop", "RvTable"} << 1072 << sc("ControlService", 1072, marked);
    QTest::newRow("delete marked") << "marked" << QStringList {"sc", "delete", "RvTable"} << 1072 << sc("DeleteService", 1072, marked);
    QTest::newRow("start running") << "running" << QStringList {"sc", "start", "RvTable"} << 1056
                                   << sc("StartService", 1056, "An instance of the service is already running.");
    // A paused service still counts as running, so the start fails with the same code and sentence
    // as in the row above.
    QTest::newRow("start forced paused") << "forced PAUSED" << QStringList {"sc", "start", "RvTable"} << 1056
                                         << sc("StartService", 1056, "An instance of the service is already running.");
    QTest::newRow("start without program") << "no program" << QStringList {"sc", "start", "RvTable"} << 2
                                           << sc("StartService", 2, "The system cannot find the file specified.");
    QTest::newRow("stop stopped") << "stopped" << QStringList {"sc", "stop", "RvTable"} << 1062
                                  << sc("ControlService", 1062, "The service has not been started.");
    QTest::newRow("stop start pending") << "forced START_PENDING" << QStringList {"sc", "stop", "RvTable"} << 1061
                                        << sc("ControlService", 1061, "The service cannot accept control messages at this time.");
    QTest::newRow("stop continue pending") << "forced CONTINUE_PENDING" << QStringList {"sc", "stop", "RvTable"} << 1061
                                           << sc("ControlService", 1061, "The service cannot accept control messages at this time.");
    QTest::newRow("query name with blank") << "none" << QStringList {"sc", "query", "a b"} << 123 << sc(query, 123, badName);
    QTest::newRow("start name with &") << "none" << QStringList {"sc", "start", "x&y"} << 123 << sc("OpenService", 123, badName);
    QTest::newRow("create path as name") << "none" << QStringList {"sc", "create", "../x", "binPath=", "/bin/true"} << 123
                                         << sc("CreateService", 123, badName);
    QTest::newRow("query dots only") << "none" << QStringList {"sc", "query", ".."} << 123 << sc(query, 123, badName);
    // One character more than the 256 that Windows allows in a service name.
    QTest::newRow("query 257 characters") << "none" << QStringList {"sc", "query", QString(257, 'a')} << 123 << sc(query, 123, badName);
    // The expected lines stop at the sentence, and errors() drops surplus blank lines at the end,
    // so a closing blank line is accepted here but not required.
    QTest::newRow("query unusable folder") << "unusable" << QStringList {"sc", "query", "RvTable"} << 5
                                           << QStringList(sc("OpenSCManager", 5, denied).mid(0, 3));
    QTest::newRow("query forced unreadable") << "forced UNREADABLE" << QStringList {"sc", "query", "RvTable"} << 5
                                             << sc("QueryServiceStatus", 5, denied);

    // net adds a help number to its own messages. That number appears only in the text: the rows
    // that use it expect exit code 2.
    const auto help = [](QStringList lines, int number) {
        return lines << "" << QStringLiteral("More help is available by typing NET HELPMSG %1.").arg(number);
    };
    // Windows errors passed on by net name their code in the text, as in "System error 1072 has
    // occurred.", while the exit code is again 2.
    const auto system = [](int code, const char* sentence) {
        return QStringList {QStringLiteral("System error %1 has occurred.").arg(code), "", sentence};
    };
    QTest::newRow("net start missing") << "none" << QStringList {"net", "start", "RvTable"} << 2
                                       << help({"The service name is invalid."}, 2185);
    QTest::newRow("net start running") << "running" << QStringList {"net", "start", "RvTable"} << 2
                                       << help({"The requested service has already been started."}, 2182);
    QTest::newRow("net start marked") << "marked" << QStringList {"net", "start", "RvTable"} << 2 << system(1072, marked);
    QTest::newRow("net start without program") << "no program" << QStringList {"net", "start", "RvTable"} << 2
                                               << system(2, "The system cannot find the file specified.");
    QTest::newRow("net start bad name") << "none" << QStringList {"net", "start", "x&y"} << 2 << system(123, badName);
    QTest::newRow("net start unusable folder") << "unusable" << QStringList {"net", "start", "RvTable"} << 2
                                               << system(5, denied);
    QTest::newRow("net start unreadable") << "forced UNREADABLE" << QStringList {"net", "start", "RvTable"} << 2
                                          << system(5, denied);
    QTest::newRow("net stop stopped") << "stopped" << QStringList {"net", "stop", "RvTable"} << 2
                                      << help({"The RvTable service is not started."}, 3521);
    QTest::newRow("net stop pending") << "forced START_PENDING" << QStringList {"net", "stop", "RvTable"} << 2
                                      << system(1061, "The service cannot accept control messages at this time.");
    QTest::newRow("net stop missing") << "none" << QStringList {"net", "stop", "RvTable"} << 2
                                      << help({"The service name is invalid."}, 2185);
}

void TestSc::errors()
{
    QFETCH(QString, state);
    QFETCH(QStringList, command);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    StandinTree tree;
    QVERIFY(tree.isValid());
    setUp(tree, state);
    if (state == "unusable") {
        QVERIFY(QDir().mkpath(tree.path("shared")));
        // In Qt's flags this is read, write and execute for owner, user, group and others. The
        // rows for this state expect error 5 from a state folder that is open to everyone.
        QVERIFY(QFile::setPermissions(tree.path("shared"), QFileDevice::Permissions(0x7777)));
        // This comes after the tree is built, because its constructor sets the same variable. The
        // child started next inherits the value.
        qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(tree.path("shared")));
    }
    const StandinTree::Result result = tree.run(command.first(), command.mid(1));
    // Put back before the first check, since a failed check leaves the function at once and the
    // tree's destructor then runs scsim reset on whatever folder the variable names.
    qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(tree.scmRoot()));
    QVERIFY(result.finished);
    // 1060 is seen as 36 and 1072 as 48, while 2 and 5 stay as they are.
    QCOMPARE(result.exitCode, StandinTree::exitStatusFor(code));
    QStringList printed = reportLines(result.out);
    // Only blank lines beyond the expected count are dropped, so surplus text or a missing line
    // still fails the comparison.
    while (printed.size() > lines.size() && printed.last().isEmpty())
        printed.removeLast();
    QCOMPARE(printed, lines);
}

void TestSc::deletingARunningServiceMarksIt()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    setUp(tree, "running");
    // Only queryex prints the pid. It is read before the delete because the taskkill below needs
    // it.
    const qint64 pid = fieldOf(tree.run("sc", {"queryex", "RvTable"}).out, "PID").toLongLong();
    QVERIFY(StandinTree::isAlive(pid));
    const StandinTree::Result deleted = tree.run("sc", {"delete", "RvTable"});
    QCOMPARE(deleted.exitCode, 0);
    QCOMPARE(reportLines(deleted.out).first(), QString("[SC] DeleteService SUCCESS"));
    // Marked, still running, refusing control.
    QCOMPARE(fieldOf(tree.run("sc", {"query", "RvTable"}).out, "STATE"), QString("4  RUNNING"));
    // Stopping and creating again are both refused with 1072, seen here as 48, because the marked
    // service keeps its name in use.
    QCOMPARE(tree.run("sc", {"stop", "RvTable"}).exitCode, StandinTree::exitStatusFor(1072));
    QCOMPARE(tree.run("sc", {"create", "RvTable", "binPath=", "/bin/true"}).exitCode, StandinTree::exitStatusFor(1072));
    // Ending the process completes the deletion. The next check does not poll, so taskkill must
    // not return before the process has ended. After that the name is unknown, 1060, and free to
    // be created again.
    QCOMPARE(tree.run("taskkill", {"/F", "/PID", QString::number(pid)}).exitCode, 0);
    QVERIFY(!StandinTree::isAlive(pid));
    QCOMPARE(tree.run("sc", {"query", "RvTable"}).exitCode, StandinTree::exitStatusFor(1060));
    QCOMPARE(tree.run("sc", {"create", "RvTable", "binPath=", "/bin/true"}).exitCode, 0);
}

void TestSc::reports()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    const QString program = "/bin/sleep 60";
    const StandinTree::Result created =
        tree.run("sc", {"create", "RvReport", "binPath=", program, "DisplayName=", "Report service"});
    QCOMPARE(created.out, crlf({"[SC] CreateService SUCCESS", ""}));

    // 1077, or 0x435, is the Windows code for a service that has not been started yet. After a
    // start and a clean stop the same field is 0, as the end of this test checks.
    const QStringList stopped = {
        "", "SERVICE_NAME: RvReport",
        "        TYPE               : 10  WIN32_OWN_PROCESS",
        "        STATE              : 1  STOPPED",
        "        WIN32_EXIT_CODE    : 1077  (0x435)",
        "        SERVICE_EXIT_CODE  : 0  (0x0)",
        "        CHECKPOINT         : 0x0",
        "        WAIT_HINT          : 0x0", ""};
    // Asked for in lower case, the service is still found, and the report prints the name as it
    // was created.
    QCOMPARE(tree.run("sc", {"query", "rvreport"}).out, crlf(stopped));
    // Fields without a value end right at the colon. The comparison is byte for byte, so a blank
    // after it would fail.
    QCOMPARE(tree.run("sc", {"qc", "RvReport"}).out,
             crlf({"[SC] QueryServiceConfig SUCCESS", "", "SERVICE_NAME: RvReport",
                   "        TYPE               : 10  WIN32_OWN_PROCESS",
                   "        START_TYPE         : 3   DEMAND_START",
                   "        ERROR_CONTROL      : 1   NORMAL",
                   "        BINARY_PATH_NAME   : /bin/sleep 60",
                   "        LOAD_ORDER_GROUP   :",
                   "        TAG                : 0",
                   "        DISPLAY_NAME       : Report service",
                   "        DEPENDENCIES       :",
                   "        SERVICE_START_NAME : LocalSystem", ""}));

    const StandinTree::Result started = tree.run("sc", {"start", "RvReport"});
    QCOMPARE(started.exitCode, 0);
    // start returns while the service is still pending, so RUNNING is polled for below. The short
    // settle time from StandinTree keeps that wait brief.
    QCOMPARE(fieldOf(started.out, "STATE"), QString("2  START_PENDING"));
    // Kept as text because it goes unchanged into the expected lines below.
    const QString pid = fieldOf(started.out, "PID");
    QVERIFY(StandinTree::isAlive(pid.toLongLong()));
    QTRY_COMPARE(fieldOf(tree.run("sc", {"query", "RvReport"}).out, "STATE"), QString("4  RUNNING"));
    const StandinTree::Result running = tree.run("sc", {"queryex", "RvReport"});
    // The first 12 lines are the whole expected report, from the blank line at the top to the one
    // after FLAGS; the cut leaves out whatever follows.
    QCOMPARE(reportLines(running.out).mid(0, 12),
             QStringList({"", "SERVICE_NAME: RvReport",
                          "        TYPE               : 10  WIN32_OWN_PROCESS",
                          "        STATE              : 4  RUNNING",
                          "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)",
                          "        WIN32_EXIT_CODE    : 0  (0x0)",
                          "        SERVICE_EXIT_CODE  : 0  (0x0)",
                          "        CHECKPOINT         : 0x0",
                          "        WAIT_HINT          : 0x0",
                          "        PID                : " + pid,
                          "        FLAGS              :", ""}));
    QCOMPARE(tree.run("scsim", {"list"}).out, crlf({"RvReport RUNNING " + pid + " " + program}));

    const StandinTree::Result stopping = tree.run("sc", {"stop", "RvReport"});
    QCOMPARE(stopping.exitCode, 0);
    // stop also answers before the process has ended, which is why its end is polled for two
    // checks further down.
    QCOMPARE(fieldOf(stopping.out, "STATE"), QString("3  STOP_PENDING"));
    // This looks for a part of the text, so NOT_STOPPABLE would fail it as well as STOPPABLE.
    QVERIFY(!reportLines(stopping.out).join('\n').contains("STOPPABLE"));
    QTRY_VERIFY(!StandinTree::isAlive(pid.toLongLong()));
    // Asked only once the process is gone, so the report must show the final state at the first
    // try, with exit code 0 in place of the earlier 1077 and pid 0.
    const StandinTree::Result after = tree.run("sc", {"queryex", "RvReport"});
    QCOMPARE(fieldOf(after.out, "STATE"), QString("1  STOPPED"));
    QCOMPARE(fieldOf(after.out, "WIN32_EXIT_CODE"), QString("0  (0x0)"));
    QCOMPARE(fieldOf(after.out, "PID"), QString("0"));
}

void TestSc::badCreateChangesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList {"create", "RvBad", "binPath=", "/bin/true", "type=", "own"};
    QTest::newRow("option without value") << QStringList {"create", "RvBad", "binPath=", "/bin/true", "start="};
    QTest::newRow("no binPath") << QStringList {"create", "RvBad", "start=", "auto"};
    // The value has to be an argument of its own after "binPath=", as with the Windows tool, so
    // the joined form is a usage error.
    QTest::newRow("joined option") << QStringList {"create", "RvBad", "binPath=/bin/true"};
    QTest::newRow("unknown start type") << QStringList {"create", "RvBad", "binPath=", "/bin/true", "start=", "boot"};
    // ready= takes a tcp port: udp:80 is refused for its protocol and tcp:0 in the next row for
    // its number.
    QTest::newRow("ready without tcp") << QStringList {"create", "RvBad", "binPath=", "/bin/true", "ready=", "udp:80"};
    QTest::newRow("ready port 0") << QStringList {"create", "RvBad", "binPath=", "/bin/true", "ready=", "tcp:0"};
    QTest::newRow("unknown verb") << QStringList {"pause", "RvBad"};
    QTest::newRow("no name") << QStringList {"query"};
    QTest::newRow("extra argument") << QStringList {"query", "RvBad", "now"};
    QTest::newRow("nothing") << QStringList {};
}

void TestSc::badCreateChangesNothing()
{
    QFETCH(QStringList, arguments);
    StandinTree tree;
    QVERIFY(tree.isValid());
    const StandinTree::Result result = tree.run("sc", arguments);
    // Usage errors exit with 1 and write only to standard error, unlike the service errors, whose
    // text goes to standard output.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("usage: sc"), result.err.constData());
    QVERIFY(result.out.isEmpty());
    // A folder that does not exist also lists as empty, so this holds whether or not the tool got
    // as far as creating it.
    QCOMPARE(QDir(tree.scmRoot() + "/services").entryList(QDir::Files), QStringList());
}

void TestSc::unparsableRecordIsNamedAndKept()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    // Besides showing that the name is free, this first call creates the services folder, which
    // the write below needs because QFile does not create folders.
    QCOMPARE(tree.run("sc", {"query", "RvBroken"}).exitCode, StandinTree::exitStatusFor(1060));
    // The record's file name is the service name in lower case.
    const QString path = tree.scmRoot() + "/services/rvbroken.yml";
    // The bracket is never closed, so this does not parse as YAML.
    const QByteArray garbage = "name: [RvBroken\nbin_path: x\n";
    {
        // The inner block closes the file, so the text is on disk before the first tool reads it.
        QFile record(path);
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write(garbage);
    }
    for (const char* verb : {"query", "start", "stop"}) {
        const StandinTree::Result result = tree.run("sc", {verb, "RvBroken"});
        // The exact code is left open; what matters is that the call fails and names the file on
        // standard error.
        QVERIFY(result.exitCode != 0);
        QVERIFY2(result.err.contains(path.toUtf8()), result.err.constData());
    }
    QFile record(path);
    QVERIFY(record.open(QIODevice::ReadOnly));
    // None of the three verbs may repair, rewrite or empty a record they could not read.
    QCOMPARE(record.readAll(), garbage);
    // delete succeeds without reading the record: it renames the file, so the name becomes free
    // and the content is kept.
    QCOMPARE(tree.run("sc", {"delete", "RvBroken"}).exitCode, 0);
    const QStringList aside = QDir(tree.scmRoot() + "/services").entryList({"rvbroken.yml.bad-*"});
    QCOMPARE(aside.size(), 1);
    QFile kept(tree.scmRoot() + "/services/" + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage);
    // The renamed file no longer counts as a record, so the service is unknown again.
    QCOMPARE(tree.run("sc", {"query", "RvBroken"}).exitCode, StandinTree::exitStatusFor(1060));

    // A reset keeps an unreadable record too, moved aside.
    {
        QFile again(path);
        QVERIFY(again.open(QIODevice::WriteOnly));
        again.write(garbage);
    }
    QVERIFY(tree.run("scsim", {"list"}).err.contains(path.toUtf8()));
    QCOMPARE(tree.run("scsim", {"reset"}).exitCode, 0);
    QVERIFY(!QFileInfo::exists(path));
    // One file is from the delete above and one from this reset, so the second move must not
    // replace the first.
    QCOMPARE(QDir(tree.scmRoot() + "/services").entryList({"rvbroken.yml.bad-*"}).size(), 2);
}

void TestSc::stateFolderIsPrivate()
{
    StandinTree tree;
    QVERIFY(tree.isValid());
    // StandinTree only names this folder. The first tool call creates it, even a query that fails
    // with 1060.
    QVERIFY(!QFileInfo::exists(tree.scmRoot()));
    QCOMPARE(tree.run("sc", {"query", "RvAny"}).exitCode, StandinTree::exitStatusFor(1060));
    for (const char* folder : {"", "/services", "/logs", "/env"}) {
        // The word struct is needed because the function called on the next line has the same name
        // as the type.
        struct stat info {};
        QCOMPARE(stat(QFile::encodeName(tree.scmRoot() + folder).constData(), &info), 0);
        // The mask removes the file type bits. The rest must be exactly 0700, so access for group
        // or others fails the test, and so does a missing owner right.
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }
}

// Gives the tests the event loop that QProcess and the polling macros need, without a display.
QTEST_GUILESS_MAIN(TestSc)
#include "test_sc.moc"
