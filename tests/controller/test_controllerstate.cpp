// The aggregate state over the services' Windows states, read from the stand-in service
// manager ("RUNNING" services run fakesvc, the other states are forced), and the filtered
// service lists.

#include "constants.h"
#include "controller.h"
#include "controllertree.h"
#include "service.h"

#include <QtTest>

namespace {

// One service of a case: "RUNNING", "STOPPED", "START_PENDING"; "ignored <state>"; "other"
// (no Windows service); "group <state> <state>" (a group of two members).
struct Setup {
    // YAML text of the service list, grown item by item in prepare. The test has to write it into
    // the tree before it builds a Controller.
    QByteArray definitions;
    bool ok = true;
};

// The service has to exist before it can be started or forced into a state, so creation comes
// first and its failure ends the call.
bool prepareWindowsService(const ControllerTree& tree, const QString& windowsName, const QString& state)
{
    if (!tree.createService(windowsName, ControllerTree::freePort()))
        return false;
    if (state == kServiceRunning)
        return tree.startService(windowsName);
    // A service that was created but not started counts as stopped, so nothing is left to do.
    if (state == kServiceStopped)
        return true;
    return tree.forceState(windowsName, state);
}

Setup prepare(const ControllerTree& tree, const QStringList& services)
{
    Setup setup;
    setup.definitions = "service:\n";
    for (int i = 0; i < services.size(); ++i) {
        const QStringList words = services.at(i).split(' ');
        const QByteArray id = "s" + QByteArray::number(i);
        const QString windowsName = QStringLiteral("RvtState%1").arg(i);
        // The id is a key with a null value. The lines added below are indented by four spaces,
        // the column of the id, so they become further keys of the same map.
        setup.definitions += "  - " + id + ": ~\n";
        if (words.first() == "other") {
            setup.definitions += "    serviceName: \"false\"\n";
        } else if (words.first() == "group") {
            setup.definitions += "    serviceName:\n";
            // Word 0 is "group" itself, so the members start at 1 and are numbered m1, m2.
            for (int m = 1; m < words.size(); ++m) {
                const QString member = windowsName + QStringLiteral("m%1").arg(m);
                setup.definitions += "      - m" + QByteArray::number(m) + ": ~\n        serviceName: "
                    + member.toUtf8() + "\n";
                // The && stops at the first failure: later services are no longer prepared, while
                // their definitions are still written out.
                setup.ok = setup.ok && prepareWindowsService(tree, member, words.at(m));
            }
        } else {
            const bool ignored = words.first() == "ignored";
            setup.definitions += "    serviceName: " + windowsName.toUtf8() + "\n";
            if (ignored)
                setup.definitions += "    ignore: true\n";
            // The state is the last word in both forms, "RUNNING" and "ignored RUNNING".
            setup.ok = setup.ok && prepareWindowsService(tree, windowsName, words.last());
        }
    }
    return setup;
}

// Keeps the order of the list, so a comparison of the names checks the order as well.
QStringList names(const QList<Service*>& services)
{
    QStringList ids;
    for (Service* service : services)
        ids << service->name();
    return ids;
}

} // namespace

// Each test builds its own tree, writes the configuration and then constructs the Controller. That
// order matters, because the tests read the services and the state right after construction,
// without a refresh in between.
class TestControllerState : public QObject {
    Q_OBJECT

private slots:
    void aggregateState_data();
    void aggregateState();
    void refreshWithoutQueryUsesCachedStates();
    void filteredServices_data();
    void filteredServices();
    void apacheServiceFoundById();
};

void TestControllerState::aggregateState_data()
{
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no service") << QStringList() << kStateNotInstalled;
    QTest::newRow("only services that are no Windows services") << QStringList{"other", "other"} << kStateNotInstalled;
    QTest::newRow("only an ignored running service") << QStringList{"ignored RUNNING"} << kStateNotInstalled;
    // One stopped service outweighs two running ones: the aggregate is installed only if every
    // service that counts is running.
    QTest::newRow("running, running, stopped") << QStringList{"RUNNING", "RUNNING", "STOPPED"} << kStateNotInstalled;
    QTest::newRow("three running") << QStringList{"RUNNING", "RUNNING", "RUNNING"} << kStateInstalled;
    QTest::newRow("running and start pending") << QStringList{"RUNNING", "START_PENDING"} << kStateNotInstalled;
    QTest::newRow("running and an ignored stopped one") << QStringList{"RUNNING", "ignored STOPPED"}
                                                        << kStateInstalled;
    QTest::newRow("running and one that is no Windows service") << QStringList{"other", "RUNNING"}
                                                                << kStateInstalled;
    QTest::newRow("a group with a running and a stopped member") << QStringList{"group RUNNING STOPPED"}
                                                                 << kStateNotInstalled;
    QTest::newRow("a group with two running members") << QStringList{"group RUNNING RUNNING"} << kStateInstalled;
}

void TestControllerState::aggregateState()
{
    QFETCH(QStringList, services);
    QFETCH(QString, expected);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    const Setup setup = prepare(tree, services);
    QVERIFY2(setup.ok, "the stand-ins did not set the services up");
    QVERIFY(tree.writeShipped(setup.definitions));
    Controller controller;
    // Ignored services and those that are no Windows services still appear in services(), and a
    // group counts as one entry: "group RUNNING STOPPED" gives a size of 1.
    QCOMPARE(controller.services().size(), services.size());
    QCOMPARE(controller.state(), expected);
}

// The finish of a worker recomputes the state from what the operations cached.
void TestControllerState::refreshWithoutQueryUsesCachedStates()
{
    ControllerTree tree;
    QVERIFY(tree.isValid());
    const Setup setup = prepare(tree, {"RUNNING", "RUNNING"});
    QVERIFY(setup.ok);
    QVERIFY(tree.writeShipped(setup.definitions));
    Controller controller;
    QCOMPARE(controller.state(), kStateInstalled);
    // Taken after construction, so the calls made while setting up and building the controller do
    // not count.
    const int callsBefore = tree.calls().size();
    controller.services().at(1)->setState(kServiceStopped);
    controller.refreshState(false);
    QCOMPARE(controller.state(), kStateNotInstalled);
    controller.services().at(1)->setState(kServiceRunning);
    controller.refreshState(false);
    QCOMPARE(controller.state(), kStateInstalled);
    // Two refreshes without a query have gone by, and neither may have called the service manager.
    QCOMPARE(tree.calls().size(), callsBefore);
    // With a query the manager is asked once per service, which makes two more calls for the two
    // services here.
    controller.refreshState(true);
    QCOMPARE(tree.calls().size(), callsBefore + 2);
}

void TestControllerState::filteredServices_data()
{
    QTest::addColumn<bool>("withNonWindows");
    QTest::addColumn<bool>("withIgnored");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("neither") << false << false << QStringList{"win"};
    QTest::newRow("ignored ones") << false << true << QStringList{"win", "winignored"};
    // A service with serviceName "false" is governed by the first flag alone: otherignored is
    // listed although ignored ones are not wanted, and the row above leaves it out although they
    // are.
    QTest::newRow("no Windows services") << true << false << QStringList{"other", "win", "otherignored"};
    QTest::newRow("both") << true << true << QStringList{"other", "win", "winignored", "otherignored"};
}

void TestControllerState::filteredServices()
{
    QFETCH(bool, withNonWindows);
    QFETCH(bool, withIgnored);
    QFETCH(QStringList, expected);
    ControllerTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeInstallation("service:\n"
                                   "  - other: ~\n    serviceName: \"false\"\n"
                                   "  - win: ~\n    serviceName: RvtWin\n"
                                   "  - winignored: ~\n    serviceName: RvtWinIgnored\n    ignore: true\n"
                                   "  - otherignored: ~\n    serviceName: \"false\"\n    ignore: true\n"));
    Controller controller;
    QCOMPARE(names(controller.filteredServices(withNonWindows, withIgnored)), expected);
}

void TestControllerState::apacheServiceFoundById()
{
    ControllerTree tree;
    QVERIFY(tree.isValid());
    // The service stands second and is spelt with a capital, so neither taking the first entry nor
    // comparing the raw id would pass.
    QVERIFY(tree.writeShipped("service:\n  - db: ~\n    serviceName: \"false\"\n"
                              "  - Apache: ~\n    serviceName: \"false\"\n"));
    Controller controller;
    QVERIFY(controller.apacheService());
    QCOMPARE(controller.apacheService()->name(), QStringLiteral("apache"));

    // Controller takes no path, so this relies on the newest tree being the one that the next
    // controller reads.
    ControllerTree other;
    QVERIFY(other.writeShipped("service:\n  - db: ~\n    serviceName: \"false\"\n"));
    Controller without;
    QCOMPARE(without.apacheService(), nullptr);
}

// The test class is defined in this source file, so its moc output has to be included below, after
// the class.
QTEST_MAIN(TestControllerState)
#include "test_controllerstate.moc"
