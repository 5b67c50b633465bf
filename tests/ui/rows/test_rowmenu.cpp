// A row's action menu: which entries it has (fixed by the service's definition) and which of
// them are enabled each time it opens (from a fresh state query, never the cached state).

#include "controller.h"
#include "rowspanel.h"
#include "rvoffsetmenu.h"
#include "service.h"
#include "servicecontrol.h"

#include <QAction>
#include <QtTest>

#include <memory>

namespace {

// One panel holds a service for each combination of offered entries and for each state, all set up
// before it starts. The first test compares which entries a menu contains, the second which are
// enabled, and the last changes a state between openings. The order of these names matters
// throughout: the first four are optional entries, the other five are in every menu, and each
// digit of an enabled set stands for the name at the same position.
const QStringList kActionNames = {
    QStringLiteral("visitAction"),   QStringLiteral("viewLogAction"),   QStringLiteral("modifyPortAction"),
    QStringLiteral("modifyAccountAction"), QStringLiteral("installAction"), QStringLiteral("uninstallAction"),
    QStringLiteral("stopAction"),    QStringLiteral("startAction"),     QStringLiteral("reinstallAction"),
};

// A service that offers every entry.
const QByteArray kEveryEntry = "launch: index.html\nlog: s/\naccount: admin\npassword: Abc12345\n";

// Moves a YAML fragment one level deeper. Empty lines are dropped and each kept line ends in a
// newline, so fragments can be joined directly; empty text stays empty.
QByteArray indented(const QByteArray& text, const QByteArray& prefix)
{
    QByteArray result;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty())
            result += prefix + line + "\n";
    }
    return result;
}

// Nothing is registered under the name, which is enough for the tests that only look at which
// entries exist.
QByteArray plainItem(const QByteArray& id, const QByteArray& keys)
{
    return "- " + id + ": ~\n  serviceName: Rv_" + id + "\n" + indented(keys, "  ");
}

// Finds actions by name among the menu's children, not in its list of entries, so a 1 does not
// prove that the entry is shown; an action that is not found counts as 0. A set with only install
// enabled reads 000010000.
QString enabledSet(ServiceControl* row)
{
    QString set;
    for (const QString& name : kActionNames) {
        auto* action = row->menu()->findChild<QAction*>(name);
        set += action && action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return set;
}

// Opens the menu as a user would (aboutToShow runs), reads the enabled set, closes it.
QString openedSet(ServiceControl* row)
{
    openMenu(row);
    return enabledSet(row);
}

} // namespace

class TestRowMenu : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void entries_data();
    void entries();
    void enableRules_data();
    void enableRules();
    void followsTheStateOfEachOpening();

private:
    QByteArray windowsItem(const QString& id, const QByteArray& extra = QByteArray());

    std::unique_ptr<RowsPanel> m_panel;
};

// An empty result means that the fake program or its registration failed. QVERIFY returns without
// a value and cannot be used in a function like this, so the callers check the result.
QByteArray TestRowMenu::windowsItem(const QString& id, const QByteArray& extra)
{
    const quint16 port = RowsPanel::freePort();
    if (!m_panel->addFakeService(id) || !m_panel->registerService(QStringLiteral("Rv_") + id, id, port))
        return QByteArray();
    return RowsPanel::fakeServiceItem(id, QStringLiteral("Rv_") + id, port, kEveryEntry + extra);
}

void TestRowMenu::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));

    QByteArray items = plainItem("bare", "")
        + plainItem("visitable", "launch: index.html")
        + plainItem("logged", "log: logged/")
        + plainItem("ported", "port: '18001'")
        + plainItem("fixed", "port: '18002'\nfixPort: true")
        + plainItem("credentials", "account: admin\npassword: Abc12345")
        + plainItem("nopassword", "account: admin")
        + plainItem("every", "launch: index.html\nlog: every/\nport: '18003'\naccount: admin\npassword: Abc12345");

    for (const QString& id : {QStringLiteral("running"), QStringLiteral("stopped"), QStringLiteral("paused"),
                              QStringLiteral("starting"), QStringLiteral("stopping"), QStringLiteral("pausing"),
                              QStringLiteral("flip")}) {
        const QByteArray item = windowsItem(id);
        QVERIFY2(!item.isEmpty(), qPrintable(id));
        items += item;
    }
    const QByteArray ignored = windowsItem(QStringLiteral("ignored"), "ignore: true");
    QVERIFY(!ignored.isEmpty());
    items += ignored;
    // Configured like the others but not registered, which is what makes its state UNKNOWN.
    items += RowsPanel::fakeServiceItem(QStringLiteral("unknown"), QStringLiteral("Rv_unknown"), 18004, kEveryEntry);

    // A group of two running members: its row carries the group's id and the group's state.
    QByteArray group = "- pair: ~\n  title: Pair\n" + indented(kEveryEntry, "  ") + "  serviceName:\n";
    // The members go four spaces deep, below the group's serviceName key, while the group's own
    // entries sit at two; a wrong depth would attach them to a different level.
    for (const QString& id : {QStringLiteral("first"), QStringLiteral("second")}) {
        const QByteArray member = windowsItem(id);
        QVERIFY(!member.isEmpty());
        QVERIFY(m_panel->startService(QStringLiteral("Rv_") + id));
        group += indented(member, "    ");
    }
    items += group;

    QVERIFY(m_panel->startService(QStringLiteral("Rv_running")));
    QVERIFY(m_panel->startService(QStringLiteral("Rv_ignored")));
    // These states are forced, as starting or stopping a service would not hold it in them. The
    // services neither started nor forced, "stopped" and "flip", stay STOPPED.
    QVERIFY(m_panel->forceState(QStringLiteral("Rv_paused"), QStringLiteral("PAUSED")));
    QVERIFY(m_panel->forceState(QStringLiteral("Rv_starting"), QStringLiteral("START_PENDING")));
    QVERIFY(m_panel->forceState(QStringLiteral("Rv_stopping"), QStringLiteral("STOP_PENDING")));
    QVERIFY(m_panel->forceState(QStringLiteral("Rv_pausing"), QStringLiteral("PAUSE_PENDING")));
    // Comes last, so the panel's first look at the services already finds the states set above.
    QVERIFY(m_panel->start(items));
}

void TestRowMenu::entries_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("expected");

    // From position 4 on: install, uninstall, stop, start and reinstall. Each row below puts its
    // optional entry in front, as the order is compared too.
    const QStringList always = kActionNames.mid(4);
    QTest::newRow("none of the four") << "bare" << always;
    QTest::newRow("launch path: visit") << "visitable" << (QStringList{kActionNames.at(0)} + always);
    QTest::newRow("log path: view log") << "logged" << (QStringList{kActionNames.at(1)} + always);
    QTest::newRow("port: change port") << "ported" << (QStringList{kActionNames.at(2)} + always);
    QTest::newRow("fixed port: no change") << "fixed" << always;
    QTest::newRow("account and password: change account") << "credentials" << (QStringList{kActionNames.at(3)} + always);
    QTest::newRow("account without password: no change") << "nopassword" << always;
    QTest::newRow("all four, in order") << "every" << kActionNames;
}

void TestRowMenu::entries()
{
    QFETCH(QString, id);
    QFETCH(QStringList, expected);

    ServiceControl* row = m_panel->row(id);
    QVERIFY(row);
    QStringList names;
    const QList<QAction*> actions = row->menu()->actions();
    for (QAction* action : actions)
        names << action->objectName();
    QCOMPARE(names, expected);
    // Entries left out of the menu still exist as its children: "bare" lists five actions, yet all
    // nine are found.
    for (const QString& name : kActionNames)
        QVERIFY2(row->menu()->findChild<QAction*>(name), qPrintable(name));
}

void TestRowMenu::enableRules_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");

    // visit, view log, port, account, install, uninstall, stop, start, reinstall
    QTest::newRow("RUNNING") << "running" << "111101101";
    // Read by position: view log, uninstall, start and reinstall are enabled. Visiting, changing
    // the port or the account and stopping need a running service.
    QTest::newRow("STOPPED") << "stopped" << "010001011";
    // Nothing is registered, so installing is the only thing left to do.
    QTest::newRow("UNKNOWN") << "unknown" << "000010000";
    QTest::newRow("PAUSED") << "paused" << "010001001";
    // While a start or stop is pending even the log entry is off; uninstall and reinstall remain.
    QTest::newRow("START_PENDING") << "starting" << "000001001";
    QTest::newRow("STOP_PENDING") << "stopping" << "000001001";
    // This state is reported as empty, and with it no entry is enabled, not even install.
    QTest::newRow("empty state (PAUSE_PENDING)") << "pausing" << "000000000";
    QTest::newRow("ignored and RUNNING: ignored actions allowed") << "ignored" << "111101101";
    QTest::newRow("group of running members") << "pair" << "111101101";
}

void TestRowMenu::enableRules()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);

    ServiceControl* row = m_panel->row(id);
    QVERIFY(row);
    QCOMPARE(openedSet(row), expected);
}

void TestRowMenu::followsTheStateOfEachOpening()
{
    ServiceControl* row = m_panel->row(QStringLiteral("flip"));
    Service* service = nullptr;
    const QList<Service*> services = m_panel->controller()->services();
    // The row gives no access to its cached state here, so the service is looked up by name for
    // the last check.
    for (Service* each : services) {
        if (each->name() == QLatin1String("flip"))
            service = each;
    }
    QVERIFY(row && service);
    QCOMPARE(openedSet(row), QStringLiteral("010001011"));
    // Changed behind the panel's back, so only a fresh query can notice it. From STOPPED to PAUSED
    // one digit flips, that of start: 010001011 becomes 010001001.
    QVERIFY(m_panel->forceState(QStringLiteral("Rv_flip"), QStringLiteral("PAUSED")));
    QCOMPARE(openedSet(row), QStringLiteral("010001001"));
    QVERIFY(m_panel->forceState(QStringLiteral("Rv_flip"), QStringLiteral("START_PENDING")));
    QCOMPARE(openedSet(row), QStringLiteral("000001001"));
    // Opening the menu three times has not updated the cached state, which shows that the enabled
    // sets above came from the queries.
    QCOMPARE(service->state(), QStringLiteral("STOPPED"));
}

QTEST_MAIN(TestRowMenu)
#include "test_rowmenu.moc"
