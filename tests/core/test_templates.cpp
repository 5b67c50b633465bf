/*
 * Renders small templates through writeFromTemplate into files in a temporary folder and compares
 * the bytes read back with the expected ones. The variables are published once in the GContext
 * singleton before the first test, and the later substitutions draw on them. One table-driven test
 * covers line ends and references; the others cover a template that is its own target and two
 * calls that must return false. An expected warning has to be announced before the call that logs
 * it.
 */
#include "gcontext.h"
#include "templates.h"
#include "yamltestutil.h"

#include <QtTest>

class TestTemplates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersLines_data();
    void rendersLines();
    void templateMayBeItsOwnTarget();
    void unreadableTemplateLeavesTarget();
    void unwritableTargetIsReported();

private:
    QTemporaryDir m_dir;
};

void TestTemplates::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The expected bytes further down depend on these values. ROOT_PATH ends in a slash, so
    // %ROOT_PATH%bin becomes D:/panel/bin.
    GContext::instance()->setVar(QStringLiteral("ROOT_PATH"), QStringLiteral("D:/panel/"));
    GContext::instance()->setVar(QStringLiteral("MYSQL_PORT"), QStringLiteral("3306"));
    GContext::instance()->setVar(QStringLiteral("TITLE"), QStringLiteral("控制面板"));
}

void TestTemplates::rendersLines_data()
{
    QTest::addColumn<QByteArray>("templateBytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("LF lines become CRLF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("CRLF lines stay CRLF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("last line without line end stays without")
        << QByteArray("port=%MYSQL_PORT%\nroot=%ROOT_PATH%") << QByteArray("port=3306\r\nroot=D:/panel/");
    QTest::newRow("empty template gives empty target") << QByteArray() << QByteArray();
    QTest::newRow("empty lines kept") << QByteArray("\n\n") << QByteArray("\r\n\r\n");
    // A carriage return counts as part of a line end only directly before a line feed, so the one
    // between a and b stays as text.
    QTest::newRow("lone carriage return kept") << QByteArray("a\rb\n") << QByteArray("a\rb\r\n");
    QTest::newRow("unknown reference kept") << QByteArray("%NOBODY%\n") << QByteArray("%NOBODY%\r\n");
    // The tests run under a UTF-8 locale, so the local 8-bit encoding is UTF-8 here.
    QTest::newRow("UTF-8 text and values") << QByteArray("# 标题 %TITLE%\n") << QByteArray("# 标题 控制面板\r\n");
}

void TestTemplates::rendersLines()
{
    QFETCH(QByteArray, templateBytes);
    QFETCH(QByteArray, expected);
    const QString source = m_dir.filePath(QStringLiteral("my.ini.tpl"));
    const QString target = m_dir.filePath(QStringLiteral("my.ini"));
    QVERIFY(writeBytes(source, templateBytes));
    // If the target were overwritten without being truncated, the tail of this text would remain
    // and the comparison would fail. For the empty template it shows that the target is really
    // emptied.
    QVERIFY(writeBytes(target, "old content that is longer than the new one\n"));
    QVERIFY(writeFromTemplate(source, target));
    QCOMPARE(readBytes(target), expected);
}

void TestTemplates::templateMayBeItsOwnTarget()
{
    const QString path = m_dir.filePath(QStringLiteral("p1.bat"));
    // PATH is not published as a variable here, so %PATH% must come through untouched for the
    // batch file to expand at run time.
    QVERIFY(writeBytes(path, "set PATH=%ROOT_PATH%bin;%PATH%\n"));
    QVERIFY(writeFromTemplate(path, path));
    QCOMPARE(readBytes(path), QByteArray("set PATH=D:/panel/bin;%PATH%\r\n"));
}

void TestTemplates::unreadableTemplateLeavesTarget()
{
    const QString target = m_dir.filePath(QStringLiteral("httpd.conf"));
    QVERIFY(writeBytes(target, "Listen 80\n"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Template not read")));
    QVERIFY(!writeFromTemplate(m_dir.filePath(QStringLiteral("absent.tpl")), target));
    QCOMPARE(readBytes(target), QByteArray("Listen 80\n"));
}

void TestTemplates::unwritableTargetIsReported()
{
    const QString source = m_dir.filePath(QStringLiteral("x.tpl"));
    QVERIFY(writeBytes(source, "x\n"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Configuration file not written")));
    // None of these parent folders exist. The test relies on writeFromTemplate not creating them,
    // whereas YamlFile::save does create missing folders.
    QVERIFY(!writeFromTemplate(source, m_dir.filePath(QStringLiteral("no/such/folder/x.conf"))));
}

QTEST_GUILESS_MAIN(TestTemplates)
#include "test_templates.moc"
