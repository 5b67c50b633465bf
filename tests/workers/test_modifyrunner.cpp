// The port and account worker over a web server and a database running on fakesvc under the
// stand-in service manager, with a product whose template refers to the web server's port.

#include "definitions.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "modifyrunner.h"
#include "operationtree.h"
#include "productservice.h"
#include "scriptedservice.h"
#include "servicekinds.h"
#include "signalrecorder.h"
#include "testhost.h"
#include "usersecret.h"
#include "yamlfile.h"

#include <QProcess>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Longest time runToEnd waits for a worker's ended signal; a run that hangs fails its test instead
// of blocking the whole program.
constexpr int kRunTimeoutMs = 60000;

// Derives the name the service manager knows a service by: "apache" becomes "RvtApache". The
// definition and the registration both take it from here, and some tests spell the result out, so
// a change must reach those too.
QString windowsNameOf(const QString& id)
{
    return QStringLiteral("Rvt") + id.left(1).toUpper() + id.mid(1);
}

// Asks the htpasswd tool whether the file accepts the pair: -v verifies without changing the file
// and -b takes the password from the command line. 0 means a match; other exit codes are passed
// through, and -1 stands for a run that gave no usable code.
int htpasswdVerify(const QString& file, const QString& account, const QString& password)
{
    QProcess htpasswd;
    htpasswd.start(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), file, account, password});
    // The wait also fails when the tool could not be started, so a missing htpasswd ends as -1 and
    // not as a wrong password.
    if (!htpasswd.waitForFinished(30000) || htpasswd.exitStatus() != QProcess::NormalExit)
        return -1;
    return htpasswd.exitCode();
}

// Every file below the folders, with its modification time in nanoseconds and its content.
using Snapshot = QMap<QString, QPair<qint64, QByteArray>>;

// Comparing two snapshots shows added, removed and rewritten files in one step. The folder is
// appended to the root as it is, so the root has to end with a separator.
Snapshot snapshotOf(const QString& root, const QStringList& folders)
{
    namespace fs = std::filesystem;
    Snapshot files;
    for (const QString& folder : folders) {
        std::error_code error;
        // With the error_code overload a folder that cannot be opened gives an empty range instead
        // of an exception, so it simply adds no entries.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator((root + folder).toStdString(), error)) {
            if (!entry.is_regular_file())
                continue;
            const QString path = QString::fromStdString(entry.path().string());
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            // A rewrite with identical bytes leaves the content equal; the time is what tells such
            // a file from one that was left alone.
            const qint64 mtime = entry.last_write_time().time_since_epoch().count();
            files.insert(path, {mtime, file.readAll()});
        }
    }
    return files;
}

} // namespace

// Each test gets a fresh tree, host and pair of services from init, lets one runner do one change
// through runToEnd, and then compares the recorded events, the files on disk and the published
// variables. The exact event list matters: its order shows how far the change got before it ended.
class TestModifyRunner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void portChangeOfStoppedServiceChangesNothing();
    void portChangeToTheSamePort();
    void portChangeToFreePort();
    void plainServiceStillRewritesFiles();
    void missingProductTemplateFailsPortChange();
    void invalidPortIsRefused_data();
    void invalidPortIsRefused();
    void raisingChangeEndsWithFalse();
    void refusedChangeReportsItsReason();
    void accountChangeStoresProtectedPair_data();
    void accountChangeStoresProtectedPair();
    void unchangedAccountChangesNothing();
    void accountChangeOfStoppedService();
    void unsafeAccountValuesAreRefused_data();
    void unsafeAccountValuesAreRefused();
    void failedRewriteKeepsUserState();

private:
    // The extra lines go into the generated definition. The result belongs to m_owned and stays
    // valid until cleanup; nullptr means that no port was free or the fake service could not be
    // added.
    Service* addService(const QString& id, const QByteArray& extra);
    bool startService(Service* service);
    // Takes the start as a callable because a port change and an account change are started by
    // different methods with different arguments.
    void runToEnd(ModifyRunner* runner, const std::function<void()>& start);
    std::unique_ptr<ModifyRunner> runnerFor(Service* target);
    // Covers the services' files, the product's files and the user state, but not the templates
    // under etc.
    Snapshot snapshot() const { return snapshotOf(m_tree->root(), {"bin", "app", "tmp"}); }
    // No field of any record holds the text.
    void verifyNoRecordHolds(const QString& text) const;

    std::unique_ptr<OperationTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    // Services and the product are given plain pointers into this list, so it must outlive them.
    // Holding unique_ptr keeps those addresses valid when the vector grows.
    std::vector<std::unique_ptr<LayeredYaml>> m_definitions;
    std::vector<std::unique_ptr<Service>> m_owned;
    std::unique_ptr<ProductService> m_product;
    // Non-owning view of m_owned in the order of addition. Runners are built from it, so a service
    // added inside a test has its files rewritten too.
    QList<Service*> m_services;
    // The port each service was created with, by id. A port change does not update it, so after a
    // change it still gives the old port.
    QMap<QString, quint16> m_ports;
    Service* m_apache = nullptr;
    Service* m_mysql = nullptr;
    SignalRecorder m_recorder;
};

// Sets up in order of need: the tree before the host that uses its path, the templates and
// services before the first rewrite that reads them.
void TestModifyRunner::init()
{
    m_tree = std::make_unique<OperationTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    // The recorder lives across all tests of the class; events left from the previous one would
    // break the exact comparisons.
    m_recorder.clear();
    QVERIFY(m_tree->makeDir("bin/apache/conf") && m_tree->makeDir("bin/apache/auth"));
    // The placeholders are filled from published variables. Templates end their lines with \n,
    // while the tests expect \r\n in the written files.
    QVERIFY(m_tree->writeFile("etc/apache/httpd.conf.tpl", "Listen %APACHE_PORT%\nUser %APACHE_ACCOUNT%\n"));
    // Writes both the old and the new pair into the file, so that the account test can read
    // afterwards which values were in force during the rewrite.
    QVERIFY(m_tree->writeFile("etc/mysql/my.ini.tpl", "port=%MYSQL_PORT%\nold=%MYSQL_ACCOUNT_OLD%:%MYSQL_PASSWORD_OLD%\n"
                                                      "new=%MYSQL_ACCOUNT%:%MYSQL_PASSWORD%\n"));
    // The product's file depends on a port that belongs to a service, so a port change of the web
    // server has to rewrite this file as well.
    QVERIFY(m_tree->writeFile("etc/kit/info.txt.tpl", "web server on %APACHE_PORT%\n"));
    QVERIFY(m_tree->makeDir("app/kit"));
    // A config entry is "template|target": the template is looked up below etc, the target below
    // the service's own folder. Here etc/apache/httpd.conf.tpl becomes bin/apache/conf/httpd.conf.
    m_apache = addService("apache", "account: admin\npassword: OldPass1\nconfig: ['apache/httpd.conf.tpl|conf/httpd.conf']\n");
    m_mysql = addService("mysql", "account: root\npassword: OldPass1\nconfig: ['mysql/my.ini.tpl|my.ini']\n");
    QVERIFY(m_apache && m_mysql);
    m_definitions.push_back(definitionFrom("code: kit\nconfig: ['kit/info.txt.tpl|info.txt']\n"));
    m_product = std::make_unique<ProductService>(m_host.get(), m_definitions.back().get(), QStringLiteral("kit"));
    m_product->registerVars();
    // The start-up rewrite, on this thread, by a runner that is never started.
    ModifyRunner startUp(m_product.get(), {}, m_services);
    // Creates the files that later snapshots hold; the tests that expect no change need something
    // that could have changed.
    QVERIFY(startUp.applyConfigs());
    QVERIFY(QFile::exists(m_tree->path("app/kit/info.txt")));
}

// Releases users before what they point to: product and services first, then definitions, host and
// tree. The check stands last because a failing QVERIFY2 returns at once and would skip the rest
// of the release.
void TestModifyRunner::cleanup()
{
    // Has to run while the tree still exists; whatever it reports as left over fails the test at
    // the end.
    const QStringList left = m_tree->endServices();
    m_services.clear();
    m_apache = m_mysql = nullptr;
    m_product.reset();
    m_owned.clear();
    m_definitions.clear();
    m_ports.clear();
    m_host.reset();
    m_tree.reset();
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
}

Service* TestModifyRunner::addService(const QString& id, const QByteArray& extra)
{
    const quint16 port = StandinTree::freePort();
    // Gives up before a definition or service is stored, so a failure leaves the lists unchanged.
    if (port == 0 || !m_tree->addFakeService(id))
        return nullptr;
    m_definitions.push_back(
        definitionFrom(OperationTree::fakeServiceDefinition(id, windowsNameOf(id), port, extra)));
    m_owned.emplace_back(makeService(m_host.get(), m_definitions.back().get(), id));
    // Publishes the service's values, such as APACHE_PORT and APACHE_ACCOUNT, which the templates
    // refer to.
    m_owned.back()->registerVars();
    m_services.append(m_owned.back().get());
    m_ports.insert(id, port);
    return m_owned.back().get();
}

// Registers the service with the port it was created with and starts it only if that worked.
// addService does neither, so a test for a stopped service calls registerService alone.
bool TestModifyRunner::startService(Service* service)
{
    const QString windowsName = windowsNameOf(service->name());
    return m_tree->registerService(windowsName, service->exe(), m_ports.value(service->name()))
        && m_tree->startService(windowsName);
}

// Aims a runner at one service. The product and all listed services go along because their files
// may refer to the target's values; the target itself need not be in the list, as the scripted
// ones show.
std::unique_ptr<ModifyRunner> TestModifyRunner::runnerFor(Service* target)
{
    return std::make_unique<ModifyRunner>(m_product.get(), QList<Service*>(), m_services, target, m_host->userState());
}

void TestModifyRunner::runToEnd(ModifyRunner* runner, const std::function<void()>& start)
{
    m_recorder.watch(runner);
    // The spy is in place before the start; the worker could otherwise end before anyone listens,
    // and the wait would run into its timeout.
    QSignalSpy ended(&m_recorder, &SignalRecorder::ended);
    start();
    QVERIFY(ended.wait(kRunTimeoutMs));
    // The ended signal may come while the thread is still winding down. Joining it here lets the
    // caller inspect the results and destroy the runner.
    runner->wait();
}

// Looks for the text anywhere inside a field, so a password within a longer message counts too. Do
// not pass an empty text: every string contains it.
void TestModifyRunner::verifyNoRecordHolds(const QString& text) const
{
    for (const MsgResult& msg : m_recorder.messages()) {
        for (const QString& field : {msg.message, msg.serviceId, msg.port, msg.param0, msg.param1, msg.extra})
            QVERIFY2(!field.contains(text), qPrintable(msg.message + ": " + field));
    }
}

void TestModifyRunner::portChangeOfStoppedServiceChangesNothing()
{
    // Registered but not started, so the service manager knows the service and the refusal is due
    // to its state.
    QVERIFY(m_tree->registerService("RvtApache", m_apache->exe(), m_ports.value("apache")));
    const Snapshot before = snapshot();
    // Makes sure the snapshot really holds the generated files; two empty snapshots would compare
    // equal as well.
    QVERIFY(before.contains(m_tree->path("bin/apache/conf/httpd.conf")));
    QVERIFY(before.contains(m_tree->path("app/kit/info.txt")));
    const QString newPort = QString::number(StandinTree::freePort());
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyPort(newPort); });
    QCOMPARE(m_recorder.events(), QStringList("message.modifyPortErrorNoRunning"));
    const MsgResult refusal = m_recorder.messages().constFirst();
    QVERIFY(refusal.isError);
    // The record names the service as "Apache", not by its id "apache", and carries the requested
    // port, not the present one.
    QCOMPARE(refusal.param0, QStringLiteral("Apache"));
    QCOMPARE(refusal.param1, newPort);
    QCOMPARE(snapshot(), before);
    QCOMPARE(GContext::instance()->var("APACHE_PORT"), QString::number(m_ports.value("apache")));
}

void TestModifyRunner::portChangeToTheSamePort()
{
    QVERIFY(startService(m_apache));
    // Taken after the start, so that files the service writes while starting do not count as a
    // change.
    const Snapshot before = snapshot();
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyPort(QString::number(m_ports.value("apache"))); });
    // Success is reported without a "modified:" event, which tells this case from a real change;
    // the equal snapshot shows that no file was written again.
    QCOMPARE(m_recorder.events(), QStringList({"message.modifingPort", "message.modifyPortSuccess"}));
    QCOMPARE(snapshot(), before);
}

// Follows the new port to every place that has to agree: the records, the published variable, the
// stored user state, the server's configuration and the product's file.
void TestModifyRunner::portChangeToFreePort()
{
    QVERIFY(startService(m_apache));
    const QString newPort = QString::number(StandinTree::freePort());
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyPort(newPort); });
    QCOMPARE(m_recorder.events(),
             QStringList({"message.modifingPort", "message.modifyPortSuccess", "modified:" + newPort}));
    for (const MsgResult& msg : m_recorder.messages()) {
        QVERIFY(!msg.isError);
        // The announcement before the change already names the new port, so the check holds for
        // each record and not just the last.
        QCOMPARE(msg.param1, newPort);
    }
    QCOMPARE(GContext::instance()->var("APACHE_PORT"), newPort);
    // Reads the file through an object of its own, so the value is proved to be on disk and not
    // just in the host's memory.
    YamlFile onDisk(m_tree->userStatePath());
    QCOMPARE(onDisk.getString("apache.port"), newPort);
    QVERIFY(m_tree->readFile("bin/apache/conf/httpd.conf").startsWith("Listen " + newPort.toUtf8() + "\r\n"));
    QCOMPARE(m_tree->readFile("app/kit/info.txt"), "web server on " + newPort.toUtf8() + "\r\n");
}

void TestModifyRunner::plainServiceStillRewritesFiles()
{
    // Template and service are added after the rewrite in init, so web.conf does not exist until
    // the runner writes it. Finding it later proves the rewrite even though its port is the old
    // one.
    QVERIFY(m_tree->writeFile("etc/web/web.conf.tpl", "port %WEB_PORT%\n"));
    Service* web = addService("web", "config: ['web/web.conf.tpl|web.conf']\n");
    QVERIFY(web);
    QVERIFY(startService(web));
    const QString oldPort = QString::number(m_ports.value("web"));
    const QString newPort = QString::number(StandinTree::freePort());
    std::unique_ptr<ModifyRunner> runner = runnerFor(web);
    runToEnd(runner.get(), [&] { runner->modifyPort(newPort); });
    QCOMPARE(m_recorder.events(),
             QStringList({"message.modifingPort", "message.modifyPortSuccess", "modified:" + newPort}));
    // The kind changes nothing, yet every file was written anew.
    QCOMPARE(m_tree->readFile("bin/web/web.conf"), "port " + oldPort.toUtf8() + "\r\n");
    QCOMPARE(m_tree->readFile("app/kit/info.txt"),
             "web server on " + QByteArray::number(m_ports.value("apache")) + "\r\n");
    QCOMPARE(GContext::instance()->var("WEB_PORT"), oldPort);
    // An empty answer means that no port was stored for this service.
    QCOMPARE(YamlFile(m_tree->userStatePath()).getString("web.port"), QString());
}

void TestModifyRunner::missingProductTemplateFailsPortChange()
{
    QVERIFY(startService(m_apache));
    // Removed after init, whose own rewrite needs it. The port change itself therefore succeeds
    // and the failure comes from the rewrite that follows.
    QVERIFY(QFile::remove(m_tree->path("etc/kit/info.txt.tpl")));
    const QString newPort = QString::number(StandinTree::freePort());
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyPort(newPort); });
    QCOMPARE(m_recorder.events(), QStringList({"message.modifingPort", "message.errorConfigTplNotExist",
                                               "message.modifyPortError"}));
    QVERIFY(m_recorder.message("message.modifyPortError").isError);
    // What the kind already did stays.
    QCOMPARE(YamlFile(m_tree->userStatePath()).getString("apache.port"), newPort);
}

// Accepted ports are 1 to 65535 in plain digits. Blank, sign and leading zero have rows of their
// own because a lenient number conversion would take them: " 8080" and "+80" both read as numbers.
void TestModifyRunner::invalidPortIsRefused_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("zero") << "0";
    QTest::newRow("above 65535") << "65536";
    QTest::newRow("empty") << "";
    QTest::newRow("a command after the port") << "80 & calc";
    QTest::newRow("leading blank") << " 8080";
    QTest::newRow("plus sign") << "+80";
    QTest::newRow("leading zero") << "080";
    // QChar counts digits outside ASCII as digits, so a check by character class alone would let
    // this row through.
    QTest::newRow("full-width digits") << QString::fromUtf8("\xef\xbc\x98\xef\xbc\x90");
}

void TestModifyRunner::invalidPortIsRefused()
{
    QFETCH(QString, port);
    QVERIFY(startService(m_apache));
    const Snapshot before = snapshot();
    const int calls = m_tree->standinTree().calls().size();
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyPort(port); });
    // The announcement "message.modifingPort" is absent: the value is refused before the change
    // begins.
    QCOMPARE(m_recorder.events(), QStringList("message.modifyPortError"));
    const MsgResult refusal = m_recorder.messages().constFirst();
    QVERIFY(refusal.isError);
    QCOMPARE(refusal.extra, port);
    QCOMPARE(snapshot(), before);
    QCOMPARE(m_tree->standinTree().calls().size(), calls);
}

void TestModifyRunner::raisingChangeEndsWithFalse()
{
    m_definitions.push_back(definitionFrom("port: '8080'\n"));
    // Declared before the runner, so it is destroyed after it. It is not added to m_services, and
    // its definition stays in m_definitions until cleanup.
    ScriptedService target(m_host.get(), m_definitions.back().get(), QStringLiteral("tool"));
    target.setQueryAnswer(QStringLiteral("RUNNING"));
    target.setRaising(QStringLiteral("changePort"));
    std::unique_ptr<ModifyRunner> runner = runnerFor(&target);
    runToEnd(runner.get(), [&] { runner->modifyPort(QStringLiteral("8081")); });
    // An exception ends in "message.errorCommand" and a false result, not in
    // "message.modifyPortError", which stands for a change that was refused or could not be
    // completed.
    QCOMPARE(m_recorder.events(), QStringList({"message.modifingPort", "message.errorCommand", "result:false"}));
    QCOMPARE(m_recorder.message("message.errorCommand").serviceId, QStringLiteral("tool"));
    for (const ScriptedService::Call& call : target.calls())
        QVERIFY2(call.mutexHeld, qPrintable(call.name));
    // The lock can be taken only if the worker gave it back although changePort was left by an
    // exception.
    QVERIFY(target.operationMutex().tryLock());
    // A mutex must not be destroyed while locked, and the target goes out of scope right after
    // this.
    target.operationMutex().unlock();
}

void TestModifyRunner::refusedChangeReportsItsReason()
{
    m_definitions.push_back(definitionFrom("port: '8080'\n"));
    ScriptedService target(m_host.get(), m_definitions.back().get(), QStringLiteral("tool"));
    target.setQueryAnswer(QStringLiteral("RUNNING"));
    // Here changePort returns false instead of raising, so the run ends with an error record that
    // carries the reason in its extra field.
    target.setResult(QStringLiteral("changePort"), false);
    const Snapshot before = snapshot();
    std::unique_ptr<ModifyRunner> runner = runnerFor(&target);
    runToEnd(runner.get(), [&] { runner->modifyPort(QStringLiteral("8081")); });
    QCOMPARE(m_recorder.events(), QStringList({"message.modifingPort", "message.modifyPortError"}));
    const MsgResult refusal = m_recorder.message("message.modifyPortError");
    QVERIFY(refusal.isError);
    QCOMPARE(refusal.extra, QStringLiteral("refused by the kind"));
    QCOMPARE(refusal.param1, QStringLiteral("8081"));
    // Nothing was rewritten.
    QCOMPARE(target.callNames(), QStringList({"queryState", "changePort"}));
    QCOMPARE(snapshot(), before);
}

void TestModifyRunner::accountChangeStoresProtectedPair_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("web server, only the password differs") << "apache" << "admin" << "NewPass2";
    QTest::newRow("web server, new account and password") << "apache" << "webuser" << "NewPass3";
    // The check of my.ini spells out root as old and new account, so a database row has to keep
    // that account.
    QTest::newRow("database, only the password differs") << "mysql" << "root" << "NewPass2";
}

// One body for both kinds: the part up to the stored secret is common, and the last part looks
// where each kind puts the pair into use.
void TestModifyRunner::accountChangeStoresProtectedPair()
{
    QFETCH(QString, id);
    QFETCH(QString, account);
    QFETCH(QString, password);
    Service* target = id == QLatin1String("apache") ? m_apache : m_mysql;
    QVERIFY(startService(target));
    std::unique_ptr<ModifyRunner> runner = runnerFor(target);
    runToEnd(runner.get(), [&] { runner->modifyUser(account, password); });
    // An account change ends with an empty "modified:" event, as there is no new port to announce.
    QCOMPARE(m_recorder.events(), QStringList({"message.modifingUser", "message.modifyUserSuccess", "modified:"}));
    QCOMPARE(m_recorder.messages().constLast().param1, QString::number(m_ports.value(id)));
    verifyNoRecordHolds(password);
    verifyNoRecordHolds(QStringLiteral("OldPass1"));

    // Searches the raw bytes of the state file, so the plain password would be found under
    // whatever key it was written.
    const QByteArray file = m_tree->readFile("tmp/rigdock.yml");
    QVERIFY2(!file.contains(password.toUtf8()), file.constData());
    YamlFile onDisk(m_tree->userStatePath());
    QCOMPARE(onDisk.getString(id + ".account"), account);
    const QString stored = onDisk.getString(id + ".password");
    QVERIFY(!stored.isEmpty() && stored != password);
    // The stored text differs from the password, yet has to give it back, or the account would be
    // lost after a restart.
    QCOMPARE(revealUserSecret(stored), password);

    if (id == QLatin1String("apache")) {
        // The web server keeps its password in the .htaccess file, which the htpasswd tool has to
        // accept; its configuration names just the account.
        QCOMPARE(htpasswdVerify(m_tree->path("bin/apache/auth/.htaccess"), account, password), 0);
        QVERIFY(m_tree->readFile("bin/apache/conf/httpd.conf").contains("User " + account.toUtf8()));
    } else {
        // During the rewrite the old pair is the one in force before the change.
        const QByteArray ini = m_tree->readFile("bin/mysql/my.ini");
        QVERIFY2(ini.contains("old=root:OldPass1\r\nnew=root:" + password.toUtf8() + "\r\n"), ini.constData());
        // Publishing again after the change moves the old pair on: with NewPass2 stored, both the
        // old and the new variable hold NewPass2, ready for the next change.
        target->registerVars();
        QCOMPARE(GContext::instance()->var("MYSQL_PASSWORD_OLD"), password);
        QCOMPARE(GContext::instance()->var("MYSQL_PASSWORD"), password);
    }
}

void TestModifyRunner::unchangedAccountChangesNothing()
{
    QVERIFY(startService(m_apache));
    const Snapshot before = snapshot();
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyUser("admin", "OldPass1"); });
    // Like a change to the same port: success without a "modified:" event and without a rewritten
    // file.
    QCOMPARE(m_recorder.events(), QStringList({"message.modifingUser", "message.modifyUserSuccess"}));
    QCOMPARE(snapshot(), before);
    verifyNoRecordHolds(QStringLiteral("OldPass1"));
}

void TestModifyRunner::accountChangeOfStoppedService()
{
    QVERIFY(m_tree->registerService("RvtApache", m_apache->exe(), m_ports.value("apache")));
    const Snapshot before = snapshot();
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyUser("admin", "NewPass2"); });
    QCOMPARE(m_recorder.events(), QStringList("message.modifyUserErrorNoRunning"));
    QVERIFY(m_recorder.messages().constFirst().isError);
    QCOMPARE(snapshot(), before);
    // The published password is still the one in force, so a later rewrite would not bring in the
    // refused one.
    QCOMPARE(GContext::instance()->var("APACHE_PASSWORD"), QStringLiteral("OldPass1"));
}

// The last column lists the refused fields in the order account, password, joined by a comma:
// "a%b" with "c d" gives "account, password".
void TestModifyRunner::unsafeAccountValuesAreRefused_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fields");
    QTest::newRow("blank in the account") << "two words" << "NewPass2" << "account";
    QTest::newRow("tab in the account") << "tab\tbed" << "NewPass2" << "account";
    QTest::newRow("blank in the password") << "admin" << "New Pass2" << "password";
    QTest::newRow("quote in the password") << "admin" << "New\"Pass2" << "password";
    // Contains %Pass2%, which has the form of a template placeholder and could be taken for one
    // during a rewrite.
    QTest::newRow("percent in the password") << "admin" << "New%Pass2%" << "password";
    QTest::newRow("both") << "a%b" << "c d" << "account, password";
}

void TestModifyRunner::unsafeAccountValuesAreRefused()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, fields);
    QVERIFY(startService(m_apache));
    const Snapshot before = snapshot();
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyUser(account, password); });
    QCOMPARE(m_recorder.events(), QStringList("message.modifyUserError"));
    const MsgResult refusal = m_recorder.messages().constFirst();
    QVERIFY(refusal.isError);
    // The record names the refused fields instead of repeating their values, since a password must
    // not appear in any record.
    QCOMPARE(refusal.extra, fields);
    verifyNoRecordHolds(password);
    QCOMPARE(snapshot(), before);
    QCOMPARE(GContext::instance()->var("APACHE_ACCOUNT"), QStringLiteral("admin"));
}

// Differs from a port change with the same missing template: there the new port stays stored, here
// the user state must keep its old bytes.
void TestModifyRunner::failedRewriteKeepsUserState()
{
    QVERIFY(startService(m_apache));
    // Gives the state file some content of its own, so that the comparison at the end is not
    // between two missing files.
    QVERIFY(m_host->setUserValue("theme", "blue"));
    const QByteArray userState = m_tree->readFile("tmp/rigdock.yml");
    QVERIFY(QFile::remove(m_tree->path("etc/kit/info.txt.tpl")));
    std::unique_ptr<ModifyRunner> runner = runnerFor(m_apache);
    runToEnd(runner.get(), [&] { runner->modifyUser("webuser", "NewPass2"); });
    QCOMPARE(m_recorder.events(), QStringList({"message.modifingUser", "message.errorConfigTplNotExist",
                                               "message.modifyUserError"}));
    QCOMPARE(m_tree->readFile("tmp/rigdock.yml"), userState);
    verifyNoRecordHolds(QStringLiteral("NewPass2"));
}

// The guiless main still sets up a core application, whose event loop the waiting signal spy
// needs.
QTEST_GUILESS_MAIN(TestModifyRunner)
#include "test_modifyrunner.moc"
