/*
 * Sends mouse and key events to real widgets and counts what the process-wide GBus announces, then
 * lets a second thread play a second start of the program. main() has to create the RvApplication
 * before the tests run, as they depend on that instance being in place. Both sides build the same
 * id from the pid, so the thread reaches this process and not another run. Each test counts with
 * spies of its own, so earlier signals do not disturb it.
 */
#include "gbus.h"
#include "localpeer.h"
#include "rvapplication.h"

#include <QtTest>

#include <QMouseEvent>
#include <QWidget>

#include <atomic>

namespace {

// Notes how many presses the bus had announced when the widget itself saw its press.
class PressProbe : public QWidget {
public:
    explicit PressProbe(QSignalSpy* busPresses, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_busPresses(busPresses)
    {
    }
    // -1 means no press has arrived; 0 would mean the widget saw its press before the bus
    // announced it.
    int announcedAtPress = -1;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        announcedAtPress = m_busPresses->count();
        event->ignore(); // let it travel on to the parent
    }

private:
    // Not owned; the spy has to outlive the widget, so the test declares it first.
    QSignalSpy* m_busPresses;
};

QString applicationId()
{
    return QStringLiteral("rigdock_test_%1_application").arg(QCoreApplication::applicationPid());
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void pressIsAnnouncedBeforeTheWidgetSeesIt();
    void otherMouseEventsAreNotAnnounced();
    void busSignals();
    void secondStartReachesTheApplication();
};

void TestApplication::pressIsAnnouncedBeforeTheWidgetSeesIt()
{
    QSignalSpy presses(GBus::instance(), &GBus::pressed);
    PressProbe window(&presses);
    PressProbe* child = new PressProbe(&presses, &window);
    child->setGeometry(10, 10, 50, 50);
    window.resize(200, 200);
    window.show();
    // The window must be on screen before events are sent to it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mousePress(child, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(presses.count(), 1);
    QCOMPARE(child->announcedAtPress, 1);
    QCOMPARE(window.announcedAtPress, 1); // propagated to the parent, still announced once
    QTest::mouseRelease(child, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

    QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, QPoint(150, 150));
    QCOMPARE(presses.count(), 2);
    QCOMPARE(window.announcedAtPress, 2);
}

void TestApplication::otherMouseEventsAreNotAnnounced()
{
    QSignalSpy presses(GBus::instance(), &GBus::pressed);
    QWidget window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(&window, QPoint(20, 20));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::keyClick(&window, Qt::Key_A);
    QCOMPARE(presses.count(), 0);
}

void TestApplication::busSignals()
{
    GBus* bus = GBus::instance();
    QCOMPARE(GBus::instance(), bus);
    QVERIFY(!bus->parent());
    QSignalSpy pressed(bus, SIGNAL(pressed()));
    QSignalSpy midified(bus, SIGNAL(midified()));
    QSignalSpy closeMenu(bus, SIGNAL(closeMenu()));
    bus->emitMidified();
    bus->emitCloseMenu();
    bus->emitCloseMenu();
    bus->emitPressed();
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(midified.count(), 1);
    QCOMPARE(closeMenu.count(), 2);
}

void TestApplication::secondStartReachesTheApplication()
{
    auto* app = qobject_cast<RvApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    QCOMPARE(app->id(), applicationId());
    QVERIFY(!app->isRunning());
    QSignalSpy received(app, &SingleInstanceApplication::messageReceived);
    // Written by the second thread and read by this one, hence atomic.
    std::atomic<bool> sawRunning{false};
    std::atomic<bool> sent{false};
    QScopedPointer<QThread> second(QThread::create([&] {
        LocalPeer peer(applicationId());
        sawRunning = peer.isRunning();
        sent = peer.sendMessage(QStringLiteral("raise_window_active"), 5000);
    }));
    second->start();
    // The wait keeps this thread's event loop turning, so the message can be taken in while the
    // sender waits for up to 5 s. A plain wait for the thread here would block that.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
    QVERIFY(second->wait(10000));
    QVERIFY(sawRunning);
    QVERIFY(sent);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("raise_window_active"));
}

int main(int argc, char** argv)
{
    RvApplication app(applicationId(), argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
