// The quit while a worker runs: shutdown waits a bounded time for the workers the Controller
// started and says whether they ended; once they have, the Controller can go without a worker
// reaching what it released (run under the address sanitizer).

#include "constants.h"
#include "controller.h"
#include "controllertree.h"
#include "recordingview.h"
#include "service.h"

#include <QtTest>

#include <memory>

class TestControllerQuit : public QObject {
    Q_OBJECT

private slots:
    void shutdownDuringSetup();
    void shutdownWithoutWorkers();
};

// The service listens only after 3 s, so the setup's start waits that long.
void TestControllerQuit::shutdownDuringSetup()
{
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.addFakeService(QStringLiteral("slow")));
    QVERIFY(tree.writeShipped("service:\n"
                              + ControllerTree::fakeServiceItem(QStringLiteral("slow"), QStringLiteral("RvtQuitSlow"),
                                                                ControllerTree::freePort(),
                                                                QStringLiteral("--delay 3000"))));
    RecordingUi ui;
    auto controller = std::make_unique<Controller>(&ui);
    QCOMPARE(controller->services().size(), 1);
    controller->oneClickSetup();
    QVERIFY(!controller->shutdown(100));
    QVERIFY(controller->shutdown(60000));
    QTRY_VERIFY(ui.view->calls.contains(QStringLiteral("appendLog message.startAppSuccess")));
    QCOMPARE(controller->services().first()->state(), kServiceRunning);
    controller.reset();
    // The finished worker's deferred release runs after its Controller has gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestControllerQuit::shutdownWithoutWorkers()
{
    ControllerTree tree;
    QVERIFY(tree.writeShipped("service:\n  - web: ~\n    serviceName: \"false\"\n"));
    Controller controller;
    QVERIFY(controller.shutdown(0));
}

QTEST_MAIN(TestControllerQuit)
#include "test_controllerquit.moc"
