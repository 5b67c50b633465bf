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

bool sameRecord(const MsgResult& a, const MsgResult& b)
{
    return a.isError == b.isError && a.message == b.message && a.serviceId == b.serviceId && a.port == b.port
        && a.param0 == b.param0 && a.param1 == b.param1 && a.extra == b.extra;
}

const QByteArray kTwoServices = "service:\n  - web: ~\n    serviceName: \"false\"\n  - db: ~\n    serviceName: \"false\"\n";

} // namespace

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
};

void TestControllerRouting::receivedMessages_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<bool>("holdsRecord");

    QTest::newRow("a record") << sample().toVariant() << true;
    QTest::newRow("a number") << QVariant(42) << false;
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
    QVERIFY(QMetaObject::invokeMethod(&controller, "onReceiveMsg", Q_ARG(QVariant, variant)));
    QCOMPARE(ui.view->messages.size(), 1);
    const MsgResult shown = ui.view->messages.first();
    QVERIFY(sameRecord(shown, holdsRecord ? sample() : MsgResult()));
    QCOMPARE(ui.view->calls.size(), 1);
}

void TestControllerRouting::serviceStateChangeRefreshesFirst()
{
    ControllerTree tree;
    QVERIFY(tree.writeShipped(kTwoServices));
    RecordingUi ui;
    Controller controller(&ui);
    ui.view->calls.clear();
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
    QVERIFY(QMetaObject::invokeMethod(&controller, "onStateChanged", Q_ARG(QString, "db|stop_ing")));
    QCOMPARE(ui.view->calls, QStringList{"updateServiceStates db|stop_ing"});
}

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
    const int callsBefore = tree.calls().size();
    controller.services().first()->setState(kServiceRunning);
    QVERIFY(QMetaObject::invokeMethod(&controller, qPrintable(slot), Q_ARG(bool, ok)));
    QCOMPARE(controller.state(), kStateInstalled);
    QCOMPARE(ui.view->calls, QStringList{"refreshGlobalControl"});
    QCOMPARE(tree.calls().size(), callsBefore);
}

void TestControllerRouting::toActiveWindowOrder()
{
    ControllerTree tree;
    RecordingUi ui;
    Controller controller(&ui);
    ui.view->calls.clear();
    QVERIFY(QMetaObject::invokeMethod(&controller, "toActiveWindow", Q_ARG(QString, "anything")));
    QCOMPARE(ui.view->calls, QStringList({"raiseView", "activateView", "showView"}));
}

void TestControllerRouting::withoutViewNothingIsCalled()
{
    ControllerTree tree;
    QVERIFY(tree.writeShipped(kTwoServices));
    Controller controller;
    QCOMPARE(controller.mainWindow(), nullptr);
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

QTEST_MAIN(TestControllerRouting)
#include "test_controllerrouting.moc"
