/*
 * Pins down how paths are joined, how %NAME% references are replaced, how the shared GContext
 * stores variables and which passwords the rule accepts, mostly through tables of input and
 * expected output. The root path and the context's variables are process-wide and outlive each
 * test, so tests set what they need and use names or values of their own. The substitution rows
 * pass their own map to stay clear of that state, and one further test covers the form that reads
 * the context.
 */
#include "constants.h"
#include "gcontext.h"
#include "paths.h"
#include "substitution.h"

#include <QtTest>

using Vars = QMap<QString, QString>;

class TestContext : public QObject {
    Q_OBJECT

private slots:
    void joinPath_data();
    void joinPath();
    void appPath_data();
    void appPath();

    void substituteVars_data();
    void substituteVars();
    void substituteVarsUsesTheContext();

    void varsAreSetAndRead();
    void hasVarWithValue_data();
    void hasVarWithValue();
    void oneContextForEveryThread();
    void passwordRule_data();
    void passwordRule();
};

void TestContext::joinPath_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes run together") << "C:\\rigdock\\bin\\" << "mysql\\data\\" << "C:/rigdock/bin/mysql/data/";
    // The parts are simply run together, so a folder has to bring its own closing slash.
    QTest::newRow("no separator inserted") << "bin/httpd" << "conf" << "bin/httpdconf";
    QTest::newRow("slashes kept") << "bin/" << "httpd/" << "bin/httpd/";
    QTest::newRow("both empty") << "" << "" << "";
}

void TestContext::joinPath()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    // The leading colons are needed: the test slot has the same name and would hide the free
    // function.
    QCOMPARE(::joinPath(a, b), expected);
}

void TestContext::appPath_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "tmp/logs/" << "D:/panel/tmp/logs/";
    QTest::newRow("file with backslashes") << "rigdock\\res\\iconfont.ttf" << "D:/panel/rigdock/res/iconfont.ttf";
    QTest::newRow("leading slash doubles") << "/etc/" << "D:/panel//etc/";
    QTest::newRow("empty is the base path") << "" << "D:/panel/";
}

void TestContext::appPath()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    // Set again for every row, so no row relies on what ran before. It stays set after the test.
    setRootPath(QStringLiteral("D:/panel/"));
    QCOMPARE(rootPath(), QStringLiteral("D:/panel/"));
    QCOMPARE(::appPath(relative), expected);
}

void TestContext::substituteVars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Vars>("vars");
    QTest::addColumn<QString>("expected");
    const Vars base{{"ROOT_PATH", "D:/p/"}, {"MYSQL_PORT", "3306"}};
    QTest::newRow("one reference") << "port=%MYSQL_PORT%" << base << "port=3306";
    QTest::newRow("every occurrence") << "%MYSQL_PORT%-%MYSQL_PORT%" << base << "3306-3306";
    QTest::newRow("several variables") << "%ROOT_PATH%bin %MYSQL_PORT%" << base << "D:/p/bin 3306";
    QTest::newRow("other case stays") << "%mysql_port%" << base << "%mysql_port%";
    QTest::newRow("missing closing sign stays") << "%MYSQL_PORT and more" << base << "%MYSQL_PORT and more";
    QTest::newRow("unknown name stays") << "%NOBODY%" << base << "%NOBODY%";
    QTest::newRow("no variables") << "%ROOT_PATH%" << Vars() << "%ROOT_PATH%";
    QTest::newRow("empty value removes the reference") << "a%E%b" << Vars{{"E", ""}} << "ab";
    // Variables are replaced one after another in key order. A_DIR comes first and leaves
    // "%B_DIR%/a", which the later pass for B_DIR turns into "b/a".
    QTest::newRow("value refers to a later name: expanded")
        << "%A_DIR%" << Vars{{"A_DIR", "%B_DIR%/a"}, {"B_DIR", "b"}} << "b/a";
    // The pass for A_DIR is over when B_DIR brings in "%A_DIR%", so that reference remains in the
    // result.
    QTest::newRow("value refers to an earlier name: kept")
        << "%B_DIR%" << Vars{{"A_DIR", "a"}, {"B_DIR", "%A_DIR%/b"}} << "%A_DIR%/b";
    // Text just inserted is not searched again in the same pass, so a variable that names itself
    // cannot loop.
    QTest::newRow("value refers to itself: kept once") << "%LOOP%" << Vars{{"LOOP", "x%LOOP%"}} << "x%LOOP%";
    // "B" is code unit 66 and "a" is 97, so B has had its turn before "%a%" becomes "%B%".
    QTest::newRow("order is by code unit: upper before lower")
        << "%a%" << Vars{{"a", "%B%"}, {"B", "upper"}} << "%B%";
    // The first pass gives "50%%Q%" and the second "50%x"; the percent sign from the value does
    // not pair up with the next one.
    QTest::newRow("percent signs of a value are not references")
        << "%P%%Q%" << Vars{{"P", "50%"}, {"Q", "x"}} << "50%x";
}

void TestContext::substituteVars()
{
    QFETCH(QString, text);
    QFETCH(Vars, vars);
    QFETCH(QString, expected);
    QCOMPARE(::substituteVars(text, vars), expected);
}

void TestContext::substituteVarsUsesTheContext()
{
    GContext::instance()->setVar(QStringLiteral("APP_PATH"), QStringLiteral("D:/p/app/"));
    QCOMPARE(::substituteVars(QStringLiteral("cd %APP_PATH%")), QStringLiteral("cd D:/p/app/"));
}

void TestContext::varsAreSetAndRead()
{
    GContext* context = GContext::instance();
    context->setVar(QStringLiteral("ZZ_PORT"), QStringLiteral("1"));
    context->setVar(QStringLiteral("ZZ_PORT"), QStringLiteral("2"));
    QCOMPARE(context->var(QStringLiteral("ZZ_PORT")), QStringLiteral("2"));
    QCOMPARE(context->var(QStringLiteral("ZZ_NONE")), QString());
    // Reading an unknown name must not create it, or every lookup would add an empty variable.
    QVERIFY(!context->vars().contains(QStringLiteral("ZZ_NONE")));
    QCOMPARE(context->vars().value(QStringLiteral("ZZ_PORT")), QStringLiteral("2"));
}

void TestContext::hasVarWithValue_data()
{
    QTest::addColumn<Vars>("vars");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("a service holds the port") << Vars{{"APACHE_PORT", "80"}} << "80" << true;
    // The suffix includes an underscore before PORT, so the bare name does not count.
    QTest::newRow("only a variable named exactly PORT") << Vars{{"PORT", "80"}} << "80" << false;
    // Values are compared as they stand, without trimming.
    QTest::newRow("value with a leading blank") << Vars{{"APACHE_PORT", " 80"}} << "80" << false;
    QTest::newRow("suffix is case-sensitive") << Vars{{"APACHE_port", "80"}} << "80" << false;
    QTest::newRow("other suffix") << Vars{{"APACHE_PORTS", "80"}} << "80" << false;
    QTest::newRow("second of several") << Vars{{"A_PORT", "1"}, {"B_PORT", "80"}} << "80" << true;
}

void TestContext::hasVarWithValue()
{
    QFETCH(Vars, vars);
    QFETCH(QString, value);
    QFETCH(bool, expected);
    // The context's variables are never removed: each row marks its values as its own.
    const QString row = QLatin1Char('@') + QString::fromLatin1(QTest::currentDataTag());
    // Without the mark, the "80" stored by the first row would still be there and make the later
    // rows that expect false fail. With it, that row stores "80@a service holds the port" and
    // looks for exactly that.
    GContext* context = GContext::instance();
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        context->setVar(it.key(), it.value() + row);
    QCOMPARE(context->hasVarWithValue(QStringLiteral("PORT"), value + row), expected);
}

void TestContext::oneContextForEveryThread()
{
    GContext* fromThread = nullptr;
    QScopedPointer<QThread> thread(QThread::create([&fromThread] { fromThread = GContext::instance(); }));
    thread->start();
    // The pointer may be read only after the thread has ended, which this wait makes sure of.
    QVERIFY(thread->wait(10000));
    QCOMPARE(fromThread, GContext::instance());
}

void TestContext::passwordRule_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // The length is tried on both sides of its limits: 6 and 12 characters pass, 5 and 13 do not.
    QTest::newRow("six with all three kinds") << "aB3def" << true;
    QTest::newRow("twelve") << "aB3defghijkl" << true;
    QTest::newRow("thirteen") << "aB3defghijklm" << false;
    QTest::newRow("five") << "aB3de" << false;
    QTest::newRow("no digit") << "aBcdefg" << false;
    QTest::newRow("no upper case") << "ab3defg" << false;
    QTest::newRow("blank and symbols allowed") << "a B3 #!" << true;
}

void TestContext::passwordRule()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    // match() looks for the rule anywhere in the text, so the row of thirteen characters is
    // refused only if the rule itself is tied to both ends.
    QCOMPARE(QRegularExpression(kPasswordRule).match(password).hasMatch(), accepted);
}

QTEST_GUILESS_MAIN(TestContext)
#include "test_context.moc"
