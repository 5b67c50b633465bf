// Installing the database from its row with a password that breaks the rule: the password
// dialog opens through the workers' prompt hook, and the install runs whatever the answer.

#include "controller.h"
#include "gcontext.h"
#include "modaldriver.h"
#include "rowspanel.h"
#include "service.h"
#include "servicecontrol.h"
#include "usersecret.h"
#include "yamlfile.h"

#include <QtTest>

#include <memory>

// The test installs a fake database twice through its row, once cancelling the password dialog and
// once confirming it with a new password. Each pass starts from a service that is not registered,
// checks the user file and the password variable as soon as the action returns, waits for the
// install and uninstalls again, which restores the starting state for the next pass. The dialog
// answer is a table column, hence the metatype.
Q_DECLARE_METATYPE(ModalDriver::Answer)

class TestRowDbInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void install_data();
    void install();

private:
    Service* database() const;

    std::unique_ptr<RowsPanel> m_panel;
};

// The panel is configured with one service, so index 0 is the database; value() gives null rather
// than asserting should the list be empty.
Service* TestRowDbInstall::database() const
{
    return m_panel->controller()->services().value(0);
}

void TestRowDbInstall::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    QVERIFY(m_panel->addFakeService(QStringLiteral("mysql")));
    // A user file without any password, written before the start, gives the cancelled case known
    // content to compare with.
    QVERIFY(m_panel->writeFile(QStringLiteral("tmp/rigdock.yml"), "lang: en\n"));
    QVERIFY(m_panel->start(RowsPanel::fakeServiceItem(QStringLiteral("mysql"), QStringLiteral("RvRowMysql"),
                                                      RowsPanel::freePort(),
                                                      "title: MySQL\naccount: root\npassword: abcdef1\nbeforeCommand: []\nafterCommand: []")));
    QCOMPARE(GContext::instance()->var(QStringLiteral("MYSQL_PASSWORD")), QStringLiteral("abcdef1"));
}

// The cancelled case runs first: afterwards the weak password is still in force.
void TestRowDbInstall::install_data()
{
    QTest::addColumn<ModalDriver::Answer>("answer");
    QTest::addColumn<QString>("password");

    QTest::newRow("cancelled: nothing stored") << ModalDriver::Answer::Escape << "abcdef1";
    QTest::newRow("confirmed: stored protected") << ModalDriver::Answer::Confirm << "Abc12345";
}

void TestRowDbInstall::install()
{
    QFETCH(ModalDriver::Answer, answer);
    QFETCH(QString, password);

    ServiceControl* row = m_panel->row(QStringLiteral("mysql"));
    QVERIFY(row);
    // The fake program exists but is not registered, so the state is UNKNOWN. This check does not
    // wait, which is why each pass must end with the state back at UNKNOWN.
    QCOMPARE(database()->state(), QStringLiteral("UNKNOWN"));
    const QByteArray before = m_panel->readFile(QStringLiteral("tmp/rigdock.yml"));

    ModalDriver driver;
    // Queued before the trigger, because the dialog opens and is answered inside that call.
    driver.answer(answer, {QStringLiteral("Abc12345")});
    QVERIFY(triggerAction(row, QStringLiteral("installAction")));
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QCOMPARE(driver.dialog() == nullptr, true);

    const QByteArray after = m_panel->readFile(QStringLiteral("tmp/rigdock.yml"));
    if (answer == ModalDriver::Answer::Escape) {
        QCOMPARE(after, before);
    } else {
        QVERIFY(!after.contains(password.toUtf8()));
        // Read from the raw state instead of userValue, to see the protected form: not empty, not
        // the typed text, and turned back into Abc12345 by revealUserSecret.
        const QString stored = m_panel->controller()->userState()->getString(QStringLiteral("mysql.password"));
        QVERIFY(!stored.isEmpty() && stored != password);
        QCOMPARE(revealUserSecret(stored), password);
    }
    // Cancelling keeps abcdef1 in force for the install; confirming switches the variable to
    // Abc12345 at once, before the install has finished.
    QCOMPARE(GContext::instance()->var(QStringLiteral("MYSQL_PASSWORD")), password);

    QTRY_COMPARE_WITH_TIMEOUT(row->progress(), QStringLiteral("install_success"), 30000);
    QCOMPARE(m_panel->scState(QStringLiteral("RvRowMysql")), QStringLiteral("RUNNING"));

    // The progress text and the cached state are separate values, so each gets its own wait before
    // the uninstall.
    QTRY_COMPARE_WITH_TIMEOUT(database()->state(), QStringLiteral("RUNNING"), 30000);
    QVERIFY(triggerAction(row, QStringLiteral("uninstallAction")));
    QTRY_COMPARE_WITH_TIMEOUT(row->progress(), QStringLiteral("uninstall_success"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(database()->state(), QStringLiteral("UNKNOWN"), 30000);
}

QTEST_MAIN(TestRowDbInstall)
#include "test_rowdbinstall.moc"
