/*
 * Checks how LocalPeer lets one start of a program become the primary and lets later starts hand
 * it a message. A peer for which isRunning() answers false is the primary; true means that another
 * one holds the lock for the same id. A lock file decides who wins, and a local socket carries the
 * message. The tests play the other process with threads, leftover files or a lock held by hand,
 * and each uses an id of its own.
 */
#include "localpeer.h"

#include <QtTest>

#include <QLockFile>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// An id of this test run alone, so that parallel runs and earlier crashed runs do not meet.
QString uniqueId(const char* name)
{
    // Process 1234 and the name "race" give rigdock_test_1234_race.
    return QStringLiteral("rigdock_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
}

// Sends from a thread of its own, as a second process would: the primary answers from this
// thread's event loop, which must keep running meanwhile.
class SecondStart {
public:
    SecondStart(const QString& appId, const QString& message)
        : m_thread(QThread::create([this, appId, message] {
            // The peer is created, used and destroyed on the new thread, so that its socket
            // belongs there.
            LocalPeer peer(appId);
            m_sawRunning = peer.isRunning();
            m_sent = peer.sendMessage(message, 5000);
        }))
    {
        // Started only now, when both flags and m_thread exist, because the thread writes through
        // this.
        m_thread->start();
    }
    // Has to return true before the flags are read. The ten seconds leave room for the five that
    // sendMessage may take.
    bool finish() { return m_thread->wait(10000); }
    bool sawRunning() const { return m_sawRunning; }
    bool sent() const { return m_sent; }

private:
    // Atomic because the sending thread writes the flags and the test thread reads them.
    std::atomic<bool> m_sawRunning{false};
    std::atomic<bool> m_sent{false};
    // Declared last and so destroyed first, while the flags are still there.
    std::unique_ptr<QThread> m_thread;
};

} // namespace

class TestLocalPeer : public QObject {
    Q_OBJECT

private slots:
    void secondStartHandsItsMessageOver_data();
    void secondStartHandsItsMessageOver();
    void primaryDoesNotSendToItself();
    void simultaneousStartsElectOnePrimary();
    void crashedInstanceDoesNotBlockLaterStarts_data();
    void crashedInstanceDoesNotBlockLaterStarts();
    void anotherUserIsNotThisUser();
    void unreachablePrimaryTimesOut();
    void primaryLeavingLetsTheNextOneWin();
};

void TestLocalPeer::secondStartHandsItsMessageOver_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("raise") << "raise_window_active";
    QTest::newRow("empty") << "";
    QTest::newRow("non-ASCII") << "打开窗口";
    // A text this long may arrive in several pieces, yet must be reported once and complete.
    QTest::newRow("longer than one read") << QString(20000, QLatin1Char('x'));
}

void TestLocalPeer::secondStartHandsItsMessageOver()
{
    QFETCH(QString, message);
    const QString id = uniqueId("handover");
    LocalPeer primary(id);
    QVERIFY(!primary.isRunning());
    // The spy is in place before the second start exists, so no message can slip by.
    QSignalSpy received(&primary, &LocalPeer::messageReceived);

    SecondStart second(id, message);
    // Waits by running the event loop, which the primary needs to receive. Calling finish() first
    // would block this thread and leave the sender without an answer.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
    QVERIFY(second.finish());
    QVERIFY(second.sawRunning());
    QVERIFY(second.sent());
    QCOMPARE(received.at(0).at(0).toString(), message);
}

void TestLocalPeer::primaryDoesNotSendToItself()
{
    LocalPeer primary(uniqueId("self"));
    QVERIFY(!primary.isRunning());
    // The primary has nobody to send to, so the call has to answer false.
    QVERIFY(!primary.sendMessage(QStringLiteral("raise_window_active"), 100));
}

void TestLocalPeer::simultaneousStartsElectOnePrimary()
{
    const QString id = uniqueId("race");
    constexpr int kStarts = 8;
    // Threads count themselves in and spin until all eight are there, so that they create their
    // peers as nearly at once as possible.
    std::atomic<int> ready{0};
    std::atomic<int> primaries{0};
    std::atomic<int> done{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < kStarts; ++i) {
        threads.emplace_back(QThread::create([&] {
            ++ready;
            while (ready.load() < kStarts)
                QThread::yieldCurrentThread();
            LocalPeer peer(id);
            if (!peer.isRunning())
                ++primaries;
            ++done;
            // Every peer lives until all have voted, as simultaneous processes would.
            while (done.load() < kStarts)
                QThread::yieldCurrentThread();
        }));
        threads.back()->start();
    }
    // The threads use this function's locals by reference, and the count is final only when all
    // have ended.
    for (auto& thread : threads)
        QVERIFY(thread->wait(20000));
    QCOMPARE(primaries.load(), 1);
}

void TestLocalPeer::crashedInstanceDoesNotBlockLaterStarts_data()
{
    // The lines are process id, application name and host name, as QLockFile writes them; the host
    // name is left empty.
    QTest::addColumn<QByteArray>("lockText");
    // Process ids above the kernel's largest (at most 2^22) never run.
    QTest::newRow("its process is gone") << QByteArray("4194999\ntessaly\n\n");
    // Process ids are handed out again, and Wine gives the same ones in every session.
    QTest::newRow("its process id is now this one's")
        << (QString::number(QCoreApplication::applicationPid()) + '\n' + QCoreApplication::applicationName() + "\n\n")
               .toUtf8();
}

void TestLocalPeer::crashedInstanceDoesNotBlockLaterStarts()
{
    QFETCH(QByteArray, lockText);
    const QString id = uniqueId("crashed");
    QString lockPath;
    QString socketPath;
    {
        // Used only to learn the two paths. It is gone at the end of the block, before the
        // leftovers are laid out.
        const LocalPeer probe(id);
        lockPath = probe.lockFilePath();
        socketPath = QDir(QDir::tempPath()).filePath(probe.serverName());
    }
    // What a killed primary leaves: its lock file and its socket.
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(lockText);
    lock.close();
    QFile socket(socketPath);
    // A plain file is enough to occupy the socket's name.
    QVERIFY(socket.open(QIODevice::WriteOnly));
    socket.close();

    LocalPeer next(id);
    QVERIFY(!next.isRunning());
    QSignalSpy received(&next, &LocalPeer::messageReceived);
    // Winning the lock is not enough: the new primary must also listen despite the file in its
    // place, which only a delivered message proves.
    SecondStart second(id, QStringLiteral("raise_window_active"));
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
    QVERIFY(second.finish());
    QVERIFY(second.sent());
}

void TestLocalPeer::anotherUserIsNotThisUser()
{
    const QString id = uniqueId("users");
    LocalPeer mine(id);
    QVERIFY(!mine.isRunning());
    const QByteArray user = qgetenv("USER");
    const QByteArray home = qgetenv("HOME");
    // The variables are changed just while the other peer is built. It must keep that identity
    // afterwards, since isRunning() is asked when the old values are back.
    qputenv("USER", "someone-else");
    qputenv("HOME", "/home/someone-else");
    const LocalPeer theirs(id);
    // Restored before the next QVERIFY, which would leave the function on failure and keep the
    // wrong user set.
    qputenv("USER", user);
    qputenv("HOME", home);
    QVERIFY(!theirs.isRunning());
    QVERIFY(theirs.serverName() != mine.serverName());
}

void TestLocalPeer::unreachablePrimaryTimesOut()
{
    const QString id = uniqueId("silent");
    QString lockPath;
    {
        const LocalPeer probe(id);
        lockPath = probe.lockFilePath();
    }
    // A primary that holds the lock but never listens (hung before its event loop).
    QLockFile held(lockPath);
    QVERIFY(held.tryLock(0));
    LocalPeer second(id);
    QVERIFY(second.isRunning());
    // Must come before the call that logs the warning. The test also fails if the warning never
    // appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Running instance not reached")));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!second.sendMessage(QStringLiteral("raise_window_active"), 300));
    // Far above the 300 ms asked for, so a slow machine passes but a hang does not.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
}

void TestLocalPeer::primaryLeavingLetsTheNextOneWin()
{
    const QString id = uniqueId("leaving");
    auto first = std::make_unique<LocalPeer>(id);
    QVERIFY(!first->isRunning());
    // This temporary peer loses and is destroyed at once; the first one stays primary.
    QVERIFY(LocalPeer(id).isRunning());
    // Destroying the primary has to free the lock, or the next peer would see it as running.
    first.reset();
    LocalPeer next(id);
    QVERIFY(!next.isRunning());
}

QTEST_GUILESS_MAIN(TestLocalPeer)
#include "test_localpeer.moc"
