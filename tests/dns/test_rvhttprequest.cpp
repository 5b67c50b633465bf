// RvHttpRequest over HTTPS against a server inside this process on 127.0.0.1, with
// certificates made for this run: what send answers and leaves in the response, what reaches
// the server, time-outs, refused certificates, and the guards against a send without a URL and
// a second send while one waits.

#include "dnstesthooks.h"
#include "httpstestserver.h"
#include "rvhttprequest.h"
#include "testcertificates.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <string>

namespace {

// The limit of the time-out cases; the others allow far more, so that a slow handshake (a
// sanitized build) is no time-out.
constexpr int kShortLimitMs = 300;
// An upper bound for cases that should finish on their own. Only a hang costs the full twenty
// seconds.
constexpr int kLongLimitMs = 20000;
// Placed in a response before send, so that a test can tell three outcomes apart: left alone,
// emptied, or replaced by the answer.
const std::string kOldContent = "old content";

using Server = TestCertificates::Server;

// Port 0 lets the system pick an unused port. Once the probe is closed nothing listens on that
// number, so a connection to it is refused. Returns 0 when the probe could not listen, which the
// caller has to check.
quint16 refusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // Has to be read before close(), because a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Qt Test runs the test slots in the order declared here. A slot ending in _data fills the rows
// for the slot of the same name, which then runs once for each row.
class TestRvHttpRequest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void answered_data();
    void answered();
    void urlTakenLiterally_data();
    void urlTakenLiterally();
    void refused_data();
    void refused();
    void noAnswerWithinTheLimit();
    void lateAnswerChangesNothing();
    void emptyBodyIsAGetWithTheHeader();
    void newUrlClearsTheBody();
    void sendWithoutUrl();
    void secondSendWhileOneWaits();

private:
    QByteArray url(const QByteArray& path) const;

    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<HttpsTestServer> m_server;
    // The server lives through all cases and its request list keeps growing, so a case compares
    // against this count and not against zero.
    int m_requestsBefore = 0;
};

void TestRvHttpRequest::initTestCase()
{
    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->error()));
    // Trusted before the first request: every request copies the process-wide configuration.
    addCaCertificates({m_certificates->trustedCa()});
    // One server serves all cases. It starts with the certificate that the client accepts;
    // refused() swaps in others.
    m_server = std::make_unique<HttpsTestServer>(m_certificates->certificate(Server::Localhost),
                                                 m_certificates->key(Server::Localhost));
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

// Runs before each row, not just each slot. refused() leaves the server with a certificate that
// clients reject, and without this reset the following cases would fail in the handshake.
void TestRvHttpRequest::init()
{
    m_server->setIdentity(m_certificates->certificate(Server::Localhost), m_certificates->key(Server::Localhost));
    m_requestsBefore = m_server->requests().size();
}

void TestRvHttpRequest::cleanupTestCase()
{
    m_server->stop();
}

// Uses the name localhost and not the numeric address, since the certificate is checked against
// the host written in the URL.
QByteArray TestRvHttpRequest::url(const QByteArray& path) const
{
    return "https://localhost:" + QByteArray::number(m_server->port()) + path;
}

// The result follows the body and not the status: 500 with a body gives true, 200 without one
// gives false.
void TestRvHttpRequest::answered_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("result");
    QTest::newRow("200 with a body") << QByteArray("/ok") << 200 << QByteArray(R"({"code":200,"é":"100%"})")
                                     << true;
    QTest::newRow("500 with a body, status not looked at")
        << QByteArray("/error") << 500 << QByteArray(R"({"code":500,"message":"quota"})") << true;
    QTest::newRow("200 with an empty body replaces the old content")
        << QByteArray("/empty") << 200 << QByteArray() << false;
}

void TestRvHttpRequest::answered()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, result);
    m_server->setAnswer(path, {status, reply, 0, false});
    // Percent signs, an escape-like %25, text outside ASCII and escaped quotes: each would change
    // if the body were formatted, decoded or converted on its way. The server's copy is compared
    // byte for byte.
    const QByteArray body = R"({"secretKey":"100%25 100% grün 标题 \"q\""})";
    RvHttpRequest request(nullptr, kLongLimitMs);
    std::string response = kOldContent;
    request.setUrl(url(path).constData());
    request.setBody(body.constData());
    QCOMPARE(request.send(&response), result);
    // In the empty row this expects an empty string, so the old content must be gone although send
    // returned false.
    QCOMPARE(QByteArray::fromStdString(response), reply);

    const QList<HttpsTestServer::Request> requests = m_server->requests();
    // Exactly one more request, so a silent retry would fail here.
    QCOMPARE(requests.size(), m_requestsBefore + 1);
    QCOMPARE(requests.last().method, QByteArray("POST"));
    QCOMPARE(requests.last().path, path);
    QCOMPARE(requests.last().contentType, QByteArray("application/json"));
    QCOMPARE(requests.last().body, body);
}

void TestRvHttpRequest::urlTakenLiterally_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("sent");
    // Well-formed escapes go out as written; a stray "%" is a plain character, escaped, so that
    // the server decodes exactly the text given. Nothing is substituted.
    QTest::newRow("escapes kept") << QByteArray("/a%20b%2Fc?q=50%25&e=%26") << QByteArray("/a%20b%2Fc?q=50%25&e=%26");
    // In "%ROOT_PATH%" the first percent is followed by "RO", which is not a pair of hex digits,
    // and the last by nothing. Neither is an escape, so both become %25.
    QTest::newRow("variable-like text") << QByteArray("/x?v=%ROOT_PATH%") << QByteArray("/x?v=%25ROOT_PATH%25");
}

void TestRvHttpRequest::urlTakenLiterally()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, sent);
    // Registered under the escaped form, because that is the path the server gets to see.
    m_server->setAnswer(sent, {200, "ok", 0, false});
    // The body holds the same kind of text as the URL, but must arrive without any escaping.
    const QByteArray body = R"({"v":"%APACHE_PORT%","f":"%s %d"})";
    RvHttpRequest request(nullptr, kLongLimitMs);
    std::string response;
    request.setUrl(url(target).constData());
    request.setBody(body.constData());
    QVERIFY(request.send(&response));
    QCOMPARE(QByteArray::fromStdString(response), QByteArray("ok"));
    const HttpsTestServer::Request seen = m_server->requests().last();
    QCOMPARE(seen.path, sent);
    QCOMPARE(seen.body, body);
}

void TestRvHttpRequest::refused_data()
{
    QTest::addColumn<int>("identity");
    QTest::addColumn<bool>("portRefused");
    // The identity travels as an int, which a data column can hold without registering the enum as
    // a metatype; refused() casts it back.
    QTest::newRow("certificate of an untrusted CA") << int(Server::UntrustedCa) << false;
    QTest::newRow("certificate for another name") << int(Server::WrongName) << false;
    // The identity plays no part in this row, since the address points away from the test server.
    QTest::newRow("refused port") << int(Server::Localhost) << true;
}

void TestRvHttpRequest::refused()
{
    QFETCH(int, identity);
    QFETCH(bool, portRefused);
    const auto server = static_cast<Server>(identity);
    m_server->setIdentity(m_certificates->certificate(server), m_certificates->key(server));
    m_server->setAnswer("/refused", {200, "must not arrive", 0, false});
    // The count runs on through all rows, so the check at the end looks for one more than this.
    const int failuresBefore = m_server->handshakeFailures();
    QByteArray address = url("/refused");
    if (portRefused) {
        const quint16 port = refusedPort();
        QVERIFY(port != 0);
        // The numeric address is the one refusedPort() probed; a name could also resolve to an
        // IPv6 address.
        address = "https://127.0.0.1:" + QByteArray::number(port) + "/refused";
    }
    RvHttpRequest request(nullptr, kLongLimitMs);
    std::string response = kOldContent;
    request.setUrl(address.constData());
    request.setBody("{}");
    QVERIFY(!request.send(&response));
    // A failed connection empties the response, whereas a time-out leaves it as it was (see
    // noAnswerWithinTheLimit).
    QCOMPARE(QString::fromStdString(response), QString());
    QCOMPARE(m_server->requests().size(), m_requestsBefore);
    // The server may notice the broken handshake only after send has returned, so the count is
    // polled. A refused port never gets as far as a handshake.
    if (!portRefused)
        QTRY_COMPARE(m_server->handshakeFailures(), failuresBefore + 1);
}

void TestRvHttpRequest::noAnswerWithinTheLimit()
{
    // The last field makes the server take the request and hold the answer back until answerHeld
    // is called, which this case never does.
    m_server->setAnswer("/silent", {200, {}, 0, true});
    RvHttpRequest request(nullptr, kShortLimitMs);
    std::string response = kOldContent;
    request.setUrl(url("/silent").constData());
    request.setBody("{}");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!request.send(&response));
    // Read once, so that both bounds judge the same figure: at least 280 ms, allowing for timer
    // rounding, and below 20000 ms.
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(QString::fromStdString(response), QString::fromStdString(kOldContent));
    // The request did arrive, so the time was spent waiting for the answer and not for a
    // connection.
    QCOMPARE(m_server->requests().size(), m_requestsBefore + 1);
    // The timer, not a failure, ended the wait; and nothing waits much beyond the limit.
    QVERIFY2(elapsed >= kShortLimitMs - 20, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < kLongLimitMs, qPrintable(QString::number(elapsed)));
}

void TestRvHttpRequest::lateAnswerChangesNothing()
{
    m_server->setAnswer("/late", {200, {}, 0, true});
    m_server->setAnswer("/after", {200, "after", 0, false});
    RvHttpRequest request(nullptr, kShortLimitMs);
    std::string response = kOldContent;
    request.setUrl(url("/late").constData());
    request.setBody("{}");
    QVERIFY(!request.send(&response));
    // The server needs the request on its list before the held answer can be released. It may
    // record it slightly after the client has given up.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().size() == m_requestsBefore + 1, kLongLimitMs);

    const int answersBefore = m_server->answersWritten();
    m_server->answerHeld("/late", 200, "late answer");
    // Waits until the answer is really written; otherwise the check at the end could pass merely
    // because nothing had been sent yet.
    QTRY_COMPARE(m_server->answersWritten(), answersBefore + 1);
    // The loop runs again, through a whole second request: a reply still connected would
    // have written its late body by the time this one is done.
    RvHttpRequest second(nullptr, kLongLimitMs);
    std::string secondResponse;
    second.setUrl(url("/after").constData());
    QVERIFY(second.send(&secondResponse));
    QCOMPARE(QString::fromStdString(secondResponse), QString("after"));
    // Gives events still queued a last chance to touch the first response before it is compared.
    QCoreApplication::processEvents();
    QCOMPARE(QString::fromStdString(response), QString::fromStdString(kOldContent));
}

// setBody is not called at all. That alone turns the POST into a GET, while the content type
// header stays.
void TestRvHttpRequest::emptyBodyIsAGetWithTheHeader()
{
    m_server->setAnswer("/get", {200, "got", 0, false});
    RvHttpRequest request(nullptr, kLongLimitMs);
    std::string response;
    request.setUrl(url("/get").constData());
    QVERIFY(request.send(&response));
    QCOMPARE(QString::fromStdString(response), QString("got"));
    const HttpsTestServer::Request seen = m_server->requests().last();
    QCOMPARE(seen.method, QByteArray("GET"));
    QCOMPARE(seen.contentType, QByteArray("application/json"));
    QCOMPARE(seen.body, QByteArray());
}

// Uses one object for two requests. Without the clearing, the second would go out as a POST
// carrying the first one's body.
void TestRvHttpRequest::newUrlClearsTheBody()
{
    m_server->setAnswer("/one", {200, "one", 0, false});
    m_server->setAnswer("/two", {200, "two", 0, false});
    RvHttpRequest request(nullptr, kLongLimitMs);
    std::string response;
    request.setUrl(url("/one").constData());
    request.setBody(R"({"a":1})");
    QVERIFY(request.send(&response));
    request.setUrl(url("/two").constData());
    QVERIFY(request.send(&response));
    QCOMPARE(QString::fromStdString(response), QString("two"));
    // Cuts off what earlier cases sent, so that index 0 is this case's first request.
    const QList<HttpsTestServer::Request> requests = m_server->requests().mid(m_requestsBefore);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method + " " + requests[0].body, QByteArray(R"(POST {"a":1})"));
    QCOMPARE(requests[1].method + " " + requests[1].path, QByteArray("GET /two"));
    QCOMPARE(requests[1].body, QByteArray());
}

void TestRvHttpRequest::sendWithoutUrl()
{
    RvHttpRequest request(nullptr, kLongLimitMs);
    std::string response = kOldContent;
    request.setBody("{}");
    QVERIFY(!request.send(&response));
    QCOMPARE(QString::fromStdString(response), QString::fromStdString(kOldContent));
    // A request started by mistake would need the event loop to get out, so the loop runs once
    // before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requests().size(), m_requestsBefore);
}

// Both sends run in one thread. The first one waits in an event loop, that loop runs the queued
// lambda, and the lambda calls send again on the same object from inside the first call.
void TestRvHttpRequest::secondSendWhileOneWaits()
{
    // The first waits until the second has been refused: no race between them.
    m_server->setAnswer("/first", {200, {}, 0, true});
    m_server->setAnswer("/second", {200, "second answer", 0, false});
    RvHttpRequest request(nullptr, kLongLimitMs);
    std::string firstResponse = kOldContent;
    std::string secondResponse = kOldContent;
    // Starts as true, so that a lambda that never ran cannot look like a refused send.
    bool secondResult = true;
    bool ranWhileFirstWaited = false;
    bool firstReturned = false;
    // Queued, so the lambda does not run here but only when the first send lets events through.
    QMetaObject::invokeMethod(
        this,
        [&] {
            ranWhileFirstWaited = !firstReturned;
            // What the window's slot does for a second request.
            request.setUrl(url("/second").constData());
            request.setBody(R"({"n":2})");
            secondResult = request.send(&secondResponse);
            // Comes last in the lambda: only this releases the first send, after the second has
            // already returned.
            m_server->answerHeld("/first", 200, "first answer");
        },
        Qt::QueuedConnection);
    request.setUrl(url("/first").constData());
    request.setBody(R"({"n":1})");
    const bool firstResult = request.send(&firstResponse);
    firstReturned = true;

    QVERIFY(ranWhileFirstWaited);
    QVERIFY(!secondResult);
    QCOMPARE(QString::fromStdString(secondResponse), QString::fromStdString(kOldContent));
    QVERIFY(firstResult);
    QCOMPARE(QString::fromStdString(firstResponse), QString("first answer"));
    const QList<HttpsTestServer::Request> requests = m_server->requests().mid(m_requestsBefore);
    QCOMPARE(requests.size(), 1);
    // The lambda set another URL and body while the first request was under way. What the server
    // received must still be the first pair.
    QCOMPARE(requests[0].path + " " + requests[0].body, QByteArray(R"(/first {"n":1})"));
}

QTEST_GUILESS_MAIN(TestRvHttpRequest)
#include "test_rvhttprequest.moc"
