// The checks before an install: the free-port assignment against real listeners and the
// stand-in netstat, and the database password prompt through the hook.

#include "definitions.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "operationtree.h"
#include "preinstallchecks.h"
#include "service.h"
#include "servicekinds.h"
#include "serviceprobes.h"
#include "testhost.h"
#include "usersecret.h"
#include "yamlfile.h"

#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Has to exceed the highest offset used in the data rows, which is 8.
constexpr int kBlockSize = 10;

// Tries the port by really binding it. The server is local, so the port is released again on
// return.
bool canListen(const QHostAddress& address, quint16 port)
{
    QTcpServer server;
    return server.listen(address, port);
}

// Tests listen on loopback addresses of both families, so a port must be free for both. The first
// probe is closed before the second begins, so they do not collide.
bool isFreeEverywhere(quint16 port)
{
    return canListen(QHostAddress::Any, port) && canListen(QHostAddress::AnyIPv6, port);
}

// The first of kBlockSize consecutive ports that are free right now; 0 when none was found.
quint16 freeBlock()
{
    // Bounded, so a crowded machine ends in 0, which init turns into a failed check, and not in an
    // endless loop.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 base = StandinTree::freePort();
        // Keeps the whole block inside the port range: the highest base let through is 65525,
        // whose last port is 65534, so the cast below cannot wrap.
        if (base == 0 || base > 65535 - kBlockSize)
            continue;
        bool free = true;
        // Starts at 1 because freePort has already vouched for the base itself.
        for (int offset = 1; offset < kBlockSize && free; ++offset)
            free = isFreeEverywhere(quint16(base + offset));
        if (free)
            return base;
    }
    return 0;
}

// "@k" stands for the k-th port of the block.
QString resolved(QString text, quint16 base)
{
    // Counts down so that a two-digit offset, should the block grow, is replaced before its first
    // digit is taken for a shorter one. With base 20000, "[@1, @5]" becomes "[20001, 20005]".
    for (int offset = kBlockSize - 1; offset >= 0; --offset)
        text.replace(QStringLiteral("@%1").arg(offset), QString::number(base + offset));
    return text;
}

// What the prompt hook was given in one call, kept so that tests can check the number of prompts
// and their arguments.
struct PromptCall {
    QString variable;
    QString current;
};

} // namespace

// Each test works on its own block of free ports, named by offset from m_base, and on services
// whose state is set by hand. Variables and the prompt hook are global to the process, so cleanup
// has to reset them between tests.
class TestPreinstallChecks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void assignFreePort_data();
    void assignFreePort();
    void pairSharingADefaultPortEndsApart();
    void failedListingCountsAsNothingInUse();
    void listingAgreesWithPortFree_data();
    void listingAgreesWithPortFree();
    void passwordPrompt_data();
    void passwordPrompt();
    void passwordChecksOverServices_data();
    void passwordChecksOverServices();

private:
    Service* addService(const QString& id, const QByteArray& definition);
    // Listens on the port of the block at the offset; false when it cannot.
    bool listen(const QHostAddress& address, int offset);
    int netstatRuns() const;
    void setPrompt(const QString& kind);

    std::unique_ptr<OperationTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::vector<std::unique_ptr<LayeredYaml>> m_definitions;
    std::vector<std::unique_ptr<Service>> m_services;
    // Keeps the ports taken until cleanup; destroying a server closes its port.
    std::vector<std::unique_ptr<QTcpServer>> m_listeners;
    // Names of the port variables set during a test. A variable left out here would keep its port
    // held in the tests that follow.
    QStringList m_setVariables;
    QList<PromptCall> m_promptCalls;
    quint16 m_base = 0;
};

void TestPreinstallChecks::init()
{
    m_tree = std::make_unique<OperationTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    // An unrelated value: tests that store something check that it survives.
    QVERIFY(m_host->setUserValue("theme", "blue"));
    // Chosen anew for each test, since another process may have taken a port in the meantime.
    m_base = freeBlock();
    QVERIFY(m_base != 0);
    m_promptCalls.clear();
}

void TestPreinstallChecks::cleanup()
{
    // An empty hook replaces the test's own, which captures this object and appends to
    // m_promptCalls.
    setPasswordPrompt(PasswordPrompt());
    // Variables are never removed; emptied, they hold no port.
    for (const QString& name : qAsConst(m_setVariables))
        GContext::instance()->setVar(name, QString());
    m_setVariables.clear();
    // Set directly by the password tests and by the accepting hook, so it is not among the
    // recorded names.
    GContext::instance()->setVar("MYSQL_PASSWORD", QString());
    m_listeners.clear();
    m_services.clear();
    m_definitions.clear();
    m_host.reset();
    m_tree.reset();
}

// Creates a service and publishes its variables; the definition is stored first because the
// service points to it. The state is left to the caller.
Service* TestPreinstallChecks::addService(const QString& id, const QByteArray& definition)
{
    // Empty text is replaced by an empty mapping, so a service without settings still has a
    // definition.
    m_definitions.push_back(definitionFrom(definition.isEmpty() ? QByteArray("{}") : definition));
    m_services.emplace_back(makeService(m_host.get(), m_definitions.back().get(), id));
    m_services.back()->registerVars();
    // Follows the naming of the published variable: the id "web" gives WEB_PORT.
    m_setVariables << id.toUpper() + "_PORT";
    return m_services.back().get();
}

bool TestPreinstallChecks::listen(const QHostAddress& address, int offset)
{
    auto server = std::make_unique<QTcpServer>();
    // On failure the local server is dropped and the list stays as it was, so the caller can skip
    // or fail the test.
    if (!server->listen(address, quint16(m_base + offset)))
        return false;
    m_listeners.push_back(std::move(server));
    return true;
}

// Counts over the whole life of the tree, so callers compare the number before and after the step
// they look at.
int TestPreinstallChecks::netstatRuns() const
{
    return m_tree->standinTree().calls().filter("] netstat ").size();
}

// "accept" answers with a new password, "unset" leaves the empty hook from the last cleanup, and
// other values act as a cancelled prompt.
void TestPreinstallChecks::setPrompt(const QString& kind)
{
    if (kind == QLatin1String("unset"))
        return;
    const bool accept = kind == QLatin1String("accept");
    setPasswordPrompt([this, accept](const QString& variable, const QString& current) {
        // Recorded before the decision, so a cancelled prompt counts as well.
        m_promptCalls.append({variable, current});
        PasswordAnswer answer;
        // The answer as constructed stands for a cancelled prompt; no variable is changed.
        if (!accept)
            return answer;
        // As the dialog does: the accepted password is published before the answer.
        GContext::instance()->setVar(variable, QStringLiteral("NewPass1"));
        answer.accepted = true;
        answer.password = QStringLiteral("NewPass1");
        return answer;
    });
}

// Offsets stand for ports because the block is known only at run time. The last two columns tell
// whether the result must be published and saved, and how many netstat runs it may take.
void TestPreinstallChecks::assignFreePort_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("userPort");
    QTest::addColumn<QList<int>>("listen4");
    QTest::addColumn<QList<int>>("listen6");
    // Ports of the block held by another service's variable.
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("listings");

    // The default port lies outside the range, so a result from @1 to @5 can only come from the
    // search.
    const QString ranged = "port: '@0'\nautoPorts: [@1, @5]\n";
    // No listing is taken for this row or the next two: the state or fixPort settles the matter
    // before any port is looked up.
    QTest::newRow("running keeps a taken port") << "RUNNING" << ranged << "" << QList<int>{0} << QList<int>()
                                                << QList<int>() << "@0" << false << 0;
    QTest::newRow("stopped keeps a taken port") << "STOPPED" << ranged << "" << QList<int>{0} << QList<int>()
                                                << QList<int>() << "@0" << false << 0;
    QTest::newRow("fixPort keeps a taken port")
        << "UNKNOWN" << "port: '@0'\nfixPort: true\nautoPorts: [@1, @5]\n" << "" << QList<int>{0} << QList<int>()
        << QList<int>() << "@0" << false << 0;
    // One listing is needed to see that the port is free, but nothing is stored since nothing
    // changes.
    QTest::newRow("free and published: kept") << "UNKNOWN" << ranged << "" << QList<int>() << QList<int>()
                                              << QList<int>() << "@0" << false << 1;
    QTest::newRow("no port stays without one") << "UNKNOWN" << "autoPorts: [@1, @5]\n" << "" << QList<int>{1}
                                               << QList<int>() << QList<int>() << "" << false << 0;
    // @0 is taken, so the search starts at @1, which is taken too; @2 is in another service's
    // variable, so @3 is chosen. With base 20000 that is 20003.
    QTest::newRow("taken; a taken, a + 1 held by another service: a + 2")
        << "UNKNOWN" << ranged << "" << QList<int>{0, 1} << QList<int>() << QList<int>{2} << "@3" << true << 1;
    // One listing has to serve all candidates; a run for each port would give a higher count.
    QTest::newRow("five taken ports, one listing")
        << "UNKNOWN" << "port: '@0'\nautoPorts: [@0, @8]\n" << "" << QList<int>{0, 1, 2, 3, 4} << QList<int>()
        << QList<int>() << "@5" << true << 1;
    QTest::newRow("a port listened on over IPv6 only is taken")
        << "UNKNOWN" << "port: '@0'\nautoPorts: [@0, @5]\n" << "" << QList<int>{0} << QList<int>{1} << QList<int>()
        << "@2" << true << 1;
    // The stored user port @4 is taken. A single entry makes no range, so the search begins at the
    // definition's port @0, which is free.
    QTest::newRow("one autoPorts entry: from the definition's port")
        << "UNKNOWN" << "port: '@0'\nautoPorts: [@6]\n" << "@4" << QList<int>{4} << QList<int>() << QList<int>()
        << "@0" << true << 1;
    QTest::newRow("three autoPorts entries: from the definition's port")
        << "UNKNOWN" << "port: '@0'\nautoPorts: [@6, @7, @8]\n" << "@4" << QList<int>{4} << QList<int>()
        << QList<int>() << "@0" << true << 1;
    // The range from @4 to @2 is empty, so the search finds nothing and the service keeps its
    // taken port.
    QTest::newRow("first autoPorts entry above the second: nothing changes")
        << "UNKNOWN" << "port: '@0'\nautoPorts: [@4, @2]\n" << "" << QList<int>{0} << QList<int>() << QList<int>()
        << "@0" << false << 1;
    // Nothing listens on @0, yet another service's variable claims it, and that alone is enough to
    // move on to @1.
    QTest::newRow("a free port held by another service moves")
        << "UNKNOWN" << "port: '@0'\nautoPorts: [@0, @5]\n" << "" << QList<int>() << QList<int>() << QList<int>{0}
        << "@1" << true << 1;
    // Text that is not a port number cannot be kept, whatever the listing says, so the first free
    // port of the range replaces it.
    QTest::newRow("80 & x is replaced") << "UNKNOWN" << "port: '80 & x'\nautoPorts: [@1, @5]\n" << ""
                                        << QList<int>() << QList<int>() << QList<int>() << "@1" << true << 1;
    QTest::newRow("0 is neither kept nor offered") << "UNKNOWN" << "port: '0'\nautoPorts: [0, 0]\n" << ""
                                                   << QList<int>() << QList<int>() << QList<int>() << "0" << false << 1;
}

// Prepares listeners, foreign variables and the stored port, then runs the assignment once. The
// call needs its leading :: because this slot has the same name and would hide the function.
void TestPreinstallChecks::assignFreePort()
{
    QFETCH(QString, state);
    QFETCH(QString, definition);
    QFETCH(QString, userPort);
    QFETCH(QList<int>, listen4);
    QFETCH(QList<int>, listen6);
    QFETCH(QList<int>, held);
    QFETCH(QString, expected);
    QFETCH(bool, stored);
    QFETCH(int, listings);

    for (int offset : qAsConst(listen4))
        QVERIFY(listen(QHostAddress::LocalHost, offset));
    for (int offset : qAsConst(listen6)) {
        // A machine without an IPv6 loopback cannot show this case, so the row is skipped and not
        // failed.
        if (!listen(QHostAddress::LocalHostIPv6, offset))
            QSKIP("::1 cannot be bound here");
    }
    for (int i = 0; i < held.size(); ++i) {
        const QString name = QStringLiteral("HOLDER%1_PORT").arg(i);
        // Named like a service's port variable, which is how another service's claim on a port is
        // seen.
        GContext::instance()->setVar(name, QString::number(m_base + held.at(i)));
        m_setVariables << name;
    }
    // Stored before the service is made, so that it is the port the service starts with, in place
    // of the definition's.
    if (!userPort.isEmpty())
        QVERIFY(m_host->setUserValue("web.port", resolved(userPort, m_base)));
    Service* web = addService("web", resolved(definition, m_base).toUtf8());
    web->setState(state);
    // Baseline taken after addService has published the port, so a difference later comes from the
    // assignment.
    const QString published = GContext::instance()->var("WEB_PORT");
    const QByteArray userStateBefore = m_tree->readFile("tmp/rigdock.yml");
    const int runsBefore = netstatRuns();

    ::assignFreePort(web, m_host->userState());

    const QString port = resolved(expected, m_base);
    // Checked in every row: the service itself must report the expected port, whether it was kept
    // or newly assigned.
    QCOMPARE(web->port(), port);
    QCOMPARE(netstatRuns() - runsBefore, listings);
    if (stored) {
        QCOMPARE(GContext::instance()->var("WEB_PORT"), port);
        QCOMPARE(YamlFile(m_tree->userStatePath()).getString("web.port"), port);
        QCOMPARE(YamlFile(m_tree->userStatePath()).getString("theme"), QStringLiteral("blue"));
    } else {
        QCOMPARE(GContext::instance()->var("WEB_PORT"), published);
        // Compares the bytes of the whole file, so a save that leaves the values the same but
        // alters the text would show.
        QCOMPARE(m_tree->readFile("tmp/rigdock.yml"), userStateBefore);
    }
}

// Both services want @0, and it is free. The one handled first may keep it; its variable then has
// to make the other move, so the test asks just for two different ports within @0 to @5.
void TestPreinstallChecks::pairSharingADefaultPortEndsApart()
{
    const QByteArray definition = resolved("port: '@0'\nautoPorts: [@0, @5]\n", m_base).toUtf8();
    Service* web = addService("web", definition);
    Service* db = addService("db", definition);
    web->setState("UNKNOWN");
    db->setState("UNKNOWN");
    assignFreePorts({web, db}, m_host->userState());
    QVERIFY(web->port() != db->port());
    for (Service* service : {web, db}) {
        const uint port = service->port().toUInt();
        QVERIFY(port >= m_base && port <= m_base + 5u);
        // The new ports must also be published, or the templates would go on using the shared one.
        QCOMPARE(GContext::instance()->var(service->name().toUpper() + "_PORT"), service->port());
    }
}

void TestPreinstallChecks::failedListingCountsAsNothingInUse()
{
    // A netstat that fails; every other tool is the stand-in.
    const QString tools = m_tree->path("rigdock/platform/bin");
    const QString standins = QFileInfo(tools).canonicalFilePath();
    // Removes the link and puts a real folder in its place, so one tool can be replaced without
    // touching the shared originals.
    QVERIFY(QFile::remove(tools) && QDir().mkpath(tools));
    for (const QString& tool : QDir(standins).entryList(QDir::Files | QDir::System)) {
        if (tool != QLatin1String("netstat"))
            QVERIFY(QFile::link(standins + "/" + tool, tools + "/" + tool));
    }
    QVERIFY(m_tree->writeFile("rigdock/platform/bin/netstat", "#!/bin/sh\necho broken >&2\nexit 1\n", true));
    // The port is really in use; keeping it later proves that the failed listing was taken as
    // nothing in use.
    QVERIFY(listen(QHostAddress::LocalHost, 0));
    Service* web = addService("web", resolved("port: '@0'\nautoPorts: [@1, @5]\n", m_base).toUtf8());
    web->setState("UNKNOWN");
    GContext::instance()->setVar("HOLDER_PORT", QString::number(m_base + 1));
    m_setVariables << "HOLDER_PORT";

    // An expected message that does not come fails the test, so this also checks that the failure
    // is reported.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^No netstat listing .*every port counts as free$"));
    ::assignFreePort(web, m_host->userState());
    QCOMPARE(web->port(), QString::number(m_base));
    // Nothing in use, yet a port held by another service still counts.
    web->setState("UNKNOWN");
    // The holder moves from @1 to @0. The service's own port is now claimed, so it goes to @1, the
    // first of its range, which has just been given up.
    GContext::instance()->setVar("HOLDER_PORT", QString::number(m_base));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^No netstat listing "));
    ::assignFreePort(web, m_host->userState());
    QCOMPARE(web->port(), QString::number(m_base + 1));
}

// Each row sets up one listener and says whether the port asked for must count as in use.
void TestPreinstallChecks::listingAgreesWithPortFree_data()
{
    QTest::addColumn<QString>("listener");
    QTest::addColumn<bool>("inUse");
    QTest::newRow("listening on IPv4") << "ipv4" << true;
    QTest::newRow("listening on IPv6") << "ipv6" << true;
    QTest::newRow("nothing listening") << "none" << false;
    QTest::newRow("a longer port ending in the same digits") << "longer" << false;
}

// There are two ways to ask about a port, the netstat listing and portFree, and they must give
// opposite answers for the same port.
void TestPreinstallChecks::listingAgreesWithPortFree()
{
    QFETCH(QString, listener);
    QFETCH(bool, inUse);
    quint16 port = m_base;
    if (listener == QLatin1String("ipv4")) {
        QVERIFY(listen(QHostAddress::LocalHost, 0));
    } else if (listener == QLatin1String("ipv6")) {
        if (!listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("::1 cannot be bound here");
    } else if (listener == QLatin1String("longer")) {
        // As 8080 against 80: listen on a port, ask for its last four digits.
        auto server = std::make_unique<QTcpServer>();
        // Looks for a pair such as 48080 and 8080: the longer port is listened on, the shorter is
        // free. A comparison by the end of the text would wrongly match the two.
        for (int attempt = 0; attempt < 50 && port == m_base; ++attempt) {
            const quint16 longer = StandinTree::freePort();
            const quint16 shorter = quint16(longer % 10000);
            // The lower limit of 1024 leaves out privileged ports and short remainders such as
            // 41023 giving 1023; equality means the port had no digit to drop.
            if (shorter >= 1024 && shorter != longer && isFreeEverywhere(shorter)
                && server->listen(QHostAddress::LocalHost, longer))
                port = shorter;
        }
        QVERIFY(port != m_base);
        m_listeners.push_back(std::move(server));
    }
    const QString text = QString::number(port);
    // The listing is taken here, after the listener is in place, as it shows the state at one
    // moment.
    QCOMPARE(PortListing::take().inUse(text), inUse);
    QCOMPARE(portFree(text), !inUse);
}

// A prompt is expected for a password that is set but breaks the rule; an empty one is left alone.
void TestPreinstallChecks::passwordPrompt_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("hook");
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("stored");
    QTest::newRow("empty: no prompt") << "" << "accept" << 0 << false;
    QTest::newRow("meets the rule: no prompt") << "Abc123" << "accept" << 0 << false;
    QTest::newRow("no upper-case letter: prompt, accepted") << "abcdef1" << "accept" << 1 << true;
    // Without the line break these would be twelve characters. In a regular expression $ also
    // matches before a final line break, so a pattern ending in it could let this value pass.
    QTest::newRow("thirteen characters ending in a line break") << "Abcdefgh1234\n" << "accept" << 1 << true;
    QTest::newRow("prompt cancelled: nothing stored") << "abcdef1" << "cancel" << 1 << false;
    // No hook is there to be called, so the count is 0, and the missing answer must store nothing.
    QTest::newRow("no prompt set: as cancelled") << "abcdef1" << "unset" << 0 << false;
}

void TestPreinstallChecks::passwordPrompt()
{
    QFETCH(QString, current);
    QFETCH(QString, hook);
    QFETCH(int, calls);
    QFETCH(bool, stored);
    GContext::instance()->setVar("MYSQL_PASSWORD", current);
    setPrompt(hook);
    // The bytes before the call; in the rows without an accepted prompt the file must be exactly
    // the same afterwards.
    const QByteArray before = m_tree->readFile("tmp/rigdock.yml");

    askMysqlPassword(m_host->userState());

    QCOMPARE(m_promptCalls.size(), calls);
    // The hook must be told which variable is meant and what it holds now, not a changed or
    // shortened value.
    for (const PromptCall& call : qAsConst(m_promptCalls)) {
        QCOMPARE(call.variable, QStringLiteral("MYSQL_PASSWORD"));
        QCOMPARE(call.current, current);
    }
    const QByteArray after = m_tree->readFile("tmp/rigdock.yml");
    if (!stored) {
        QCOMPARE(after, before);
        return;
    }
    // The accepted password must not stand in the file as plain text; what is stored has to give
    // it back through revealUserSecret.
    QVERIFY2(!after.contains("NewPass1"), after.constData());
    const QString sealed = YamlFile(m_tree->userStatePath()).getString("mysql.password");
    QVERIFY(!sealed.isEmpty());
    QCOMPARE(revealUserSecret(sealed), QStringLiteral("NewPass1"));
    QCOMPARE(YamlFile(m_tree->userStatePath()).getString("theme"), QStringLiteral("blue"));
}

// Each entry is "id:state". A prompt is due for the id mysql in state UNKNOWN, and one prompt is
// enough for a whole list.
void TestPreinstallChecks::passwordChecksOverServices_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<int>("calls");
    QTest::newRow("list: an uninstalled mysql among three")
        << false << QStringList({"web:UNKNOWN", "mysql:UNKNOWN", "db:UNKNOWN"}) << 1;
    QTest::newRow("list: two uninstalled mysql entries")
        << false << QStringList({"mysql:UNKNOWN", "mysql:UNKNOWN", "web:RUNNING"}) << 1;
    QTest::newRow("list: a stopped mysql") << false << QStringList({"web:UNKNOWN", "mysql:STOPPED", "db:UNKNOWN"}) << 0;
    QTest::newRow("list: no mysql") << false << QStringList({"web:UNKNOWN", "db:UNKNOWN"}) << 0;
    // "Mysql" publishes the same MYSQL_PORT variable as "mysql" would, but it is a different id.
    QTest::newRow("list: the id compared case-sensitively") << false << QStringList({"Mysql:UNKNOWN"}) << 0;
    QTest::newRow("list: empty") << false << QStringList() << 0;
    QTest::newRow("single: an uninstalled mysql") << true << QStringList({"mysql:UNKNOWN"}) << 1;
    QTest::newRow("single: a running mysql") << true << QStringList({"mysql:RUNNING"}) << 0;
    // Nothing follows the colon, so the state is empty, which is not the same as UNKNOWN.
    QTest::newRow("single: a state never read") << true << QStringList({"mysql:"}) << 0;
    QTest::newRow("single: another service") << true << QStringList({"web:UNKNOWN"}) << 0;
}

void TestPreinstallChecks::passwordChecksOverServices()
{
    QFETCH(bool, single);
    QFETCH(QStringList, services);
    QFETCH(int, calls);
    // Cancelling leaves the bad password in place. With two mysql entries a second prompt would
    // thus still have a cause, so a count of 1 shows that the list is asked about once.
    setPrompt(QStringLiteral("cancel"));
    QList<Service*> listed;
    for (const QString& entry : qAsConst(services)) {
        // For "mysql:STOPPED" the part before the colon is the id and the part after it the state.
        Service* service = addService(entry.section(':', 0, 0), "port: '3306'\n");
        service->setState(entry.section(':', 1));
        listed.append(service);
    }
    // After the services published theirs: a password that breaks the rule.
    GContext::instance()->setVar("MYSQL_PASSWORD", "abcdef1");
    // A row with single set must name at least one service, because its first entry is taken
    // without a check.
    if (single)
        checkMysqlPassword(listed.constFirst(), m_host->userState(), nullptr);
    else
        checkMysqlPasswords(listed, m_host->userState(), nullptr);
    QCOMPARE(m_promptCalls.size(), calls);
}

QTEST_GUILESS_MAIN(TestPreinstallChecks)
#include "test_preinstallchecks.moc"
