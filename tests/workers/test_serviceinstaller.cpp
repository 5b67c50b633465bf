// The single-service worker over a scripted service: which operations each action runs for
// each Windows state, what it reports and sends as its result, and that one run at a time
// acts on a service.

#include "definitions.h"
#include "layeredyaml.h"
#include "scriptedservice.h"
#include "serviceinstaller.h"
#include "servicetree.h"
#include "signalrecorder.h"
#include "testhost.h"

#include <QtTest>

#include <memory>

namespace {

// Limit for each wait on the end of a run, so a run that never ends fails its test at this point.
constexpr int kRunTimeoutMs = 10000;
// 100 * 1000 * 1000 ns is 100 ms, the shortest gap accepted between two operations. The product is
// computed as int and still fits, as 100,000,000 is below 2,147,483,647.
constexpr qint64 kPauseNs = 100 * 1000 * 1000;

// Maps the action column of the data rows to the installer's methods. QFAIL records the failure
// and leaves only this function, so the caller carries on after an unknown action.
void startAction(ServiceInstaller* installer, const QString& action)
{
    if (action == QLatin1String("install"))
        installer->install();
    else if (action == QLatin1String("reinstall"))
        installer->reinstall();
    else if (action == QLatin1String("stop"))
        installer->stop();
    else if (action == QLatin1String("restart"))
        installer->restart();
    else if (action == QLatin1String("uninstall"))
        installer->uninstall();
    else
        QFAIL("unknown action");
}

// The progress texts of the reporting wrappers around the operations, all succeeding; a
// restart or an ensure-running is overridden whole and reports nothing of its own here.
QStringList progressOf(const QStringList& operations)
{
    // A remove is reported under the uninstall texts: {"remove", "install"} gives
    // web|uninstall_ing, web|uninstall_success, web|install_ing, web|install_success.
    static const QMap<QString, QString> wrapperState = {
        {"install", "install"}, {"uninstall", "uninstall"}, {"start", "start"},
        {"stop", "stop"},       {"remove", "uninstall"},
    };
    QStringList texts;
    for (const QString& operation : operations) {
        // restartOrInstall has no entry, so a restart expects no progress text, only the result
        // that the caller appends.
        if (!wrapperState.contains(operation))
            continue;
        // The id is fixed to "web", the default of makeService(), so the texts match only a
        // service made with that default.
        texts << "web|" + wrapperState.value(operation) + "_ing" << "web|" + wrapperState.value(operation) + "_success";
    }
    return texts;
}

} // namespace

class TestServiceInstaller : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void actionByState_data();
    void actionByState();
    void reinstallOfRunningServicePauses_data();
    void reinstallOfRunningServicePauses();
    void failingInstallReportsBeforeResult();
    void raisingStepEndsWithFalse();
    void startedWithoutActionEmitsNothing();
    void secondStartWhileRunningIsIgnored();
    void secondInstallerWaitsForTheFirst();
    void runnerDeletedLaterOutlivesItsSignals();

private:
    std::unique_ptr<ScriptedService> makeService(const QString& id = QStringLiteral("web"));
    // Starts the action and waits for the end of the run.
    bool runToEnd(ServiceInstaller* installer, SignalRecorder* recorder, const QString& action);

    // The host is built on a path of the tree, and services get raw pointers to the host and the
    // definition. These three must therefore outlive every service, which the tests ensure by
    // keeping services as locals.
    std::unique_ptr<ServiceTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LayeredYaml> m_definition;
};

// Qt Test calls this before every test function and every data row, so no row sees files or state
// left by another.
void TestServiceInstaller::init()
{
    m_tree = std::make_unique<ServiceTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    // The port comes back as param1 of the error message in raisingStepEndsWithFalse().
    m_definition = definitionFrom("port: '8080'");
}

// Releases in reverse order of creation, so the tree goes last, after the host that was given its
// path.
void TestServiceInstaller::cleanup()
{
    m_definition.reset();
    m_host.reset();
    m_tree.reset();
}

std::unique_ptr<ScriptedService> TestServiceInstaller::makeService(const QString& id)
{
    return std::make_unique<ScriptedService>(m_host.get(), m_definition.get(), id);
}

// Returns false when the recorder's end signal did not arrive in time. The wait spins the event
// loop, which lets signals from the worker thread be delivered to this one.
bool TestServiceInstaller::runToEnd(ServiceInstaller* installer, SignalRecorder* recorder, const QString& action)
{
    // The spy has to exist before the action starts, or a fast run could end unseen.
    QSignalSpy ended(recorder, &SignalRecorder::ended);
    startAction(installer, action);
    const bool done = ended.wait(kRunTimeoutMs);
    // The end signal alone does not prove that the thread has finished. Joining it here lets
    // callers destroy the installer, start it again or read the recorded calls.
    installer->wait();
    return done;
}

// Builds one row for each pair of action and state: 5 actions times 7 states give 35 rows.
void TestServiceInstaller::actionByState_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("operations");

    const QStringList none;
    // A restart is this one operation whatever the state, so its row repeats it seven times.
    const QStringList restart = {"restartOrInstall"};
    // The position in this list is the column index of the table below. A new state needs an entry
    // at the same position in each action's list.
    const QStringList states = {"UNKNOWN", "RUNNING", "STOPPED", "PAUSED", "START_PENDING", "STOP_PENDING", ""};
    const QMap<QString, QList<QStringList>> table = {
        // In the order of the states above.
        {"install", {{"install"}, none, none, none, none, none, none}},
        {"reinstall",
         {{"install"}, {"stop", "uninstall", "install"}, {"uninstall", "install"}, {"remove", "install"},
          {"remove", "install"}, {"remove", "install"}, none}},
        {"stop", {none, {"stop"}, none, {"remove"}, {"remove"}, {"remove"}, none}},
        {"uninstall", {none, {"stop", "uninstall"}, {"uninstall"}, {"remove"}, {"remove"}, {"remove"}, none}},
        {"restart", {restart, restart, restart, restart, restart, restart, restart}},
    };
    for (auto row = table.cbegin(); row != table.cend(); ++row) {
        for (int i = 0; i < states.size(); ++i) {
            // The empty state gets a readable name, such as "stop when unreadable".
            const QString name = row.key() + " when " + (states.at(i).isEmpty() ? "unreadable" : states.at(i));
            QTest::newRow(qPrintable(name)) << row.key() << states.at(i) << row.value().at(i);
        }
    }
}

void TestServiceInstaller::actionByState()
{
    QFETCH(QString, action);
    QFETCH(QString, state);
    QFETCH(QStringList, operations);

    std::unique_ptr<ScriptedService> service = makeService();
    service->setQueryAnswer(state);
    // "stale" is none of the states in the table, so an operation that sees the row's state proves
    // that the worker stored the fresh answer first.
    service->setState(QStringLiteral("stale"));
    ServiceInstaller installer(service.get());
    SignalRecorder recorder;
    recorder.watch(&installer);
    QVERIFY(runToEnd(&installer, &recorder, action));

    // The state is read once, before anything else, even when no operation follows.
    QCOMPARE(service->callNames(), QStringList("queryState") + operations);
    // Having nothing to do counts as success: a stop of a STOPPED service calls only queryState
    // and gives just result:true.
    QCOMPARE(recorder.events(), progressOf(operations) << "result:true");
    QCOMPARE(recorder.messages().size(), 0);
    // The operations judge by the state just read, under the service's operation mutex.
    for (const ScriptedService::Call& call : service->calls()) {
        QVERIFY2(call.mutexHeld, qPrintable(call.name));
        // The query is exempt because it runs before its own answer replaces the cached state.
        if (call.name != QLatin1String("queryState"))
            QCOMPARE(call.cachedState, state);
    }
    // Covers the rows without operations too, where the loop above has no cached state to compare.
    QCOMPARE(service->state(), state);
}

void TestServiceInstaller::reinstallOfRunningServicePauses_data()
{
    QTest::addColumn<QString>("failing");
    QTest::newRow("every operation succeeds") << "";
    QTest::newRow("the stop fails") << "stop";
    QTest::newRow("the uninstall fails") << "uninstall";
    QTest::newRow("the install fails") << "install";
}

// A failing step neither ends the reinstall nor skips the pause after it, and the result stays
// true even when the install itself fails.
void TestServiceInstaller::reinstallOfRunningServicePauses()
{
    QFETCH(QString, failing);
    std::unique_ptr<ScriptedService> service = makeService();
    service->setQueryAnswer(QStringLiteral("RUNNING"));
    if (!failing.isEmpty())
        service->setResult(failing, false);
    ServiceInstaller installer(service.get());
    SignalRecorder recorder;
    recorder.watch(&installer);
    QVERIFY(runToEnd(&installer, &recorder, QStringLiteral("reinstall")));

    const QList<ScriptedService::Call> calls = service->calls();
    QCOMPARE(service->callNames(), QStringList({"queryState", "stop", "uninstall", "install"}));
    // Index 0 is the query, 1 the stop, 2 the uninstall and 3 the install. The gap runs from the
    // end of one operation to the start of the next, so slow operations cannot pass for a pause.
    QVERIFY2(calls.at(2).startNs - calls.at(1).endNs >= kPauseNs, "no pause after the stop");
    QVERIFY2(calls.at(3).startNs - calls.at(2).endNs >= kPauseNs, "no pause after the uninstall");
    QStringList expected;
    // With "stop" failing this yields web|stop_ing, message.errorCommand, web|stop_error, then the
    // usual pairs for uninstall and install.
    for (const QString& step : QStringList {"stop", "uninstall", "install"}) {
        expected << QStringLiteral("web|%1_ing").arg(step);
        if (step == failing)
            expected << "message.errorCommand";
        expected << QStringLiteral("web|%1_%2").arg(step, step == failing ? "error" : "success");
    }
    QCOMPARE(recorder.events(), expected << "result:true");
}

// Unlike in a reinstall, the outcome of a plain install becomes the result. The error message and
// the error state must both come before it.
void TestServiceInstaller::failingInstallReportsBeforeResult()
{
    std::unique_ptr<ScriptedService> service = makeService();
    service->setResult(QStringLiteral("install"), false);
    ServiceInstaller installer(service.get());
    SignalRecorder recorder;
    recorder.watch(&installer);
    QVERIFY(runToEnd(&installer, &recorder, QStringLiteral("install")));
    QCOMPARE(recorder.events(), QStringList({"web|install_ing", "message.errorCommand", "web|install_error",
                                             "result:false"}));
    QVERIFY(recorder.message(QStringLiteral("message.errorCommand")).isError);
}

// A step that raises, rather than returning false, abandons the rest of the run. The error message
// is still sent, but no web|uninstall_error follows it.
void TestServiceInstaller::raisingStepEndsWithFalse()
{
    std::unique_ptr<ScriptedService> service = makeService();
    // For a stopped service the reinstall begins with the uninstall, so the raising step is the
    // first operation.
    service->setQueryAnswer(QStringLiteral("STOPPED"));
    service->setRaising(QStringLiteral("uninstall"));
    ServiceInstaller installer(service.get());
    SignalRecorder recorder;
    recorder.watch(&installer);
    QVERIFY(runToEnd(&installer, &recorder, QStringLiteral("reinstall")));
    // The install after the raising uninstall never runs.
    QCOMPARE(service->callNames(), QStringList({"queryState", "uninstall"}));
    QCOMPARE(recorder.events(), QStringList({"web|uninstall_ing", "message.errorCommand", "result:false"}));
    const MsgResult error = recorder.message(QStringLiteral("message.errorCommand"));
    QVERIFY(error.isError);
    QCOMPARE(error.serviceId, QStringLiteral("web"));
    QCOMPARE(error.param0, QStringLiteral("Web"));
    QCOMPARE(error.param1, QStringLiteral("8080"));
    QVERIFY2(error.extra.contains(QStringLiteral("bad conversion")), qPrintable(error.extra));
    // The next run on the same service is not blocked by the abandoned one.
    QVERIFY(service->operationMutex().tryLock());
    // The successful tryLock() took the mutex, so it is given back before the service is
    // destroyed.
    service->operationMutex().unlock();
}

// Calling start() directly runs the thread with no action chosen: it ends without a result and
// without even reading the state.
void TestServiceInstaller::startedWithoutActionEmitsNothing()
{
    std::unique_ptr<ScriptedService> service = makeService();
    ServiceInstaller installer(service.get());
    SignalRecorder recorder;
    recorder.watch(&installer);
    QSignalSpy ended(&recorder, &SignalRecorder::ended);
    installer.start();
    QVERIFY(ended.wait(kRunTimeoutMs));
    installer.wait();
    QCOMPARE(recorder.events(), QStringList());
    QCOMPARE(service->callNames(), QStringList());
}

void TestServiceInstaller::secondStartWhileRunningIsIgnored()
{
    std::unique_ptr<ScriptedService> service = makeService();
    // Keeps the install from returning until release(), so the later requests surely meet a run in
    // progress.
    service->holdNext(QStringLiteral("install"));
    ServiceInstaller installer(service.get());
    SignalRecorder recorder;
    recorder.watch(&installer);
    QSignalSpy ended(&recorder, &SignalRecorder::ended);
    installer.install();
    QTRY_VERIFY(service->isHolding());
    // Both requests are dropped, not queued: neither shows up in the calls after the release.
    installer.install();
    installer.uninstall();
    service->release();
    QVERIFY(ended.wait(kRunTimeoutMs));
    installer.wait();
    QCOMPARE(service->callNames(), QStringList({"queryState", "install"}));
    QCOMPARE(recorder.events(), QStringList({"web|install_ing", "web|install_success", "result:true"}));
    QCOMPARE(ended.size(), 1);

    // Once the run is over, the next request runs.
    recorder.clear();
    // Only the recorder was cleared. The service keeps its earlier calls, so the list below holds
    // both runs.
    QVERIFY(runToEnd(&installer, &recorder, QStringLiteral("install")));
    QCOMPARE(service->callNames(), QStringList({"queryState", "install", "queryState", "install"}));
    QCOMPARE(recorder.events().constLast(), QStringLiteral("result:true"));
}

void TestServiceInstaller::secondInstallerWaitsForTheFirst()
{
    std::unique_ptr<ScriptedService> service = makeService();
    service->holdNext(QStringLiteral("install"));
    ServiceInstaller first(service.get());
    ServiceInstaller second(service.get());
    SignalRecorder firstRecorder;
    SignalRecorder secondRecorder;
    firstRecorder.watch(&first);
    secondRecorder.watch(&second);
    QSignalSpy firstEnded(&firstRecorder, &SignalRecorder::ended);
    QSignalSpy secondEnded(&secondRecorder, &SignalRecorder::ended);
    first.install();
    QTRY_VERIFY(service->isHolding());
    second.install();
    // Time for a second installer that ignored the mutex to overtake; with the mutex the
    // outcome is the same however long this is.
    QTest::qWait(200);
    // The second installer's queryState is missing as well, so it waits before reading the state,
    // not just before operating.
    QCOMPARE(service->callNames(), QStringList({"queryState", "install"}));
    service->release();
    // Polling the counts works even if a signal arrived while the other one was awaited, where a
    // wait for a new signal would time out.
    QTRY_COMPARE_WITH_TIMEOUT(firstEnded.size(), 1, kRunTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(secondEnded.size(), 1, kRunTimeoutMs);
    first.wait();
    second.wait();

    const QList<ScriptedService::Call> calls = service->calls();
    QCOMPARE(service->callNames(), QStringList({"queryState", "install", "queryState", "install"}));
    // Call 2 is the second run's query and call 1 the first run's install. Equal times are
    // allowed, as the clock may not tell them apart.
    QVERIFY(calls.at(2).startNs >= calls.at(1).endNs);
    QCOMPARE(firstRecorder.events().constLast(), QStringLiteral("result:true"));
    QCOMPARE(secondRecorder.events().constLast(), QStringLiteral("result:true"));
}

// The installer deletes itself once its thread has finished, and signals sent before that must
// still reach the recorder.
void TestServiceInstaller::runnerDeletedLaterOutlivesItsSignals()
{
    std::unique_ptr<ScriptedService> service = makeService();
    service->setQueryAnswer(QStringLiteral("RUNNING"));
    // QPointer turns null when the object is destroyed, which is how the test sees the deletion.
    // For that reason no wait() is called on it after the run.
    QPointer<ServiceInstaller> installer = new ServiceInstaller(service.get());
    connect(installer.data(), &QThread::finished, installer.data(), &QObject::deleteLater);
    SignalRecorder recorder;
    recorder.watch(installer.data());
    QSignalSpy ended(&recorder, &SignalRecorder::ended);
    installer->uninstall();
    QVERIFY(ended.wait(kRunTimeoutMs));
    QTRY_VERIFY(installer.isNull());
    QCOMPARE(recorder.events(), QStringList({"web|stop_ing", "web|stop_success", "web|uninstall_ing",
                                             "web|uninstall_success", "result:true"}));
}

// Provides an application object without a GUI, enough for the event loop that the waits above
// rely on.
QTEST_GUILESS_MAIN(TestServiceInstaller)
#include "test_serviceinstaller.moc"
