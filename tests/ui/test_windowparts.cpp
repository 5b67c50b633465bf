// The main window's small rules, without a window: the sizes of its pictures, the screen it
// counts as its own, and the release of the workers it starts.

#include "releasedthread.h"
#include "windowgeometry.h"

#include <QPointer>
#include <QSemaphore>
#include <QSize>
#include <QThread>
#include <QtTest>

namespace {

// Runs until told to end (bounded, so that a failing test cannot hang).
class HeldThread final : public QThread {
public:
    // Starts with no permits, so run() blocks until the test releases one.
    QSemaphore release;

protected:
    // After 30 seconds the thread ends by itself, permit or not.
    void run() override { release.tryAcquire(1, 30000); }
};

} // namespace

class TestWindowParts : public QObject {
    Q_OBJECT

private slots:
    void backgroundWidth_data();
    void backgroundWidth();
    void pictureWidth_data();
    void pictureWidth();
    void screenIndex_data();
    void screenIndex();
    void workerReleasedOnlyWhenFinished();
};

// The widths are for a height of 570. The ratio of width to height is cut to a whole number and
// then multiplied by the height: 200x100 gives 2 and so 1140, while 1083x570 gives 1.9, cut to 1
// and so 570.
void TestWindowParts::backgroundWidth_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("expected");
    QTest::newRow("1:1") << QSize(570, 570) << 570;
    QTest::newRow("2:1") << QSize(1140, 570) << 1140;
    QTest::newRow("2:1 at another size") << QSize(200, 100) << 1140;
    QTest::newRow("1000x570 is square") << QSize(1000, 570) << 570;
    QTest::newRow("1.9:1 is square") << QSize(1083, 570) << 570;
    // 300 / 570 is cut to 0, so a picture narrower than high takes no width at all.
    QTest::newRow("narrower than high") << QSize(300, 570) << 0;
    QTest::newRow("missing") << QSize(0, 0) << 0;
    // With height 0 there is no ratio, and the picture's own width comes back unchanged.
    QTest::newRow("height 0") << QSize(40, 0) << 40;
}

void TestWindowParts::backgroundWidth()
{
    QFETCH(QSize, picture);
    QFETCH(int, expected);
    // The leading :: is needed because the test slot has the same name and would hide the function
    // under test.
    QCOMPARE(::backgroundWidth(picture, 570), expected);
}

void TestWindowParts::pictureWidth_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("expected");
    QTest::newRow("4:3 at 30") << QSize(120, 90) << 30 << 40;
    // 100 * 31 / 60 is 51.67, and the fraction is dropped to give 51.
    QTest::newRow("truncated, not rounded") << QSize(100, 60) << 31 << 51;
    QTest::newRow("3:1 at 45") << QSize(90, 30) << 45 << 135;
    QTest::newRow("missing") << QSize(0, 0) << 30 << 0;
    // Unlike backgroundWidth(), a height of 0 gives 0 here, whatever the width.
    QTest::newRow("height 0") << QSize(64, 0) << 30 << 0;
}

void TestWindowParts::pictureWidth()
{
    QFETCH(QSize, picture);
    QFETCH(int, height);
    QFETCH(int, expected);
    QCOMPARE(::pictureWidth(picture, height), expected);
}

// An index from 0 to count - 1 is kept and anything else becomes 0. That includes the case without
// screens, so the caller can't take 0 as proof that a screen exists.
void TestWindowParts::screenIndex_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("first") << 0 << 1 << 0;
    QTest::newRow("last") << 2 << 3 << 2;
    QTest::newRow("negative") << -1 << 3 << 0;
    QTest::newRow("past the end") << 3 << 3 << 0;
    QTest::newRow("far past the end") << 17 << 2 << 0;
    QTest::newRow("no screens") << 0 << 0 << 0;
}

void TestWindowParts::screenIndex()
{
    QFETCH(int, reported);
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(::screenIndex(reported, count), expected);
}

void TestWindowParts::workerReleasedOnlyWhenFinished()
{
    auto* worker = new HeldThread;
    // The QPointer turns null when the thread object is deleted, which lets the test watch an
    // object that it no longer owns.
    QPointer<HeldThread> watch(worker);
    startReleased(worker);
    // The thread must really be running before the next step, or the test would not cover a
    // deletion during the run.
    QTRY_VERIFY(watch && watch->isRunning());
    // Deferred deletions that come due while it runs do not take it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch);
    // Ending run() is the only trigger given here. The wait after it runs the event loop, which a
    // deferred deletion needs to take place.
    watch->release.release();
    QTRY_VERIFY(watch.isNull());
}

// No widget is used, so a core application without a display is enough; it still supplies the
// event loop for the worker test.
QTEST_GUILESS_MAIN(TestWindowParts)
#include "test_windowparts.moc"
