// The backup worker: what it reports for each outcome of the product's backup script, with
// the script's command line built as the service commands are (slashes, masked secrets, the
// refusal of unsafe values).

#include "backupruner.h"
#include "definitions.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "operationtree.h"
#include "productservice.h"
#include "signalrecorder.h"
#include "testhost.h"

#include <QtTest>

#include <memory>

namespace {

constexpr int kRunTimeoutMs = 60000;
// A distinctive single word, so that it can be searched for in the messages and is accepted as a
// command argument.
const QString kPassword = QStringLiteral("Secret9x");

// Prints its arguments, leaves a marker that it ran, and exits with its first argument.
const QByteArray kScript = "#!/bin/sh\necho \"out $*\"\ntouch \"$(dirname \"$0\")/ran\"\nexit \"$1\"\n";

} // namespace

// One data-driven test covers the outcomes; each row has its own tree, so the marker file left by
// one script run cannot be mistaken for another's.
class TestBackupRuner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();

private:
    std::unique_ptr<OperationTree> m_tree;
    std::unique_ptr<TestHost> m_host;
};

void TestBackupRuner::init()
{
    m_tree = std::make_unique<OperationTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    QVERIFY(m_tree->writeFile("app/kit/backup.sh", kScript, true));
    // Set with backslashes on purpose: the success message is expected to show the target as
    // "C:/bk/kit".
    GContext::instance()->setVar("RVT_BACKUP", "C:\\bk\\");
}

void TestBackupRuner::cleanup()
{
    // The context is shared by the whole process, so a password set by one row would otherwise
    // last into the next.
    GContext::instance()->setVar("MYSQL_PASSWORD", QString());
    m_host.reset();
    m_tree.reset();
}

void TestBackupRuner::outcomes_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("ran");
    // The extra of "message.errorCommand", "<root>" standing for the tree's root.
    QTest::addColumn<QString>("extra");

    const QStringList failed = {"message.backupStarting", "message.errorCommand", "result:false"};
    const QStringList succeeded = {"message.backupStarting", "message.backupSuccess", "result:true"};
    // This outcome ends with its error message alone; no "result:" event follows.
    QTest::newRow("script unset") << QByteArray() << "" << QStringList({"message.backupStarting", "message.errorBackupScriptNot"})
                                  << false << "";
    QTest::newRow("exits with 0") << QByteArray("%KIT_PATH%backup.sh 0") << "" << succeeded << true << "";
    // The text is unescaped twice: C++ turns four backslashes into two, and the double-quoted YAML
    // value turns two into one. The path then leads through ".." back to the same script, so its
    // marker is expected.
    QTest::newRow("backslashes in the script")
        << QByteArray("%KIT_PATH%..\\\\kit\\\\backup.sh 0") << "" << succeeded << true << "";
    // The extra is the command line, "\r\n", then the script's output; a script that never started
    // leaves the command line alone.
    QTest::newRow("exits with 1") << QByteArray("%KIT_PATH%backup.sh 1") << "" << failed << true
                                  << "<root>app/kit/backup.sh 1\r\nout 1\n";
    // The script exits with 1 so that the extra becomes visible. The password is masked in the
    // command line and also in the output that echoes it; the mask has six characters, the
    // password eight.
    QTest::newRow("uses the database password")
        << QByteArray("%KIT_PATH%backup.sh 1 %MYSQL_PASSWORD%") << kPassword << failed << true
        << "<root>app/kit/backup.sh 1 ******\r\nout 1 ******\n";
    QTest::newRow("cannot start") << QByteArray("%KIT_PATH%missing.sh 0") << "" << failed << false
                                  << "<root>app/kit/missing.sh 0";
    // The script would exit with 0 here, so the failure and the missing marker show that it was
    // refused before starting.
    QTest::newRow("a password that would split the line")
        << QByteArray("%KIT_PATH%backup.sh 0 %MYSQL_PASSWORD%") << "Two words" << failed << false
        << "<root>app/kit/backup.sh 0 ******\r\nNot run: the value of MYSQL_PASSWORD holds white space, '\"' or '%'.";
}

void TestBackupRuner::outcomes()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, password);
    QFETCH(QStringList, events);
    QFETCH(bool, ran);
    QFETCH(QString, extra);

    GContext::instance()->setVar("MYSQL_PASSWORD", password);
    QByteArray definition = "code: kit\nbackup:\n  path: '%RVT_BACKUP%kit'\n";
    // An empty script column leaves the key out of the definition instead of writing an empty
    // value.
    if (!script.isEmpty())
        definition += "  script: \"" + script + "\"\n";
    const std::unique_ptr<LayeredYaml> yaml = definitionFrom(definition);
    ProductService product(m_host.get(), yaml.get(), QStringLiteral("kit"));
    product.registerVars();

    BackupRuner runner(&product);
    SignalRecorder recorder;
    recorder.watch(&runner);
    QSignalSpy ended(&recorder, &SignalRecorder::ended);
    runner.start();
    QVERIFY(ended.wait(kRunTimeoutMs));
    runner.wait();

    QCOMPARE(recorder.events(), events);
    QCOMPARE(QFile::exists(m_tree->path("app/kit/ran")), ran);
    const QList<MsgResult> messages = recorder.messages();
    QVERIFY(!messages.constFirst().isError);
    for (const MsgResult& msg : messages) {
        QCOMPARE(msg.serviceId, QStringLiteral("kit"));
        QCOMPARE(msg.param0, QStringLiteral("Kit"));
        for (const QString& field : {msg.message, msg.port, msg.param0, msg.param1, msg.extra})
            QVERIFY2(password.isEmpty() || !field.contains(password), qPrintable(field));
    }
    const MsgResult last = messages.constLast();
    // Derived from the events: without "result:true" the last message must be an error, which also
    // covers the unset script, where no result arrives.
    QCOMPARE(last.isError, events.contains("result:true") ? false : true);
    if (last.message == QLatin1String("message.backupSuccess"))
        QCOMPARE(last.param1, QStringLiteral("C:/bk/kit"));
    // The placeholder is followed directly by "app/", so root() has to end with a slash.
    if (last.message == QLatin1String("message.errorCommand"))
        QCOMPARE(last.extra, QString(extra).replace("<root>", m_tree->root()));
}

QTEST_GUILESS_MAIN(TestBackupRuner)
#include "test_backupruner.moc"
