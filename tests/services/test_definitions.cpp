// What a service answers from its definition and the user state, for every kind.

#include "apacheservice.h"
#include "definitions.h"
#include "gcontext.h"
#include "groupservice.h"
#include "layeredyaml.h"
#include "mysqlservice.h"
#include "ponderaservice.h"
#include "productservice.h"
#include "servicekinds.h"
#include "servicetree.h"
#include "testhost.h"

#include <QDesktopServices>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace {

using Reader = std::function<QString(ServiceBase*)>;

// Turns booleans into text, so that one QString column can hold the expected answer of every
// reader.
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes a list of pairs as one text: ("a.tpl", "a.conf") with the separator ">" becomes
// "a.tpl>a.conf", further pairs follow after ";", and an empty list gives an empty text.
QString pairs(const QList<QPair<QString, QString>>& list, const QString& separator)
{
    QStringList texts;
    for (const QPair<QString, QString>& pair : list)
        texts.append(pair.first + separator + pair.second);
    return texts.join(QLatin1Char(';'));
}

// Maps the reader column of a data row to the call it stands for. The code, isBackupEnabled and
// backupScript entries cast without a check, so rows using them must have the kind "product".
const QMap<QString, Reader>& readerTable()
{
    static const QMap<QString, Reader> table = {
        {"serviceName", [](ServiceBase* s) { return s->serviceName(); }},
        {"isWindowsService", [](ServiceBase* s) { return yesNo(s->isWindowsService()); }},
        {"path", [](ServiceBase* s) { return s->path(); }},
        {"title", [](ServiceBase* s) { return s->title(); }},
        {"port", [](ServiceBase* s) { return s->port(); }},
        {"definitionPort", [](ServiceBase* s) { return s->definitionPort(); }},
        {"hasPort", [](ServiceBase* s) { return yesNo(s->hasPort()); }},
        {"fixPort", [](ServiceBase* s) { return yesNo(s->fixPort()); }},
        {"ignore", [](ServiceBase* s) { return yesNo(s->ignore()); }},
        {"autoPorts", [](ServiceBase* s) {
             // An empty list and a rejected one both give an empty text here.
             QStringList ports;
             for (const uint port : s->autoPorts())
                 ports.append(QString::number(port));
             return ports.join(QLatin1Char(','));
         }},
        {"account", [](ServiceBase* s) { return s->account(); }},
        {"password", [](ServiceBase* s) { return s->password(); }},
        {"hasAccount", [](ServiceBase* s) { return yesNo(s->hasAccount()); }},
        {"authEnabled", [](ServiceBase* s) { return yesNo(s->authEnabled()); }},
        {"authInForce", [](ServiceBase* s) { return yesNo(s->authInForce()); }},
        {"accountEditable", [](ServiceBase* s) { return yesNo(s->accountEditable()); }},
        {"version", [](ServiceBase* s) { return s->version(); }},
        {"launch", [](ServiceBase* s) { return s->launch(); }},
        {"exe", [](ServiceBase* s) { return s->exe(); }},
        {"exeFileName", [](ServiceBase* s) { return s->exeFileName(); }},
        {"versionCommand", [](ServiceBase* s) { return s->versionCommand(); }},
        {"configFiles", [](ServiceBase* s) { return pairs(s->configFiles(), QStringLiteral(">")); }},
        {"commands", [](ServiceBase* s) { return pairs(s->commands(), QStringLiteral(":")); }},
        {"templatePath", [](ServiceBase* s) { return s->templatePath(QStringLiteral("web/a.tpl")); }},
        {"targetPath", [](ServiceBase* s) { return s->targetPath(QStringLiteral("conf/a.conf")); }},
        {"code", [](ServiceBase* s) { return static_cast<ProductService*>(s)->code(); }},
        {"isBackupEnabled", [](ServiceBase* s) { return yesNo(static_cast<ProductService*>(s)->isBackupEnabled()); }},
        {"backupScript", [](ServiceBase* s) { return static_cast<ProductService*>(s)->backupScript(); }},
    };
    return table;
}

// A service of one kind: "service" (by its id, through makeService), "product", or "member"
// (the first member of a group titled by the shipped side's "title").
struct Built {
    // The service works on a raw pointer to this definition. Members are destroyed in reverse
    // order, so the definition must stay declared before the service to outlive it.
    std::unique_ptr<LayeredYaml> definition;
    std::unique_ptr<Service> service;
    // Not owned: either the service itself or a member inside it, so it is valid only as long as
    // the service is.
    ServiceBase* subject = nullptr;
};

// "group" gives the group itself and "member" its first member. Any kind not named here goes
// through makeService, where the id picks the class.
Built build(ServiceHost* host, const QString& kind, const QString& id, const QByteArray& installation,
            const QByteArray& shipped)
{
    Built built;
    built.definition = definitionFrom(installation, shipped);
    if (kind == QLatin1String("product")) {
        built.service = std::make_unique<ProductService>(host, built.definition.get(), id);
    } else if (kind == QLatin1String("group") || kind == QLatin1String("member")) {
        built.service = std::make_unique<GroupService>(host, built.definition.get(), id);
    } else {
        built.service.reset(makeService(host, built.definition.get(), id));
    }
    built.subject = built.service.get();
    // value(0) answers null for a group without members, and readers() checks for that before it
    // uses the subject.
    if (kind == QLatin1String("member"))
        built.subject = static_cast<GroupService*>(built.service.get())->members().value(0);
    return built;
}

// Receives what the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this by the name passed to setUrlHandler, so it has to remain a slot
    // called "open".
    void open(const QUrl& url) { urls.append(url); }
};

// Marks a context variable that a call has not touched. The leading control character keeps it
// apart from the values the rows expect.
const QString kUnset = QStringLiteral("\x01unset");

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row starts with a fresh folder
// tree and host. A test that needs user state writes tmp/rigdock.yml first and then replaces the
// host. GContext, the desktop handlers, the message handler and PATH belong to the whole process,
// so tests that use them have to set or restore them themselves.
class TestDefinitions : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readers_data();
    void readers();
    void protectedPasswordReadsBackRevealed();
    void registerVars_data();
    void registerVars();
    void nonTextElementsRaise_data();
    void nonTextElementsRaise();
    void wrongKindsAnswerDefaultsWithDebugLine();
    void kindFollowsTheId_data();
    void kindFollowsTheId();
    void openVisitUrl_data();
    void openVisitUrl();
    void openLogOpensFileUrl();
    void operationMutexBelongsToTheService();
    void noWindowsServiceRunsWithoutAsking();

private:
    // Declared before the host, so that the tree also goes last when the object is destroyed
    // without cleanup().
    std::unique_ptr<ServiceTree> m_tree;
    std::unique_ptr<TestHost> m_host;
};

void TestDefinitions::init()
{
    m_tree = std::make_unique<ServiceTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
}

void TestDefinitions::cleanup()
{
    // The host goes first, because its user state file lies inside the tree.
    m_host.reset();
    m_tree.reset();
}

// Each row names a kind, an id, the two definition layers, the user state, a reader from
// readerTable() and the expected text. "<root>" stands for the root of the temporary tree, which
// is known only at run time.
void TestDefinitions::readers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QByteArray>("shipped");
    QTest::addColumn<QByteArray>("userState");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("expected");

    const QByteArray none;
    QTest::newRow("serviceName missing gives the id") << "service" << "web" << QByteArray("port: 1") << none << none << "serviceName" << "web";
    QTest::newRow("serviceName given") << "service" << "web" << QByteArray("serviceName: RigWeb") << none << none << "serviceName" << "RigWeb";
    // The exact text false turns a definition into something that is no Windows service. The
    // comparison is case-sensitive, so FALSE is an ordinary name, and a missing name falls back to
    // the id and counts as a service.
    QTest::newRow("serviceName false is its text") << "service" << "kit" << QByteArray("serviceName: 'false'") << none << none << "serviceName" << "false";
    QTest::newRow("serviceName false is no Windows service") << "service" << "kit" << QByteArray("serviceName: 'false'") << none << none << "isWindowsService" << "false";
    QTest::newRow("serviceName FALSE is a Windows service") << "service" << "kit" << QByteArray("serviceName: 'FALSE'") << none << none << "isWindowsService" << "true";
    QTest::newRow("serviceName missing is a Windows service") << "service" << "web" << none << none << none << "isWindowsService" << "true";
    QTest::newRow("path missing gives bin/apache/") << "service" << "apache" << none << none << none << "path" << "<root>bin/apache/";
    QTest::newRow("path given") << "service" << "web" << QByteArray("path: www/") << none << none << "path" << "<root>bin/www/";
    QTest::newRow("path with backslashes") << "service" << "web" << QByteArray("path: 'a\\b\\'") << none << none << "path" << "<root>bin/a/b/";
    QTest::newRow("installation path over shipped") << "service" << "web" << QByteArray("path: new/") << QByteArray("path: old/") << none << "path" << "<root>bin/new/";
    // The first letter of the id is raised, db to Db, but an id of one letter stays as it is.
    QTest::newRow("title from the id") << "service" << "db" << none << none << none << "title" << "Db";
    QTest::newRow("title of a one-letter id") << "service" << "x" << none << none << none << "title" << "x";
    QTest::newRow("title given") << "service" << "mysql" << QByteArray("title: MySQL") << none << none << "title" << "MySQL";
    // A member is written as a map whose null-valued key is its id. Its title is the group's
    // title, a dot and its own: Db and Mysql give Db.Mysql.
    QTest::newRow("member title") << "member" << "db" << QByteArray("serviceName: [{mysql: ~}]") << none << none << "title" << "Db.Mysql";
    QTest::newRow("member title below a titled group") << "member" << "db" << QByteArray("title: Store\nserviceName: [{mysql: ~, title: SQL}]") << none << none << "title" << "Store.SQL";
    QTest::newRow("user port 8081 over 80") << "service" << "web" << QByteArray("port: 80") << none << QByteArray("web: {port: '8081'}") << "port" << "8081";
    // An empty user value counts as not set, so clearing the field brings the definition's port
    // back instead of removing it.
    QTest::newRow("empty user port leaves 80") << "service" << "web" << QByteArray("port: 80") << none << QByteArray("web: {port: ''}") << "port" << "80";
    QTest::newRow("definitionPort ignores the user") << "service" << "web" << QByteArray("port: 80") << none << QByteArray("web: {port: '8081'}") << "definitionPort" << "80";
    // A null or a map in the definition reads as no port.
    QTest::newRow("null port answers empty") << "service" << "web" << none << QByteArray("port: ~") << none << "port" << "";
    QTest::newRow("port as a map answers empty") << "service" << "web" << QByteArray("port: {a: 1}") << none << none << "port" << "";
    // A null in the installation layer does not hide the shipped value.
    QTest::newRow("null installation port lets the shipped one through") << "service" << "web" << QByteArray("port: ~") << QByteArray("port: 80") << none << "port" << "80";
    // A user value of the wrong kind is passed over in the same way as an empty one.
    QTest::newRow("user port of the wrong kind") << "service" << "web" << QByteArray("port: 80") << none << QByteArray("web: {port: [1]}") << "port" << "80";
    QTest::newRow("hasPort with a port") << "service" << "web" << QByteArray("port: 80") << none << none << "hasPort" << "true";
    // hasPort needs a port that may change, so a fixed port answers false although 80 is given.
    QTest::newRow("hasPort with a fixed port") << "service" << "web" << QByteArray("port: 80\nfixPort: true") << none << none << "hasPort" << "false";
    QTest::newRow("fixPort that is no boolean") << "service" << "web" << QByteArray("fixPort: maybe") << none << none << "fixPort" << "false";
    QTest::newRow("ignore given") << "service" << "web" << QByteArray("ignore: yes") << none << none << "ignore" << "true";
    // The installation's list replaces the shipped one and is not merged with it: 81,89 and not
    // 1,2,81,89.
    QTest::newRow("autoPorts installation list") << "service" << "web" << QByteArray("autoPorts: [81, 89]") << QByteArray("autoPorts: [1, 2]") << none << "autoPorts" << "81,89";
    // One element that is no number empties the whole list; the 81 is not kept.
    QTest::newRow("autoPorts with a word") << "service" << "web" << QByteArray("autoPorts: [81, x]") << none << none << "autoPorts" << "";
    // Only an element with exactly one bar makes a pair, so both "nobar" and "x|y|z" are dropped.
    QTest::newRow("config one pair of three") << "service" << "web" << QByteArray("config: ['a.tpl|a.conf', 'nobar', 'x|y|z']") << none << none << "configFiles" << "a.tpl>a.conf";
    QTest::newRow("config none") << "service" << "web" << none << none << none << "configFiles" << "";
    // A single text is taken as a list of one element.
    QTest::newRow("config as one text") << "service" << "web" << QByteArray("config: 'a|b'") << none << none << "configFiles" << "a>b";
    QTest::newRow("config with an empty template") << "service" << "web" << QByteArray("config: ['|b']") << none << none << "configFiles" << ">b";
    // The result follows the stages before, installer, after, and not the order of the keys in the
    // file. Within a stage the order of the list is kept.
    QTest::newRow("commands in stage order") << "service" << "web" << QByteArray("afterCommand: [c]\nbeforeCommand: a\nserviceCommand: [b1, b2]") << none << none << "commands" << "before:a;installer:b1;installer:b2;after:c";
    QTest::newRow("empty command kept") << "service" << "web" << QByteArray("afterCommand: ['']") << none << none << "commands" << "after:";
    // The bar separates the program from the arguments of its version query. Without a second part
    // the query uses --version.
    QTest::newRow("exePath without arguments") << "service" << "web" << QByteArray("exePath: bin/web.exe") << none << none << "versionCommand" << "<root>bin/web/bin/web.exe --version";
    QTest::newRow("exePath with arguments") << "service" << "web" << QByteArray("exePath: 'bin/web.exe|-V'") << none << none << "versionCommand" << "<root>bin/web/bin/web.exe -V";
    QTest::newRow("exePath empty") << "service" << "web" << none << none << none << "versionCommand" << "<root>bin/web/ --version";
    QTest::newRow("exePath empty gives no file name") << "service" << "web" << none << none << none << "exeFileName" << "";
    QTest::newRow("exePath file name") << "service" << "web" << QByteArray("exePath: 'bin\\web.exe|-V'") << none << none << "exeFileName" << "web.exe";
    QTest::newRow("exe below the folder") << "service" << "web" << QByteArray("exePath: 'bin\\web.exe'") << none << none << "exe" << "<root>bin/web/bin/web.exe";
    // The web server has its own default, -version, which a second part replaces.
    QTest::newRow("apache version option") << "service" << "apache" << QByteArray("exePath: bin/httpd.exe") << none << none << "versionCommand" << "<root>bin/apache/bin/httpd.exe -version";
    QTest::newRow("apache second part") << "service" << "apache" << QByteArray("exePath: 'bin/httpd.exe|-v'") << none << none << "versionCommand" << "<root>bin/apache/bin/httpd.exe -v";
    // A bar with nothing after it still counts as a second part: the default is replaced by an
    // empty text, and the blank after the program remains.
    QTest::newRow("apache empty second part") << "service" << "apache" << QByteArray("exePath: 'bin/httpd.exe|'") << none << none << "versionCommand" << "<root>bin/apache/bin/httpd.exe ";
    // The "web" in the answer comes from the argument in readerTable(), not from the id: the path
    // is etc/ plus the relative name.
    QTest::newRow("template below etc") << "service" << "web" << none << none << none << "templatePath" << "<root>etc/web/a.tpl";
    QTest::newRow("target below the folder") << "service" << "web" << QByteArray("path: www/") << none << none << "targetPath" << "<root>bin/www/conf/a.conf";
    // Products live below app/, where services live below bin/. A given path replaces the code as
    // the folder name, as the next row shows.
    QTest::newRow("product folder app/<code>/") << "product" << "kit" << QByteArray("code: kit") << none << none << "path" << "<root>app/kit/";
    QTest::newRow("product path given") << "product" << "kit" << QByteArray("code: kit\npath: site/") << none << none << "path" << "<root>app/site/";
    QTest::newRow("product code") << "product" << "kit" << QByteArray("code: kit") << none << none << "code" << "kit";
    QTest::newRow("product backup on by default") << "product" << "kit" << none << none << none << "isBackupEnabled" << "true";
    QTest::newRow("product backup off") << "product" << "kit" << QByteArray("backup: {enabled: false}") << none << none << "isBackupEnabled" << "false";
    // The backup switch falls back to on when it cannot be read as a boolean, while fixPort and
    // enableAuth fall back to off.
    QTest::newRow("product backup switch no boolean") << "product" << "kit" << QByteArray("backup: {enabled: sometimes}") << none << none << "isBackupEnabled" << "true";
    QTest::newRow("product backup script") << "product" << "kit" << QByteArray("backup: {script: 'x.bat'}") << none << none << "backupScript" << "x.bat";
    QTest::newRow("user account over the definition") << "service" << "web" << QByteArray("account: admin") << none << QByteArray("web: {account: bob}") << "account" << "bob";
    QTest::newRow("plain user password read unchanged") << "service" << "web" << QByteArray("password: a") << none << QByteArray("web: {password: Plain1x}") << "password" << "Plain1x";
    QTest::newRow("mysql account from the definition") << "service" << "mysql" << QByteArray("account: root") << none << QByteArray("mysql: {account: ''}") << "account" << "root";
    QTest::newRow("mysql account not editable") << "service" << "mysql" << none << none << none << "accountEditable" << "false";
    QTest::newRow("plain account editable") << "service" << "web" << none << none << none << "accountEditable" << "true";
    // An account name alone is not enough; name and password both have to be there.
    QTest::newRow("hasAccount needs a password") << "service" << "web" << QByteArray("account: a") << none << none << "hasAccount" << "false";
    // The user has switched authentication on, but it is in force only with a complete account.
    // The next row adds the password and gets true.
    QTest::newRow("authentication on without a password") << "service" << "apache" << QByteArray("account: a") << none << QByteArray("apache: {enableAuth: true}") << "authInForce" << "false";
    QTest::newRow("authentication in force") << "service" << "apache" << QByteArray("account: a\npassword: b") << none << QByteArray("apache: {enableAuth: true}") << "authInForce" << "true";
    QTest::newRow("authentication switch no boolean") << "service" << "apache" << none << none << QByteArray("apache: {enableAuth: perhaps}") << "authEnabled" << "false";
    QTest::newRow("version launch and the like") << "service" << "web" << QByteArray("version: '2.4'") << none << none << "version" << "2.4";
}

void TestDefinitions::readers()
{
    QFETCH(QString, kind);
    QFETCH(QString, id);
    QFETCH(QByteArray, installation);
    QFETCH(QByteArray, shipped);
    QFETCH(QByteArray, userState);
    QFETCH(QString, reader);
    QFETCH(QString, expected);

    // The host from init() was made before this file was written, so a new one takes its place.
    QVERIFY(m_tree->writeFile(QStringLiteral("tmp/rigdock.yml"), userState));
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    const Built built = build(m_host.get(), kind, id, installation, shipped);
    QVERIFY(built.subject);
    // A misspelled reader would give an empty function, and calling that throws. This check
    // reports the name instead.
    QVERIFY2(readerTable().contains(reader), qPrintable(reader));
    // replace() changes the string in place, so it works on a copy of the expected text.
    QCOMPARE(readerTable().value(reader)(built.subject), QString(expected).replace("<root>", m_tree->root()));
}

// Saving goes through the host and reading through the service. The file must not contain the
// plain text, yet the service must answer with it. The service was built before the value was set,
// so password() has to look at the user state when it is called.
void TestDefinitions::protectedPasswordReadsBackRevealed()
{
    const Built built = build(m_host.get(), "service", "mysql", "password: fromDefinition", QByteArray());
    QVERIFY(m_host->setUserValue(QStringLiteral("mysql.password"), QStringLiteral("S3cretPw")));
    QVERIFY(!m_tree->readFile(QStringLiteral("tmp/rigdock.yml")).contains("S3cretPw"));
    QCOMPARE(built.service->password(), QStringLiteral("S3cretPw"));
}

// The expected lists are sorted by variable name, because registerVars() collects them from a
// QMap, which iterates in key order. The prefix is the id in capitals.
void TestDefinitions::registerVars_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("plain service publishes six")
        << "service" << "web" << QByteArray("serviceName: RigWeb\nport: 81\naccount: u\npassword: p\nexePath: w.exe")
        << QStringList {"WEB_ACCOUNT=u", "WEB_EXE=<root>bin/web/w.exe", "WEB_PASSWORD=p", "WEB_PATH=<root>bin/web/",
                        "WEB_PORT=81", "WEB_SER_NAME=RigWeb"};
    // The text false is published as it stands, so a reader of TOOL_SER_NAME can tell that there
    // is no service.
    QTest::newRow("service that is none publishes false as its name")
        << "service" << "tool" << QByteArray("serviceName: 'false'")
        << QStringList {"TOOL_ACCOUNT=", "TOOL_EXE=<root>bin/tool/", "TOOL_PASSWORD=", "TOOL_PATH=<root>bin/tool/",
                        "TOOL_PORT=", "TOOL_SER_NAME=false"};
    // The two AUTH_ names carry no id prefix. Without authentication in force, AUTH_CONFIG grants
    // access to all.
    QTest::newRow("web server adds AUTH_FILE and AUTH_CONFIG")
        << "service" << "apache" << QByteArray("port: 80")
        << QStringList {"APACHE_ACCOUNT=", "APACHE_EXE=<root>bin/apache/", "APACHE_PASSWORD=", "APACHE_PATH=<root>bin/apache/",
                        "APACHE_PORT=80", "APACHE_SER_NAME=apache", "AUTH_CONFIG=Require all granted",
                        "AUTH_FILE=<root>bin/apache/auth/.htaccess"};
    // The old pair starts out equal to the current account and password.
    QTest::newRow("database adds the old pair")
        << "service" << "mysql" << QByteArray("account: root\npassword: Pw1abc")
        << QStringList {"MYSQL_ACCOUNT=root", "MYSQL_ACCOUNT_OLD=root", "MYSQL_EXE=<root>bin/mysql/", "MYSQL_PASSWORD=Pw1abc",
                        "MYSQL_PASSWORD_OLD=Pw1abc", "MYSQL_PATH=<root>bin/mysql/", "MYSQL_PORT=", "MYSQL_SER_NAME=mysql"};
    // The port and account in this definition are there to show that a product does not publish
    // them.
    QTest::newRow("product publishes only its path")
        << "product" << "kit" << QByteArray("code: kit\nport: 80\naccount: a") << QStringList {"KIT_PATH=<root>app/kit/"};
    // DB_SER_NAME is empty, because serviceName holds the list of members here and not a name.
    QTest::newRow("group publishes its own, then each member's")
        << "group" << "db" << QByteArray("serviceName: [{one: ~, port: 1}, {two: ~}]")
        << QStringList {"DB_ACCOUNT=", "DB_EXE=<root>bin/db/", "DB_PASSWORD=", "DB_PATH=<root>bin/db/", "DB_PORT=",
                        "DB_SER_NAME=", "ONE_ACCOUNT=", "ONE_EXE=<root>bin/one/", "ONE_PASSWORD=", "ONE_PATH=<root>bin/one/",
                        "ONE_PORT=1", "ONE_SER_NAME=one", "TWO_ACCOUNT=", "TWO_EXE=<root>bin/two/", "TWO_PASSWORD=",
                        "TWO_PATH=<root>bin/two/", "TWO_PORT=", "TWO_SER_NAME=two"};
    // A member with the group's id overwrites the group's variables: the members come last.
    QTest::newRow("member after the group")
        << "group" << "db" << QByteArray("serviceName: [{db: ~, path: inner/, port: 7}]")
        << QStringList {"DB_ACCOUNT=", "DB_EXE=<root>bin/inner/", "DB_PASSWORD=", "DB_PATH=<root>bin/inner/", "DB_PORT=7",
                        "DB_SER_NAME=db"};
    // Both members have the id web and so write the same variables. The later one wins, which
    // leaves WEB_PORT=2 and no trace of port 1.
    QTest::newRow("later member after earlier one")
        << "group" << "db" << QByteArray("serviceName: [{web: ~, port: 1}, {web: ~, port: 2}]")
        << QStringList {"DB_ACCOUNT=", "DB_EXE=<root>bin/db/", "DB_PASSWORD=", "DB_PATH=<root>bin/db/", "DB_PORT=",
                        "DB_SER_NAME=", "WEB_ACCOUNT=", "WEB_EXE=<root>bin/web/", "WEB_PASSWORD=", "WEB_PATH=<root>bin/web/",
                        "WEB_PORT=2", "WEB_SER_NAME=web"};
}

void TestDefinitions::registerVars()
{
    QFETCH(QString, kind);
    QFETCH(QString, id);
    QFETCH(QByteArray, installation);
    QFETCH(QStringList, expected);

    GContext* context = GContext::instance();
    // The context is shared by the whole process, so it still holds what earlier rows published.
    // Each known variable gets the marker first; this copy keeps the loop independent of the
    // changes it makes.
    const QMap<QString, QString> before = context->vars();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        context->setVar(it.key(), kUnset);
    for (const QString& name : QStringList {"AUTH_FILE", "AUTH_CONFIG"})
        context->setVar(name, kUnset);
    const Built built = build(m_host.get(), kind, id, installation, QByteArray());
    // Called on the service and not on the subject, so that a group publishes its members as well.
    built.service->registerVars();
    QStringList published;
    const QMap<QString, QString> after = context->vars();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // What no longer carries the marker was written by this call. That also catches a variable
        // rewritten with the value it had before, which comparing old and new values would miss.
        if (it.value() != kUnset)
            published.append(it.key() + QLatin1Char('=') + it.value());
    }
    expected.replaceInStrings("<root>", m_tree->root());
    QCOMPARE(published, expected);
}

// An element of a list that is no text raises an error, whereas a single value of the wrong kind
// answers its default, see wrongKindsAnswerDefaultsWithDebugLine.
void TestDefinitions::nonTextElementsRaise_data()
{
    QTest::addColumn<QByteArray>("installation");
    QTest::newRow("config element that is a map") << QByteArray("config: ['a|b', {x: y}]");
    QTest::newRow("command element that is a sequence") << QByteArray("serviceCommand: [[a, b]]");
    QTest::newRow("command element that is null") << QByteArray("beforeCommand: [~]");
    QTest::newRow("config that runs through a text") << QByteArray("config: {x: 1}\nafterCommand: [{y: 2}]");
}

void TestDefinitions::nonTextElementsRaise()
{
    QFETCH(QByteArray, installation);
    const std::unique_ptr<LayeredYaml> definition = definitionFrom(installation);
    // The error has to come out of makeService itself, so a bad definition is noticed when the
    // service is built and not at a later read. The delete only frees the object if nothing is
    // thrown. All three ids are tried, because the id decides which class is built.
    for (const QString& id : QStringList {"web", "apache", "mysql"})
        QVERIFY_EXCEPTION_THROWN(delete makeService(m_host.get(), definition.get(), id), YAML::Exception);
}

namespace {

// A Qt message handler is a plain function without a context argument, so the list it fills is
// reached through this pointer. While it is null, messages are dropped.
QStringList* capturedDebug = nullptr;

// Takes messages of every type, so an unexpected warning would also disturb the count in the test.
void captureDebug(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedDebug)
        capturedDebug->append(text);
}

} // namespace

// A list, a number and a map stand where a text, a boolean and a text belong. Each reader has to
// give the same answer as for a missing key and leave one line naming the service and the key.
void TestDefinitions::wrongKindsAnswerDefaultsWithDebugLine()
{
    const Built built = build(m_host.get(), "service", "web", "title: [a]\nignore: 3\npath: {a: b}", QByteArray());
    QStringList lines;
    capturedDebug = &lines;
    // Installed after the service is built, so that only the three reads below are captured.
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    const QString title = built.service->title();
    const bool ignored = built.service->ignore();
    const QString folder = built.service->path();
    // Restored before the first comparison: a failing QCOMPARE leaves the function at once and
    // would keep a pointer to the local list in use.
    qInstallMessageHandler(previous);
    capturedDebug = nullptr;

    QCOMPARE(title, QStringLiteral("Web"));
    QCOMPARE(ignored, false);
    QCOMPARE(folder, m_tree->root() + "bin/web/");
    // One line for each read: a second message for the same key would fail here.
    QCOMPARE(lines.size(), 3);
    for (const QString& key : QStringList {"title", "ignore", "path"}) {
        // The order and wording of the lines are left open; some line has to contain both the id
        // and the key.
        const bool named = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
            return line.contains(QStringLiteral("web")) && line.contains(key);
        });
        QVERIFY2(named, qPrintable(lines.join('\n')));
    }
}

void TestDefinitions::kindFollowsTheId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("kind");
    QTest::newRow("apache") << "apache" << "apache";
    QTest::newRow("mysql") << "mysql" << "mysql";
    QTest::newRow("pondera") << "pondera" << "pondera";
    QTest::newRow("any other id") << "web" << "plain";
    // Only the exact lower-case id selects the special class, so Apache gives a plain service.
    QTest::newRow("the id compared exactly") << "Apache" << "plain";
}

void TestDefinitions::kindFollowsTheId()
{
    QFETCH(QString, id);
    QFETCH(QString, kind);
    // Every row uses the same definition, so nothing but the id can decide the class.
    const std::unique_ptr<LayeredYaml> definition = definitionFrom("port: 1");
    const std::unique_ptr<Service> service(makeService(m_host.get(), definition.get(), id));
    // Tries the special classes in turn; "plain" means that the object is none of the three.
    const QString made = dynamic_cast<ApacheService*>(service.get()) ? "apache"
        : dynamic_cast<MysqlService*>(service.get())                 ? "mysql"
        : dynamic_cast<PonderaService*>(service.get())               ? "pondera"
                                                                     : "plain";
    QCOMPARE(made, kind);
    QCOMPARE(service->name(), id);
}

// The port is looked for in this order: user state, definition, the web server's APACHE_PORT,
// none. The rows remove one source after the other, giving 8081, 80, 8080 and finally an address
// without a port.
void TestDefinitions::openVisitUrl_data()
{
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QByteArray>("userState");
    QTest::addColumn<QString>("apachePort");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the user port") << QByteArray("port: 80\nlaunch: kit/index.html") << QByteArray("web: {port: '8081'}")
                                   << "8080" << "http://127.0.0.1:8081/kit/index.html";
    QTest::newRow("the definition port") << QByteArray("port: 80\nlaunch: kit/") << QByteArray() << "8080"
                                         << "http://127.0.0.1:80/kit/";
    QTest::newRow("the web server's port") << QByteArray("launch: docs/") << QByteArray() << "8080"
                                           << "http://127.0.0.1:8080/docs/";
    QTest::newRow("no port anywhere") << QByteArray("launch: docs/") << QByteArray() << "" << "http://127.0.0.1/docs/";
    // Port 80 is written out although it is the default for http, and a missing launch path leaves
    // just the slash.
    QTest::newRow("no launch path") << QByteArray("port: 80") << QByteArray() << "" << "http://127.0.0.1:80/";
}

void TestDefinitions::openVisitUrl()
{
    QFETCH(QByteArray, installation);
    QFETCH(QByteArray, userState);
    QFETCH(QString, apachePort);
    QFETCH(QString, expected);

    QVERIFY(m_tree->writeFile(QStringLiteral("tmp/rigdock.yml"), userState));
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    // Set for every row, even to an empty text, because the value from an earlier row or test
    // would otherwise remain in the shared context.
    GContext::instance()->setVar(QStringLiteral("APACHE_PORT"), apachePort);
    const Built built = build(m_host.get(), "service", "web", installation, QByteArray());
    UrlCatcher catcher;
    // While this handler is registered, http addresses go to the catcher and no browser opens.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    built.service->openVisitUrl();
    // The catcher is a local object, so it has to be unregistered before the comparison, which may
    // leave the function early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Comparing the whole list also fails if nothing was opened or an address was opened twice.
    QCOMPARE(catcher.urls, QList<QUrl> {QUrl(expected)});
}

// The log setting is a folder relative to tmp/logs/, and it is opened as a file address, hence the
// handler for that scheme.
void TestDefinitions::openLogOpensFileUrl()
{
    const Built built = build(m_host.get(), "service", "mysql", "log: mysql/", QByteArray());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    built.service->openLog();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls, QList<QUrl> {QUrl::fromLocalFile(m_tree->root() + "tmp/logs/mysql/")});
}

// Operations on one service must not hold up another. With the first mutex held, a second thread
// has to get the other service's mutex and fail on the held one.
void TestDefinitions::operationMutexBelongsToTheService()
{
    const Built first = build(m_host.get(), "service", "one", QByteArray(), QByteArray());
    const Built second = build(m_host.get(), "service", "two", QByteArray(), QByteArray());
    QVERIFY(&first.service->operationMutex() != &second.service->operationMutex());
    QMutexLocker held(&first.service->operationMutex());
    // Both flags start with the value that fails the test, so they pass only if the worker has
    // really set them.
    bool otherLocked = false;
    bool firstFree = true;
    // A separate thread is used so that the attempt meets a lock held by someone else. tryLock
    // returns at once, where lock would wait for as long as this thread holds the mutex.
    std::thread worker([&] {
        otherLocked = second.service->operationMutex().tryLock();
        if (otherLocked)
            second.service->operationMutex().unlock();
        firstFree = first.service->operationMutex().tryLock();
    });
    // The flags may be read only after the join, and a thread that is still joinable would end the
    // program when it is destroyed.
    worker.join();
    QVERIFY(otherLocked);
    QVERIFY(!firstFree);
}

// Shows that a definition without a Windows service answers RUNNING by itself, even when the tool
// for asking cannot be found. The second service is the counterpart: it does ask, and under the
// same conditions gets UNKNOWN.
void TestDefinitions::noWindowsServiceRunsWithoutAsking()
{
    const Built notOne = build(m_host.get(), "service", "kit", "serviceName: 'false'", QByteArray());
    const Built windows = build(m_host.get(), "service", "web", "serviceName: RvtWeb", QByteArray());
    // No sc anywhere: a service that asked would read as missing.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // Kept so that it can be put back, since the change affects the whole process.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    const QString notOneState = notOne.service->queryState();
    const QString windowsState = windows.service->queryState();
    // Runs while PATH is still empty, so the state read further down also came about without
    // asking.
    notOne.service->refreshState();
    // Put back before the comparisons, because a failing one returns at once and later tests would
    // run with the empty PATH.
    qputenv("PATH", path);
    QCOMPARE(notOneState, QStringLiteral("RUNNING"));
    QCOMPARE(notOne.service->state(), QStringLiteral("RUNNING"));
    QCOMPARE(windowsState, QStringLiteral("UNKNOWN"));
}

// The include that follows is needed because classes with Q_OBJECT are defined in this source
// file, and moc writes their code into that .moc file.
QTEST_MAIN(TestDefinitions)
#include "test_definitions.moc"
