// The operations of a plain service against the stand-in service manager: what each reports,
// in order, and the state it leaves behind.

#include "definitions.h"
#include "layeredyaml.h"
#include "operationtree.h"
#include "recordingproxy.h"
#include "service.h"
#include "servicekinds.h"
#include "serviceprobes.h"
#include "testhost.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

namespace {

// Deliberately unlike the service's id "web": progress events and MsgResult::serviceId carry the
// id, while the service manager knows only this name, so a mix-up of the two shows up in the
// comparisons.
const QString kWindowsName = QStringLiteral("RvtWeb");

using Operation = std::function<bool(Service*, SendProxy*)>;

// Lets a data row name its operation as text. The table is built on the first call and shared
// afterwards. QMap::value() gives an empty std::function for a name that is not in it, and calling
// that throws std::bad_function_call, so a new row needs its operation listed here.
const QMap<QString, Operation>& operations()
{
    static const QMap<QString, Operation> table = {
        {"install", [](Service* s, SendProxy* p) { return s->installService(p); }},
        {"uninstall", [](Service* s, SendProxy* p) { return s->uninstallService(p); }},
        {"start", [](Service* s, SendProxy* p) { return s->startService(p); }},
        {"stop", [](Service* s, SendProxy* p) { return s->stopService(p); }},
        {"remove", [](Service* s, SendProxy* p) { return s->removeService(p); }},
        {"restartOrInstall", [](Service* s, SendProxy* p) { return s->restartOrInstall(p); }},
        {"ensureRunning", [](Service* s, SendProxy* p) { return s->ensureRunning(p); }},
    };
    return table;
}

// Progress states get the service's id in front; message keys stay as they are.
QStringList expanded(const QStringList& events, const QString& id = QStringLiteral("web"))
{
    // With the default id, "start_ing" becomes "web|start_ing", while "message.startSuccess" is
    // copied unchanged. The order stays as given, since the tests compare whole lists.
    QStringList result;
    for (const QString& event : events)
        result.append(event.startsWith(QLatin1String("message.")) ? event : id + QLatin1Char('|') + event);
    return result;
}

// Installing also starts the service, so the three start events lie inside the install:
// install_success comes only after start_success. Every row that ends in a fresh install reuses
// this list, some with the three uninstall events in front.
const QStringList kInstallSequence = {"install_ing", "message.installSuccess", "start_ing", "message.startSuccess",
                                      "start_success", "install_success"};

// The index of the first call-log line that holds the text, after the given index; -1 if none.
int callIndex(const QStringList& calls, const QString& text, int after = -1)
{
    // The search begins one past the given index, so the default -1 covers the whole list. To
    // include line n itself, pass n - 1.
    for (int i = after + 1; i < calls.size(); ++i) {
        if (calls.at(i).contains(text))
            return i;
    }
    return -1;
}

} // namespace

// QtTest runs init() and cleanup() around each data row, so no row sees services, files or cached
// states of the one before it. The usual order in a test is makeWeb(), then bringTo() or a
// registration by hand, then the operation with a RecordingProxy, then the checks.
class TestOperations : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void operationReports_data();
    void operationReports();
    void installerLeavingServiceMissing();
    void serviceExitingAtOnce();
    void ensureRunningReplacesAnotherInstallation();
    void ensureRunningWithUnreadableBinary();
    void removalWaitsForPendingState_data();
    void removalWaitsForPendingState();
    void uninstallEndsOnlyThisInstallationsStrays_data();
    void uninstallEndsOnlyThisInstallationsStrays();

private:
    // The service "web" as Windows service RvtWeb on a free port, with its fakesvc in place and
    // its variables published.
    Service* makeWeb(const QByteArray& extra = QByteArray());
    // Registers, starts and forces the service into the named starting point, then caches the
    // state, as a worker does before it acts.
    bool bringTo(const QString& initial);

    // Declared in order of dependence: the host is built on a path in the tree, and the service is
    // given raw pointers to the host and the definition. Members are destroyed in reverse order,
    // so the service goes first here too, as in cleanup().
    std::unique_ptr<OperationTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LayeredYaml> m_definition;
    std::unique_ptr<Service> m_service;
    // Set by makeWeb() and read by bringTo() when it registers the service. The messages are also
    // expected to carry it as param1.
    quint16 m_port = 0;
};

void TestOperations::init()
{
    // The tree comes first because the host takes its state path from it.
    m_tree = std::make_unique<OperationTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    // The limit is static and so outlives a test. removalWaitsForPendingState() changes it, and
    // this line puts it back before the next one.
    Service::setPendingSettleLimitMs(30000);
}

// Services are ended while the tree that manages them still exists. The objects then go in reverse
// order of creation.
void TestOperations::cleanup()
{
    const QStringList left = m_tree->endServices();
    m_service.reset();
    m_definition.reset();
    m_host.reset();
    m_tree.reset();
    // Checked last because a failing QVERIFY2 returns at once: placed earlier, it would skip the
    // resets and leave this test's objects to the next one.
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
}

// Returns nullptr when no port is free or the fake binary can't be put in place, so callers verify
// the pointer before using it. The service stays owned by m_service, and the returned pointer is
// good only until that is reset. The text in extra is handed on to the service's definition.
Service* TestOperations::makeWeb(const QByteArray& extra)
{
    m_port = StandinTree::freePort();
    if (m_port == 0 || !m_tree->addFakeService(QStringLiteral("web")))
        return nullptr;
    m_definition = definitionFrom(OperationTree::fakeServiceDefinition(QStringLiteral("web"), kWindowsName, m_port, extra));
    m_service.reset(makeService(m_host.get(), m_definition.get(), QStringLiteral("web")));
    m_service->registerVars();
    return m_service.get();
}

// The starting points build on each other: "stopped" only registers, "running" also starts, and
// "paused" also forces the state of the running service. A step that did not succeed skips the
// later ones. Any name other than "missing" registers the service, so a misspelt one quietly gives
// a stopped service.
bool TestOperations::bringTo(const QString& initial)
{
    const QString exe = m_service->exe();
    bool ok = true;
    if (initial != QLatin1String("missing"))
        ok = m_tree->registerService(kWindowsName, exe, m_port);
    if (ok && (initial == QLatin1String("running") || initial == QLatin1String("paused")))
        ok = m_tree->startService(kWindowsName);
    if (ok && initial == QLatin1String("paused"))
        ok = m_tree->forceState(kWindowsName, QStringLiteral("PAUSED"));
    // Done even when a step above did not succeed, and for "missing" as well, so the cached state
    // reflects what the manager reports and not what was asked for.
    m_service->setState(m_service->queryState());
    return ok;
}

// Events are written without the id, which expanded() adds. finalState is what both the manager
// and the service's cache must say afterwards, with UNKNOWN standing for a service that is not
// registered.
void TestOperations::operationReports_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("finalState");
    QTest::addColumn<bool>("result");

    QTest::newRow("install from missing") << "missing" << "install" << kInstallSequence << "RUNNING" << true;
    // A refused operation reports its _ing and _error states without a message in between, returns
    // false and leaves the service as it was. The other refusals in this table follow the same
    // pattern.
    QTest::newRow("install when the service exists")
        << "stopped" << "install" << QStringList {"install_ing", "install_error"} << "STOPPED" << false;
    QTest::newRow("start from stopped")
        << "stopped" << "start" << QStringList {"start_ing", "message.startSuccess", "start_success"} << "RUNNING" << true;
    QTest::newRow("start from running") << "running" << "start" << QStringList {"start_ing", "start_error"} << "RUNNING" << false;
    QTest::newRow("stop from running")
        << "running" << "stop" << QStringList {"stop_ing", "message.stopSuccess", "stop_success"} << "STOPPED" << true;
    QTest::newRow("stop from stopped") << "stopped" << "stop" << QStringList {"stop_ing", "stop_error"} << "STOPPED" << false;
    QTest::newRow("uninstall from stopped")
        << "stopped" << "uninstall" << QStringList {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"}
        << "UNKNOWN" << true;
    // Plain uninstall wants a stopped service. The next rows show that removeService() takes a
    // running or paused one as well, under the same uninstall events.
    QTest::newRow("uninstall from running")
        << "running" << "uninstall" << QStringList {"uninstall_ing", "uninstall_error"} << "RUNNING" << false;
    QTest::newRow("forced removal of a running service")
        << "running" << "remove" << QStringList {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"}
        << "UNKNOWN" << true;
    QTest::newRow("forced removal of a paused service")
        << "paused" << "remove" << QStringList {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"}
        << "UNKNOWN" << true;
    QTest::newRow("forced removal of a stopped service")
        << "stopped" << "remove" << QStringList {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"}
        << "UNKNOWN" << true;
    QTest::newRow("forced removal of a missing service")
        << "missing" << "remove" << QStringList {"uninstall_ing", "uninstall_error"} << "UNKNOWN" << false;
    // A restart has no events of its own: it shows up as a complete stop followed by a complete
    // start, six events in all.
    QTest::newRow("restartOrInstall from running")
        << "running" << "restartOrInstall"
        << QStringList {"stop_ing", "message.stopSuccess", "stop_success", "start_ing", "message.startSuccess", "start_success"}
        << "RUNNING" << true;
    QTest::newRow("restartOrInstall from stopped")
        << "stopped" << "restartOrInstall" << QStringList {"start_ing", "message.startSuccess", "start_success"}
        << "RUNNING" << true;
    // A paused service is neither stopped nor started but removed and installed anew: three
    // uninstall events and then the six of kInstallSequence, nine in all.
    QTest::newRow("restartOrInstall from paused")
        << "paused" << "restartOrInstall"
        << QStringList {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"} + kInstallSequence << "RUNNING"
        << true;
    QTest::newRow("restartOrInstall from missing") << "missing" << "restartOrInstall" << kInstallSequence << "RUNNING" << true;
    QTest::newRow("ensureRunning of this installation's stopped service")
        << "stopped" << "ensureRunning" << QStringList {"start_ing", "message.startSuccess", "start_success"}
        << "RUNNING" << true;
    // Nothing to do counts as success and is silent: the result is true and the event list is
    // empty.
    QTest::newRow("ensureRunning of a running service") << "running" << "ensureRunning" << QStringList() << "RUNNING" << true;
    QTest::newRow("ensureRunning of a missing service") << "missing" << "ensureRunning" << kInstallSequence << "RUNNING" << true;
    QTest::newRow("ensureRunning of a paused service")
        << "paused" << "ensureRunning"
        << QStringList {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"} + kInstallSequence << "RUNNING"
        << true;
}

void TestOperations::operationReports()
{
    QFETCH(QString, initial);
    QFETCH(QString, operation);
    QFETCH(QStringList, events);
    QFETCH(QString, finalState);
    QFETCH(bool, result);

    Service* service = makeWeb();
    QVERIFY(service);
    QVERIFY(bringTo(initial));
    // Each paused row leads to a removal, which ends the service's process. The pid is therefore
    // read beforehand, while the process it belongs to still exists.
    std::unique_ptr<EndedProcessWatch> watch;
    if (initial == QLatin1String("paused"))
        watch = std::make_unique<EndedProcessWatch>(m_tree->standinTree(), kWindowsName,
                                                    servicePid(kWindowsName).toLongLong());
    RecordingProxy proxy;
    QCOMPARE(operations().value(operation)(service, &proxy), result);
    // Ended before the checks, so that the watch is no longer at work while they read the
    // manager's state.
    watch.reset();
    QCOMPARE(proxy.events(), expanded(events));
    QCOMPARE(serviceState(kWindowsName), finalState);
    // The manager and the cached state are compared separately: an operation that acts correctly
    // but forgets to update the service's own state must not pass.
    QCOMPARE(service->state(), finalState);
    // The refused rows send no messages, so those that arrive here come from successful steps and
    // none may be flagged as an error. For rows without messages the loop body does not run.
    for (const MsgResult& msg : proxy.messages()) {
        QCOMPARE(msg.serviceId, QStringLiteral("web"));
        QCOMPARE(msg.param0, QStringLiteral("Web"));
        QCOMPARE(msg.param1, QString::number(m_port));
        QCOMPARE(msg.isError, false);
    }
}

// The install command exits with 0 but registers nothing. That still counts as an install: the
// result is true and afterCommand runs, but neither the installSuccess message nor a start
// follows, because there is no service to start.
void TestOperations::installerLeavingServiceMissing()
{
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/web/noop.sh"), "#!/bin/sh\nexit 0\n", true));
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/web/after.sh"), "#!/bin/sh\necho done > \"$1\"\n", true));
    Service* service = makeWeb();
    QVERIFY(service);
    // Replaces the definition from makeWeb(), which was called for the fake binary. %WEB_PATH%
    // ends in a slash, so %WEB_PATH%noop.sh names the script written to bin/web/ above.
    m_definition = definitionFrom("serviceName: RvtWeb\nexePath: bin/web.exe\n"
                                  "serviceCommand: ['%WEB_PATH%noop.sh']\n"
                                  "afterCommand: ['%WEB_PATH%after.sh %WEB_PATH%after.txt']");
    m_service.reset(makeService(m_host.get(), m_definition.get(), QStringLiteral("web")));
    m_service->registerVars();
    RecordingProxy proxy;
    QVERIFY(m_service->installService(&proxy));
    QCOMPARE(proxy.events(), expanded({"install_ing", "install_success"}));
    // The file exists only if afterCommand ran and its argument was expanded to the same
    // directory.
    QCOMPARE(m_tree->readFile(QStringLiteral("bin/web/after.txt")), QByteArray("done\n"));
    QCOMPARE(serviceState(kWindowsName), QStringLiteral("UNKNOWN"));
}

// Registration succeeds and the start does not, so the report splits: installSuccess is sent
// first, then the start's error ends the whole install with install_error and a false result. The
// registration is not rolled back, which is why the service is found STOPPED and not UNKNOWN.
void TestOperations::serviceExitingAtOnce()
{
    const quint16 port = StandinTree::freePort();
    QVERIFY(m_tree->addFakeService(QStringLiteral("web")));
    // The --fail option sits inside the quoted binPath= value, so it becomes part of the
    // registered command line and takes effect when the manager starts the binary, not when sc
    // create runs.
    m_definition = definitionFrom(
        "serviceName: RvtWeb\nport: '" + QByteArray::number(port) + "'\nexePath: bin/web.exe\n"
        "serviceCommand: ['sc create %WEB_SER_NAME% binPath= \"%WEB_EXE% --port %WEB_PORT% --fail 3\"']\n");
    m_service.reset(makeService(m_host.get(), m_definition.get(), QStringLiteral("web")));
    m_service->registerVars();
    RecordingProxy proxy;
    QVERIFY(!m_service->installService(&proxy));
    QCOMPARE(proxy.events(), expanded({"install_ing", "message.installSuccess", "start_ing", "message.startError",
                                       "start_error", "install_error"}));
    // value(0) yields a default-constructed MsgResult for an empty list, where at(0) would assert.
    // The event comparison above has already shown that the message was sent.
    const MsgResult failure = proxy.messages(QStringLiteral("message.startError")).value(0);
    QVERIFY(failure.isError);
    QVERIFY2(failure.extra.contains(QStringLiteral("could not be started")), qPrintable(failure.extra));
    QCOMPARE(serviceState(kWindowsName), QStringLiteral("STOPPED"));
}

// A stopped service of the right name is not enough for a plain start: its registered binary must
// also belong to this installation. Here it lies in another directory, so the service is removed
// and installed again, unlike the "stopped" row of operationReports(), which only starts it.
void TestOperations::ensureRunningReplacesAnotherInstallation()
{
    Service* service = makeWeb();
    QVERIFY(service);
    // The other installation's copy, registered under the same name in the same manager.
    QTemporaryDir other(QDir::tempPath() + QStringLiteral("/rvtXXXXXX"));
    QVERIFY(other.isValid());
    const QString otherExe = other.filePath(QStringLiteral("bin/web.exe"));
    QVERIFY(QDir().mkpath(QFileInfo(otherExe).path()) && QFile::copy(StandinTree::fakesvc(), otherExe));
    QVERIFY(QFile::setPermissions(otherExe, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(m_tree->registerService(kWindowsName, otherExe, m_port));
    // Set by hand because bringTo() would register this installation's own binary under the name.
    service->setState(QStringLiteral("STOPPED"));

    RecordingProxy proxy;
    QVERIFY(service->ensureRunning(&proxy));
    QCOMPARE(proxy.events(),
             expanded(QStringList {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"} + kInstallSequence));
    QCOMPARE(serviceState(kWindowsName), QStringLiteral("RUNNING"));
    // RUNNING alone would also be true if the other copy had been started. The registered path
    // shows that the replacement took place.
    QCOMPARE(m_tree->binaryOf(kWindowsName), service->exe());
}

// When the registered binary can't be read, ensureRunning() can't tell whose service it is. It
// must then leave the service alone: one error message naming the command that gave no answer, no
// progress events, a false result, and the service still registered and stopped.
void TestOperations::ensureRunningWithUnreadableBinary()
{
    Service* service = makeWeb();
    QVERIFY(service);
    QVERIFY(bringTo(QStringLiteral("stopped")));
    // An sc whose configuration query fails; everything else goes to the stand-in.
    const QString tools = m_tree->path("rigdock/platform/bin");
    // Resolved before the next line removes the path. QFile::remove() doesn't delete directories,
    // so the tool directory has to be a link. It is replaced by a real directory in which a single
    // tool can differ.
    const QString standins = QFileInfo(tools).canonicalFilePath();
    QVERIFY(QFile::remove(tools) && QDir().mkpath(tools));
    for (const QString& tool : QDir(standins).entryList(QDir::Files | QDir::System)) {
        if (tool != QLatin1String("sc"))
            QVERIFY(QFile::link(standins + "/" + tool, tools + "/" + tool));
    }
    // Only "sc qc" ends with exit code 1 here. The exec hands other calls on with their arguments
    // intact, including ones that contain blanks, so state queries keep working.
    QVERIFY(m_tree->writeFile(QStringLiteral("rigdock/platform/bin/sc"),
                              "#!/bin/sh\n[ \"$1\" = qc ] && exit 1\nexec " + QFile::encodeName(standins) + "/sc \"$@\"\n",
                              true));

    RecordingProxy proxy;
    QVERIFY(!service->ensureRunning(&proxy));
    // The list needs no expanded(), since it holds just a message key.
    QCOMPARE(proxy.events(), QStringList {"message.startError"});
    const MsgResult failure = proxy.messages().value(0);
    QVERIFY(failure.isError);
    QCOMPARE(failure.extra, QStringLiteral("sc qc RvtWeb"));
    QCOMPARE(serviceState(kWindowsName), QStringLiteral("STOPPED"));
    // No delete may have been tried at all. An unchanged state would not show an attempt that was
    // turned down.
    QCOMPARE(callIndex(m_tree->standinTree().calls(), QStringLiteral("sc delete")), -1);
}

// The column "release" names what ends the pending state while the removal waits: the service runs
// again, its record disappears, or nothing happens and the waiting limit runs out.
void TestOperations::removalWaitsForPendingState_data()
{
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("release");
    QTest::newRow("stop pending, then running again") << "STOP_PENDING" << "running";
    QTest::newRow("start pending, then running") << "START_PENDING" << "running";
    QTest::newRow("stop pending, then gone") << "STOP_PENDING" << "vanished";
    QTest::newRow("stop pending past the bound") << "STOP_PENDING" << "never";
}

// The removal runs in a second thread because removeService() blocks while the state is pending.
// This thread meanwhile plays the outside world, changes the manager's state and then checks in
// the call log that the removal had really waited.
void TestOperations::removalWaitsForPendingState()
{
    QFETCH(QString, pending);
    QFETCH(QString, release);
    Service* service = makeWeb();
    QVERIFY(service);
    QVERIFY(bringTo(QStringLiteral("running")));
    QVERIFY(m_tree->forceState(kWindowsName, pending));
    // bringTo() cached RUNNING before the state was forced, so the pending state has to be cached
    // separately.
    service->setState(pending);
    StandinTree& standins = m_tree->standinTree();
    const bool never = release == QLatin1String("never");
    // Short only where the limit is meant to run out, so that this row takes about 1.5 s. The
    // other rows get 20 s, well beyond the moment of their release.
    Service::setPendingSettleLimitMs(never ? 1500 : 20000);
    // Past the bound the removal goes on from the pending state: it kills the process, and the
    // manager then reports the service stopped.
    std::unique_ptr<EndedProcessWatch> watch;
    if (never)
        watch = std::make_unique<EndedProcessWatch>(standins, kWindowsName, servicePid(kWindowsName).toLongLong());
    // Taken after servicePid() and before the thread starts, so the log lines from this index on
    // belong to the removal or to the release below.
    const int forcedAt = standins.calls().size();

    RecordingProxy proxy;
    bool removed = false;
    std::thread worker([&] { removed = service->removeService(&proxy); });
    const auto queriesSinceForce = [&] {
        return standins.calls().mid(forcedAt).filter(QStringLiteral("sc query RvtWeb")).size();
    };
    // One query could be a single look at the state. A second one shows that the removal is
    // polling, and only then is the state released.
    QTRY_VERIFY_WITH_TIMEOUT(queriesSinceForce() >= 2, 10000);
    const int releasedAt = standins.calls().size();
    if (release == QLatin1String("running")) {
        // A refused control request ends a forced state: the service runs again.
        standins.run(QStringLiteral("sc"), {QStringLiteral("stop"), kWindowsName});
    } else if (release == QLatin1String("vanished")) {
        // Ended first, so that the forced state holds until the record goes with the delete.
        standins.run(QStringLiteral("taskkill"), {QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("web.exe")});
        standins.run(QStringLiteral("sc"), {QStringLiteral("delete"), kWindowsName});
    }
    // The thread writes to removed and to the proxy without a lock. Joining it first is what
    // allows both to be read below.
    worker.join();
    watch.reset();

    QVERIFY(removed);
    QCOMPARE(proxy.events(), expanded({"uninstall_ing", "message.uninstallSuccess", "uninstall_success"}));
    QCOMPARE(serviceState(kWindowsName), QStringLiteral("UNKNOWN"));
    const QStringList calls = standins.calls();
    // forcedAt - 1 makes the search include line forcedAt itself, the first one logged after the
    // state was forced.
    const int pidQuery = callIndex(calls, QStringLiteral("sc queryex"), forcedAt - 1);
    // A service that vanished by itself counts as removed: success is reported and no process is
    // looked up. In the other rows the pid may be queried only after the wait. With 12 log lines
    // at the release, an sc stop logged next has index 12, so the pid query must have 13 or more.
    if (release == QLatin1String("vanished")) {
        QCOMPARE(pidQuery, -1);
    } else {
        QVERIFY2(pidQuery > releasedAt, qPrintable(calls.join('\n')));
    }
}

void TestOperations::uninstallEndsOnlyThisInstallationsStrays_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("uninstall") << "uninstall";
    QTest::newRow("forced removal") << "remove";
}

// Both processes run a copy of the same program under the file name web.exe, and neither was
// started by the manager. Only the one at this installation's path may end, so matching by file
// name alone would not pass.
void TestOperations::uninstallEndsOnlyThisInstallationsStrays()
{
    QFETCH(QString, operation);
    Service* service = makeWeb();
    QVERIFY(service);
    QVERIFY(bringTo(QStringLiteral("stopped")));
    QTemporaryDir other(QDir::tempPath() + QStringLiteral("/rvtXXXXXX"));
    QVERIFY(other.isValid());
    const QString otherExe = other.filePath(QStringLiteral("web.exe"));
    QVERIFY(QFile::copy(StandinTree::fakesvc(), otherExe));
    QVERIFY(QFile::setPermissions(otherExe, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QProcess stray;
    QProcess elsewhere;
    stray.start(service->exe(), {QStringLiteral("--port"), QString::number(StandinTree::freePort())});
    elsewhere.start(otherExe, {QStringLiteral("--port"), QString::number(StandinTree::freePort())});
    QVERIFY(stray.waitForStarted() && elsewhere.waitForStarted());

    RecordingProxy proxy;
    QVERIFY(operations().value(operation)(service, &proxy));
    // QProcess learns of the end through the event loop, hence the retrying comparison.
    QTRY_COMPARE(stray.state(), QProcess::NotRunning);
    QCOMPARE(elsewhere.state(), QProcess::Running);
    // Asks about the process itself, because QProcess may still say Running for a child whose end
    // it has not yet noticed.
    QVERIFY(StandinTree::isAlive(elsewhere.processId()));
    // Ended explicitly, since destroying a QProcess that still runs kills the child with a
    // warning.
    elsewhere.kill();
    QVERIFY(elsewhere.waitForFinished());
}

// The tests need an event loop for QProcess and the QTRY macros, but no display.
QTEST_GUILESS_MAIN(TestOperations)
#include "test_operations.moc"
