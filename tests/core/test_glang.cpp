/*
 * Checks how GLang turns dictionary keys, message records and the language code into the text a
 * user sees. A single dictionary, an installation file laid over a shipped one, is loaded before
 * the tests and shared by them. Each test first puts the dictionary or language code it needs into
 * the GContext singleton, because that state outlives a test. The expected texts come from the two
 * en.yml test files, so a change there has to be matched in the tables.
 */
#include "gcontext.h"
#include "glang.h"
#include "layeredyaml.h"
#include "msgresult.h"

#include <QtTest>

#include <memory>

class TestGLang : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void text_data();
    void text();
    void textWithoutDictionaryShowsLastPart();
    void message_data();
    void message();
    void labelColon_data();
    void labelColon();

private:
    // Owned here, while GContext is handed the bare pointer, so it has to outlive the lookups of
    // the tests.
    std::unique_ptr<LayeredYaml> m_dictionary;
};

void TestGLang::initTestCase()
{
    m_dictionary = std::make_unique<LayeredYaml>(QFINDTESTDATA("data/etc/lang/en.yml"),
                                                 QFINDTESTDATA("data/lang/en.yml"));
    // Stops the run early if the dictionary did not load: after a failure in initTestCase, Qt Test
    // skips the test functions.
    QVERIFY(m_dictionary->hasKey(QStringLiteral("window.title")));
}

void TestGLang::text_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("installation wins") << "window.title" << "My panel";
    QTest::newRow("installation null lets shipped through") << "window.startLog" << "Start log";
    // An empty text is a value and hides the shipped one, unlike the null in the row before.
    QTest::newRow("installation empty text wins") << "common.password" << "";
    QTest::newRow("shipped only") << "theme.blue" << "Blue";
    QTest::newRow("missing shows last part") << "menu.viewLog" << "viewLog";
    QTest::newRow("missing without dot shows itself") << "nothing" << "nothing";
    // The last part is what follows the last dot, so nothing is left of "menu.".
    QTest::newRow("missing with trailing dot shows empty") << "menu." << "";
    QTest::newRow("null in shipped file shows last part") << "common.nullShipped" << "nullShipped";
    QTest::newRow("list shows last part") << "common.list" << "list";
    // theme.blue is a text and has no children; the caller still gets the last part and no
    // exception.
    QTest::newRow("path through a text shows last part") << "theme.blue.dark" << "dark";
    // The layer decides what a null shows: empty here, but the last part when the null stands in
    // the shipped file.
    QTest::newRow("null only in installation shows empty") << "common.installedOnlyNull" << "";
}

void TestGLang::text()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    GContext::instance()->setLanguageYaml(m_dictionary.get());
    QCOMPARE(GLang::text(key), expected);
}

void TestGLang::textWithoutDictionaryShowsLastPart()
{
    // A null dictionary is a valid state, in which every lookup counts as missing.
    GContext::instance()->setLanguageYaml(nullptr);
    QCOMPARE(GLang::text(QStringLiteral("window.title")), QStringLiteral("title"));
}

namespace {

// Takes port and param1 separately, since port picks the alternative in a block while param1 fills
// ${1}. The fields not set here keep their defaults.
MsgResult record(const QString& message, const QString& serviceId, const QString& port,
                 const QString& param0, const QString& param1)
{
    MsgResult result;
    result.message = message;
    result.serviceId = serviceId;
    result.port = port;
    result.param0 = param0;
    result.param1 = param1;
    return result;
}

} // namespace

void TestGLang::message_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("serviceId");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("param0");
    QTest::addColumn<QString>("param1");
    QTest::addColumn<QString>("expected");
    QTest::newRow("service text goes first") << "message.installSuccess" << "mysql" << "" << "MySQL" << "" << "Database MySQL ready";
    QTest::newRow("general text without service") << "message.installSuccess" << "" << "" << "MySQL" << "" << "MySQL installed";
    QTest::newRow("general text for another service") << "message.installSuccess" << "apache" << "" << "Apache" << "" << "Apache installed";
    // A block has the form <%a|b%>: a non-empty port picks the part before the bar, an empty port
    // the part after it.
    QTest::newRow("alternative with port") << "message.choice" << "" << "80" << "" << "" << "with port";
    QTest::newRow("alternative without port") << "message.choice" << "" << "" << "" << "" << "without port";
    // param1 holds 80 but port is empty, so the second alternative is taken: param1 has no say in
    // the choice.
    QTest::newRow("empty second alternative") << "message.startSuccess" << "" << "" << "Apache" << "80" << "Apache started";
    QTest::newRow("first alternative with parameter") << "message.startSuccess" << "" << "80" << "Apache" << "80" << "Apache started on port 80";
    QTest::newRow("block without bar, port") << "message.wholeBlock" << "" << "80" << "" << "80" << "port 80";
    QTest::newRow("block without bar, no port") << "message.wholeBlock" << "" << "" << "" << "80" << "";
    // Only a single bar splits a block. With two, the content is shown whole or, without a port,
    // dropped whole.
    QTest::newRow("block with two bars, port") << "message.twoBars" << "" << "80" << "" << "" << "a|b|c";
    QTest::newRow("block with two bars, no port") << "message.twoBars" << "" << "" << "" << "" << "";
    // The block reaches from the first opening marker to the last closing one, so its content is
    // A|B%>y<%C|D. That holds two bars and is therefore kept whole between x and z.
    QTest::newRow("two blocks are one") << "message.twoBlocks" << "" << "80" << "" << "" << "xA|B%>y<%C|Dz";
    QTest::newRow("markers out of order") << "message.outOfOrder" << "" << "80" << "" << "" << "%>a<%";
    // A parameter that starts with a tilde is itself a key and is looked up before it is put in.
    QTest::newRow("tilde parameter is translated") << "message.installSuccess" << "" << "" << "~theme.blue" << "" << "Blue installed";
    QTest::newRow("tilde alone is empty") << "message.installSuccess" << "" << "" << "~" << "" << " installed";
    QTest::newRow("tilde of missing key shows last part") << "message.installSuccess" << "" << "" << "~theme.gold" << "" << "gold installed";
    // Parameter 0 goes in before parameter 1, so a ${1} it brings along is replaced too: "${1}"
    // turns into "one".
    QTest::newRow("parameter 0 brings in ${1}") << "message.paramChain" << "" << "" << "${1}" << "one" << "one!";
    QTest::newRow("missing message key shows last part") << "message.unknownThing" << "" << "" << "" << "" << "unknownThing";
    QTest::newRow("basics key") << "basics.title" << "" << "" << "" << "" << "Basics";
    QTest::newRow("other dictionary key") << "plainHeading" << "" << "" << "" << "" << "A heading key";
    // Text that is no key must not be cut to its last part, which would leave "5 s" of this one.
    QTest::newRow("plain text shows whole") << "VBoxManage: done. 1.5 s" << "pondera" << "" << "" << "" << "VBoxManage: done. 1.5 s";
    QTest::newRow("plain text with dots keeps them") << "disk.img imported in 3.5 s" << "pondera" << "" << "" << "" << "disk.img imported in 3.5 s";
    QTest::newRow("plain text keeps its placeholder") << "copied ${0}" << "" << "" << "a.txt" << "" << "copied ${0}";
    // Neither the port nor the parameters touch plain text, even where it looks like a template.
    QTest::newRow("plain text keeps block and placeholder") << "x <%a|b%> ${0}" << "" << "80" << "p" << "q" << "x <%a|b%> ${0}";
    QTest::newRow("status key is rendered") << "serviceStatus.running" << "" << "" << "Apache" << "" << "Apache is running";
    QTest::newRow("missing status key shows last part") << "serviceStatus.stop_pending" << "" << "" << "" << "" << "stop_pending";
    QTest::newRow("missing basics key shows last part") << "basics.unknown.part" << "" << "" << "" << "" << "part";
    QTest::newRow("empty message") << "" << "" << "80" << "x" << "" << "";
}

void TestGLang::message()
{
    QFETCH(QString, message);
    QFETCH(QString, serviceId);
    QFETCH(QString, port);
    QFETCH(QString, param0);
    QFETCH(QString, param1);
    QFETCH(QString, expected);
    GContext::instance()->setLanguageYaml(m_dictionary.get());
    QCOMPARE(GLang::message(record(message, serviceId, port, param0, param1)), expected);
}

void TestGLang::labelColon_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en") << "en" << ": ";
    QTest::newRow("zh-cn") << "zh-cn" << "\uFF1A";
    QTest::newRow("zh-tw") << "zh-tw" << "\uFF1A";
    // The code is compared exactly, so anything but lowercase "en", the empty code included, gets
    // the full-width colon.
    QTest::newRow("EN is not en") << "EN" << "\uFF1A";
    QTest::newRow("empty code") << "" << "\uFF1A";
}

void TestGLang::labelColon()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    GContext::instance()->setLanguageCode(code);
    // The leading :: is needed, as the plain name would find this class's own test slot.
    QCOMPARE(::labelColon(), expected);
}

// The .moc file is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestGLang)
#include "test_glang.moc"
