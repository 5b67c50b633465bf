// The web server's and the database's own behaviour: authentication variables and file, port
// and account changes.

#include "apacheservice.h"
#include "authfile.h"
#include "constants.h"
#include "definitions.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "mysqlservice.h"
#include "recordingproxy.h"
#include "servicetree.h"
#include "testhost.h"
#include "yamlfile.h"

#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

// Reads from the one GContext instance that the services also publish to, so a test sees a
// service's variables without holding a link to it.
QString var(const QString& name)
{
    return GContext::instance()->var(name);
}

void setVar(const QString& name, const QString& value)
{
    GContext::instance()->setVar(name, value);
}

// htpasswd's verdict on the account and password in the file: its exit code, -1 when it did
// not run.
int htpasswdVerify(const QString& file, const QString& account, const QString& password)
{
    // -v checks a password instead of setting one, and -b takes it from the command line. The
    // htpasswd tool must be found on the PATH.
    QProcess htpasswd;
    htpasswd.start(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), file, account, password});
    // waitForFinished() is false both when the program could not start and when 30 seconds have
    // passed. Either way the result is -1, which no caller can mistake for a match.
    if (!htpasswd.waitForFinished(30000) || htpasswd.exitStatus() != QProcess::NormalExit)
        return -1;
    return htpasswd.exitCode();
}

} // namespace

// The tests keep three places apart where a value can live: the definition passed to apache(), the
// user state written through m_host, and the variables in GContext. Much of what is checked is
// which of them an operation reads or changes. The services are locals of the test functions, so
// they are gone before cleanup() releases the host and the definition they point to.
class TestKinds : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void authConfig_data();
    void authConfig();
    void authVariablesOnEveryCall();
    void apr1MatchesReference_data();
    void apr1MatchesReference();
    void apr1SaltIsRandom();
    void authFileAcceptedByWebServer_data();
    void authFileAcceptedByWebServer();
    void authFileEmptyWithoutPair_data();
    void authFileEmptyWithoutPair();
    void authFileFailuresKeepOldFile_data();
    void authFileFailuresKeepOldFile();
    void writeConfigsWritesAuthFileAfterTemplates();
    void failedTemplateStopsAuthFile();
    void continueOnErrorStillWritesAuthFile();
    void changePortStoresThePort_data();
    void changePortStoresThePort();
    void apacheChangeAccountSetsVariablesOnly();
    void mysqlChangeAccountKeepsTheOldPair();

private:
    std::unique_ptr<ApacheService> apache(const QByteArray& definition = QByteArray());
    // Lays out bin/apache/ with auth/ and conf/, and a template for conf/httpd.conf.
    void layOutWebServer();

    // The host works on a path inside the tree, so the tree is declared first and destroyed last.
    std::unique_ptr<ServiceTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LayeredYaml> m_definition;
};

void TestKinds::init()
{
    m_tree = std::make_unique<ServiceTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
}

void TestKinds::cleanup()
{
    m_definition.reset();
    m_host.reset();
    m_tree.reset();
}

// An empty argument stands for a definition with nothing but port 80. The service gets a raw
// pointer to m_definition, which a second call replaces, so a service from an earlier call must
// not be used after that.
std::unique_ptr<ApacheService> TestKinds::apache(const QByteArray& definition)
{
    m_definition = definitionFrom(definition.isEmpty() ? QByteArray("port: 80") : definition);
    return std::make_unique<ApacheService>(m_host.get(), m_definition.get(), QStringLiteral("apache"));
}

// The template goes under etc/ and the folders under bin/apache/, matching the two halves of a
// config entry: "apache/httpd.conf.tpl|conf/httpd.conf" is read from the first and written to the
// second. Tests that need the auth folder to be missing must not call this.
void TestKinds::layOutWebServer()
{
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/apache/auth")));
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/apache/conf")));
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/apache/httpd.conf.tpl"), "Listen %APACHE_PORT%\n%AUTH_CONFIG%\n"));
}

void TestKinds::authConfig_data()
{
    QTest::addColumn<bool>("enableAuth");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("productCode");
    QTest::addColumn<QString>("expected");

    // Qt Test builds the rows before init() runs, so the tree's root is not known yet;
    // authConfig() puts it in place of <root>. Lines are parted by \r\n, with none after the last.
    const QString inForce = QStringLiteral(
        "AuthName \"kit runner authentication required\"\r\n"
        "AuthType Basic\r\n"
        "AuthUserFile \"<root>bin/apache/auth/.htaccess\"\r\n"
        "Require valid-user");
    QTest::newRow("switched on with account and password") << true << "admin" << "Secret1" << "kit" << inForce;
    // Authentication needs the switch, an account and a password together. This row and the next
    // two take away one of them each, and all fall back to open access.
    QTest::newRow("switched off") << false << "admin" << "Secret1" << "kit" << "Require all granted";
    QTest::newRow("switched on without a password") << true << "admin" << "" << "kit" << "Require all granted";
    QTest::newRow("switched on without an account") << true << "" << "Secret1" << "kit" << "Require all granted";
    // An empty product code leaves its blank behind, so the name starts with a space.
    QTest::newRow("no product code")
        << true << "admin" << "Secret1" << ""
        << QStringLiteral("AuthName \" runner authentication required\"\r\nAuthType Basic\r\n"
                          "AuthUserFile \"<root>bin/apache/auth/.htaccess\"\r\nRequire valid-user");
}

void TestKinds::authConfig()
{
    QFETCH(bool, enableAuth);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, productCode);
    QFETCH(QString, expected);

    m_host->setProductCode(productCode);
    QVERIFY(m_host->setUserValue(QStringLiteral("apache.enableAuth"), enableAuth ? "true" : "false"));
    QVERIFY(m_host->setUserValue(QStringLiteral("apache.account"), account));
    QVERIFY(m_host->setUserValue(QStringLiteral("apache.password"), password));
    // The default definition holds just the port, so the switch and the pair can come from the
    // user state alone.
    const std::unique_ptr<ApacheService> service = apache();
    service->registerVars();
    // replace() changes the fetched copy in place, which is why expected is not const.
    QCOMPARE(var(QStringLiteral("AUTH_CONFIG")), expected.replace("<root>", m_tree->root()));
    // The file's path is published in every row, even where access is open.
    QCOMPARE(var(QStringLiteral("AUTH_FILE")), m_tree->root() + "bin/apache/auth/.htaccess");
}

void TestKinds::authVariablesOnEveryCall()
{
    const std::unique_ptr<ApacheService> service = apache("account: admin\npassword: Secret1");
    // Values planted here show that registerVars() overwrites what it finds, also when
    // authentication is off.
    setVar(QStringLiteral("AUTH_FILE"), QStringLiteral("stale"));
    setVar(QStringLiteral("AUTH_CONFIG"), QStringLiteral("stale"));
    service->registerVars();
    // The definition has a full pair but no enableAuth, and a missing switch counts as off.
    QCOMPARE(var(QStringLiteral("AUTH_CONFIG")), QStringLiteral("Require all granted"));
    QVERIFY(m_host->setUserValue(QStringLiteral("apache.enableAuth"), QStringLiteral("true")));
    // The same service object must pick up the new switch, so the values may not be kept from the
    // first call.
    service->registerVars();
    QVERIFY(var(QStringLiteral("AUTH_CONFIG")).startsWith(QStringLiteral("AuthName")));
    QCOMPARE(var(QStringLiteral("AUTH_FILE")), m_tree->root() + "bin/apache/auth/.htaccess");
}

void TestKinds::apr1MatchesReference_data()
{
    // Computed with "openssl passwd -apr1 -salt <salt> <password>".
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mixed password") << "Secret12" << "abcdefgh" << "$apr1$abcdefgh$UUYzC6AeSsxFy8TsOOawc1";
    QTest::newRow("one character") << "p" << "12345678" << "$apr1$12345678$XsuVNBMt1BhIqqVcUl6NI1";
    QTest::newRow("blank inside") << "pass word" << "./AZaz09" << "$apr1$./AZaz09$bXSgRIVhAuCHhoPOVVKxb1";
    // A salt shorter than eight characters is used as it is, without padding.
    QTest::newRow("short salt and backslashes") << "\\back\\slash" << "xyz" << "$apr1$xyz$IQAwIl21QPt9YowAcbk4g0";
    QTest::newRow("empty password") << "" << "saltsalt" << "$apr1$saltsalt$a8ml/vK5HEjiZ5oypDWA7/";
    // The hash has to run over the UTF-8 bytes: these 7 characters are 11 bytes, as four of them
    // take two.
    QTest::newRow("UTF-8 password") << QString::fromUtf8("ünïcödé") << "Q1w2E3r4" << "$apr1$Q1w2E3r4$/eZ9MWhWErIxK2RnJHC4J0";
    // The algorithm takes the password length in steps of 16 bytes. This row fills one step
    // exactly; the next, with 35 characters, needs 16 + 16 + 3.
    QTest::newRow("exactly 16 characters") << "0123456789abcdef" << "lOnGsAlT" << "$apr1$lOnGsAlT$aQ2/v5..htdKlzOEHaXXI/";
    QTest::newRow("longer than 16 characters")
        << "aVeryLongPasswordOfMoreThan16Chars!" << "lOnGsAlT" << "$apr1$lOnGsAlT$E5RD2/3FhM9v0.tOL2S5E0";
}

void TestKinds::apr1MatchesReference()
{
    QFETCH(QString, password);
    QFETCH(QString, salt);
    QFETCH(QString, expected);
    QCOMPARE(apr1Hash(password, salt), expected);
}

void TestKinds::apr1SaltIsRandom()
{
    // Without a salt argument apr1Hash makes one up, so two hashes of the same password differ.
    const QString first = apr1Hash(QStringLiteral("Secret1"));
    const QString second = apr1Hash(QStringLiteral("Secret1"));
    QVERIFY(first != second);
    // Eight salt characters, then 22 for the digest: 128 bits at six bits a character need 21 and
    // a third.
    const QRegularExpression form(QStringLiteral("^\\$apr1\\$[./0-9A-Za-z]{8}\\$[./0-9A-Za-z]{22}$"));
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    // The prefix "$apr1$" fills positions 0 to 5, so the salt is the eight characters from
    // position 6. Hashing again with it must give the same text, which proves that the salt shown
    // is the one used.
    QCOMPARE(apr1Hash(QStringLiteral("Secret1"), first.mid(6, 8)), first);
}

void TestKinds::authFileAcceptedByWebServer_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain pair") << "admin" << "Secret12";
    QTest::newRow("password with blanks and quotes") << "webuser" << "a b\"c%d";
    QTest::newRow("UTF-8 password") << "admin" << QString::fromUtf8("密码Pw1");
    QTest::newRow("long password") << "admin" << "aVeryLongPasswordOfMoreThan16Chars!";
}

void TestKinds::authFileAcceptedByWebServer()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/apache/auth")));
    const QString file = m_tree->path("bin/apache/auth/.htaccess");
    QString failedPath;
    // The auth folder is made above because writeAuthFile does not create it; a missing folder is
    // one of its failures.
    QVERIFY(writeAuthFile(file, account, password, &failedPath));
    QCOMPARE(htpasswdVerify(file, account, password), 0);
    // Greater than 0 rather than just not 0, since -1 would mean that htpasswd gave no verdict.
    QVERIFY(htpasswdVerify(file, account, password + QLatin1Char('x')) > 0);
    const QByteArray content = m_tree->readFile(QStringLiteral("bin/apache/auth/.htaccess"));
    QVERIFY(!content.contains(password.toUtf8()));
    QVERIFY(content.startsWith(account.toUtf8() + ":$apr1$"));
    QCOMPARE(content.count('\n'), 1);
    // The mask keeps the read, write and execute bits, one hex digit each for owner, current user,
    // group and others. The flags add up to 0x6644, which is mode 644 in Unix terms. The user
    // digit equals the owner's because the test itself owns the file.
    QCOMPARE(QFileInfo(file).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                 | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void TestKinds::authFileEmptyWithoutPair_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty password") << "admin" << "";
    QTest::newRow("empty account") << "" << "Secret12";
}

// Half a pair is not an error: the call succeeds and empties the file, so an account from an
// earlier pair does not stay in it.
void TestKinds::authFileEmptyWithoutPair()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/apache/auth/.htaccess"), "old:line\n"));
    QString failedPath;
    QVERIFY(writeAuthFile(m_tree->path("bin/apache/auth/.htaccess"), account, password, &failedPath));
    QCOMPARE(m_tree->readFile(QStringLiteral("bin/apache/auth/.htaccess")), QByteArray());
}

// The reported path is the folder when that is missing, otherwise the file itself. A colon parts
// account and hash in the file and a line break ends the entry, so neither can be part of an
// account name.
void TestKinds::authFileFailuresKeepOldFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("failedPath");
    QTest::newRow("missing auth folder") << "bin/apache/noauth/.htaccess" << "admin" << "bin/apache/noauth";
    QTest::newRow("account with a colon") << "bin/apache/auth/.htaccess" << "ad:min" << "bin/apache/auth/.htaccess";
    QTest::newRow("account with a blank") << "bin/apache/auth/.htaccess" << "ad min" << "bin/apache/auth/.htaccess";
    QTest::newRow("account with a line break") << "bin/apache/auth/.htaccess" << "ad\nmin" << "bin/apache/auth/.htaccess";
    QTest::newRow("file that is a folder") << "bin/apache/auth/taken" << "admin" << "bin/apache/auth/taken";
}

void TestKinds::authFileFailuresKeepOldFile()
{
    QFETCH(QString, file);
    QFETCH(QString, account);
    QFETCH(QString, failedPath);
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/apache/auth/.htaccess"), "old:line\n"));
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/apache/auth/taken")));
    QString reported;
    QVERIFY(!writeAuthFile(m_tree->path(file), account, QStringLiteral("Secret12"), &reported));
    QCOMPARE(reported, m_tree->path(failedPath));
    // Checked in all rows, including those that aim at another path: a failed write leaves the
    // existing file as it was.
    QCOMPARE(m_tree->readFile(QStringLiteral("bin/apache/auth/.htaccess")), QByteArray("old:line\n"));
}

void TestKinds::writeConfigsWritesAuthFileAfterTemplates()
{
    layOutWebServer();
    const std::unique_ptr<ApacheService> service = apache("port: 80\nconfig: ['apache/httpd.conf.tpl|conf/httpd.conf']");
    QVERIFY(m_host->setUserValue(QStringLiteral("apache.enableAuth"), QStringLiteral("true")));
    QVERIFY(m_host->setUserValue(QStringLiteral("apache.account"), QStringLiteral("old")));
    QVERIFY(m_host->setUserValue(QStringLiteral("apache.password"), QStringLiteral("OldPass1")));
    service->registerVars();
    // An account change in flight: the variables hold the new pair, the user state the old one.
    service->changeAccount(QStringLiteral("fresh"), QStringLiteral("NewPass1"));
    RecordingProxy proxy;
    // Both outputs depend on the variables: the template through %AUTH_CONFIG%, the auth file
    // through the account and password. registerVars() must therefore have run before.
    QVERIFY(service->writeConfigs(false, &proxy));
    QCOMPARE(proxy.events(), QStringList());
    const QString file = m_tree->path("bin/apache/auth/.htaccess");
    // The new pair is in the variables alone at this point, so a match shows that the file was not
    // written from the user state.
    QCOMPARE(htpasswdVerify(file, QStringLiteral("fresh"), QStringLiteral("NewPass1")), 0);
    QVERIFY(htpasswdVerify(file, QStringLiteral("old"), QStringLiteral("OldPass1")) != 0);
    QVERIFY(m_tree->readFile(QStringLiteral("bin/apache/conf/httpd.conf")).contains("AuthType Basic"));
}

void TestKinds::failedTemplateStopsAuthFile()
{
    // The auth folder exists here, so the old line can survive just because the write was not
    // attempted.
    layOutWebServer();
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/apache/auth/.htaccess"), "old:line\n"));
    const std::unique_ptr<ApacheService> service =
        apache("port: 80\naccount: admin\npassword: Secret12\nconfig: ['apache/missing.tpl|conf/httpd.conf']");
    service->registerVars();
    RecordingProxy proxy;
    QVERIFY(!service->writeConfigs(false, &proxy));
    QCOMPARE(proxy.events(), QStringList {"message.errorConfigTplNotExist"});
    QCOMPARE(m_tree->readFile(QStringLiteral("bin/apache/auth/.htaccess")), QByteArray("old:line\n"));
}

void TestKinds::continueOnErrorStillWritesAuthFile()
{
    // layOutWebServer() is not used, as it would create the auth folder whose absence is tested
    // first.
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/apache/conf")));
    const std::unique_ptr<ApacheService> service =
        apache("port: 80\naccount: admin\npassword: Secret12\nconfig: ['apache/missing.tpl|conf/httpd.conf']");
    service->registerVars();
    RecordingProxy proxy;
    QVERIFY(!service->writeConfigs(true, &proxy));
    // No auth/ folder: the template's error, then the file's, with the folder as extra.
    QCOMPARE(proxy.events(), (QStringList {"message.errorConfigTplNotExist", "message.errorConfigNotExist"}));
    const MsgResult last = proxy.messages().last();
    QVERIFY(last.isError);
    QCOMPARE(last.extra, m_tree->root() + "bin/apache/auth");
    QCOMPARE(last.serviceId, QStringLiteral("apache"));
    QCOMPARE(last.param0, QStringLiteral("Apache"));
    QCOMPARE(last.param1, QStringLiteral("80"));

    // Second round: the template still fails, but the auth file can now be written. The result
    // stays false because of the template.
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/apache/auth")));
    // Drops the first round's entries, so the comparison below sees this round alone.
    proxy.clear();
    QVERIFY(!service->writeConfigs(true, &proxy));
    QCOMPARE(proxy.events(), QStringList {"message.errorConfigTplNotExist"});
    // enableAuth is not set in this test, so the file is written from the pair whether or not
    // authentication is switched on.
    QCOMPARE(htpasswdVerify(m_tree->path("bin/apache/auth/.htaccess"), "admin", "Secret12"), 0);
    // The password must not show up in what the user gets to read about a failure.
    for (const MsgResult& msg : proxy.messages())
        QVERIFY(!msg.extra.contains(QStringLiteral("Secret12")));
}

void TestKinds::changePortStoresThePort_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("web server") << "apache";
    QTest::newRow("database") << "mysql";
}

// Both kinds must treat a port the same way: set the variable and store the value in the user
// state at once. The definition says 80, so port() returning 8081 shows that the user state wins
// over it.
void TestKinds::changePortStoresThePort()
{
    QFETCH(QString, id);
    m_definition = definitionFrom("port: 80");
    std::unique_ptr<Service> service;
    if (id == QLatin1String("apache"))
        service = std::make_unique<ApacheService>(m_host.get(), m_definition.get(), id);
    else
        service = std::make_unique<MysqlService>(m_host.get(), m_definition.get(), id);
    const ChangeResult result = service->changePort(QStringLiteral("8081"));
    QVERIFY(!result.failed);
    QCOMPARE(result.message, QString());
    QCOMPARE(var(id.toUpper() + "_PORT"), QStringLiteral("8081"));
    // A separate YamlFile reads the state back from disk, which proves that the change was saved
    // and not just held by the host.
    const YamlFile reread(m_tree->userStatePath());
    QCOMPARE(reread.getString(id + ".port"), QStringLiteral("8081"));
    QCOMPARE(service->port(), QStringLiteral("8081"));
}

void TestKinds::apacheChangeAccountSetsVariablesOnly()
{
    const std::unique_ptr<ApacheService> service = apache("account: admin\npassword: Secret12");
    service->registerVars();
    const ChangeResult result = service->changeAccount(QStringLiteral("other"), QStringLiteral("Other123"));
    QVERIFY(!result.failed);
    QCOMPARE(var(QStringLiteral("APACHE_ACCOUNT")), QStringLiteral("other"));
    QCOMPARE(var(QStringLiteral("APACHE_PASSWORD")), QStringLiteral("Other123"));
    // Nothing in this test writes the user state, so the file would exist only if changeAccount
    // had stored something. Unlike changePort, it leaves storing to its caller, and account()
    // still gives the definition's value.
    QVERIFY(!QFile::exists(m_tree->userStatePath()));
    QCOMPARE(service->account(), QStringLiteral("admin"));
}

void TestKinds::mysqlChangeAccountKeepsTheOldPair()
{
    m_definition = definitionFrom("account: root\npassword: Old1pass");
    MysqlService service(m_host.get(), m_definition.get(), QStringLiteral("mysql"));
    service.registerVars();
    // Before any change, registerVars() publishes the current password as the old one too.
    QCOMPARE(var(QStringLiteral("MYSQL_PASSWORD_OLD")), QStringLiteral("Old1pass"));

    const ChangeResult result = service.changeAccount(QStringLiteral("root"), QStringLiteral("New1pass"));
    QVERIFY(!result.failed);
    QCOMPARE(var(QStringLiteral("MYSQL_ACCOUNT_OLD")), QStringLiteral("root"));
    // During the change both passwords are available side by side, so a command can refer to the
    // old one and the new one.
    QCOMPARE(var(QStringLiteral("MYSQL_PASSWORD_OLD")), QStringLiteral("Old1pass"));
    QCOMPARE(var(QStringLiteral("MYSQL_ACCOUNT")), QStringLiteral("root"));
    QCOMPARE(var(QStringLiteral("MYSQL_PASSWORD")), QStringLiteral("New1pass"));
    QVERIFY(!QFile::exists(m_tree->userStatePath()));

    // The caller stores the new pair; the next publication makes the old pair the new one.
    QVERIFY(m_host->setUserValue(QStringLiteral("mysql.password"), QStringLiteral("New1pass")));
    service.registerVars();
    QCOMPARE(var(QStringLiteral("MYSQL_PASSWORD_OLD")), QStringLiteral("New1pass"));
    QCOMPARE(var(QStringLiteral("MYSQL_PASSWORD")), QStringLiteral("New1pass"));
}

// QTEST_MAIN picks the application class by the Qt modules in use. As the Q_OBJECT class is
// declared in this .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestKinds)
#include "test_kinds.moc"
