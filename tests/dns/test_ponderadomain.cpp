// The virtual-machine service's dynamic-DNS steps without a window: what each step hands to
// HttpPostData (recorded from the worker thread that emits it), the steps without a machine
// key, an exchange that finds no receiver, and one asked for on the receiver's own thread.

#include "dnstesthooks.h"
#include "ponderafixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Turned off by noMachineKeyNoRequest and back on by init().
bool g_serialReadable = true;

bool injectedSerial(uint32_t* serial)
{
    if (!g_serialReadable)
        return false;
    *serial = 0x12345678u;
    return true;
}

LanAdapterLists g_adapters;

LanAdapterLists fixtureAdapters()
{
    return g_adapters;
}

// The key that belongs to the serial 0x12345678 given by injectedSerial.
const std::string kKey = "789ae9a7d6140d16280a295ab98f5c6a";

// The url and body of each emission the spy saw, as "<url> <body>".
QStringList emitted(const QSignalSpy& spy)
{
    QStringList posts;
    for (const QList<QVariant>& arguments : spy) {
        // The spy keeps copies of the shared pointers, not of the texts, so what is read here is
        // the present content of the strings.
        const auto url = arguments.value(0).value<std::shared_ptr<std::string>>();
        const auto body = arguments.value(1).value<std::shared_ptr<std::string>>();
        posts << QString::fromStdString(*url + " " + *body);
    }
    return posts;
}

// Runs work on a thread of its own and waits for it, this thread's events running meanwhile.
void onWorker(const std::function<void()>& work)
{
    JoiningThread worker(work);
    // On a timeout this macro marks the test as failed and returns from this helper, not from the
    // test function that called it.
    QTRY_VERIFY_WITH_TIMEOUT(worker.isDone(), 60000);
}

} // namespace

// Calls the two steps of the exchange one by one and compares the emitted posts. The steps are run
// through onWorker, except in the last function, which calls them directly on the receiver's
// thread.
class TestPonderaDomain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void requestWithoutReceiverFailsAsALostReply();
    void recordBody_data();
    void recordBody();
    void noMachineKeyNoRequest();
    void exchangeOnTheReceiversThread();

private:
    std::unique_ptr<PonderaFixture> m_fixture;
};

void TestPonderaDomain::initTestCase()
{
    // The spy needs the signal's argument type registered under this name to record the shared
    // strings.
    qRegisterMetaType<std::shared_ptr<std::string>>("std::shared_ptr<std::string>");
    m_fixture = std::make_unique<PonderaFixture>();
    QVERIFY(m_fixture->isValid());
    // The .invalid domain is reserved and never resolves, so a request that got out would reach no
    // host.
    QVERIFY(setDnsBaseUrl("https://dns.example.invalid:8443"));
    setVolumeSerialReader(injectedSerial);
    setLanAdapterReader(fixtureAdapters);
}

// Some functions change these two globals, so both go back to the normal case before every
// function and row.
void TestPonderaDomain::init()
{
    g_serialReadable = true;
    g_adapters = {{"A"}, {{"A", {"192.0.2.7"}}}};
}

void TestPonderaDomain::cleanupTestCase()
{
    setVolumeSerialReader(nullptr);
    setLanAdapterReader(nullptr);
    m_fixture.reset();
}

void TestPonderaDomain::requestWithoutReceiverFailsAsALostReply()
{
    PonderaService& service = m_fixture->service();
    QSignalSpy posts(&service, &PonderaService::HttpPostData);
    // The outputs hold texts of their own, so the checks can tell "left alone" from "cleared".
    auto domain = std::make_shared<std::string>("before.example");
    std::string message = "before";
    // Starts as the opposite of what is expected, so a call that did not finish can't pass.
    bool result = true;
    onWorker([&] { result = service.requestDomain(domain, &message); });
    QVERIFY(!result);
    // The post is emitted once even with nobody connected to answer it; the missing answer then
    // counts as a failed request.
    QCOMPARE(emitted(posts),
             QStringList {QString::fromStdString("https://dns.example.invalid:8443/api/wdnsv2/oss/custom "
                                                 R"({"domain":"","secretKey":")" + kKey + R"(","sub":""})")});
    // An empty response is no JSON document: nothing is taken from it.
    QCOMPARE(QString::fromStdString(*domain), QString("before.example"));
    QCOMPARE(QString::fromStdString(message), QString("before"));
}

// KEY in the bodies stands for the machine key and is filled in by recordBody().
void TestPonderaDomain::recordBody_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("hasAdapter");
    QTest::addColumn<QString>("body");
    QTest::newRow("first label and zone") << "abc.zone.example" << true
                                          << R"({"domain":"zone.example","ip":"192.0.2.7","secretKey":"KEY","sub":"abc"})";
    QTest::newRow("hyphen in the first label") << "my-box.zone.example" << true
                                               << R"({"domain":"zone.example","ip":"192.0.2.7","secretKey":"KEY","sub":"my-box"})";
    // The whole name becomes the sub, and the zone is sent as an empty "domain".
    QTest::newRow("no dot") << "abc" << true << R"({"domain":"","ip":"192.0.2.7","secretKey":"KEY","sub":"abc"})";
    QTest::newRow("no physical adapter, still sent")
        << "abc.zone.example" << false << R"({"domain":"zone.example","ip":"","secretKey":"KEY","sub":"abc"})";
}

void TestPonderaDomain::recordBody()
{
    QFETCH(QString, domain);
    QFETCH(bool, hasAdapter);
    QFETCH(QString, body);
    // Adapter A keeps its address but is no longer listed as physical, so no address is found and
    // "ip" is empty.
    if (!hasAdapter)
        g_adapters = {{}, {{"A", {"192.0.2.7"}}}};
    PonderaService& service = m_fixture->service();
    QSignalSpy posts(&service, &PonderaService::HttpPostData);
    bool result = false;
    onWorker([&] { result = service.registerRecord(std::make_shared<std::string>(domain.toStdString())); });
    // True although nobody answered: a lost record reply is not reported as a failure.
    QVERIFY(result);
    QCOMPARE(emitted(posts), QStringList {"https://dns.example.invalid:8443/api/wdnsv2/oss/record "
                                          + QString(body).replace("KEY", QString::fromStdString(kKey))});
}

// Without a key the two steps differ. requestDomain fails and names the reason, since no domain
// can be had; registerRecord reports success and quietly leaves the record out.
void TestPonderaDomain::noMachineKeyNoRequest()
{
    g_serialReadable = false;
    PonderaService& service = m_fixture->service();
    QSignalSpy posts(&service, &PonderaService::HttpPostData);
    auto domain = std::make_shared<std::string>();
    std::string message;
    // Both flags start as the opposite of the expected results.
    bool requested = true;
    bool registered = false;
    onWorker([&] {
        requested = service.requestDomain(domain, &message);
        registered = service.registerRecord(std::make_shared<std::string>("abc.zone.example"));
    });
    QVERIFY(!requested);
    QCOMPARE(QString::fromStdString(message), QString("message.machineKeyError"));
    QVERIFY(registered);
    QCOMPARE(posts.size(), 0);
}

// The window stays attached when this function ends, so the functions that need a service without
// a receiver are declared before it.
void TestPonderaDomain::exchangeOnTheReceiversThread()
{
    PonderaService& service = m_fixture->service();
    // Any receiver on this thread: the blocking emission would wait for itself.
    m_fixture->service().attachWindow(&m_fixture->window());
    QSignalSpy posts(&service, &PonderaService::HttpPostData);
    auto domain = std::make_shared<std::string>();
    std::string message;
    // Has to come before the call. It also makes the test fail if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("request to https://dns.example.invalid:8443/api/wdnsv2/oss/custom was "
                                            "asked for on the window's thread"));
    // Called directly, not through onWorker, so caller and receiver share this thread.
    QVERIFY(!service.requestDomain(domain, &message));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("oss/record was asked for on the window's thread"));
    // The record step keeps its rule here too: it warns, sends nothing and still returns true.
    QVERIFY(service.registerRecord(std::make_shared<std::string>("abc.zone.example")));
    // Nothing was emitted and the window received nothing, so the refusal comes before the signal.
    QCOMPARE(posts.size(), 0);
    QCOMPARE(m_fixture->window().posts(), QStringList());
    QCOMPARE(QString::fromStdString(message), QString());
}

QTEST_GUILESS_MAIN(TestPonderaDomain)
#include "test_ponderadomain.moc"
