// The virtual machine's start with the dynamic-DNS exchange end to end: the service on a worker
// thread, the panel's main window (offscreen, on this thread) making the requests, and an HTTPS
// server inside this process on 127.0.0.1 with certificates made for this run. Each test
// function runs as a process of its own over one prepared machine (installed, then stopped).

#include "controller.h"
#include "dnstesthooks.h"
#include "domainsource.h"
#include "dynamicdnssource.h"
#include "httpstestserver.h"
#include "mainwindow.h"
#include "panelfixture.h"
#include "ponderafixture.h"
#include "testcertificates.h"
#include "windowtree.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

const QByteArray kCustomPath = "/api/wdnsv2/oss/custom";
const QByteArray kRecordPath = "/api/wdnsv2/oss/record";
const QByteArray kDomainReply = R"({"code":200,"data":{"domain":"abc.zone.example"}})";
// The key of the injected serial 0x12345678 with the shipped constant, computed elsewhere.
constexpr uint32_t kSerial = 0x12345678u;
// Follows from kSerial, so a change of the serial or of the shipped constant needs a new key here
// and thereby in both bodies.
const QByteArray kKey = "789ae9a7d6140d16280a295ab98f5c6a";
const QByteArray kDomainBody = R"({"domain":"","secretKey":")" + kKey + R"(","sub":""})";
const QByteArray kRecordBody =
    R"({"domain":"zone.example","ip":"192.0.2.7","secretKey":")" + kKey + R"(","sub":"abc"})";
// Upper limit in milliseconds for one start of the machine, two minutes.
constexpr int kStartMs = 120000;

// Changed on the test's thread before the worker is created, and read by injectedSerial during the
// start.
bool g_serialReadable = true;

// A failed read returns false and leaves the output unwritten.
bool injectedSerial(uint32_t* serial)
{
    if (!g_serialReadable)
        return false;
    *serial = kSerial;
    return true;
}

// Two physical adapters: the later one with an address wins.
LanAdapterLists fixtureAdapters()
{
    return {{"Ethernet A", "Ethernet B"},
            {{"Ethernet A", {"0.0.0.0", "198.51.100.5"}}, {"Loopback", {"127.0.0.1"}}, {"Ethernet B", {"", "192.0.2.7"}}}};
}

// Everything written to the debug output, from any thread.
std::mutex g_linesMutex;
// Guarded by g_linesMutex, for reading and clearing as well, because the service logs from its
// worker thread.
QStringList g_lines;

// Does not pass messages on, so nothing logged shows in the test's output while this handler is
// installed.
void captureLines(QtMsgType, const QMessageLogContext&, const QString& text)
{
    const std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines << text;
}

// Sends standard output to a file for its lifetime.
class StdoutCapture {
public:
    // Works on the file descriptor, so it catches printf, std::cout and direct writes to
    // descriptor 1 alike.
    explicit StdoutCapture(const QString& path)
    {
        // Text buffered earlier must go to the old destination; without the two flushes it would
        // land in the file.
        std::fflush(stdout);
        std::cout.flush();
        // A second descriptor for the original output, the one way back to it after dup2 has
        // replaced descriptor 1.
        m_saved = dup(STDOUT_FILENO);
        const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // If the file can't be opened, standard output stays where it was.
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            // Descriptor 1 now refers to the file by itself, so the first descriptor is no longer
            // needed.
            close(fd);
        }
    }
    ~StdoutCapture()
    {
        // Flushed while descriptor 1 still leads to the file. After the dup2 below, the buffered
        // rest would go to the original output and be absent from the capture.
        std::fflush(stdout);
        std::cout.flush();
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }
    // A copy would restore and close the same saved descriptor a second time.
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

private:
    int m_saved = -1;
};

// One line per message with its text fields joined by spaces. It explains failed checks and is
// also part of the text searched for the key.
QString messagesOf(const RecordingProxy& proxy)
{
    QStringList texts;
    for (const MsgResult& message : proxy.messages())
        texts << QStringList {message.message, message.serviceId, message.port, message.param0, message.param1,
                              message.extra}
                     .join(' ');
    return texts.join('\n');
}

// One text per request with method, path, content type and body, so comparing the whole list
// checks order and number as well.
QStringList requestLines(const QList<HttpsTestServer::Request>& requests)
{
    QStringList lines;
    for (const HttpsTestServer::Request& request : requests)
        lines << QString::fromUtf8(request.method + " " + request.path + " " + request.contentType + " " + request.body);
    return lines;
}

} // namespace

// initTestCase builds panel, server and stopped machine once; init puts back the server's answers
// and removes the environment file before each function and row. A test then changes one
// condition, starts the service through startOnWorker and looks at what the server, the proxy and
// the file received.
class TestDnsStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void firstStartRegisters();
    void failedRecordGoesUnnoticed();
    void refusedStart_data();
    void refusedStart();
    void ensureDomainOnTheWindowThread();

private:
    // Starts the service on a worker thread while this thread's events run.
    bool startOnWorker();
    QString envPath() const;
    QList<HttpsTestServer::Request> newRequests() const;

    // Members are destroyed in reverse order: the machine first, then the server and the
    // certificates, and this tree last.
    std::unique_ptr<WindowTree> m_windowTree;
    MainWindow* m_window = nullptr;
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<HttpsTestServer> m_server;
    std::unique_ptr<PonderaFixture> m_fixture;
    RecordingProxy m_proxy;
    // The server's request list grows over the whole run; newRequests() returns what came after
    // this count.
    int m_requestsBefore = 0;
};

void TestDnsStart::initTestCase()
{
    // Makes the shared string type known to Qt's meta-type system under the name written in the
    // signal signatures.
    qRegisterMetaType<std::shared_ptr<std::string>>("std::shared_ptr<std::string>");

    // The window first, over a tree whose configuration holds no service and no PATH work, so
    // that nothing it started is still running when the machine's tree takes over.
    m_windowTree = std::make_unique<WindowTree>();
    QVERIFY2(m_windowTree->error().isEmpty(), qPrintable(m_windowTree->error()));
    QVERIFY(m_windowTree->writeFile("etc/rigdock/config.yml", "common:\n  envPath: []\nservice: []\n"));
    QVERIFY(m_windowTree->writeFile("tmp/rigdock.yml", "lang: en\n"));
    setUpPanelApplication();
    startPanel();
    m_window = panelWindow();
    QVERIFY(m_window);

    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->error()));
    // The client has to know this CA before the first request; the server's certificate for
    // localhost is checked against it.
    addCaCertificates({m_certificates->trustedCa()});
    m_server = std::make_unique<HttpsTestServer>(m_certificates->certificate(TestCertificates::Server::Localhost),
                                                 m_certificates->key(TestCertificates::Server::Localhost));
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    // The port is known after start() has succeeded, so the base URL can't be set earlier.
    QVERIFY(setDnsBaseUrl(QStringLiteral("https://localhost:%1").arg(m_server->port())));
    setVolumeSerialReader(injectedSerial);
    setLanAdapterReader(fixtureAdapters);

    // The machine, installed with the fixture's fixed domain (no request), then stopped.
    m_fixture = std::make_unique<PonderaFixture>();
    QVERIFY(m_fixture->isValid());
    PonderaService& service = m_fixture->service();
    QVERIFY2(service.installService(&m_proxy), qPrintable(messagesOf(m_proxy)));
    QVERIFY2(service.stopService(&m_proxy), qPrintable(messagesOf(m_proxy)));
    QCOMPARE(m_fixture->windowsState(), QString("STOPPED"));
    // The installation asked the fixture's fixed source exactly once. The tests need a machine
    // that is set up without any request to the server.
    QCOMPARE(m_fixture->domain().calls(), 1);

    // As the panel's start-up hands the window over: the Controller's, through the host.
    QObject* window = startPanel()->mainWindowObject();
    // The window the Controller hands out must be the one made above, as the service reaches it
    // through the host.
    QCOMPARE(window, static_cast<QObject*>(m_window));
    m_fixture->host().setMainWindowObject(window);
    // Called after the host has the window object, so that the service can find it there.
    service.afterWindowCreated();
    // Set last: had it been in place during the installation, that would already have asked the
    // server for a domain.
    setDomainSource(std::make_shared<DynamicDnsSource>());
}

void TestDnsStart::init()
{
    g_serialReadable = true;
    // Undoes the identity of the untrusted CA that a row of refusedStart leaves behind.
    m_server->setIdentity(m_certificates->certificate(TestCertificates::Server::Localhost),
                          m_certificates->key(TestCertificates::Server::Localhost));
    m_server->setAnswer(kCustomPath, {200, kDomainReply, 0, false});
    m_server->setAnswer(kRecordPath, {200, R"({"code":200})", 0, false});
    m_requestsBefore = m_server->requests().size();
    // Without this file the next start knows no domain and has to ask for one.
    QFile::remove(envPath());
    QVERIFY(!QFile::exists(envPath()));
    // refusedStart expects exactly one error, so messages of the installation or of an earlier row
    // must be gone.
    m_proxy.clear();
}

void TestDnsStart::cleanupTestCase()
{
    setDomainSource(nullptr);
    // The server is missing when initTestCase failed before creating it, and this function runs
    // even then.
    if (m_server)
        m_server->stop();
    setVolumeSerialReader(nullptr);
    setLanAdapterReader(nullptr);
}

// The window lives on this thread and makes the requests the worker waits for. A plain join would
// leave both waiting for each other, so events are processed until the worker is done.
bool TestDnsStart::startOnWorker()
{
    bool started = false;
    PonderaService& service = m_fixture->service();
    JoiningThread worker([&] { started = service.startService(&m_proxy); });
    QElapsedTimer timer;
    timer.start();
    while (!worker.isDone() && timer.elapsed() < kStartMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The result is read after the worker is done. False means that the service refused or that
    // kStartMs ran out.
    return worker.isDone() && started;
}

QString TestDnsStart::envPath() const
{
    return m_fixture->tree().userHome() + "/init/env";
}

QList<HttpsTestServer::Request> TestDnsStart::newRequests() const
{
    return m_server->requests().mid(m_requestsBefore);
}

void TestDnsStart::firstStartRegisters()
{
    QTemporaryFile stdoutFile;
    QVERIFY(stdoutFile.open());
    {
        const std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(captureLines);
    bool started = false;
    {
        // The inner block ends the capture before the file is read and before a check can print
        // anything.
        StdoutCapture capture(stdoutFile.fileName());
        started = startOnWorker();
    }
    // Put back before the first check, so that a failure is reported in the usual way.
    qInstallMessageHandler(previous);
    QVERIFY2(started, qPrintable(messagesOf(m_proxy)));

    // First the domain is asked for, then the record is registered with the two parts of that
    // domain and the LAN address. An extra request would fail the comparison too.
    QCOMPARE(requestLines(newRequests()),
             QStringList({"POST " + kCustomPath + " application/json " + kDomainBody,
                          "POST " + kRecordPath + " application/json " + kRecordBody}));
    QVERIFY2(m_fixture->envFile().startsWith("PONDERA_DOMAIN=abc.zone.example\r\n"), m_fixture->envFile().constData());
    QCOMPARE(m_fixture->windowsState(), QString("RUNNING"));

    // Neither the key nor a body reaches the debug output, standard output or a message.
    QStringList lines;
    {
        const std::lock_guard<std::mutex> lock(g_linesMutex);
        lines = g_lines;
    }
    // The capture wrote through a descriptor of its own, so stdoutFile still stands at the
    // beginning and readAll returns everything.
    const QByteArray everything = lines.join('\n').toUtf8() + "\n" + stdoutFile.readAll() + "\n"
        + messagesOf(m_proxy).toUtf8() + "\n" + m_proxy.events().join('\n').toUtf8();
    // Shows that the exchange was logged and captured. Without it, the search below would also
    // succeed on an empty log.
    QVERIFY2(!lines.filter("api/wdnsv2/oss/custom").isEmpty(), qPrintable(lines.join('\n')));
    for (const QByteArray& secret : {kKey, kDomainBody, kRecordBody})
        QVERIFY2(!everything.contains(secret), everything.constData());

    // A stop and a second start: the domain of the file, no request.
    m_requestsBefore = m_server->requests().size();
    // The environment file survives the stop and already names the domain, which is why the second
    // start sends nothing.
    QVERIFY2(m_fixture->service().stopService(&m_proxy), qPrintable(messagesOf(m_proxy)));
    QVERIFY2(startOnWorker(), qPrintable(messagesOf(m_proxy)));
    QCOMPARE(newRequests().size(), 0);
    QVERIFY(m_fixture->envFile().startsWith("PONDERA_DOMAIN=abc.zone.example\r\n"));
    QVERIFY2(m_fixture->service().stopService(&m_proxy), qPrintable(messagesOf(m_proxy)));
}

void TestDnsStart::failedRecordGoesUnnoticed()
{
    // The answer for the domain stays good; just the second request of the exchange fails.
    m_server->setAnswer(kRecordPath, {500, R"({"code":500,"message":"no record"})", 0, false});
    QVERIFY2(startOnWorker(), qPrintable(messagesOf(m_proxy)));
    const QList<HttpsTestServer::Request> requests = newRequests();
    // The record request was sent, and its error neither stopped the start nor removed the domain
    // from the file.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[1].path, kRecordPath);
    QVERIFY(m_fixture->envFile().startsWith("PONDERA_DOMAIN=abc.zone.example\r\n"));
    QVERIFY2(m_fixture->service().stopService(&m_proxy), qPrintable(messagesOf(m_proxy)));
}

void TestDnsStart::refusedStart_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("untrusted");
    QTest::addColumn<bool>("serialReadable");
    QTest::addColumn<bool>("emptyFile");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message");
    // The code inside the body is 500 as well, so the server's own message becomes the error text.
    const QByteArray quota = R"({"code":500,"message":"quota"})";
    QTest::newRow("error reply, no file") << 500 << quota << false << true << false << 1 << "quota";
    QTest::newRow("error reply, empty file") << 500 << quota << false << true << true << 1 << "quota";
    // The raw literal holds JSON escapes, which decode to a real line break. Written to the
    // environment file, the domain would add a line that sets PONDERA_HTTP_PORT. The code is 200,
    // so there is no message to show.
    QTest::newRow("line break in the domain")
        << 200 << QByteArray(R"({"code":200,"data":{"domain":"a\r\nPONDERA_HTTP_PORT=1"}})") << false << true << false
        << 1 << "";
    // The handshake fails before any HTTP is sent, so the server counts no request although its
    // answer would be good.
    QTest::newRow("certificate of an untrusted CA") << 200 << kDomainReply << true << true << false << 0 << "";
    // Without a serial there is no key, and the start ends before a request is made. The file is
    // present but empty, which counts as having no domain.
    QTest::newRow("unreadable serial") << 200 << kDomainReply << false << false << true << 0
                                       << "message.machineKeyError";
}

void TestDnsStart::refusedStart()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, untrusted);
    QFETCH(bool, serialReadable);
    QFETCH(bool, emptyFile);
    QFETCH(int, requests);
    QFETCH(QString, message);
    m_server->setAnswer(kCustomPath, {status, reply, 0, false});
    if (untrusted) {
        m_server->setIdentity(m_certificates->certificate(TestCertificates::Server::UntrustedCa),
                              m_certificates->key(TestCertificates::Server::UntrustedCa));
    }
    g_serialReadable = serialReadable;
    if (emptyFile) {
        QFile file(envPath());
        // Opening for writing creates the empty file; it is closed at the end of this block,
        // before the start.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const int failuresBefore = m_server->handshakeFailures();
    const QByteArray inputBefore = m_fixture->allInput();

    QVERIFY(!startOnWorker());
    QCOMPARE(newRequests().size(), requests);
    const QList<MsgResult> errors = m_proxy.errors();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].message, message);
    // No VirtualBox command ran, and the file is as it was.
    QCOMPARE(m_fixture->allInput(), inputBefore);
    // A refused start neither creates the file nor removes an empty one, and an absent file reads
    // as empty in the next check.
    QCOMPARE(QFile::exists(envPath()), emptyFile);
    QCOMPARE(m_fixture->envFile(), QByteArray());
    QCOMPARE(m_fixture->windowsState(), QString("STOPPED"));
    // The server may notice the failed handshake after the client has given up, so the count is
    // waited for. Exactly one more means that the connection was not tried again.
    if (untrusted)
        QTRY_COMPARE(m_server->handshakeFailures(), failuresBefore + 1);
}

// The request would be handled by the thread that waits for it. The service has to return at once
// with a failure and without a message, and leave the domain empty.
void TestDnsStart::ensureDomainOnTheWindowThread()
{
    auto domain = std::make_shared<std::string>();
    std::string message;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_fixture->service().ensureDomain(domain, &message));
    // The limit tells a prompt refusal from a call that waited for a reply.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(QString::fromStdString(*domain), QString());
    QCOMPARE(QString::fromStdString(message), QString());
    // Gives a request that was merely queued the chance to go out before the count is taken.
    QCoreApplication::processEvents();
    QCOMPARE(newRequests().size(), 0);
    QVERIFY(!QFile::exists(envPath()));
}

QTEST_MAIN(TestDnsStart)
#include "test_dnsstart.moc"
