/*
 * Checks the way of a report from an operation to its receiver. An operation builds a MsgResult
 * from a service and gives it to a SendProxy; a plain proxy drops it, while a Runner emits it as a
 * signal with the record inside a QVariant. The receiver unpacks it again on its own thread. The
 * tests cover the builders, the QVariant round trip, the type registration and the order and
 * thread in which signals arrive.
 */
#include "msgresult.h"
#include "runner.h"
#include "sendproxy.h"

#include <QtTest>

namespace {

// Stands in for a service: an id and a port that the user state may change.
struct FakeService {
    QString name() const { return QStringLiteral("mysql"); }
    // An empty userPort means that the user changed nothing, so 3306 applies.
    QString port() const { return userPort.isEmpty() ? QStringLiteral("3306") : userPort; }
    QString userPort;
};

// An operation as the services write them: reports through the proxy, answers its own result.
bool installStep(SendProxy* reporter, FakeService* service)
{
    // State texts join the service id and the state with a bar, here "mysql|install_ing".
    reporter->sendState(service->name() + QStringLiteral("|install_ing"));
    reporter->send(MsgResult::info(service, QStringLiteral("message.installSuccess"), QStringLiteral("MySQL")));
    return true;
}

class InstallRunner final : public Runner {
public:
    void run() override
    {
        // The service is gone when run() returns, while the receiver may read the record later on
        // another thread. The record therefore has to carry the id and port as texts.
        FakeService service;
        // A Runner is itself a SendProxy, so the same operation runs unchanged here and with a
        // plain proxy.
        const bool ok = installStep(this, &service);
        sendText(QStringLiteral("done"), false);
        // Called last, so that the result arrives after all the reports.
        finish(ok);
    }
};

} // namespace

// Receives a runner's signals on the thread it lives in, like the panel's rows and controller.
class Receiver : public QObject {
    Q_OBJECT

public:
    QStringList events;
    // Grows in step with events: entry i is the thread on which event i was received.
    QList<QThread*> threads;
    QList<MsgResult> messages;

public slots:
    void onStateChanged(const QString& text) { record(QStringLiteral("state ") + text); }
    void onReceiveMsg(const QVariant& msg)
    {
        // Stored first, because the next line reads the text back from the list.
        messages << MsgResult::fromVariant(msg);
        record(QStringLiteral("msg ") + messages.last().message);
    }
    // The flag is written as a number, so success reads "result 1".
    void onFinished(bool ok) { record(QStringLiteral("result %1").arg(ok)); }

private:
    void record(const QString& event)
    {
        events << event;
        threads << QThread::currentThread();
    }
};

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void buildersFillTheRecord_data();
    void buildersFillTheRecord();
    void builderTakesTheUserPort();
    void variantRoundTrip();
    void variantWithoutRecordGivesDefault_data();
    void variantWithoutRecordGivesDefault();
    void registrationIsIdempotent();
    void plainProxyIsSilent();
    void runnerSignalsReachTheCreatorThreadInOrder();
    void sendTextCarriesOnlyTextAndFlag();
    void pauseWaitsAbout100ms();
};

void TestMessages::buildersFillTheRecord_data()
{
    QTest::addColumn<bool>("isError");
    QTest::newRow("info") << false;
    QTest::newRow("error") << true;
}

void TestMessages::buildersFillTheRecord()
{
    QFETCH(bool, isError);
    FakeService service;
    const QString message = QStringLiteral("message.startError");
    const QString title = QStringLiteral("MySQL");
    const QString port = QStringLiteral("3306");
    const QString extra = QStringLiteral("net start mysql\r\nfailed");
    // The port field comes from the service, whereas the port passed here ends up in param1. Both
    // are 3306 in this test, but they are separate values.
    const MsgResult result = isError ? MsgResult::error(&service, message, title, port, extra)
                                     : MsgResult::info(&service, message, title, port, extra);
    QCOMPARE(result.isError, isError);
    QCOMPARE(result.message, message);
    QCOMPARE(result.serviceId, QStringLiteral("mysql"));
    QCOMPARE(result.port, QStringLiteral("3306"));
    QCOMPARE(result.param0, title);
    QCOMPARE(result.param1, port);
    QCOMPARE(result.extra, extra);

    // The cast gives the null pointer a type, from which the builder can deduce the kind of
    // service. Without a service, id and port stay empty.
    const MsgResult noService = MsgResult::info(static_cast<FakeService*>(nullptr), message);
    QVERIFY(noService.serviceId.isEmpty());
    QVERIFY(noService.port.isEmpty());
}

void TestMessages::builderTakesTheUserPort()
{
    FakeService service;
    service.userPort = QStringLiteral("3307");
    QCOMPARE(MsgResult::info(&service, QStringLiteral("message.x")).port, QStringLiteral("3307"));
}

void TestMessages::variantRoundTrip()
{
    FakeService service;
    const MsgResult sent = MsgResult::error(&service, QStringLiteral("message.startError"), QStringLiteral("MySQL"),
                                            QStringLiteral("3306"), QStringLiteral("detail"));
    const QVariant variant = sent.toVariant();
    // The record must travel as its own type, since fromVariant gives a default record for other
    // contents.
    QCOMPARE(variant.typeName(), "MsgResult");
    const MsgResult received = MsgResult::fromVariant(variant);
    QCOMPARE(received.isError, true);
    QCOMPARE(received.message, sent.message);
    QCOMPARE(received.serviceId, sent.serviceId);
    QCOMPARE(received.extra, sent.extra);
}

void TestMessages::variantWithoutRecordGivesDefault_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::newRow("empty variant") << QVariant();
    // A text is not taken for a message, even when it is a message key: the result stays empty.
    QTest::newRow("text") << QVariant(QStringLiteral("message.installSuccess"));
    QTest::newRow("number") << QVariant(42);
}

void TestMessages::variantWithoutRecordGivesDefault()
{
    QFETCH(QVariant, variant);
    const MsgResult result = MsgResult::fromVariant(variant);
    QCOMPARE(result.isError, false);
    QVERIFY(result.message.isEmpty() && result.serviceId.isEmpty() && result.port.isEmpty());
    QVERIFY(result.param0.isEmpty() && result.param1.isEmpty() && result.extra.isEmpty());
}

void TestMessages::registrationIsIdempotent()
{
    registerMsgResult();
    // Looked up by name, which gives UnknownType if the type was never registered.
    const int id = QMetaType::type("MsgResult");
    QVERIFY(id != QMetaType::UnknownType);
    // Registering again, on another thread as well, must neither fail nor hand out a new id.
    QScopedPointer<QThread> thread(QThread::create([] { registerMsgResult(); }));
    thread->start();
    QVERIFY(thread->wait(10000));
    registerMsgResult();
    QCOMPARE(QMetaType::type("MsgResult"), id);
    QCOMPARE(qMetaTypeId<MsgResult>(), id);
}

void TestMessages::plainProxyIsSilent()
{
    // The operation does not have to know whether anyone listens: its reports vanish, but its own
    // result still comes back.
    SendProxy sink;
    FakeService service;
    QVERIFY(installStep(&sink, &service));
}

void TestMessages::runnerSignalsReachTheCreatorThreadInOrder()
{
    InstallRunner runner;
    Receiver receiver;
    // Connected by name, as the panel's receivers are.
    QVERIFY(connect(&runner, SIGNAL(stateChanged(QString)), &receiver, SLOT(onStateChanged(QString))));
    // Connections by name are checked only at run time. A wrong signature makes connect return
    // false, which QVERIFY turns into a failure.
    QVERIFY(connect(&runner, SIGNAL(sendMsg(QVariant)), &receiver, SLOT(onReceiveMsg(QVariant))));
    QVERIFY(connect(&runner, SIGNAL(sendResult(bool)), &receiver, SLOT(onFinished(bool))));
    runner.start();
    // The signals are emitted on the runner's thread and queued for this one, so they arrive only
    // while the event loop runs. Four are due: one state, two messages and the result.
    QTRY_COMPARE(receiver.events.size(), 4);
    // The thread must have ended before the runner is destroyed at the end of the test.
    QVERIFY(runner.wait(10000));

    QCOMPARE(receiver.events, (QStringList{"state mysql|install_ing", "msg message.installSuccess", "msg done", "result 1"}));
    // All four slots ran on the thread that created the receiver, not on the runner's.
    QCOMPARE(receiver.threads, QVector<QThread*>(4, QThread::currentThread()).toList());
    const MsgResult first = receiver.messages.at(0);
    QCOMPARE(first.serviceId, QStringLiteral("mysql"));
    QCOMPARE(first.port, QStringLiteral("3306"));
    QCOMPARE(first.param0, QStringLiteral("MySQL"));
}

void TestMessages::sendTextCarriesOnlyTextAndFlag()
{
    InstallRunner runner;
    QSignalSpy messages(&runner, &Runner::sendMsg);
    // Called without starting the runner, so the signal is emitted on this thread and the spy has
    // it at once.
    runner.sendText(QStringLiteral("Backup failed"), true);
    QCOMPARE(messages.count(), 1);
    const MsgResult result = MsgResult::fromVariant(messages.at(0).at(0));
    QCOMPARE(result.isError, true);
    QCOMPARE(result.message, QStringLiteral("Backup failed"));
    QVERIFY(result.serviceId.isEmpty() && result.port.isEmpty());
    QVERIFY(result.param0.isEmpty() && result.param1.isEmpty() && result.extra.isEmpty());
}

void TestMessages::pauseWaitsAbout100ms()
{
    InstallRunner runner;
    QElapsedTimer timer;
    timer.start();
    runner.pause();
    // Five milliseconds are allowed for timer inaccuracy. There is no upper limit, since a busy
    // machine may wake the thread late.
    QVERIFY2(timer.elapsed() >= 95, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TestMessages)
#include "test_messages.moc"
