// What a failing step reports, that nothing after it runs, and that passwords never show.

#include "definitions.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "operationtree.h"
#include "recordingproxy.h"
#include "service.h"
#include "servicekinds.h"
#include "testhost.h"

#include <QtTest>

#include <memory>

namespace {

// Records its arguments, one a line, next to itself, then fails; with "--say" it also prints.
const QByteArray kRecorder = "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                             "[ \"$1\" = --say ] && echo \"denied: $2\"\n"
                             "exit 1\n";
// Leaves a marker file named by its argument.
const QByteArray kMarker = "#!/bin/sh\necho ran > \"$1\"\n";

// Null except while a DebugCapture lives. A Qt message handler is a plain function that carries no
// data of its own, so the list it fills has to be reachable from here.
QStringList* capturedDebug = nullptr;

void captureDebug(QtMsgType, const QMessageLogContext&, const QString& text)
{
    // Text that arrives while no list is set is dropped.
    if (capturedDebug)
        capturedDebug->append(text);
}

// Catches the debug output while it lives.
class DebugCapture {
public:
    DebugCapture()
    {
        // The list is set before the handler goes in, so the handler finds it from the first
        // message on.
        capturedDebug = &lines;
        m_previous = qInstallMessageHandler(captureDebug);
    }
    ~DebugCapture()
    {
        // The reverse of the constructor: the handler goes first, then the pointer to a list that
        // is about to die.
        qInstallMessageHandler(m_previous);
        capturedDebug = nullptr;
    }
    // Dies with the object, so a test copies it out before the capture's block ends.
    QStringList lines;

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// QtTest calls init() and cleanup() around every data row, so each row starts with a fresh folder
// tree, host and scripts, and files left by one row can't satisfy the checks of another.
class TestErrors : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installStopsAtTheFailingStep_data();
    void installStopsAtTheFailingStep();
    void configFileErrors_data();
    void configFileErrors();
    void failingCommandShowsMaskedPassword_data();
    void failingCommandShowsMaskedPassword();
    void unsafePasswordIsRefused_data();
    void unsafePasswordIsRefused();
    void unsafeServiceNameIsRefused_data();
    void unsafeServiceNameIsRefused();

private:
    // Builds the service with the id "web" from YAML text. The pointer stays owned by m_service
    // and is valid until cleanup() or another call. Each row calls it once.
    Service* makeWeb(const QByteArray& definition);

    // Declared in order of dependence: the host is built from a path of the tree, and the service
    // is given plain pointers to the host and the definition.
    std::unique_ptr<OperationTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LayeredYaml> m_definition;
    std::unique_ptr<Service> m_service;
};

void TestErrors::init()
{
    m_tree = std::make_unique<OperationTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    // Once WEB_PORT is 81, this one line becomes "port=81" in the written file.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/web/a.tpl"), "port=%WEB_PORT%\n"));
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/web/record.sh"), kRecorder, true));
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/web/mark.sh"), kMarker, true));
}

void TestErrors::cleanup()
{
    // Ask while the tree still exists, but judge the answer last: a failing QVERIFY2 returns at
    // once and would skip the resets below.
    const QStringList left = m_tree->endServices();
    // Users go before what they use: the service holds pointers to the definition and the host,
    // and the host was built on a path of the tree.
    m_service.reset();
    m_definition.reset();
    m_host.reset();
    m_tree.reset();
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
}

Service* TestErrors::makeWeb(const QByteArray& definition)
{
    m_definition = definitionFrom(definition);
    m_service.reset(makeService(m_host.get(), m_definition.get(), QStringLiteral("web")));
    // Done before the service is handed out, because the definitions refer to %WEB_PATH%,
    // %WEB_PORT% and %WEB_PASSWORD%.
    m_service->registerVars();
    return m_service.get();
}

// Each row breaks one step. "targetWritten" tells whether a.conf exists afterwards, which places
// the failure before or after the first config file is written.
void TestErrors::installStopsAtTheFailingStep_data()
{
    QTest::addColumn<QByteArray>("definition");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("targetWritten");

    // If this before command ran, it would leave before.txt in the service folder. The test
    // demands that the file is absent in every row.
    const QByteArray before = "serviceName: RvtWeb\nport: '81'\nbeforeCommand: ['%WEB_PATH%mark.sh %WEB_PATH%before.txt']\n";
    // The empty command is the last in line, yet before.txt must be missing while a.conf is there:
    // config files are written first, then the commands are checked before the first of them runs.
    QTest::newRow("empty after command")
        << before + "config: ['web/a.tpl|a.conf']\nafterCommand: ['']" << true << "message.errorCommandNot" << true;
    QTest::newRow("empty installer command")
        << before + "config: ['web/a.tpl|a.conf']\nserviceCommand: ['']" << true << "message.errorCommandNot" << true;
    // The files are handled in order: a.conf is written, then the second template fails, and
    // a.conf stays.
    QTest::newRow("missing template") << before + "config: ['web/a.tpl|a.conf', 'web/gone.tpl|b.conf']" << true
                                      << "message.errorConfigTplNotExist" << true;
    QTest::newRow("missing service folder") << before + "config: ['web/a.tpl|a.conf']" << false
                                            << "message.errorPathNotExist" << false;
    // Here the before command itself fails, as record.sh ends with exit status 1. The marker moves
    // to the service command, so a missing before.txt now shows that the service command didn't
    // follow.
    QTest::newRow("failing before command")
        << QByteArray("serviceName: RvtWeb\nconfig: ['web/a.tpl|a.conf']\nbeforeCommand: ['%WEB_PATH%record.sh']\n"
                      "serviceCommand: ['%WEB_PATH%mark.sh %WEB_PATH%before.txt']")
        << true << "message.errorCommand" << true;
}

void TestErrors::installStopsAtTheFailingStep()
{
    QFETCH(QByteArray, definition);
    QFETCH(bool, withFolder);
    QFETCH(QString, message);
    QFETCH(bool, targetWritten);
    // This also removes the scripts that init() put there, so the row depends on the folder being
    // noticed before any command is tried.
    if (!withFolder)
        QVERIFY(QDir(m_tree->path("bin/web")).removeRecursively());
    Service* service = makeWeb(definition);
    RecordingProxy proxy;
    QVERIFY(!service->installService(&proxy));
    // The failure message stands between the progress event and the final error event, with
    // nothing else reported.
    QCOMPARE(proxy.events(), (QStringList {"web|install_ing", message, "web|install_error"}));
    // Entry 0 is the failure, although events() lists it second. value() yields a default entry
    // instead of asserting when the list is empty.
    QVERIFY(proxy.messages().value(0).isError);
    QCOMPARE(QFile::exists(m_tree->path("bin/web/a.conf")), targetWritten);
    QVERIFY(!QFile::exists(m_tree->path("bin/web/before.txt")));
    QVERIFY(m_tree->standinTree().calls().filter(QStringLiteral("sc create")).isEmpty());
}

// An empty "message" marks a row that must succeed. "<root>" stands for the tree's folder, which
// is known only at run time and is filled in by the test.
void TestErrors::configFileErrors_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("extra");

    QTest::newRow("relative template below etc") << "web/a.tpl|a.conf" << "" << "";
    // Single-quoted YAML keeps backslashes as they are, so the service receives them and must turn
    // them into slashes to find web/a.tpl and sub/a.conf.
    QTest::newRow("backslashes in names") << "web\\a.tpl|sub\\a.conf" << "" << "";
    QTest::newRow("missing template") << "web/gone.tpl|a.conf" << "message.errorConfigTplNotExist" << "<root>etc/web/gone.tpl";
    // A drive letter makes the path absolute: it isn't put below etc, and only its backslashes
    // change.
    QTest::newRow("template with a drive letter used as written")
        << "C:\\tpl\\a.tpl|a.conf" << "message.errorConfigTplNotExist" << "C:/tpl/a.tpl";
    // Nothing creates "conf", and it isn't made on demand. The report names the missing folder,
    // not the file.
    QTest::newRow("missing target folder") << "web/a.tpl|conf/a.conf" << "message.errorConfigNotExist" << "<root>bin/web/conf";
    QTest::newRow("target with a drive letter") << "web/a.tpl|D:\\out\\a.conf" << "message.errorConfigNotExist" << "D:/out";
    // With one side empty, both sides are reported around the bar: the given one as a full path,
    // the empty one as nothing.
    QTest::newRow("empty template") << "|a.conf" << "message.errorConfigNoPath" << "|<root>bin/web/a.conf";
    QTest::newRow("empty target") << "web/a.tpl|" << "message.errorConfigNoPath" << "<root>etc/web/a.tpl|";
}

void TestErrors::configFileErrors()
{
    QFETCH(QString, config);
    QFETCH(QString, message);
    QFETCH(QString, extra);
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/web/sub")));
    Service* service = makeWeb("port: '81'\nconfig: ['" + config.toUtf8() + "']");
    RecordingProxy proxy;
    // The return value must agree with the row: true exactly when no message is expected.
    QCOMPARE(service->writeConfigs(false, &proxy), message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(proxy.events(), QStringList());
        const QString target = config.contains("sub") ? "bin/web/sub/a.conf" : "bin/web/a.conf";
        // The template ends its line with "\n", but the written file has "\r\n".
        QCOMPARE(m_tree->readFile(target), QByteArray("port=81\r\n"));
        return;
    }
    QCOMPARE(proxy.events(), QStringList {message});
    const MsgResult failure = proxy.messages().value(0);
    QVERIFY(failure.isError);
    QCOMPARE(failure.extra, QString(extra).replace("<root>", m_tree->root()));
    // The definition has no title, so the name shown is the id "web" with a capital letter.
    QCOMPARE(failure.param0, QStringLiteral("Web"));
    QCOMPARE(failure.param1, QStringLiteral("81"));
}

// "extra" is what the user gets to see and "arguments" what the script really received, so each
// row checks that masking changes the report but not the command that runs.
void TestErrors::failingCommandShowsMaskedPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QStringList>("arguments");

    // The backslash typed in the command becomes a slash both in the report and in the argument
    // passed on.
    QTest::newRow("no output: the command alone")
        << "S3cretPw" << "%WEB_PATH%record.sh --pw=%WEB_PASSWORD% C:\\data"
        << "<root>bin/web/record.sh --pw=****** C:/data" << QStringList {"--pw=S3cretPw", "C:/data"};
    // The script prints its second argument, so the password comes back in the output. That output
    // follows the command after "\r\n" and is masked as well.
    QTest::newRow("output that repeats the password")
        << "S3cretPw" << "%WEB_PATH%record.sh --say %WEB_PASSWORD%"
        << "<root>bin/web/record.sh --say ******\r\ndenied: ******\n" << QStringList {"--say", "S3cretPw"};
    // Slashes are changed only in the text of the command, not in the password put into it:
    // Pa55\word reaches the script with its backslash.
    QTest::newRow("backslash in the password arrives unchanged")
        << "Pa55\\word" << "%WEB_PATH%record.sh %WEB_PASSWORD%" << "<root>bin/web/record.sh ******"
        << QStringList {"Pa55\\word"};
}

void TestErrors::failingCommandShowsMaskedPassword()
{
    QFETCH(QString, password);
    QFETCH(QString, command);
    QFETCH(QString, extra);
    QFETCH(QStringList, arguments);
    // Stored before makeWeb() registers the variables, one of which is WEB_PASSWORD.
    QVERIFY(m_host->setUserValue(QStringLiteral("web.password"), password));
    Service* service = makeWeb("serviceName: RvtWeb\nafterCommand: ['" + command.toUtf8() + "']");
    RecordingProxy proxy;
    bool ran = true;
    QStringList debug;
    {
        // The inner block limits the capture to this one call, so QtTest has its own handler back
        // before the checks.
        DebugCapture capture;
        ran = service->runCommands(false, &proxy);
        debug = capture.lines;
    }
    QVERIFY(!ran);
    QCOMPARE(proxy.events(), QStringList {"message.errorCommand"});
    QCOMPARE(proxy.messages().value(0).extra, QString(extra).replace("<root>", m_tree->root()));
    // The script ends each argument with a newline, which would leave an empty last part without
    // SkipEmptyParts.
    QCOMPARE(QString::fromUtf8(m_tree->readFile("bin/web/args.txt")).split('\n', Qt::SkipEmptyParts), arguments);
    // The fixed count also keeps the at() calls below in range.
    QCOMPARE(debug.size(), 3);
    QCOMPARE(debug.at(0), QStringLiteral("-web") + QString(30, QLatin1Char('-')));
    // Logged with its placeholders still in place, so this line can't hold the password.
    QCOMPARE(debug.at(1), QStringLiteral("Config Command: ") + command);
    QVERIFY2(debug.at(2).startsWith(QStringLiteral("Real Command: ") + m_tree->root()), qPrintable(debug.at(2)));
    QVERIFY2(debug.at(2).contains(QStringLiteral("******")), qPrintable(debug.at(2)));
    for (const QString& line : debug)
        QVERIFY2(!line.contains(password), qPrintable(line));
}

// Each password holds one character that means something in a command line or, with %ROOT_PATH%,
// has the form of a placeholder.
void TestErrors::unsafePasswordIsRefused_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("blank") << "Pass word1";
    QTest::newRow("double quote") << "Pass\"word1";
    QTest::newRow("percent sign") << "Pass%ROOT_PATH%1";
}

void TestErrors::unsafePasswordIsRefused()
{
    QFETCH(QString, password);
    QVERIFY(m_host->setUserValue(QStringLiteral("web.password"), password));
    // The marker script uses only its first argument, so ran.txt would appear whatever became of
    // the password behind it.
    Service* service = makeWeb("serviceName: RvtWeb\nbeforeCommand: ['%WEB_PATH%mark.sh %WEB_PATH%ran.txt %WEB_PASSWORD%']");
    RecordingProxy proxy;
    QVERIFY(!service->runCommands(false, &proxy));
    QCOMPARE(proxy.events(), QStringList {"message.errorCommand"});
    const QString extra = proxy.messages().value(0).extra;
    const QStringList lines = extra.split(QStringLiteral("\r\n"));
    // The first line is the masked command, the second the reason, which names the variable and
    // not its value.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), m_tree->root() + "bin/web/mark.sh " + m_tree->root() + "bin/web/ran.txt ******");
    QVERIFY2(lines.at(1).contains(QStringLiteral("WEB_PASSWORD")), qPrintable(lines.at(1)));
    QVERIFY(!extra.contains(password));
    QVERIFY(!QFile::exists(m_tree->path("bin/web/ran.txt")));
}

// "cached" is the state the service is believed to be in before the operation, and "extra" the
// command that the refusal must report.
void TestErrors::unsafeServiceNameIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("cached");
    QTest::addColumn<QString>("extra");
    QTest::newRow("install") << "bad&name" << "install" << "UNKNOWN" << "sc query bad&name";
    QTest::newRow("uninstall") << "bad&name" << "uninstall" << "STOPPED" << "sc delete bad&name";
    QTest::newRow("start") << "bad name" << "start" << "STOPPED" << "net start bad name";
    QTest::newRow("stop") << "bad|name" << "stop" << "RUNNING" << "net stop bad|name";
    QTest::newRow("forced removal") << "../name" << "remove" << "RUNNING" << "sc queryex ../name";
}

void TestErrors::unsafeServiceNameIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, operation);
    QFETCH(QString, cached);
    QFETCH(QString, extra);
    Service* service = makeWeb("serviceName: '" + name.toUtf8() + "'\nport: '81'");
    service->setState(cached);
    RecordingProxy proxy;
    bool ok = true;
    // Forced removal has no events of its own. It reports as "uninstall", so "remove" expects
    // web|uninstall_ing and web|uninstall_error.
    QString progress = operation;
    if (operation == QLatin1String("install")) {
        ok = service->installService(&proxy);
    } else if (operation == QLatin1String("uninstall")) {
        ok = service->uninstallService(&proxy);
    } else if (operation == QLatin1String("start")) {
        ok = service->startService(&proxy);
    } else if (operation == QLatin1String("stop")) {
        ok = service->stopService(&proxy);
    } else {
        ok = service->removeService(&proxy);
        progress = QStringLiteral("uninstall");
    }
    QVERIFY(!ok);
    QCOMPARE(proxy.events(),
             (QStringList {"web|" + progress + "_ing", "message.errorCommand", "web|" + progress + "_error"}));
    QCOMPARE(proxy.messages().value(0).extra, extra);
    // The refusal comes before any tool is started, so even the harmless-looking "sc query" of the
    // install row leaves no recorded call.
    QCOMPARE(m_tree->standinTree().calls(), QStringList());
}

QTEST_GUILESS_MAIN(TestErrors)
#include "test_errors.moc"
