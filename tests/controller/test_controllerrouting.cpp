// What reaches the window: the Controller's slots as a worker's queued signals call them, in
// order, through a recording view; and nothing at all without a view.

#include "constants.h"
#include "controller.h"
#include "controllertree.h"
#include "msgresult.h"
#include "recordingview.h"
#include "service.h"

#include <QtTest>

namespace {

// Gives a value to each field that sameRecord compares, so a field lost between toVariant and the
// view makes the comparison fail.
MsgResult sample()
{
    MsgResult message;
    message.isError = true;
    message.message = QStringLiteral("message.startError");
    message.serviceId = QStringLiteral("web");
    message.port = QStringLiteral("8080");
    message.param0 = QStringLiteral("Web");
    message.param1 = QStringLiteral("8080");
    message.extra = QStringLiteral("net start RvtWeb");
    return message;
}

// Compares the seven fields one by one. A field added to MsgResult is covered only once it is set
// in sample() and compared here too.
bool sameRecord(const MsgResult& a, const MsgResult& b)
{
    return a.isError == b.isError && a.message == b.message && a.serviceId == b.serviceId && a.port == b.port
        && a.param0 == b.param0 && a.param1 == b.param1 && a.extra == b.extra;
}

// The calls a worker's progress text makes through onStateChanged, or through
// onServiceStateChanged (refresh first).
QStringList progressCalls(const QString& id, const QStringList& states, bool refreshFirst)
{
    // For example, "db" with stop_ing and message.stopSuccess and no refresh gives
    // "updateServiceStates db|stop_ing", then "appendLog message.stopSuccess".
    QStringList calls;
    for (const QString& state : states) {
        // These two kinds of entry are no service states: they carry no service id and get no
        // refresh in front, even with refreshFirst. Passing refreshGlobalControl through lets a
        // row put a closing refresh into its list of states.
        if (state.startsWith(QLatin1String("message.")) || state == QLatin1String("refreshGlobalControl")) {
            calls << (state.startsWith(QLatin1String("message.")) ? "appendLog " + state : state);
            continue;
        }
        // One refresh per state, ahead of its row update, because the lists are compared in exact
        // order.
        if (refreshFirst)
            calls << QStringLiteral("refreshGlobalControl");
        calls << "updateServiceStates " + id + '|' + state;
    }
    return calls;
}

// The reports of one service's install in order. Installing also starts the service, so the start
// reports lie between install_ing and install_success.
const QStringList kInstallReports = {"install_ing", "message.installSuccess", "start_ing", "message.startSuccess",
                                     "start_success", "install_success"};

// For tests that need rows but no service control: neither entry names a Windows service, so the
// overall state stays at not installed.
const QByteArray kTwoServices = "service:\n  - web: ~\n    serviceName: \"false\"\n  - db: ~\n    serviceName: \"false\"\n";

} // namespace

// Most tests call a slot on the thread the Controller lives in, so its calls are recorded when the
// invocation returns. workerOperations instead runs real workers and has to let the event loop
// deliver their signals. Tests that compare recorded calls clear the list after construction,
// since the constructor itself already calls showView.
class TestControllerRouting : public QObject {
    Q_OBJECT

private slots:
    void receivedMessages_data();
    void receivedMessages();
    void serviceStateChangeRefreshesFirst();
    void progressOnlyUpdatesRows();
    void finishSlotsRecomputeThenRefresh_data();
    void finishSlotsRecomputeThenRefresh();
    void toActiveWindowOrder();
    void withoutViewNothingIsCalled();
    void workerOperations_data();
    void workerOperations();
};

// A variant without a MsgResult is still shown, as a default-constructed record, rather than
// dropped.
void TestControllerRouting::receivedMessages_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<bool>("holdsRecord");

    QTest::newRow("a record") << sample().toVariant() << true;
    QTest::newRow("a number") << QVariant(42) << false;
    // The text equals the message key of sample(), yet a bare string must not be taken for a
    // record.
    QTest::newRow("a text") << QVariant(QStringLiteral("message.startError")) << false;
    QTest::newRow("an empty variant") << QVariant() << false;
}

void TestControllerRouting::receivedMessages()
{
    QFETCH(QVariant, variant);
    QFETCH(bool, holdsRecord);
    ControllerTree tree;
    QVERIFY(tree.writeShipped(kTwoServices));
    RecordingUi ui;
    Controller controller(&ui);
    ui.view->calls.clear();
    // Invoked by name, as a direct call on this thread. The invocation returns false when no slot
    // matches the name and argument type, so a renamed slot fails here and not silently.
    QVERIFY(QMetaObject::invokeMethod(&controller, "onReceiveMsg", Q_ARG(QVariant, variant)));
    QCOMPARE(ui.view->messages.size(), 1);
    const MsgResult shown = ui.view->messages.first();
    QVERIFY(sameRecord(shown, holdsRecord ? sample() : MsgResult()));
    // The message is the only call: showing it triggers no refresh and no row update.
    QCOMPARE(ui.view->calls.size(), 1);
}

void TestControllerRouting::serviceStateChangeRefreshesFirst()
{
    ControllerTree tree;
    QVERIFY(tree.writeShipped(kTwoServices));
    RecordingUi ui;
    Controller controller(&ui);
    ui.view->calls.clear();
    // The text goes on to the view unchanged as id, bar and state; the slot only adds the refresh
    // before it.
    QVERIFY(QMetaObject::invokeMethod(&controller, "onServiceStateChanged", Q_ARG(QString, "web|install_ing")));
    QCOMPARE(ui.view->calls, QStringList({"refreshGlobalControl", "updateServiceStates web|install_ing"}));
}

void TestControllerRouting::progressOnlyUpdatesRows()
{
    ControllerTree tree;
    QVERIFY(tree.writeShipped(kTwoServices));
    RecordingUi ui;
    Controller controller(&ui);
    ui.view->calls.clear();
    // Unlike onServiceStateChanged, this slot must not refresh the global controls; an additional
    // call would make the lists differ.
    QVERIFY(QMetaObject::invokeMethod(&controller, "onStateChanged", Q_ARG(QString, "db|stop_ing")));
    QCOMPARE(ui.view->calls, QStringList{"updateServiceStates db|stop_ing"});
}

// The install slot runs with both flag values and must give the same result for each.
void TestControllerRouting::finishSlotsRecomputeThenRefresh_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("ok");
    QTest::newRow("install finished") << "onOneInstallFinished" << true;
    QTest::newRow("install failed") << "onOneInstallFinished" << false;
    QTest::newRow("stop finished") << "onOneStopFinished" << true;
    QTest::newRow("uninstall failed") << "onOneUninstallFinished" << false;
}

// The result flag is not read: the state comes from what the services have cached.
void TestControllerRouting::finishSlotsRecomputeThenRefresh()
{
    QFETCH(QString, slot);
    QFETCH(bool, ok);
    ControllerTree tree;
    QVERIFY(tree.writeShipped("service:\n  - web: ~\n    serviceName: RvtRouteWeb\n"));
    RecordingUi ui;
    Controller controller(&ui);
    QCOMPARE(controller.state(), kStateNotInstalled);
    ui.view->calls.clear();
    // Counted after construction, so whatever the Controller ran while loading does not enter the
    // comparison.
    const int callsBefore = tree.calls().size();
    // Changes only the cached state; no such service was created in the tree. The step from not
    // installed to installed can therefore come only from the cache.
    controller.services().first()->setState(kServiceRunning);
    QVERIFY(QMetaObject::invokeMethod(&controller, qPrintable(slot), Q_ARG(bool, ok)));
    QCOMPARE(controller.state(), kStateInstalled);
    QCOMPARE(ui.view->calls, QStringList{"refreshGlobalControl"});
    // An unchanged count shows that the recompute asked nothing outside the process.
    QCOMPARE(tree.calls().size(), callsBefore);
}

void TestControllerRouting::toActiveWindowOrder()
{
    ControllerTree tree;
    RecordingUi ui;
    Controller controller(&ui);
    ui.view->calls.clear();
    // The argument appears in none of the recorded calls; any text raises the window the same way.
    QVERIFY(QMetaObject::invokeMethod(&controller, "toActiveWindow", Q_ARG(QString, "anything")));
    QCOMPARE(ui.view->calls, QStringList({"raiseView", "activateView", "showView"}));
    QCOMPARE(controller.mainWindowObject(), static_cast<QObject*>(ui.view));
}

void TestControllerRouting::withoutViewNothingIsCalled()
{
    ControllerTree tree;
    QVERIFY(tree.writeShipped(kTwoServices));
    // Made without a ui, so there is no view. The calls below have to return without touching one,
    // and the test gets to its last check only if they do.
    Controller controller;
    QCOMPARE(controller.mainWindow(), nullptr);
    QCOMPARE(controller.mainWindowObject(), nullptr);
    controller.showMessage(sample());
    controller.refreshGlobalControl();
    controller.onReceiveMsg(sample().toVariant());
    controller.onStateChanged(QStringLiteral("web|start_ing"));
    controller.onServiceStateChanged(QStringLiteral("web|start_ing"));
    controller.onOneInstallFinished(true);
    controller.toActiveWindow(QString());
    // The finish still recomputed the state: two services that are no Windows services.
    QCOMPARE(controller.state(), kStateNotInstalled);
}

// The column "before" picks the preparation: "missing" creates no service, "STOPPED" creates it,
// "RUNNING" creates and starts it. The column "expected" is the full ordered list of view calls,
// with db before web as in the configuration.
void TestControllerRouting::workerOperations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("state");

    QTest::newRow("one-click setup")
        << "setup" << "missing"
        << QStringList{"refreshGlobalControl", "appendLog message.startingApp"} + progressCalls("db", kInstallReports, false)
            + progressCalls("web", kInstallReports, false)
            + QStringList{"appendLog message.startAppSuccess", "refreshGlobalControl"}
        << kStateInstalled;
    // The expected end state is not installed although a stop removes no service: with nothing
    // running, the Controller does not report installed.
    QTest::newRow("one-click stop")
        << "stop" << "RUNNING"
        << QStringList{"appendLog message.stopingApp"}
            + progressCalls("db", {"stop_ing", "message.stopSuccess", "stop_success"}, false)
            + progressCalls("web", {"stop_ing", "message.stopSuccess", "stop_success"}, false)
            + QStringList{"appendLog message.stopAppSuccess", "refreshGlobalControl"}
        << kStateNotInstalled;
    // The services are already stopped, so no stop reports come before the uninstall ones.
    QTest::newRow("uninstall all")
        << "uninstall" << "STOPPED"
        << QStringList{"appendLog message.uninstallingApp"}
            + progressCalls("db", {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"}, false)
            + progressCalls("web", {"uninstall_ing", "message.uninstallSuccess", "uninstall_success"}, false)
            + QStringList{"appendLog message.uninstallAppSuccess", "refreshGlobalControl"}
        << kStateNotInstalled;
    // Only web is reinstalled. Its reports take the path that refreshes first: eight states give
    // sixteen calls, four messages give four, and the closing refresh makes twenty-one.
    QTest::newRow("reinstall of a running service")
        << "reinstall" << "RUNNING"
        << progressCalls("web",
                         QStringList{"stop_ing", "message.stopSuccess", "stop_success", "uninstall_ing",
                                     "message.uninstallSuccess", "uninstall_success"}
                             + kInstallReports + QStringList{"refreshGlobalControl"},
                         true)
        << kStateInstalled;
    // A backup reports through the log alone, with neither row updates nor a refresh, and leaves
    // the state as it was.
    QTest::newRow("backup") << "backup" << "missing"
                            << QStringList{"appendLog message.backupStarting", "appendLog message.backupSuccess"}
                            << kStateNotInstalled;
}

// Two fakesvc services, db and web, prepared through the stand-ins, then one operation whose
// reports reach the view through the queued signals of its worker.
void TestControllerRouting::workerOperations()
{
    QFETCH(QString, operation);
    QFETCH(QString, before);
    QFETCH(QStringList, expected);
    QFETCH(QString, state);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QByteArray config = "app:\n  code: kit\n  backup:\n    script: \"%ROOT_PATH%rigdock/ok.bat\"\n"
                        "    path: \"%BACKUP_PATH%\"\nservice:\n";
    // This order fixes the order in the configuration, so web is the service at index 1 that the
    // reinstall branch picks.
    for (const QString& id : {QStringLiteral("db"), QStringLiteral("web")}) {
        const QString windowsName = QStringLiteral("RvtRoute") + id;
        // The same port goes into the configuration and the created service, so the two agree on
        // where the service listens.
        const quint16 port = ControllerTree::freePort();
        QVERIFY(tree.addFakeService(id));
        config += ControllerTree::fakeServiceItem(id, windowsName, port);
        if (before != QLatin1String("missing"))
            QVERIFY(tree.createService(windowsName, port));
        if (before == kServiceRunning)
            QVERIFY(tree.startService(windowsName));
    }
    // Configuration and script must be on disk before the Controller is made, because its
    // constructor loads them. The script exits with 0, which the backup row needs for its success
    // message.
    QVERIFY(tree.writeShipped(config));
    QVERIFY(tree.writeFile("rigdock/ok.bat", "exit 0\n"));
    RecordingUi ui;
    Controller controller(&ui);
    ui.view->calls.clear();
    if (operation == "setup") {
        controller.oneClickSetup();
        // Installing is already set when oneClickSetup returns, before any queued report has been
        // handled.
        QCOMPARE(controller.state(), kStateInstalling);
    } else if (operation == "stop") {
        controller.oneClickStop();
    } else if (operation == "uninstall") {
        controller.uninstallAll();
    } else if (operation == "reinstall") {
        controller.reinstallService(controller.services().at(1));
    } else {
        controller.startBackup();
    }
    // Waits up to 60 s for the worker to end, so the comparison below does not race against one
    // still running.
    QVERIFY(controller.shutdown(60000));
    // The worker's signals are queued, so some may still be undelivered after it has ended. The
    // retrying comparison runs the event loop until the list matches or its timeout passes; a
    // plain QCOMPARE could see a list that is too short.
    QTRY_COMPARE(ui.view->calls, expected);
    // Checked last, since the finish slot that recomputes the state arrives through the same event
    // queue.
    QCOMPARE(controller.state(), state);
}

QTEST_MAIN(TestControllerRouting)
#include "test_controllerrouting.moc"
