// A group of fakesvc members driven as one, against the stand-in service manager.

#include "definitions.h"
#include "groupservice.h"
#include "layeredyaml.h"
#include "operationtree.h"
#include "recordingproxy.h"
#include "serviceprobes.h"
#include "testhost.h"

#include <QtTest>

#include <memory>

namespace {

// Derives the Windows service name from a member id by raising its first letter, so "one" gives
// "RvtOne". The call filters in the tests spell out RvtOne and RvtTwo, so a change here must reach
// them too.
QString windowsNameOf(const QString& id)
{
    return QStringLiteral("Rvt") + id.left(1).toUpper() + id.mid(1);
}

// Puts the indent before the lines of a YAML block. Empty lines are dropped, among them the empty
// last piece that split() yields after a closing line break, so an empty block comes back as
// nothing. A non-empty result ends with a line break, which lets makeGroup append the next member
// directly.
QByteArray indented(const QByteArray& block, const QByteArray& indent)
{
    QByteArray result;
    for (const QByteArray& line : block.split('\n')) {
        if (!line.isEmpty())
            result += indent + line + '\n';
    }
    return result;
}

} // namespace

// Qt Test calls init() before and cleanup() after a test function, and again for each row of a
// data-driven one, so the tests do not share a group. Most checks compare the exact list recorded
// by the proxy: operations appear as "id|event", messages by their key, in the order they arrive.
// An extra, missing or moved entry therefore fails the test.
class TestGroups : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void queryStateAggregates_data();
    void queryStateAggregates();
    void groupWithoutMembers();
    void installRemovesRunningMemberSilently();
    void stopSkipsStoppedMember();
    void uninstallRemovesEveryMemberByForce();
    void startActsOnEachMembersState();
    void failingMemberEndsTheOperation();
    void restartJudgesByFreshMemberStates();
    void ensureRunningStartsStoppedMembers();
    void runCommandsStopsAtFailingMember_data();
    void runCommandsStopsAtFailingMember();

private:
    // The group "pair" with a fakesvc member for each id, on free ports.
    GroupService* makeGroup(const QStringList& ids, const QMap<QString, QByteArray>& extra = {});
    // Brings a member into "missing", "stopped", "running" or a forced state.
    bool bringTo(const QString& id, const QString& initial);
    // Asks by Windows name, so the answer does not depend on the state() text a Service object has
    // stored. The tests check both, to tell the real outcome from what the object remembers.
    QString stateOf(const QString& id) const { return serviceState(windowsNameOf(id)); }
    Service* member(const QString& id) const;

    // The group is built on raw pointers to the host and the definition, and the host on a path in
    // the tree. Members are destroyed in reverse order of declaration, so keep this order.
    std::unique_ptr<OperationTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LayeredYaml> m_definition;
    std::unique_ptr<GroupService> m_group;
    // Filled by makeGroup and read by bringTo, so a service is registered on the same port that
    // its definition names.
    QMap<QString, quint16> m_ports;
};

void TestGroups::init()
{
    m_tree = std::make_unique<OperationTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
}

void TestGroups::cleanup()
{
    // The services are ended while the tree still exists. The result is checked last of all,
    // because QVERIFY2 returns at once on failure and would skip the resets.
    const QStringList left = m_tree->endServices();
    m_group.reset();
    m_definition.reset();
    m_host.reset();
    m_tree.reset();
    m_ports.clear();
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
}

// Builds the group from YAML text in which a list entry starts with the id as a key, such as "-
// one: ~". The member's other keys are indented by four blanks to line up with that id, which puts
// them in the same map. Returns nullptr when a port or a fake service cannot be had, hence the
// QVERIFY(group) in the callers. The group stays owned by m_group, so callers must not delete it.
GroupService* TestGroups::makeGroup(const QStringList& ids, const QMap<QString, QByteArray>& extra)
{
    QByteArray definition = "title: Pair\nserviceName:\n";
    for (const QString& id : ids) {
        m_ports[id] = StandinTree::freePort();
        if (m_ports[id] == 0 || !m_tree->addFakeService(id))
            return nullptr;
        definition += "  - " + id.toUtf8() + ": ~\n"
            + indented(OperationTree::fakeServiceDefinition(id, windowsNameOf(id), m_ports[id], extra.value(id)), "    ");
    }
    // Without ids the text would end in a bare "serviceName:", which YAML reads as null. The
    // explicit [] makes it an empty list; the title is dropped along the way.
    if (ids.isEmpty())
        definition = "serviceName: []\n";
    m_definition = definitionFrom(definition);
    m_group = std::make_unique<GroupService>(m_host.get(), m_definition.get(), QStringLiteral("pair"));
    m_group->registerVars();
    return m_group.get();
}

// Searches by id, not by Windows name. An unknown id gives nullptr, and the callers use the result
// unchecked, so they must pass an id that was given to makeGroup.
Service* TestGroups::member(const QString& id) const
{
    for (Service* candidate : m_group->members()) {
        if (candidate->name() == id)
            return candidate;
    }
    return nullptr;
}

// Takes a member up through the stages and leaves at the one asked for: untouched, registered,
// started, forced. "PAUSED", for example, is registered and started before it is forced. Text
// other than the three lowercase words goes to forceState as it is. makeGroup must run first,
// since the executable and the port come from it.
bool TestGroups::bringTo(const QString& id, const QString& initial)
{
    const QString name = windowsNameOf(id);
    if (initial == QLatin1String("missing"))
        return true;
    if (!m_tree->registerService(name, member(id)->exe(), m_ports.value(id)))
        return false;
    if (initial == QLatin1String("stopped"))
        return true;
    if (!m_tree->startService(name))
        return false;
    return initial == QLatin1String("running") || m_tree->forceState(name, initial);
}

void TestGroups::queryStateAggregates_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both missing") << "missing" << "missing" << "UNKNOWN";
    QTest::newRow("second missing while the first runs") << "running" << "missing" << "UNKNOWN";
    QTest::newRow("one stopped") << "running" << "stopped" << "STOPPED";
    QTest::newRow("both running") << "running" << "running" << "RUNNING";
    QTest::newRow("one paused") << "running" << "PAUSED" << "PAUSED";
    // The deciding member stands second here, so an aggregate that kept the first state other than
    // RUNNING would give PAUSED and fail.
    QTest::newRow("stopped over paused") << "PAUSED" << "stopped" << "STOPPED";
    QTest::newRow("one stopping") << "running" << "STOP_PENDING" << "STOP_PENDING";
    // sc names a continue in progress, which the probe reads as an empty text.
    QTest::newRow("an empty member text changes nothing") << "CONTINUE_PENDING" << "running" << "RUNNING";
    // With no member text to go by the result is START_PENDING, the same as for a group without
    // members.
    QTest::newRow("only empty member texts") << "CONTINUE_PENDING" << "PAUSE_PENDING" << "START_PENDING";
}

void TestGroups::queryStateAggregates()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    GroupService* group = makeGroup({"one", "two"});
    QVERIFY(group);
    QVERIFY(bringTo(QStringLiteral("one"), first));
    QVERIFY(bringTo(QStringLiteral("two"), second));
    QCOMPARE(group->queryState(), expected);
    // queryState() hands the aggregate back, while refreshState() stores it where state() can read
    // it.
    group->refreshState();
    QCOMPARE(group->state(), expected);
    // Working out the aggregate must leave the members' own stored states empty.
    QCOMPARE(member(QStringLiteral("one"))->state(), QString());
}

void TestGroups::groupWithoutMembers()
{
    GroupService* group = makeGroup({});
    QVERIFY(group);
    QCOMPARE(group->queryState(), QStringLiteral("START_PENDING"));
    QVERIFY(group->isWindowsService());
    RecordingProxy proxy;
    // An empty group queries as START_PENDING, so UNKNOWN and STOPPED have to be set by hand.
    group->setState(QStringLiteral("UNKNOWN"));
    QVERIFY(group->installService(&proxy));
    group->setState(QStringLiteral("STOPPED"));
    QVERIFY(group->startService(&proxy));
    QVERIFY(group->stopService(&proxy));
    QVERIFY(group->uninstallService(&proxy));
    QVERIFY(group->removeService(&proxy));
    QVERIFY(group->restartOrInstall(&proxy));
    QVERIFY(group->ensureRunning(&proxy));
    QVERIFY(group->runCommands(false, &proxy));
    // Five of the eight calls report two events each, with removeService using the uninstall
    // names. restartOrInstall, ensureRunning and runCommands report nothing for the group itself.
    QCOMPARE(proxy.events(), (QStringList {"pair|install_ing", "pair|install_success", "pair|start_ing",
                                           "pair|start_success", "pair|stop_ing", "pair|stop_success",
                                           "pair|uninstall_ing", "pair|uninstall_success", "pair|uninstall_ing",
                                           "pair|uninstall_success"}));
    // The STOPPED set by hand is gone: the operations have replaced it with the aggregate of no
    // members.
    QCOMPARE(group->state(), QStringLiteral("START_PENDING"));
}

void TestGroups::installRemovesRunningMemberSilently()
{
    GroupService* group = makeGroup({"one", "two"});
    QVERIFY(group);
    QVERIFY(bringTo(QStringLiteral("one"), QStringLiteral("running")));
    group->refreshState();
    QCOMPARE(group->state(), QStringLiteral("UNKNOWN"));
    RecordingProxy proxy;
    QVERIFY(group->installService(&proxy));
    QStringList expected {"pair|install_ing"};
    // A member's start is nested inside its install, and the first member is finished before the
    // second begins. Six entries per member and the group's own two make 14.
    for (const QString id : {"one", "two"}) {
        expected += QStringList {id + "|install_ing", "message.installSuccess", id + "|start_ing",
                                 "message.startSuccess", id + "|start_success", id + "|install_success"};
    }
    expected += "pair|install_success";
    QCOMPARE(proxy.events(), expected);
    QStringList ids;
    for (const MsgResult& msg : proxy.messages())
        ids.append(msg.serviceId);
    QCOMPARE(ids, (QStringList {"one", "one", "two", "two"}));
    QCOMPARE(proxy.messages().value(0).param0, QStringLiteral("Pair.One"));
    QCOMPARE(stateOf(QStringLiteral("one")), QStringLiteral("RUNNING"));
    QCOMPARE(stateOf(QStringLiteral("two")), QStringLiteral("RUNNING"));
    QCOMPARE(group->state(), QStringLiteral("RUNNING"));
    // The event list shows no removal, so the recorded sc delete is what proves that the running
    // service was replaced.
    QVERIFY(!m_tree->standinTree().calls().filter(QStringLiteral("sc delete RvtOne")).isEmpty());
}

void TestGroups::stopSkipsStoppedMember()
{
    GroupService* group = makeGroup({"one", "two"});
    QVERIFY(group);
    QVERIFY(bringTo(QStringLiteral("one"), QStringLiteral("running")));
    QVERIFY(bringTo(QStringLiteral("two"), QStringLiteral("stopped")));
    RecordingProxy proxy;
    QVERIFY(group->stopService(&proxy));
    QCOMPARE(proxy.events(),
             (QStringList {"pair|stop_ing", "one|stop_ing", "message.stopSuccess", "one|stop_success", "pair|stop_success"}));
    QCOMPARE(stateOf(QStringLiteral("one")), QStringLiteral("STOPPED"));
    QCOMPARE(group->state(), QStringLiteral("STOPPED"));
    // The missing events alone would not rule out a silent stop, so the recorded calls are checked
    // as well.
    QVERIFY(m_tree->standinTree().calls().filter(QStringLiteral("net stop RvtTwo")).isEmpty());
}

void TestGroups::uninstallRemovesEveryMemberByForce()
{
    GroupService* group = makeGroup({"one", "two"});
    QVERIFY(group);
    QVERIFY(bringTo(QStringLiteral("one"), QStringLiteral("running")));
    QVERIFY(bringTo(QStringLiteral("two"), QStringLiteral("stopped")));
    RecordingProxy proxy;
    QVERIFY(group->uninstallService(&proxy));
    QCOMPARE(proxy.events(), (QStringList {"pair|uninstall_ing", "one|uninstall_ing", "message.uninstallSuccess",
                                           "one|uninstall_success", "two|uninstall_ing", "message.uninstallSuccess",
                                           "two|uninstall_success", "pair|uninstall_success"}));
    QCOMPARE(stateOf(QStringLiteral("one")), QStringLiteral("UNKNOWN"));
    QCOMPARE(stateOf(QStringLiteral("two")), QStringLiteral("UNKNOWN"));
    QCOMPARE(group->state(), QStringLiteral("UNKNOWN"));
    // The running member was not asked to stop: it was removed by force.
    QVERIFY(m_tree->standinTree().calls().filter(QStringLiteral("net stop")).isEmpty());
}

void TestGroups::startActsOnEachMembersState()
{
    GroupService* group = makeGroup({"one", "two", "three"});
    QVERIFY(group);
    QVERIFY(bringTo(QStringLiteral("one"), QStringLiteral("stopped")));
    QVERIFY(bringTo(QStringLiteral("two"), QStringLiteral("missing")));
    QVERIFY(bringTo(QStringLiteral("three"), QStringLiteral("running")));
    // The process id is kept to show later that the running member was left alone; a restart would
    // give it a new one.
    const QString runningPid = servicePid(windowsNameOf(QStringLiteral("three")));
    // An empty or non-numeric id converts to 0. Without this check two empty answers would compare
    // equal further down.
    QVERIFY(runningPid.toLongLong() > 0);
    group->setState(QStringLiteral("STOPPED"));
    RecordingProxy proxy;
    QVERIFY(group->startService(&proxy));
    // Starting through the group reports the group's two events and nothing for its members,
    // unlike ensureRunning and restartOrInstall.
    QCOMPARE(proxy.events(), (QStringList {"pair|start_ing", "pair|start_success"}));
    for (const QString id : {"one", "two", "three"})
        QCOMPARE(stateOf(id), QStringLiteral("RUNNING"));
    QCOMPARE(servicePid(windowsNameOf(QStringLiteral("three"))), runningPid);
    QCOMPARE(group->state(), QStringLiteral("RUNNING"));
    const QStringList calls = m_tree->standinTree().calls();
    QVERIFY(calls.filter(QStringLiteral("sc delete")).isEmpty());
    // Two of the creates come from bringTo, for "one" and "three". The third is the start
    // installing the missing "two".
    QCOMPARE(calls.filter(QStringLiteral("sc create")).size(), 3);
}

void TestGroups::failingMemberEndsTheOperation()
{
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/one/fail.sh"), "#!/bin/sh\nexit 1\n", true));
    GroupService* group = makeGroup({"one", "two"}, {{"one", "beforeCommand: ['%ONE_PATH%fail.sh']\n"}});
    QVERIFY(group);
    // An arbitrary text no query would return, so the later comparison shows that a failed
    // operation leaves the stored state alone.
    group->setState(QStringLiteral("as before"));
    RecordingProxy proxy;
    QVERIFY(!group->restartOrInstall(&proxy));
    // The member is not registered, so restartOrInstall takes the install path, where
    // beforeCommand fails. No entry for "pair" appears, and none for "two".
    QCOMPARE(proxy.events(), (QStringList {"one|install_ing", "message.errorCommand", "one|install_error"}));
    QCOMPARE(group->state(), QStringLiteral("as before"));
    QVERIFY2(m_tree->standinTree().calls().filter(QStringLiteral("RvtTwo")).isEmpty(),
             qPrintable(m_tree->standinTree().calls().join('\n')));
}

void TestGroups::restartJudgesByFreshMemberStates()
{
    GroupService* group = makeGroup({"one", "two"});
    QVERIFY(group);
    QVERIFY(bringTo(QStringLiteral("one"), QStringLiteral("running")));
    QVERIFY(bringTo(QStringLiteral("two"), QStringLiteral("stopped")));
    RecordingProxy proxy;
    // Nothing refreshes the stored states beforehand, so the choice has to rest on a new query:
    // the running member is stopped and started, the stopped one just started.
    QVERIFY(group->restartOrInstall(&proxy));
    QCOMPARE(proxy.events(),
             (QStringList {"one|stop_ing", "message.stopSuccess", "one|stop_success", "one|start_ing",
                           "message.startSuccess", "one|start_success", "two|start_ing", "message.startSuccess",
                           "two|start_success"}));
    QCOMPARE(group->state(), QStringLiteral("RUNNING"));
}

void TestGroups::ensureRunningStartsStoppedMembers()
{
    GroupService* group = makeGroup({"one", "two"});
    QVERIFY(group);
    QVERIFY(bringTo(QStringLiteral("one"), QStringLiteral("stopped")));
    QVERIFY(bringTo(QStringLiteral("two"), QStringLiteral("running")));
    RecordingProxy proxy;
    QVERIFY(group->ensureRunning(&proxy));
    QCOMPARE(proxy.events(), (QStringList {"one|start_ing", "message.startSuccess", "one|start_success"}));
    QCOMPARE(member(QStringLiteral("one"))->state(), QStringLiteral("RUNNING"));
    // The running member gets no event, yet its stored state is filled in too.
    QCOMPARE(member(QStringLiteral("two"))->state(), QStringLiteral("RUNNING"));
    QCOMPARE(group->state(), QStringLiteral("RUNNING"));
}

// The flag doubles as the expected result: it tells whether the second member's marker file exists
// afterwards.
void TestGroups::runCommandsStopsAtFailingMember_data()
{
    QTest::addColumn<bool>("continueOnError");
    QTest::newRow("stop at the failing member") << false;
    QTest::newRow("go on after it") << true;
}

void TestGroups::runCommandsStopsAtFailingMember()
{
    QFETCH(bool, continueOnError);
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/one/fail.sh"), "#!/bin/sh\nexit 1\n", true));
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/one/mark.sh"), "#!/bin/sh\necho ran > \"$1\"\n", true));
    QVERIFY(m_tree->writeFile(QStringLiteral("bin/two/mark.sh"), "#!/bin/sh\necho ran > \"$1\"\n", true));
    GroupService* group = makeGroup(
        {"one", "two"},
        {{"one", "afterCommand: ['%ONE_PATH%fail.sh', '%ONE_PATH%mark.sh %ONE_PATH%after.txt']\n"},
         {"two", "afterCommand: ['%TWO_PATH%mark.sh %TWO_PATH%after.txt']\n"}});
    QVERIFY(group);
    RecordingProxy proxy;
    // The result is false in both rows; going on after a failure does not hide it.
    QVERIFY(!group->runCommands(continueOnError, &proxy));
    // Each member stops at its own first failure; the group goes on only when asked to.
    QVERIFY(!QFile::exists(m_tree->path("bin/one/after.txt")));
    QCOMPARE(QFile::exists(m_tree->path("bin/two/after.txt")), continueOnError);
}

// A guiless main is enough, as the tests need no windows. The moc file has to be included below
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestGroups)
#include "test_groups.moc"
