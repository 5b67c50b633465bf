// The web-server panel: the authentication switch (never on without an account and a
// password; a declined restart puts it back as the running server has it), the "Change" link,
// the copy link, and the password that no widget ever shows.
//
// The functions run in order over one web server, each starting where the one before ended.

#include "apachesetting.h"
#include "controller.h"
#include "dialoganswers.h"
#include "gbus.h"
#include "gcontext.h"
#include "locks.h"
#include "rowspanel.h"
#include "service.h"
#include "servicecontrol.h"
#include "yamlfile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <mutex>

// Lets the enum travel through QVariant, which addColumn and QFETCH need; QList of it then works
// as a column type as well.
Q_DECLARE_METATYPE(ModalDriver::Answer)

namespace {

const QString kWindowsName = QStringLiteral("RvSetApache");
// The value AUTH_CONFIG has while authentication is off; authConfigOn() gives the other one.
const QString kOpen = QStringLiteral("Require all granted");


} // namespace

// The private slots run in the order they are declared, and the server, the stored pair and the
// switch carry over between them, so moving a slot or a data row changes the starting point of
// those after it.
class TestApacheSetting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void copyEmptyPassword();
    void switchNeedsCredentials_data();
    void switchNeedsCredentials();
    void switchOffersRestart_data();
    void switchOffersRestart();
    void changeLink_data();
    void changeLink();
    void copyPassword();

private:
    // Finds a child of the panel by object name and type; null when either does not match, so a
    // renamed widget crashes the test at its first use.
    template <typename T>
    T* part(const char* name) const { return m_panel->apachePanel()->findChild<T*>(QString::fromLatin1(name)); }
    Service* apache() const { return m_panel->controller()->apacheService(); }
    // The stored switch, read from the user state rather than from the check box, so that a test
    // can compare the two.
    bool flag() const { return m_panel->controller()->userBool(QStringLiteral("apache.enableAuth"), false); }
    QString authConfigOn() const;
    bool setRunning(bool running) const;
    // Counts the registrations in calls.log. The log keeps the lines of earlier cases, so tests
    // compare with a count taken just before the click: one more means one reinstall.
    int creates() const { return m_panel->calls().filter(QStringLiteral("sc create ") + kWindowsName).size(); }
    // No label, button or window title anywhere shows one of the passwords.
    void noClearPassword() const;

    std::unique_ptr<RowsPanel> m_panel;
    // Grows with each case and is never emptied, so that a password from an earlier case showing
    // up later is caught too.
    QStringList m_passwords;
};

// Built at run time because the password file lies under the tree's own root. The directives are
// joined by CRLF, with none after the last.
QString TestApacheSetting::authConfigOn() const
{
    return QStringLiteral("AuthName \"kit runner authentication required\"\r\nAuthType Basic\r\nAuthUserFile \"")
        + m_panel->path(QStringLiteral("bin/apache/auth/.htaccess")) + QStringLiteral("\"\r\nRequire valid-user");
}

bool TestApacheSetting::setRunning(bool running) const
{
    // Anything but RUNNING counts as not running, so asking for a stop when the service is already
    // down succeeds without calling the tool, which leaves no needless line in the log.
    if ((m_panel->scState(kWindowsName) == QLatin1String("RUNNING")) == running)
        return true;
    const QString verb = running ? QStringLiteral("start") : QStringLiteral("stop");
    return m_panel->runTool(QStringLiteral("net"), {verb, kWindowsName}).exitCode == 0;
}

// Looks at every widget of the application, hidden ones included, not just the panel. A failing
// QVERIFY2 returns from this helper only: the failure is recorded, but the calling test goes on.
void TestApacheSetting::noClearPassword() const
{
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        QStringList shown{widget->windowTitle()};
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown << button->text();
        for (const QString& password : m_passwords) {
            for (const QString& text : qAsConst(shown))
                QVERIFY2(!text.contains(password), qPrintable(widget->objectName() + QStringLiteral(" shows a password")));
        }
    }
}

void TestApacheSetting::initTestCase()
{
    m_panel = std::make_unique<RowsPanel>();
    QVERIFY2(m_panel->error().isEmpty(), qPrintable(m_panel->error()));
    const quint16 port = RowsPanel::freePort();
    QVERIFY(m_panel->addFakeService(QStringLiteral("apache")));
    // Registered before start(), on the same port as in the item below, so that the window comes
    // up over a service that already exists.
    QVERIFY(m_panel->registerService(kWindowsName, QStringLiteral("apache"), port));
    // The item names an account but no password, which is the state the next two test functions
    // depend on.
    QVERIFY(m_panel->start(RowsPanel::fakeServiceItem(QStringLiteral("apache"), kWindowsName, port,
                                                      "title: Apache\naccount: admin")));
    // Stops here when the Controller has no web server, since the next line dereferences the
    // pointer.
    QVERIFY(apache());
    QVERIFY(apache()->password().isEmpty());
    QVERIFY(m_panel->apachePanel()->isVisible());
    QCOMPARE(part<QLabel>("accountLabel")->text(), QStringLiteral("Account: admin"));
    QCOMPARE(part<QLabel>("passwordLabel")->text(), QStringLiteral("Password: "));
    QCOMPARE(part<QCheckBox>("authCheckBox")->isChecked(), false);
}

void TestApacheSetting::copyEmptyPassword()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Seeded with other text, so that a click that copies an empty password can be told from one
    // that does nothing.
    clipboard->setText(QStringLiteral("something else"));
    part<QPushButton>("copyPasswordButton")->click();
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QString());
}

// Without a password AUTH_CONFIG would stay open: the account dialog comes instead, and the
// switch stays off whatever it answers.
void TestApacheSetting::switchNeedsCredentials_data()
{
    QTest::addColumn<ModalDriver::Answer>("answer");
    QTest::addColumn<bool>("stored");

    // The declined row has to come first: it expects an empty password label, and the confirmed
    // row stores a password for good.
    QTest::newRow("cancelled: nothing") << ModalDriver::Answer::Decline << false;
    QTest::newRow("confirmed: the pair stored, the switch still off") << ModalDriver::Answer::Confirm << true;
}

void TestApacheSetting::switchNeedsCredentials()
{
    QFETCH(ModalDriver::Answer, answer);
    QFETCH(bool, stored);

    m_passwords << QStringLiteral("Web11111");
    // Kept as raw bytes, so that a cancelled dialog is shown to have written nothing at all to the
    // user state file.
    const QByteArray before = m_panel->readFile(QStringLiteral("tmp/rigdock.yml"));
    // Must exist before the click, because the dialog is answered while click() is still running;
    // by the next line the script has to be used up.
    DialogAnswers dialogs({{answer, {QStringLiteral("admin"), QStringLiteral("Web11111")}}});
    part<QCheckBox>("authCheckBox")->click();
    QVERIFY2(dialogs.isDone(), qPrintable(dialogs.failure()));
    QCOMPARE(dialogs.titles().value(0), QStringLiteral("Change account (Apache)"));

    // The switch lives in three places that must agree: the check box, the stored flag and the
    // context variable.
    QCOMPARE(part<QCheckBox>("authCheckBox")->isChecked(), false);
    QCOMPARE(flag(), false);
    QCOMPARE(GContext::instance()->var(QStringLiteral("AUTH_CONFIG")), kOpen);
    if (stored) {
        QCOMPARE(apache()->password(), QStringLiteral("Web11111"));
        QCOMPARE(part<QLabel>("passwordLabel")->text(), QStringLiteral("Password: ******"));
    } else {
        QCOMPARE(m_panel->readFile(QStringLiteral("tmp/rigdock.yml")), before);
        QCOMPARE(part<QLabel>("passwordLabel")->text(), QStringLiteral("Password: "));
    }
    noClearPassword();
}

// In order: stopped on, then on the running server each direction declined and confirmed.
void TestApacheSetting::switchOffersRestart_data()
{
    // "on" is the direction of the click, so the switch must start at the opposite. The rows
    // chain: off to on, a declined off, off, a declined on, then on again, which leaves the server
    // running with authentication on.
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QList<ModalDriver::Answer>>("answers");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<bool>("reinstalled");

    using A = ModalDriver::Answer;
    QTest::newRow("stopped, on: stored, no question") << false << true << QList<A>{} << true << false;
    QTest::newRow("running, off, declined: back on") << true << false << QList<A>{A::Decline} << false << false;
    QTest::newRow("running, off, confirmed: reinstalled") << true << false << QList<A>{A::Confirm} << true << true;
    QTest::newRow("running, on, declined: back off") << true << true << QList<A>{A::Decline} << false << false;
    QTest::newRow("running, on, confirmed: reinstalled") << true << true << QList<A>{A::Confirm} << true << true;
}

void TestApacheSetting::switchOffersRestart()
{
    QFETCH(bool, running);
    QFETCH(bool, on);
    QFETCH(QList<ModalDriver::Answer>, answers);
    QFETCH(bool, switched);
    QFETCH(bool, reinstalled);

    QVERIFY(setRunning(running));
    QCheckBox* authSwitch = part<QCheckBox>("authCheckBox");
    // Fails early when the row before did not leave the switch where this one starts.
    QCOMPARE(authSwitch->isChecked(), !on);
    const int created = creates();
    const int threads = workerThreadCount();
    ServiceControl* row = m_panel->row(QStringLiteral("apache"));
    // A marker that a reinstall would overwrite; finding it unchanged at the end shows that the
    // row heard of none.
    row->setProgress(QStringLiteral("stop_error"));

    QList<DialogAnswers::Answer> script;
    for (ModalDriver::Answer answer : answers)
        script.append({answer, {}});
    DialogAnswers dialogs(script);
    authSwitch->click();
    QVERIFY2(dialogs.isDone(), qPrintable(dialogs.failure()));

    // A declined question leaves the old position: with on = false and switched = false, now is
    // true, so the box, the flag and AUTH_CONFIG must all still say on.
    const bool now = switched ? on : !on;
    QCOMPARE(authSwitch->isChecked(), now);
    QCOMPARE(flag(), now);
    QCOMPARE(GContext::instance()->var(QStringLiteral("AUTH_CONFIG")), now ? authConfigOn() : kOpen);
    if (reinstalled) {
        // The Controller's reinstall reports through the window to the row.
        QTRY_COMPARE_WITH_TIMEOUT(creates(), created + 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(row->progress(), QStringLiteral("install_success"), 30000);
        QCOMPARE(m_panel->scState(kWindowsName), QStringLiteral("RUNNING"));
    }
    // Back to the earlier thread count, the workers are gone; processEvents() then delivers what
    // they queued. Only after that does the exact count below rule out a second or unwanted
    // reinstall.
    QTRY_COMPARE_WITH_TIMEOUT(workerThreadCount(), threads, 30000);
    QCoreApplication::processEvents();
    QCOMPARE(creates(), created + (reinstalled ? 1 : 0));
    if (!reinstalled)
        QCOMPARE(row->progress(), QStringLiteral("stop_error"));
    noClearPassword();
}

// In order, from a running server with its authentication on.
void TestApacheSetting::changeLink_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<ModalDriver::Answer>>("answers");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("reinstalled");

    using A = ModalDriver::Answer;
    // Spelled exactly as the message keys are; both start with "message.modif", the prefix
    // changeLink() filters by.
    const QStringList runner = {QStringLiteral("message.modifingUser"), QStringLiteral("message.modifyUserSuccess")};
    // The first answer goes to the account dialog, the second to the question that follows it.
    // Declining the second must drop the pair already typed in.
    QTest::newRow("running, auth on, declined: nothing") << true << true << "guard" << "Web99999"
                                                         << QList<A>{A::Confirm, A::Decline} << false << QStringList()
                                                         << false;
    QTest::newRow("running, auth on, confirmed: runner, reinstall") << true << true << "guard" << "Web22222"
                                                                    << QList<A>{A::Confirm, A::Confirm} << true << runner
                                                                    << true;
    // Repeats the pair the row before stored; that is what makes it unchanged, so the two rows
    // must stay together.
    QTest::newRow("running, auth on, unchanged: success, no reinstall") << true << true << "guard" << "Web22222"
                                                                        << QList<A>{A::Confirm, A::Confirm} << true
                                                                        << runner << false;
    // One answer only: with authentication off, or the server stopped as in the next row, no
    // question follows the account dialog and no runner message is expected.
    QTest::newRow("running, auth off: stored") << true << false << "keeper" << "Web33333" << QList<A>{A::Confirm} << true
                                               << QStringList() << false;
    QTest::newRow("stopped: stored") << false << true << "porter" << "Web44444" << QList<A>{A::Confirm} << true
                                     << QStringList() << false;
}

void TestApacheSetting::changeLink()
{
    QFETCH(bool, running);
    QFETCH(bool, auth);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QList<ModalDriver::Answer>, answers);
    QFETCH(bool, stored);
    QFETCH(QStringList, keys);
    QFETCH(bool, reinstalled);

    m_passwords << password;
    QVERIFY(setRunning(running));
    {
        // The switch and its flag as the case needs them, without the panel's question.
        const QSignalBlocker blocker(part<QCheckBox>("authCheckBox"));
        part<QCheckBox>("authCheckBox")->setChecked(auth);
        const std::lock_guard lock(userStateMutex());
        m_panel->controller()->userState()->setBool(QStringLiteral("apache.enableAuth"), auth);
        m_panel->controller()->userState()->save();
    }
    const QString oldAccount = apache()->account();
    // Read after the flag was saved above, so that the comparison at the end sees only what the
    // click changed.
    const QByteArray before = m_panel->readFile(QStringLiteral("tmp/rigdock.yml"));
    const int messages = m_panel->messages().size();
    const int created = creates();
    const int threads = workerThreadCount();
    // Has to be listening before the click, as a spy records nothing emitted earlier.
    QSignalSpy midified(GBus::instance(), SIGNAL(midified()));

    QList<DialogAnswers::Answer> script;
    // Only the first dialog has fields to fill in: for the first row the script is Confirm with
    // "guard" and "Web99999", then Decline with no texts.
    for (int i = 0; i < answers.size(); ++i)
        script.append({answers.at(i), i == 0 ? QStringList{account, password} : QStringList()});
    DialogAnswers dialogs(script);
    part<QPushButton>("modifyPasswordButton")->click();
    QVERIFY2(dialogs.isDone(), qPrintable(dialogs.failure()));

    // Waiting for the threads alone could end too early, in a gap between one worker ending and
    // the reinstall's starting, so the new registration is awaited first.
    if (reinstalled)
        QTRY_COMPARE_WITH_TIMEOUT(creates(), created + 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(workerThreadCount(), threads, 30000);
    QCoreApplication::processEvents();
    QCOMPARE(creates(), created + (reinstalled ? 1 : 0));

    QStringList logged;
    // mid() skips the messages of earlier cases; the prefix then leaves just the account change,
    // whatever else was logged meanwhile.
    const QList<MsgResult> received = m_panel->messages().mid(messages);
    for (const MsgResult& each : received) {
        if (each.message.startsWith(QLatin1String("message.modif")))
            logged << each.message;
    }
    QCOMPARE(logged, keys);
    // Holds for declined and stored pairs alike: the typed password must not stand in the user
    // state file as plain text.
    QVERIFY(!m_panel->readFile(QStringLiteral("tmp/rigdock.yml")).contains(password.toUtf8()));
    if (stored) {
        QCOMPARE(apache()->account(), account);
        QCOMPARE(apache()->password(), password);
        QCOMPARE(part<QLabel>("accountLabel")->text(), QStringLiteral("Account: ") + account);
        QCOMPARE(part<QLabel>("passwordLabel")->text(), QStringLiteral("Password: ******"));
    } else {
        QCOMPARE(m_panel->readFile(QStringLiteral("tmp/rigdock.yml")), before);
        QCOMPARE(apache()->account(), oldAccount);
        QVERIFY(midified.isEmpty());
    }
    // The signal is required where the pair is stored without the runner; rows that expect runner
    // messages leave it unchecked.
    if (stored && keys.isEmpty())
        QVERIFY(!midified.isEmpty());
    noClearPassword();
}

// Relies on the last row of changeLink(), which stored "Web44444". The literal comparison is
// needed as well: an empty password on both sides would satisfy the first one.
void TestApacheSetting::copyPassword()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("something else"));
    part<QPushButton>("copyPasswordButton")->click();
    QCOMPARE(clipboard->text(QClipboard::Clipboard), apache()->password());
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("Web44444"));
    noClearPassword();
}

// The class is declared in this source file, so the moc output included below it is what supplies
// its meta-object.
QTEST_MAIN(TestApacheSetting)
#include "test_apachesetting.moc"
