// How a group makes its members from the elements of its "serviceName".

#include "apacheservice.h"
#include "definitions.h"
#include "groupservice.h"
#include "layeredyaml.h"
#include "mysqlservice.h"
#include "ponderaservice.h"
#include "recordingproxy.h"
#include "servicetree.h"
#include "testhost.h"

#include <QtTest>

#include <memory>

namespace {

// Set only while badElementsAreSkippedWithDebugLine() builds its group; text that arrives at other
// times is dropped.
QStringList* capturedDebug = nullptr;

void captureDebug(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedDebug)
        capturedDebug->append(text);
}

// Tells the kind from the object's real class, not from its id. The first match wins, and whatever
// matches none of the three counts as "plain".
QString kindOf(Service* service)
{
    if (dynamic_cast<ApacheService*>(service))
        return QStringLiteral("apache");
    if (dynamic_cast<MysqlService*>(service))
        return QStringLiteral("mysql");
    if (dynamic_cast<PonderaService*>(service))
        return QStringLiteral("pondera");
    return QStringLiteral("plain");
}

// The members as "id:kind", in order.
QStringList describe(const GroupService& group)
{
    QStringList members;
    for (Service* member : group.members())
        members.append(member->name() + QLatin1Char(':') + kindOf(member));
    return members;
}

} // namespace

// Each row gets a new tree and host from init(). The groups themselves are local to the tests and
// are gone before cleanup() takes the host away.
class TestGroupMembers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void membersFromElements_data();
    void membersFromElements();
    void badElementsAreSkippedWithDebugLine();
    void membersBelongToTheGroup();
    void isNameAsksTheMembers_data();
    void isNameAsksTheMembers();
    void isWindowsServiceNeedsEveryMember_data();
    void isWindowsServiceNeedsEveryMember();
    void writeConfigsWritesNothing();

private:
    std::unique_ptr<ServiceTree> m_tree;
    std::unique_ptr<TestHost> m_host;
};

void TestGroupMembers::init()
{
    m_tree = std::make_unique<ServiceTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
}

void TestGroupMembers::cleanup()
{
    // The host was built on a path of the tree, so it goes first.
    m_host.reset();
    m_tree.reset();
}

// "installation" and "shipped" are the two layers of the definition; "expected" lists the members
// as describe() writes them.
void TestGroupMembers::membersFromElements_data()
{
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<QByteArray>("shipped");
    QTest::addColumn<QStringList>("expected");
    // "~" is YAML's null: a member needs no settings, its key alone gives the id and the kind.
    QTest::newRow("kinds by id, in order")
        << QByteArray("serviceName: [{mysql: ~}, {apache: ~}, {web: ~}, {pondera: ~}]") << QByteArray()
        << QStringList {"mysql:mysql", "apache:apache", "web:plain", "pondera:pondera"};
    // "Apache" becomes the id "apache" and gets that kind. Further keys such as port, or a value
    // such as x, don't affect the name.
    QTest::newRow("first key in lower case names the member")
        << QByteArray("serviceName: [{Apache: ~, port: 80}, {MySQL: x}]") << QByteArray()
        << QStringList {"apache:apache", "mysql:mysql"};
    // The second key would name a known kind, but it counts as a setting of "web" and makes no
    // member.
    QTest::newRow("the first key only") << QByteArray("serviceName: [{web: ~, apache: ~}]") << QByteArray()
                                        << QStringList {"web:plain"};
    // An empty installation layer leaves the shipped list in force.
    QTest::newRow("the shipped list when the installation has none") << QByteArray()
                                                                   << QByteArray("serviceName: [{db: ~}]")
                                                                   << QStringList {"db:plain"};
    QTest::newRow("no members") << QByteArray("serviceName: []") << QByteArray() << QStringList();
}

void TestGroupMembers::membersFromElements()
{
    QFETCH(QByteArray, installation);
    QFETCH(QByteArray, shipped);
    QFETCH(QStringList, expected);
    // Declared before the group, and so destroyed after it, because the group is given only a
    // plain pointer.
    const std::unique_ptr<LayeredYaml> definition = definitionFrom(installation, shipped);
    const GroupService group(m_host.get(), definition.get(), QStringLiteral("stack"));
    QCOMPARE(describe(group), expected);
}

void TestGroupMembers::badElementsAreSkippedWithDebugLine()
{
    // Elements 2 to 5 are bad in different ways: a text, an empty map, a config entry that isn't
    // text, and a list. Good elements at both ends show that skipping one doesn't stop the rest.
    const std::unique_ptr<LayeredYaml> definition = definitionFrom(
        "serviceName:\n"
        "  - web: ~\n"
        "  - just a text\n"
        "  - {}\n"
        "  - mysql: ~\n"
        "    config: [{not: text}]\n"
        "  - [a, b]\n"
        "  - apache: ~\n");
    QStringList lines;
    capturedDebug = &lines;
    // The handler is in place just for the constructor, which is where the members are made and
    // the complaints are written.
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    const GroupService group(m_host.get(), definition.get(), QStringLiteral("stack"));
    qInstallMessageHandler(previous);
    capturedDebug = nullptr;

    QCOMPARE(describe(group), (QStringList {"web:plain", "apache:apache"}));
    // One line for each bad element. The count matches the positions below, so both lists can be
    // read with the same index.
    QCOMPARE(lines.size(), 4);
    const QStringList positions = {"2", "3", "4", "5"};
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines.at(i).contains(QStringLiteral("stack")), qPrintable(lines.at(i)));
        // Positions count from 1 and include the skipped elements: the text after "web" is "member
        // 2".
        QVERIFY2(lines.at(i).contains(QStringLiteral("member ") + positions.at(i)), qPrintable(lines.at(i)));
    }
}

void TestGroupMembers::membersBelongToTheGroup()
{
    const std::unique_ptr<LayeredYaml> definition =
        definitionFrom("title: Db\nserviceName: [{mysql: ~, port: 3307}, {web: ~, path: site/}]");
    const GroupService group(m_host.get(), definition.get(), QStringLiteral("db"));
    const QList<Service*> members = group.members();
    QCOMPARE(members.size(), 2);
    // The cast compares the parent with the group as a ServiceBase, the type both sides share.
    for (Service* member : members)
        QCOMPARE(member->parent(), static_cast<const ServiceBase*>(&group));
    // The member's own title, made from its id, follows the group's title and a dot.
    QCOMPARE(members.at(0)->title(), QStringLiteral("Db.Mysql"));
    QCOMPARE(members.at(0)->port(), QStringLiteral("3307"));
    // A relative path in the element is taken from the bin folder of the tree, not from a folder
    // of the group.
    QCOMPARE(members.at(1)->path(), m_tree->root() + "bin/site/");
    // The group's "serviceName" is a list, so the group has no Windows service name itself.
    QCOMPARE(group.serviceName(), QString());
    QCOMPARE(group.parent(), static_cast<ServiceBase*>(nullptr));
}

// A group answers for its members only, and ids are compared exactly: "WEB" fails although keys
// are put in lower case when members are made.
void TestGroupMembers::isNameAsksTheMembers_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("expected");
    QTest::newRow("a member's id") << "web" << true;
    QTest::newRow("the group's own id") << "stack" << false;
    QTest::newRow("a member's id in another case") << "WEB" << false;
    QTest::newRow("no id") << "" << false;
}

void TestGroupMembers::isNameAsksTheMembers()
{
    QFETCH(QString, id);
    QFETCH(bool, expected);
    const std::unique_ptr<LayeredYaml> definition = definitionFrom("serviceName: [{mysql: ~}, {web: ~}]");
    const GroupService group(m_host.get(), definition.get(), QStringLiteral("stack"));
    QCOMPARE(group.isName(id), expected);
}

void TestGroupMembers::isWindowsServiceNeedsEveryMember_data()
{
    QTest::addColumn<QByteArray>("installation");
    QTest::addColumn<bool>("expected");
    QTest::newRow("every member is one") << QByteArray("serviceName: [{a: ~}, {b: ~}]") << true;
    // The text 'false' as a member's service name marks it as not being a Windows service, and one
    // such member decides for the whole group.
    QTest::newRow("one member is none") << QByteArray("serviceName: [{a: ~}, {b: ~, serviceName: 'false'}]") << false;
    // With no member to object, the answer is true.
    QTest::newRow("no members") << QByteArray("serviceName: []") << true;
}

void TestGroupMembers::isWindowsServiceNeedsEveryMember()
{
    QFETCH(QByteArray, installation);
    QFETCH(bool, expected);
    const std::unique_ptr<LayeredYaml> definition = definitionFrom(installation);
    const GroupService group(m_host.get(), definition.get(), QStringLiteral("stack"));
    QCOMPARE(group.isWindowsService(), expected);
}

void TestGroupMembers::writeConfigsWritesNothing()
{
    // Templates and target folders exist for both the group and its member, so writing would
    // succeed if it were tried. A missing target therefore means that no attempt was made.
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/stack/a.tpl"), "x=%ROOT_PATH%\n"));
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/stack")));
    QVERIFY(m_tree->writeFile(QStringLiteral("etc/web/b.tpl"), "y\n"));
    QVERIFY(m_tree->makeDir(QStringLiteral("bin/web")));
    const std::unique_ptr<LayeredYaml> definition =
        definitionFrom("config: ['stack/a.tpl|a.conf', 'missing.tpl|b.conf']\n"
                       "serviceName: [{web: ~, config: ['web/b.tpl|b.conf']}]");
    GroupService group(m_host.get(), definition.get(), QStringLiteral("stack"));
    RecordingProxy proxy;
    // Success is reported although nothing was written, so a caller going through all services
    // isn't stopped by a group.
    QVERIFY(group.writeConfigs(false, &proxy));
    QVERIFY(!QFile::exists(m_tree->path("bin/stack/a.conf")));
    QVERIFY(!QFile::exists(m_tree->path("bin/web/b.conf")));
    QCOMPARE(proxy.events(), QStringList());
}

QTEST_MAIN(TestGroupMembers)
#include "test_groupmembers.moc"
