// Changing an account from a row. The web server's credentials are stored for its next
// configuration unless it runs with its authentication on; then, like any other service's
// account, the change goes through the runner and a reinstall. Another service's account can
// only change while it runs.

#include "controller.h"
#include "dialoganswers.h"
#include "gbus.h"
#include "gcontext.h"
#include "locks.h"
#include "rowspanel.h"
#include "service.h"
#include "servicecontrol.h"
#include "yamlfile.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <mutex>

// Seven table rows run one after another against a single panel with a fake web server and a fake
// database, both registered and started beforehand. Each row brings its service up, opens the menu
// while the entry is enabled, moves the service to the state under test and triggers the change
// with scripted dialog answers. It then waits for the workers and compares stored values, logged
// messages, the signal and the number of service creations with baselines taken just before.
// Credentials, logs and call lists carry over between rows, so absolute values would not do.
Q_DECLARE_METATYPE(ModalDriver::Answer)

class TestRowAccount : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void change_data();
    void change();

private:
    // Any id other than "apache" maps to the database's name, so a third service would need its
    // own branch here.
    QString windowsName(const QString& id) const { return id == QLatin1String("apache") ? QStringLiteral("RvAccApache") : QStringLiteral("RvAccMysql"); }
    bool setRunning(const QString& id, bool running) const;
    void setAuth(bool on) const;

    std::unique_ptr<RowsPanel> m_panel;
};

// Returns true at once when the service is already as wanted, since starting a running service or
// stopping a stopped one need not succeed; otherwise the exit code of the net command decides.
bool TestRowAccount::setRunning(const QString& id, bool running) const
{
    if ((m_panel->scState(windowsName(id)) == QLatin1String("RUNNING")) == running)
        return true;
    return m_panel->runTool(QStringLiteral("net"), {running ? QStringLiteral("start") : QStringLiteral("stop"), windowsName(id)})
               .exitCode
        == 0;
}

// The lock covers both the change and the save, so code that takes the same mutex never sees the
// switch changed but not yet written.
void TestRowAccount::setAuth(bool on) const
{
    YamlFile* state = m_panel->controller()->userState();
    const std::lock_guard lock(userStateMutex());
    state->setBool(QStringLiteral("apache.enableAuth"), on);
    state->save();
}

// Both services are registered and running before the panel starts, each on its own free port. The
// last check fixes the starting point for the database: the password from its item, Db111111, is
// already the "old" one.
void TestRowAccount::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    QByteArray items;
    for (const QString& id : {QStringLiteral("apache"), QStringLiteral("mysql")}) {
        const quint16 port = RowsPanel::freePort();
        QVERIFY(m_panel->addFakeService(id));
        QVERIFY(m_panel->registerService(windowsName(id), id, port));
        QVERIFY(m_panel->startService(windowsName(id)));
        const QByteArray keys = id == QLatin1String("apache")
            ? "title: Apache\naccount: admin\npassword: Web11111"
            : "title: MySQL\naccount: root\npassword: Db111111\nbeforeCommand: []\nafterCommand: []";
        items += RowsPanel::fakeServiceItem(id, windowsName(id), port, keys);
    }
    QVERIFY(m_panel->start(items));
    QCOMPARE(GContext::instance()->var(QStringLiteral("MYSQL_PASSWORD_OLD")), QStringLiteral("Db111111"));
}

// In order; each row sets the service's state and the web server's switch itself. "stopped"
// stops the service after the menu opened, so the entry is there to choose.
void TestRowAccount::change_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    // One entry per expected dialog: the first answers the account form, the second the question
    // that follows it. Rows with a single entry therefore also claim that no question comes up.
    QTest::addColumn<QList<ModalDriver::Answer>>("answers");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("midified");
    QTest::addColumn<bool>("reinstalled");

    using A = ModalDriver::Answer;
    const QStringList none;
    const QStringList runner = {QStringLiteral("message.modifingUser"), QStringLiteral("message.modifyUserSuccess")};
    QTest::newRow("web server stopped: stored") << "apache" << false << true << "webone" << "Web22222"
                                                << QList<A>{A::Confirm} << true << none << true << false;
    QTest::newRow("web server running, auth off: stored") << "apache" << true << false << "webtwo" << "Web33333"
                                                          << QList<A>{A::Confirm} << true << none << true << false;
    QTest::newRow("web server running, auth on, declined: nothing")
        << "apache" << true << true << "webnot" << "Web99999" << QList<A>{A::Confirm, A::Decline} << false << none
        << false << false;
    QTest::newRow("web server running, auth on, confirmed: runner")
        << "apache" << true << true << "webthree" << "Web44444" << QList<A>{A::Confirm, A::Confirm} << true << runner
        << true << true;
    QTest::newRow("database running, confirmed: runner and reinstall")
        << "mysql" << true << false << QString() << "Db222222" << QList<A>{A::Confirm, A::Confirm} << true << runner
        << true << true;
    QTest::newRow("database running, declined: nothing")
        << "mysql" << true << false << QString() << "Db999999" << QList<A>{A::Confirm, A::Decline} << false << none
        << false << false;
    // The form is still confirmed, but the change ends in one error message, with nothing stored,
    // no signal and no reinstall.
    QTest::newRow("database stopped: refused")
        << "mysql" << false << false << QString() << "Db333333" << QList<A>{A::Confirm} << false
        << QStringList{QStringLiteral("message.modifyUserErrorNoRunning (error)")} << false << false;
}

void TestRowAccount::change()
{
    QFETCH(QString, id);
    QFETCH(bool, running);
    QFETCH(bool, auth);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QList<ModalDriver::Answer>, answers);
    QFETCH(bool, stored);
    QFETCH(QStringList, keys);
    QFETCH(bool, midified);
    QFETCH(bool, reinstalled);

    // Whatever the previous row left behind, the service runs while the menu opens; the row's own
    // state is applied only after the action was found enabled.
    QVERIFY(setRunning(id, true));
    setAuth(auth);
    ServiceControl* row = m_panel->row(id);
    const QString oldAccount = m_panel->controller()->userValue(id + QStringLiteral(".account"));
    // Taken after setAuth, which saves the same user state; an earlier snapshot would make the
    // rows that expect an unchanged file fail.
    const QByteArray before = m_panel->readFile(QStringLiteral("tmp/rigdock.yml"));
    const int messages = m_panel->messages().size();
    const int creates = m_panel->calls().filter(QStringLiteral("sc create ") + windowsName(id)).size();
    const int threads = workerThreadCount();
    QSignalSpy midifiedSpy(GBus::instance(), SIGNAL(midified()));

    openMenu(row);
    QAction* change = rowAction(row, QStringLiteral("modifyAccountAction"));
    QVERIFY(change->isEnabled());
    QVERIFY(setRunning(id, running));
    QList<DialogAnswers::Answer> script;
    // Only the first dialog gets text, account then password; for the database rows the account is
    // a null string.
    for (int i = 0; i < answers.size(); ++i)
        script.append({answers.at(i), i == 0 ? QStringList{account, password} : QStringList()});
    DialogAnswers dialogs(script);
    change->trigger();
    // Checked without waiting: every scripted dialog must have been answered by the time trigger()
    // returns.
    QVERIFY2(dialogs.isDone(), qPrintable(dialogs.failure()));

    if (reinstalled) {
        // Calls add up over the rows, so the wait is for one more creation than the baseline.
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->calls().filter(QStringLiteral("sc create ") + windowsName(id)).size(), creates + 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(row->progress(), QStringLiteral("install_success"), 30000);
    }
    // Every worker has ended and its reports are in.
    QTRY_COMPARE_WITH_TIMEOUT(workerThreadCount(), threads, 30000);
    // A worker may have queued a report for this thread just before it ended; this delivers it
    // before anything is compared.
    QCoreApplication::processEvents();
    // Counted again now that the workers are gone, which catches a second creation, or one in a
    // row that expects none.
    QCOMPARE(m_panel->calls().filter(QStringLiteral("sc create ") + windowsName(id)).size(), creates + (reinstalled ? 1 : 0));

    const QByteArray after = m_panel->readFile(QStringLiteral("tmp/rigdock.yml"));
    // Holds for every row: a stored password may not stand in the file as typed, while userValue
    // below still has to give it back in plain form.
    QVERIFY(!after.contains(password.toUtf8()));
    if (stored) {
        QCOMPARE(m_panel->controller()->userValue(id + QStringLiteral(".password")), password);
        // Database rows leave the account null, so there is no new name to compare.
        if (!account.isNull())
            QCOMPARE(m_panel->controller()->userValue(id + QStringLiteral(".account")), account);
    } else {
        QCOMPARE(after, before);
        QCOMPARE(m_panel->controller()->userValue(id + QStringLiteral(".account")), oldAccount);
    }

    QStringList logged;
    const QList<MsgResult> received = m_panel->messages().mid(messages);
    for (const MsgResult& each : received) {
        // The prefix keeps the account messages and drops those of the install steps; an error
        // gets a suffix, so the same key logged as a plain message would not match.
        if (each.message.startsWith(QLatin1String("message.modif")))
            logged << each.message + (each.isError ? QStringLiteral(" (error)") : QString());
        // Looks at every new message, including those the prefix filter leaves out.
        QVERIFY2(!each.message.contains(password) && !each.extra.contains(password), "a message holds the password");
    }
    QCOMPARE(logged, keys);
    // Only whether the signal came at all matters, not how often.
    QCOMPARE(!midifiedSpy.isEmpty(), midified);

    if (id == QLatin1String("mysql") && reinstalled) {
        QCOMPARE(GContext::instance()->var(QStringLiteral("MYSQL_ACCOUNT_OLD")), QStringLiteral("root"));
        // After a finished reinstall the new password has become the "old" one too: Db111111 gives
        // way to Db222222 in both variables.
        QCOMPARE(GContext::instance()->var(QStringLiteral("MYSQL_PASSWORD_OLD")), password);
        QCOMPARE(GContext::instance()->var(QStringLiteral("MYSQL_PASSWORD")), password);
    }
}

QTEST_MAIN(TestRowAccount)
#include "test_rowaccount.moc"
