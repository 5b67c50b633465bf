/*
 * Drives RvHttpRequest over loopback against a OneShotHttpServer and checks both the bytes that
 * reach the server and the result given to the caller. A test sets the server's reply, gives the
 * request a URL and optionally a body, calls send, then compares the return value, the response
 * string and the recorded requests. The response string is usually filled beforehand, so the tests
 * can tell an emptied response from an untouched one. Silent servers cover the waiting cases, in
 * which send has to run an event loop while it blocks.
 */
#include "rvhttprequest.h"

#include "oneshothttpserver.h"

#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <string>

// A bound far above a loopback exchange, but short enough for the time-out cases.
constexpr int kTimeoutMs = 400;

class TestRvHttpRequest : public QObject {
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
    void literalPercentSigns_data();
    void literalPercentSigns();
    void timeoutLeavesResponse();
    void lateReplyHasNoEffect();
    void refusedConnectionEmptiesResponse();
    void secondRequestNeedsItsOwnBody();
    void sendWithoutUrlFails();
    void nestedSendIsRefused();
};

void TestRvHttpRequest::exchange_data()
{
    // The expected result is not tied to the status: 500 and 404 with a body count as success,
    // while 200 with an empty body counts as failure.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("replyBody");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("expected");
    QTest::newRow("post with a reply") << QByteArray(R"({"k":"v"})") << 200 << QByteArray("answer") << QByteArray("POST") << true;
    QTest::newRow("empty body is a get") << QByteArray() << 200 << QByteArray("got") << QByteArray("GET") << true;
    QTest::newRow("error status with a body") << QByteArray("x") << 500 << QByteArray("broken") << QByteArray("POST") << true;
    QTest::newRow("empty reply body") << QByteArray("x") << 200 << QByteArray() << QByteArray("POST") << false;
    // Three-byte UTF-8 characters go out and come back; the comparison is on bytes, so any
    // re-encoding on the way would show.
    QTest::newRow("non-ascii body") << QByteArray("{\"n\":\"\xe5\x9f\x9f\"}") << 404 << QByteArray("\xe5\x90\x8d") << QByteArray("POST") << true;
}

void TestRvHttpRequest::exchange()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, replyBody);
    QFETCH(QByteArray, method);
    QFETCH(bool, expected);
    OneShotHttpServer server;
    QVERIFY(server.isListening());
    server.setReply(status, replyBody);
    RvHttpRequest request(nullptr, 15000);
    request.setUrl((server.baseUrl() + "/api/path").constData());
    // The GET row skips setBody altogether, so it covers a request that was never given a body.
    if (!body.isEmpty())
        request.setBody(body.constData());
    std::string response = "earlier content";

    QCOMPARE(request.send(&response), expected);
    // In the row with an empty reply, send returns false and yet "earlier content" must be gone.
    QCOMPARE(QByteArray::fromStdString(response), replyBody);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requestLine(0), method + " /api/path HTTP/1.1");
    // The content type is expected on the GET without a body as well as on the POSTs.
    QCOMPARE(server.header(0, "Content-Type"), QByteArray("application/json"));
    QCOMPARE(server.body(0), body);
}

void TestRvHttpRequest::literalPercentSigns_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("body");
    // Well-formed escapes go out as written; a text with a stray "%" is taken as plain
    // characters, each "%" escaped, so the server decodes exactly the text given.
    QTest::newRow("escapes kept") << QByteArray("/a%20b?q=50%25&e=%26") << QByteArray("/a%20b?q=50%25&e=%26")
                                  << QByteArray(R"({"p":"100%"})");
    // The "%RO" in "%ROOT_PATH%" is no hexadecimal escape, so both percent signs become "%25". The
    // body takes another path: its percent signs, "%s" and "%d" included, must arrive unchanged.
    QTest::newRow("variable-like text not substituted") << QByteArray("/x?v=%ROOT_PATH%") << QByteArray("/x?v=%25ROOT_PATH%25")
                                                        << QByteArray(R"({"v":"%APACHE_PORT%","f":"%s %d"})");
}

void TestRvHttpRequest::literalPercentSigns()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, body);
    OneShotHttpServer server;
    QVERIFY(server.isListening());
    server.setReply(200, "ok");
    RvHttpRequest request(nullptr, 15000);
    request.setUrl((server.baseUrl() + target).constData());
    request.setBody(body.constData());
    std::string response;
    QVERIFY(request.send(&response));
    QCOMPARE(server.requestLine(0), "POST " + sent + " HTTP/1.1");
    QCOMPARE(server.body(0), body);
}

// A time-out returns false like a refused connection, but leaves the response string as it was.
// The single recorded request shows that the server was reached and that send did not try again.
void TestRvHttpRequest::timeoutLeavesResponse()
{
    OneShotHttpServer server;
    QVERIFY(server.isListening());
    server.setSilent(true);
    RvHttpRequest request(nullptr, kTimeoutMs);
    request.setUrl((server.baseUrl() + "/slow").constData());
    request.setBody("{}");
    std::string response = "kept";
    QVERIFY(!request.send(&response));
    QCOMPARE(response, std::string("kept"));
    QCOMPARE(server.requests().size(), 1);
}

void TestRvHttpRequest::lateReplyHasNoEffect()
{
    OneShotHttpServer server;
    QVERIFY(server.isListening());
    server.setSilent(true);
    // The reply is set before the request, so the answer released after the time-out carries
    // "late" and can be told from the later "fresh".
    server.setReply(200, "late");
    RvHttpRequest request(nullptr, kTimeoutMs);
    request.setUrl((server.baseUrl() + "/slow").constData());
    std::string response = "kept";
    QVERIFY(!request.send(&response));
    server.answerPending();

    // The next exchange runs the event loop past the late answer.
    server.setSilent(false);
    server.setReply(200, "fresh");
    request.setUrl((server.baseUrl() + "/again").constData());
    std::string next;
    QVERIFY(request.send(&next));
    QCOMPARE(next, std::string("fresh"));
    // The first string is checked again after the second exchange, because a late write into it
    // could only happen while events were being processed.
    QCOMPARE(response, std::string("kept"));
}

void TestRvHttpRequest::refusedConnectionEmptiesResponse()
{
    // A port that was free a moment ago: nothing listens there.
    quint16 port = 0;
    {
        // Port 0 lets the system choose a port. The inner block destroys the probe, which closes
        // the port before the request is made.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    RvHttpRequest request(nullptr, 15000);
    request.setUrl(("http://127.0.0.1:" + QByteArray::number(port) + "/").constData());
    std::string response = "earlier";
    QVERIFY(!request.send(&response));
    QCOMPARE(response, std::string());
}

void TestRvHttpRequest::secondRequestNeedsItsOwnBody()
{
    OneShotHttpServer server;
    QVERIFY(server.isListening());
    server.setReply(200, "ok");
    RvHttpRequest request(nullptr, 15000);
    std::string response;
    request.setUrl((server.baseUrl() + "/first").constData());
    request.setBody("{\"a\":1}");
    QVERIFY(request.send(&response));
    // The same request object is used again without a call to setBody. A body kept from the first
    // send would turn this GET into a POST.
    request.setUrl((server.baseUrl() + "/second").constData());
    QVERIFY(request.send(&response));
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requestLine(0), QByteArray("POST /first HTTP/1.1"));
    QCOMPARE(server.requestLine(1), QByteArray("GET /second HTTP/1.1"));
    QCOMPARE(server.body(1), QByteArray());
}

// Without a URL there is nothing to contact, so send fails and the response keeps its content, as
// after a time-out.
void TestRvHttpRequest::sendWithoutUrlFails()
{
    RvHttpRequest request(nullptr, kTimeoutMs);
    request.setBody("{}");
    std::string response = "kept";
    QVERIFY(!request.send(&response));
    QCOMPARE(response, std::string("kept"));
}

void TestRvHttpRequest::nestedSendIsRefused()
{
    OneShotHttpServer server;
    QVERIFY(server.isListening());
    server.setSilent(true);
    RvHttpRequest request(nullptr, 15000);
    request.setUrl((server.baseUrl() + "/wait").constData());
    std::string outer;
    std::string inner = "inner kept";
    // Starts as true, the opposite of the expected result, so that only a real refusal can turn it
    // to false.
    bool innerResult = true;
    bool innerRan = false;
    // Runs inside the outer send's nested loop, once the server holds the request.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (server.requests().isEmpty() || innerRan)
            return;
        // Set before the inner send, so that a further timer tick during that call would return at
        // once instead of sending again.
        innerRan = true;
        innerResult = request.send(&inner);
        // The outer request is answered only after the inner call has returned, so the outer send
        // is still waiting when the inner one is tried.
        server.setReply(200, "outer");
        server.answerPending();
    });
    // The timer needs a running event loop, so its first tick comes inside the outer send on the
    // next line.
    poll.start(5);
    QVERIFY(request.send(&outer));
    QVERIFY(innerRan);
    QVERIFY(!innerResult);
    QCOMPARE(inner, std::string("inner kept"));
    QCOMPARE(outer, std::string("outer"));
    // One recorded request means that the refused inner send did not reach the server.
    QCOMPARE(server.requests().size(), 1);
}

QTEST_GUILESS_MAIN(TestRvHttpRequest)
#include "test_rvhttprequest.moc"
