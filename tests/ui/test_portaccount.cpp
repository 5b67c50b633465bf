// The port and account dialogs over real services: the port check asks the stand-in netstat
// about a fakesvc that listens on the service's port and about a port this test holds; the
// account dialog follows the service's kind.
#include "uitestharness.h"

#include "definitions.h"
#include "gcontext.h"
#include "glang.h"
#include "layeredyaml.h"
#include "modaldriver.h"
#include "modifyaccount.h"
#include "modifyport.h"
#include "paths.h"
#include "service.h"
#include "servicekinds.h"
#include "testhost.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

// Lets QMargins be used as a test data column in frameLengths(). The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace and ahead of the first use.
Q_DECLARE_METATYPE(QMargins)

namespace {

// The macro comes from the build and must expand to a string literal, or QStringLiteral does not
// compile.
const QString kFakeService = QStringLiteral(RIGDOCK_FAKESVC);

// A port nobody listens on right now.
quint16 freePort()
{
    // Listening on port 0 makes the system choose a port. The probe closes on return, which frees
    // the port for the caller without reserving it. A result of 0 means that listening failed.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One connection attempt of at most 200 ms. initTestCase() repeats it until the listener answers.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// Knows the error label by the start of its style sheet, so a change of that colour in the dialogs
// has to be made here too. Finds the label whether hidden or not, and gives nullptr if there is
// none.
QLabel* errorLine(QWidget* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->styleSheet().startsWith(QLatin1String("color:#DD7920;")))
            return label;
    }
    return nullptr;
}

QString shownError(QWidget* dialog)
{
    QLabel* label = errorLine(dialog);
    // isHidden() tells the label's own state, whereas isVisible() would also be false for a label
    // in a closed dialog. A leftover error is therefore still noticed after the dialog has closed.
    // An empty result means that no error is shown.
    return label && !label->isHidden() ? label->text() : QString();
}

// Takes the confirm button's parent widget as the button row, so the dialogs must keep the button
// directly in that widget. The margins are a copy and can be compared after the dialog has
// changed.
QMargins buttonRowMargins(QWidget* dialog)
{
    return ModalDriver::confirmButton(dialog)->parentWidget()->layout()->contentsMargins();
}

// Types key by key so that a validator sees each character; setText() would put the text in
// without that filter. An empty text just leaves the field cleared.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

// The listener, the held port and the "web" service are set up once and shared by the tests, while
// the dialogs are built anew for each row.
class TestPortAccount : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void modifyPort_data();
    void modifyPort();
    void portFieldRefusesLetters();
    void modifyPortCancelled();
    void modifyAccount_data();
    void modifyAccount();
    void accountEditClearsError_data();
    void accountEditClearsError();
    void titles_data();
    void titles();
    void errorGrowsInsideMask_data();
    void errorGrowsInsideMask();
    void frameLengths_data();
    void frameLengths();

private:
    std::unique_ptr<Service> makeWith(const QString& id, const QByteArray& definition);

    std::unique_ptr<UiTestTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    // Keeps each parsed definition for the whole run, since makeService() is given a bare pointer
    // to it. The elements are smart pointers, so the definitions stay at their addresses when the
    // vector grows.
    std::vector<std::unique_ptr<LayeredYaml>> m_definitions;
    QProcess m_listener;
    quint16 m_servicePort = 0;
    QTcpServer m_heldPort;
    // Declared last and so destroyed first, before the definition and the host it was made with.
    std::unique_ptr<Service> m_web;
};

void TestPortAccount::initTestCase()
{
    m_tree = std::make_unique<UiTestTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(m_tree->loadLanguage(QStringLiteral("en")));
    m_host = std::make_unique<TestHost>(appPath(QStringLiteral("tmp/rigdock.yml")));

    // Taken before freePort() looks for a port, so the two ports cannot be the same. It stays
    // bound until the test object goes.
    QVERIFY(m_heldPort.listen(QHostAddress::LocalHost, 0));
    m_servicePort = freePort();
    QVERIFY(m_servicePort != 0);
    m_listener.start(kFakeService, {QStringLiteral("--port"), QString::number(m_servicePort)});
    QVERIFY2(m_listener.waitForStarted(5000), qPrintable(m_listener.errorString()));
    // A started process need not be listening yet, so this polls until a connection succeeds.
    QTRY_VERIFY(accepts(m_servicePort));

    // The title is what titles() expects in parentheses, and the port is what the port dialog must
    // show when it opens.
    m_web = makeWith(QStringLiteral("web"),
                     "title: \"Web\"\nserviceName: \"false\"\nport: \"" + QByteArray::number(m_servicePort) + "\"\n");
    QVERIFY(m_web);
}

// Waits after the kill so that the process has ended before its QProcess is destroyed.
void TestPortAccount::cleanupTestCase()
{
    m_listener.kill();
    m_listener.waitForFinished(5000);
}

void TestPortAccount::init()
{
    QVERIFY(!setUpUiApplication().isEmpty());
}

// Stores the definition first and then builds the service from the stored one. The caller owns the
// service, but the definition remains in m_definitions. Needs m_host, so it cannot be called
// before initTestCase() has created it. Callers check the result for null.
std::unique_ptr<Service> TestPortAccount::makeWith(const QString& id, const QByteArray& definition)
{
    m_definitions.push_back(definitionFrom(QByteArray(), definition));
    return std::unique_ptr<Service>(makeService(m_host.get(), m_definitions.back().get(), id));
}

// The error column holds a language key, empty where the port must be accepted; the last column is
// what port() must then return.
void TestPortAccount::modifyPort_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("port");

    const QString invalid = QStringLiteral("common.errorPortEmpty");
    const QString used = QStringLiteral("common.errorPortUsed");
    QTest::newRow("empty") << "" << invalid << QString();
    QTest::newRow("blanks") << "   " << invalid << QString();
    QTest::newRow("zero") << "0" << invalid << QString();
    // One above the highest port, 65535. As the text stays in the field, the refusal has to come
    // from the check on confirming.
    QTest::newRow("65536, left in the field by the validator") << "65536" << invalid << QString();
    QTest::newRow("99999") << "99999" << invalid << QString();
    // Placeholders for ports known only at run time: "own", "held", "free".
    QTest::newRow("the running service's own port") << "own" << used << QString();
    QTest::newRow("a port held by another program") << "held" << used << QString();
    QTest::newRow("free port") << "free" << QString() << "free";
    // In this and the next two rows port() must return the bare number: with 40123 as the free
    // port, "+40123", "040123" and " 40123 " all become "40123".
    QTest::newRow("free port with a plus sign") << "+free" << QString() << "free";
    QTest::newRow("free port with a leading zero") << "0free" << QString() << "free";
    QTest::newRow("free port with blanks around") << " free " << QString() << "free";
}

void TestPortAccount::modifyPort()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, port);
    // Picked once per row, so that the typed text and the expected port are filled with the same
    // number.
    const QString free = QString::number(freePort());
    // Takes its text by value because replace() changes it in place. The inserted numbers have no
    // letters, so one replacement cannot create a placeholder for the next; texts without a
    // placeholder pass unchanged.
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("own"), QString::number(m_servicePort))
            .replace(QStringLiteral("held"), QString::number(m_heldPort.serverPort()))
            .replace(QStringLiteral("free"), free);
    };

    ModifyPort dialog(m_web.get(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>();
    QCOMPARE(edit->text(), QString::number(m_servicePort));
    QVERIFY(errorLine(&dialog)->isHidden());
    typeInto(edit, fill(typed));

    QTest::mouseClick(ModalDriver::confirmButton(&dialog), Qt::LeftButton);

    QCOMPARE(shownError(&dialog), error.isEmpty() ? QString() : GLang::text(error));
    // An accepted port both confirms and closes the dialog. A refused one leaves it open and
    // unconfirmed, with the error showing.
    QCOMPARE(dialog.isConfirmed(), error.isEmpty());
    QCOMPARE(dialog.isVisible(), !error.isEmpty());
    if (error.isEmpty())
        QCOMPARE(dialog.port(), fill(port));
}

void TestPortAccount::portFieldRefusesLetters()
{
    ModifyPort dialog(m_web.get(), nullptr);
    auto* edit = dialog.findChild<QLineEdit*>();
    // The 8 goes in, the validator drops the a, and the 0 is appended to what is left.
    typeInto(edit, QStringLiteral("8a0"));
    QCOMPARE(edit->text(), QStringLiteral("80"));
}

void TestPortAccount::modifyPortCancelled()
{
    ModifyPort dialog(m_web.get(), nullptr);
    ModalDriver driver;
    // Arranged before exec(), which blocks until the dialog is closed. The port handed along is a
    // free one, so the missing confirmation is due to declining and not to a bad value.
    driver.answer(ModalDriver::Answer::Decline, {QString::number(freePort())});
    dialog.show();
    dialog.exec();
    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QVERIFY(!dialog.isConfirmed());
}

// A kind such as "mysql sa" carries the service id and the configured account. In the account
// column a null string means that nothing is typed, while an empty one means that the field is
// cleared.
void TestPortAccount::modifyAccount_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    const QString empty = QStringLiteral("common.errorUseEmpty");
    const QString badAccount = QStringLiteral("common.errorAccount");
    const QString weak = QStringLiteral("common.errorPassword");
    const QString none;
    QTest::newRow("4 characters") << "web" << "abcd" << "Abc123" << none;
    QTest::newRow("8 characters") << "web" << "abcdefgh" << "Abc123" << none;
    // The blanks are trimmed before the rules apply: "  Abc123  " holds inner text that passes,
    // although a blank inside a password is refused further down.
    QTest::newRow("blanks around both") << "web" << "  abcd1 " << "  Abc123  " << none;
    QTest::newRow("3 characters") << "web" << "abc" << "Abc123" << badAccount;
    QTest::newRow("9 characters") << "web" << "abcdefghi" << "Abc123" << badAccount;
    QTest::newRow("capital first") << "web" << "Abcd" << "Abc123" << badAccount;
    QTest::newRow("digit first") << "web" << "1abc" << "Abc123" << badAccount;
    QTest::newRow("underscore") << "web" << "ab_c" << "Abc123" << badAccount;
    QTest::newRow("account empty") << "web" << "" << "Abc123" << empty;
    QTest::newRow("password empty") << "web" << "abcd" << "" << empty;
    QTest::newRow("account blanks only") << "web" << "   " << "Abc123" << empty;
    QTest::newRow("the account rule before the password rule") << "web" << "Abcd" << "abc" << badAccount;
    // Each password breaks one rule: no capital, no small letter, no digit, 5 characters, 13
    // characters, then a blank, a quote and a percent sign. The password is an argument of
    // addRow() and not its format, so the percent sign does no harm.
    for (const char* password : {"abcdef1", "ABCDEF1", "Abcdefg", "Abc12", "Abcdefgh1234X", "Abc 123",
                                 "Abc\"123", "Abc%123"})
        QTest::addRow("password %s", password) << "web" << "abcd" << password << weak;
    QTest::newRow("12-character password") << "web" << "abcd" << "Abcdefgh1234" << none;
    // The database's field is disabled: its configured account must still meet the rule.
    QTest::newRow("database account sa") << "mysql sa" << QString() << "Abc123" << badAccount;
    // Four characters just meet the account's minimum length, which "sa" with two misses.
    QTest::newRow("database account root") << "mysql root" << QString() << "Abc123" << none;
}

void TestPortAccount::modifyAccount()
{
    QFETCH(QString, kind);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, error);
    const bool database = kind.startsWith(QLatin1String("mysql"));
    // Takes what follows the first blank: "mysql sa" gives "sa".
    const QByteArray configured = database ? kind.section(QLatin1Char(' '), 1).toUtf8() : QByteArray("admin");
    std::unique_ptr<Service> service = makeWith(database ? QStringLiteral("mysql") : kind,
                                                "serviceName: \"false\"\naccount: \"" + configured
                                                    + "\"\npassword: \"Old123\"\n");
    QVERIFY(service);

    ModifyAccount dialog(service.get(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The test counts on the account field being found before the password field, which follows
    // the order in which the dialog creates them.
    const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    QCOMPARE(edits.size(), 2);
    QCOMPARE(edits.at(0)->text(), QString::fromUtf8(configured));
    QCOMPARE(edits.at(0)->isEnabled(), !database);
    QCOMPARE(edits.at(1)->text(), QStringLiteral("Old123"));
    QCOMPARE(edits.at(1)->echoMode(), QLineEdit::Password);
    // Leaves the disabled database field alone; an empty but non-null account still goes through
    // typeInto() and clears the field.
    if (!account.isNull())
        typeInto(edits.at(0), account);
    typeInto(edits.at(1), password);

    QTest::mouseClick(ModalDriver::confirmButton(&dialog), Qt::LeftButton);

    QCOMPARE(shownError(&dialog), error.isEmpty() ? QString() : GLang::text(error));
    QCOMPARE(dialog.isConfirmed(), error.isEmpty());
    QCOMPARE(dialog.isVisible(), !error.isEmpty());
    // Checked for refused input too: the dialog hands back the trimmed text whether or not it was
    // confirmed.
    QCOMPARE(dialog.account(), account.isNull() ? QString::fromUtf8(configured) : account.trimmed());
    QCOMPARE(dialog.password(), password.trimmed());
}

void TestPortAccount::accountEditClearsError_data()
{
    // The number is the field's index among the dialog's line edits: 0 for the account, 1 for the
    // password.
    QTest::addColumn<int>("field");
    QTest::newRow("typing in the account") << 0;
    QTest::newRow("typing in the password") << 1;
}

void TestPortAccount::accountEditClearsError()
{
    QFETCH(int, field);
    // The definition sets no account and no password, so confirming at once leads to the error for
    // empty fields.
    std::unique_ptr<Service> service = makeWith(QStringLiteral("web"), "serviceName: \"false\"\n");
    ModifyAccount dialog(service.get(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QMargins gap = buttonRowMargins(&dialog);
    QCOMPARE(gap.top(), int(GScale::scaled(15)));

    QTest::mouseClick(ModalDriver::confirmButton(&dialog), Qt::LeftButton);
    QCOMPARE(shownError(&dialog), GLang::text(QStringLiteral("common.errorUseEmpty")));
    // While the error shows, the space above the buttons is given up and the bottom margin stays
    // as it was.
    QCOMPARE(buttonRowMargins(&dialog), QMargins(0, 0, 0, gap.bottom()));

    // A single key in either field must hide the error and bring the old gap back, without another
    // confirm.
    QTest::keyClick(dialog.findChildren<QLineEdit*>().at(field), Qt::Key_X);

    QCOMPARE(shownError(&dialog), QString());
    QCOMPARE(buttonRowMargins(&dialog), gap);
}

void TestPortAccount::titles_data()
{
    QTest::addColumn<QString>("language");
    for (const QString& code : kLanguageCodes)
        QTest::newRow(qPrintable(code)) << code;
}

// The language's text, then the service's title in parentheses, with nothing in between.
void TestPortAccount::titles()
{
    QFETCH(QString, language);
    QVERIFY(m_tree->loadLanguage(language));
    // Puts English back even when a failed comparison leaves the function early, so that later
    // tests find their texts.
    const auto restore = qScopeGuard([this] { m_tree->loadLanguage(QStringLiteral("en")); });
    ModifyPort port(m_web.get(), nullptr);
    ModifyAccount account(m_web.get(), nullptr);
    QCOMPARE(port.windowTitle(), GLang::text(QStringLiteral("common.modifyPort")) + QStringLiteral("(Web)"));
    QCOMPARE(account.windowTitle(), GLang::text(QStringLiteral("common.modifyAccount")) + QStringLiteral("(Web)"));
    // The casts give the list one element type; pointers to two different classes would not make a
    // braced list to loop over.
    for (RvWidget* dialog : {static_cast<RvWidget*>(&port), static_cast<RvWidget*>(&account)}) {
        QCOMPARE(ModalDriver::confirmButton(dialog)->property("forUse").toString(), QStringLiteral("yes"));
        QCOMPARE(ModalDriver::declineButton(dialog)->property("forUse").toString(), QStringLiteral("no"));
    }
}

// An error line that needs more room than the dialog has makes it grow, and the rounded mask
// grows with it: beside the port dialog's buttons, and below the account dialog's fields.
void TestPortAccount::errorGrowsInsideMask_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<float>("scale");
    QTest::addColumn<bool>("grows");
    // The English port error is wider than the room beside the buttons at 320 pixels, not at 480.
    QTest::newRow("port dialog at 1.0") << "port" << 1.0f << true;
    QTest::newRow("port dialog at 1.5") << "port" << 1.5f << false;
    QTest::newRow("account dialog at 1.0") << "account" << 1.0f << true;
    QTest::newRow("account dialog at 1.5") << "account" << 1.5f << true;
}

void TestPortAccount::errorGrowsInsideMask()
{
    QFETCH(QString, kind);
    QFETCH(float, scale);
    QFETCH(bool, grows);
    // Set before the dialog is built, as its lengths, such as the minimum width checked in
    // frameLengths(), come from the scale at construction.
    GContext::instance()->setScale(scale);
    std::unique_ptr<RvWidget> dialog;
    if (kind == QLatin1String("port"))
        dialog = std::make_unique<ModifyPort>(m_web.get(), nullptr);
    else
        dialog = std::make_unique<ModifyAccount>(m_web.get(), nullptr);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QSize before = dialog->size();
    QCOMPARE(dialog->mask().boundingRect(), dialog->rect());
    // Both inputs make the confirm fail: "0" is no valid port, and the account fields are left
    // empty.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        typeInto(edit, kind == QLatin1String("port") ? QStringLiteral("0") : QString());

    QTest::mouseClick(ModalDriver::confirmButton(dialog.get()), Qt::LeftButton);

    QVERIFY(!shownError(dialog.get()).isEmpty());
    // Read after the click, so the hint already includes the error line. The window may be resized
    // only once events are processed, hence the polling below.
    const QSize needed = dialog->sizeHint();
    QTRY_VERIFY(dialog->width() >= needed.width() && dialog->height() >= needed.height());
    QCOMPARE(dialog->size() != before, grows);
    const QRegion mask = dialog->mask();
    QCOMPARE(mask.boundingRect(), dialog->rect());
    // Ten pixels in from the corner must be inside the mask and the outermost pixel cut off by the
    // rounding. For a width of 320 these are columns 310 and 319.
    QVERIFY(mask.contains(QPoint(dialog->width() - 10, dialog->height() - 10)));
    QVERIFY(!mask.contains(QPoint(dialog->width() - 1, dialog->height() - 1)));
    // The whole error text is shown, and the buttons beside it keep their room.
    QLabel* error = errorLine(dialog.get());
    // A wrapping label may be narrower than its hint, since its text continues on further lines.
    QVERIFY(error->width() >= error->sizeHint().width() || error->wordWrap());
    QPushButton* cancel = ModalDriver::declineButton(dialog.get());
    QVERIFY(cancel->width() >= cancel->sizeHint().width());
}

void TestPortAccount::frameLengths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<float>("scale");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QMargins>("buttonRow");
    QTest::newRow("ModifyPort at 1.0") << "port" << 1.0f << QMargins(30, 20, 30, 20) << QMargins(0, 8, 0, 5);
    // The port dialog's button row keeps 8 and 5 at both scales, while the outer margins grow from
    // 30 and 20 to 45 and 30.
    QTest::newRow("ModifyPort at 1.5") << "port" << 1.5f << QMargins(45, 30, 45, 30) << QMargins(0, 8, 0, 5);
    QTest::newRow("ModifyAccount at 1.0") << "account" << 1.0f << QMargins(30, 20, 30, 20) << QMargins(0, 15, 0, 5);
    // Halves round up here: 15 * 1.5 = 22.5 becomes 23, and 5 * 1.5 = 7.5 becomes 8.
    QTest::newRow("ModifyAccount at 1.5") << "account" << 1.5f << QMargins(45, 30, 45, 30) << QMargins(0, 23, 0, 8);
}

void TestPortAccount::frameLengths()
{
    QFETCH(QString, kind);
    QFETCH(float, scale);
    QFETCH(QMargins, margins);
    QFETCH(QMargins, buttonRow);
    GContext::instance()->setScale(scale);
    std::unique_ptr<RvWidget> dialog;
    if (kind == QLatin1String("port"))
        dialog = std::make_unique<ModifyPort>(m_web.get(), nullptr);
    else
        dialog = std::make_unique<ModifyAccount>(m_web.get(), nullptr);
    // 320 at scale 1.0 and 480 at 1.5. The dialogs are never shown, so these values must be in
    // place after construction.
    QCOMPARE(dialog->minimumWidth(), int(320 * scale));
    QCOMPARE(dialog->layout()->contentsMargins(), margins);
    QCOMPARE(buttonRowMargins(dialog.get()), buttonRow);
}

QTEST_MAIN(TestPortAccount)
#include "test_portaccount.moc"
