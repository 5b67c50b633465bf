// The rules of the dynamic-DNS exchange without network: the domain reply, the split of a
// domain into sub and zone, the two request bodies and the base URL setting.

#include "dnstesthooks.h"
#include "dynamicdns.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <string>

namespace {

// Both output strings start with these values. No reply in the table contains them, so an output
// that was left alone can be told from one that was cleared or overwritten.
const std::string kOldDomain = "old.example";
const std::string kOldMessage = "old message";
// Marks an expected value that must be the one before the call.
const QString kUntouched = QStringLiteral("<untouched>");

// Set back to 0 before each parse, so a row sees just the warnings of its own call.
int g_warnings = 0;
// Filled by initTestCase. countWarnings calls it without a null check, so it has to hold the
// earlier handler while countWarnings is installed.
QtMessageHandler g_previousHandler = nullptr;

// Counts warnings and passes messages of every type on, so the test library still logs them and
// its own handling stays in effect.
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        ++g_warnings;
    g_previousHandler(type, context, text);
}

// Puts the text between the quotes without escaping it. A caller that wants a line break in the
// domain therefore passes the JSON escape, a backslash and a letter, and the parser turns it into
// the real character.
QByteArray replyWithDomain(const QByteArray& domain)
{
    return R"({"code":200,"data":{"domain":")" + domain + R"("}})";
}

// count labels of 63 characters joined by dots, then one of the rest length.
QByteArray longName(int count, int lastLength)
{
    // The total length is count * 63 + count dots + lastLength: longName(3, 61) has 189 + 3 + 61 =
    // 253 characters, longName(3, 62) has 254.
    QByteArrayList labels;
    for (int i = 0; i < count; ++i)
        labels << QByteArray(63, 'a' + char(i));
    labels << QByteArray(lastLength, 'z');
    return labels.join('.');
}

} // namespace

// Table-driven checks of plain functions. The base URL is process-wide state: initTestCase looks
// at the shipped value before baseUrl(), the last function, replaces it without putting it back.
class TestDnsRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void domainReply_data();
    void domainReply();
    void split_data();
    void split();
    void bodies();
    void bodyValuesSurviveJson_data();
    void bodyValuesSurviveJson();
    void baseUrl_data();
    void baseUrl();
};

void TestDnsRules::initTestCase()
{
    // Installed on top of the test library's own handler, which is kept for forwarding and for
    // cleanupTestCase.
    g_previousHandler = qInstallMessageHandler(countWarnings);
    // The shipped value names a host that never resolves.
    QCOMPARE(dnsBaseUrl(), std::string("https://ddns.example.invalid"));
    QCOMPARE(domainRequestUrl(), std::string("https://ddns.example.invalid/api/wdnsv2/oss/custom"));
    QCOMPARE(recordRequestUrl(), std::string("https://ddns.example.invalid/api/wdnsv2/oss/record"));
}

void TestDnsRules::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

// An expected "" means the output was cleared, kUntouched that it was not written. The rows show
// the pattern: with code 200 the message stays as it was, and with another code the message is
// replaced and the domain stays.
void TestDnsRules::domainReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("warned");

    QTest::newRow("domain") << replyWithDomain("abc.zone.example") << true << "abc.zone.example" << kUntouched << false;
    QTest::newRow("domain with inner hyphen")
        << replyWithDomain("my-box.zone.example") << true << "my-box.zone.example" << kUntouched << false;
    // A data value is present, so the domain output is overwritten with an empty text although the
    // call fails. No warning comes, since nothing was refused as a bad host name.
    QTest::newRow("domain empty") << replyWithDomain("") << false << "" << kUntouched << false;
    QTest::newRow("domain a number") << QByteArray(R"({"code":200,"data":{"domain":5}})") << false << ""
                                     << kUntouched << false;
    QTest::newRow("data a text") << QByteArray(R"({"code":200,"data":"x"})") << false << "" << kUntouched << false;
    // A null data value counts as a missing one: the domain keeps its old value, unlike in the two
    // rows above.
    QTest::newRow("data null") << QByteArray(R"({"code":200,"data":null})") << false << kUntouched << kUntouched
                               << false;
    QTest::newRow("data missing") << QByteArray(R"({"code":200})") << false << kUntouched << kUntouched << false;
    QTest::newRow("error code with message")
        << QByteArray(R"({"code":500,"message":"quota"})") << false << kUntouched << "quota" << false;
    // The length is given because the constructor would otherwise stop at the first NUL. The 40
    // bytes are 30 of JSON, the NUL, 8 of trailing text and the literal's own terminator.
    QTest::newRow("NUL byte ends the reply")
        << QByteArray(R"({"code":500,"message":"quota"})" "\0garbage}", 40) << false << kUntouched << "quota"
        << false;
    // The text "200" does not equal the number 200, so the valid domain beside it is ignored, and
    // the absent message is stored as an empty text.
    QTest::newRow("code as text counts as 0")
        << QByteArray(R"({"code":"200","data":{"domain":"abc.zone.example"}})") << false << kUntouched << ""
        << false;
    QTest::newRow("error code without message") << QByteArray(R"({"code":403})") << false << kUntouched << ""
                                                << false;
    QTest::newRow("message not a text") << QByteArray(R"({"code":403,"message":7})") << false << kUntouched << ""
                                        << false;
    // An array is valid JSON but has no code, so it is handled like an error reply without a
    // message. Text that is no JSON at all, in the next row, changes neither output.
    QTest::newRow("array") << QByteArray("[1,2]") << false << kUntouched << "" << false;
    QTest::newRow("not JSON") << QByteArray("not json") << false << kUntouched << kUntouched << false;
    QTest::newRow("empty") << QByteArray() << false << kUntouched << kUntouched << false;
    // Nothing stands before the NUL, so the reply counts as empty and the 12 bytes of good JSON
    // behind it are not read.
    QTest::newRow("only a NUL byte") << QByteArray("\0{\"code\":200}", 13) << false << kUntouched << kUntouched
                                     << false;

    // The domain goes into the environment file the guest reads: only host names pass.
    const QByteArrayList refused = {
        "a\\r\\nPONDERA_HTTP_PORT=1", "$(id).example", "-x.y", "x-.y", "a..b", "abc.", ".abc", "x_y.example",
        "b\xC3\xBC" "cher.example", "a b.example", "a\\u0000b.example", QByteArray(64, 'a') + ".example",
        longName(3, 62),
    };
    for (const QByteArray& domain : refused) {
        // The row name shows at most 24 bytes of the domain; the size beside it identifies the
        // long ones. A refused name clears the domain, leaves the message and gives one warning.
        QTest::addRow("refused %s (%d bytes)", domain.left(24).constData(), int(domain.size()))
            << replyWithDomain(domain) << false << "" << kUntouched << true;
    }
    // The longest label that passes; the refused list holds the same name with 64 characters in
    // the label.
    const QByteArray label63 = QByteArray(63, 'b') + ".example";
    QTest::newRow("63-character label") << replyWithDomain(label63) << true << QString(label63) << kUntouched << false;
    // The longest name that passes. The refused longName(3, 62) is one character longer, and its
    // labels are all within 63, so the total length alone decides.
    const QByteArray name253 = longName(3, 61);
    // Checks the helper itself: with another length the row below would no longer sit on the
    // limit.
    QCOMPARE(name253.size(), 253);
    QTest::newRow("253 characters") << replyWithDomain(name253) << true << QString(name253) << kUntouched << false;
}

void TestDnsRules::domainReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, result);
    QFETCH(QString, domain);
    QFETCH(QString, message);
    QFETCH(bool, warned);
    std::string gotDomain = kOldDomain;
    std::string gotMessage = kOldMessage;
    g_warnings = 0;
    // toStdString keeps embedded NUL bytes, so the rows with a NUL reach the parser at their full
    // length.
    QCOMPARE(parseDomainReply(reply.toStdString(), &gotDomain, &gotMessage), result);
    QCOMPARE(QString::fromStdString(gotDomain), domain == kUntouched ? QString::fromStdString(kOldDomain) : domain);
    QCOMPARE(QString::fromStdString(gotMessage),
             message == kUntouched ? QString::fromStdString(kOldMessage) : message);
    QCOMPARE(g_warnings, warned ? 1 : 0);
}

// The cut is at the first dot, and the dot belongs to neither part. Without a dot the whole name
// is the sub and the zone is empty.
void TestDnsRules::split_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("zone");
    QTest::newRow("first label and zone") << "abc.zone.example" << "abc" << "zone.example";
    QTest::newRow("no dot") << "abc" << "abc" << "";
    QTest::newRow("hyphen stays in the first label") << "my-box.zone.example" << "my-box" << "zone.example";
    QTest::newRow("one dot") << "abc.example" << "abc" << "example";
}

void TestDnsRules::split()
{
    QFETCH(QString, domain);
    QFETCH(QString, sub);
    QFETCH(QString, zone);
    const DomainParts parts = splitDomain(domain.toStdString());
    QCOMPARE(QString::fromStdString(parts.sub), sub);
    QCOMPARE(QString::fromStdString(parts.zone), zone);
}

void TestDnsRules::bodies()
{
    // The domain request sends just the key; "domain" and "sub" are still present, as empty texts.
    // The comparison is on exact text, so key order and the lack of spaces count too.
    QCOMPARE(domainRequestBody("k"), std::string(R"({"domain":"","secretKey":"k","sub":""})"));
    QCOMPARE(recordRequestBody("zone.example", "192.0.2.7", "k", "abc"),
             std::string(R"({"domain":"zone.example","ip":"192.0.2.7","secretKey":"k","sub":"abc"})"));
    // Without an address the record is still sent, with an empty "ip".
    QCOMPARE(recordRequestBody("zone.example", "", "k", "abc"),
             std::string(R"({"domain":"zone.example","ip":"","secretKey":"k","sub":"abc"})"));
}

void TestDnsRules::bodyValuesSurviveJson_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("double quote") << R"(a"b)";
    QTest::newRow("backslash") << R"(a\b)";
    // Put into a body without escaping, this value would close its own string and bring in a
    // second "ip".
    QTest::newRow("quote and brace") << R"(x","ip":"1.2.3.4"})";
    QTest::newRow("line break and non-ASCII") << "a\r\nb 标题";
}

void TestDnsRules::bodyValuesSurviveJson()
{
    // The bodies are parsed back instead of compared as text, so any valid escaping passes as long
    // as the value returns unchanged.
    QFETCH(QString, value);
    const std::string text = value.toStdString();
    const QJsonObject domainBody =
        QJsonDocument::fromJson(QByteArray::fromStdString(domainRequestBody(text))).object();
    QCOMPARE(domainBody.value("secretKey").toString(), value);
    QCOMPARE(domainBody.size(), 3);
    const QJsonObject recordBody =
        QJsonDocument::fromJson(QByteArray::fromStdString(recordRequestBody(text, text, text, text))).object();
    // The count shows that no value broke out of its string and added a key. The same text goes
    // into all four arguments, so every field is tried with it.
    QCOMPARE(recordBody.size(), 4);
    for (const char* key : {"domain", "ip", "secretKey", "sub"})
        QCOMPARE(recordBody.value(key).toString(), value);
}

// Accepted is a lower-case https scheme, a host and an optional port from 1 to 65535, with nothing
// behind it. The request paths are appended directly, so a trailing slash would be doubled.
void TestDnsRules::baseUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("host and port") << "https://localhost:1" << true;
    QTest::newRow("address and highest port") << "https://127.0.0.1:65535" << true;
    QTest::newRow("host alone") << "https://dns.example.invalid" << true;
    QTest::newRow("http") << "http://localhost:1" << false;
    QTest::newRow("trailing slash") << "https://localhost:1/" << false;
    QTest::newRow("path") << "https://localhost:1/x" << false;
    QTest::newRow("user") << "https://u@localhost" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("query") << "https://localhost?x=1" << false;
    QTest::newRow("fragment") << "https://localhost#x" << false;
    QTest::newRow("empty port") << "https://localhost:" << false;
    QTest::newRow("port 0") << "https://localhost:0" << false;
    QTest::newRow("port too large") << "https://localhost:65536" << false;
    QTest::newRow("line break") << "https://localhost\r\n" << false;
    QTest::newRow("upper-case scheme") << "HTTPS://localhost" << false;
}

void TestDnsRules::baseUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    // A known good value first: a refused URL must leave exactly this one in force, not the
    // shipped one or an empty text.
    QVERIFY(setDnsBaseUrl("https://before.example.invalid:8443"));
    QCOMPARE(setDnsBaseUrl(url), accepted);
    const std::string expected = accepted ? url.toStdString() : "https://before.example.invalid:8443";
    QCOMPARE(dnsBaseUrl(), expected);
    // Both request URLs are built from the base in force at the call, so a change shows at once.
    QCOMPARE(domainRequestUrl(), expected + "/api/wdnsv2/oss/custom");
    QCOMPARE(recordRequestUrl(), expected + "/api/wdnsv2/oss/record");
}

QTEST_GUILESS_MAIN(TestDnsRules)
#include "test_dnsrules.moc"
