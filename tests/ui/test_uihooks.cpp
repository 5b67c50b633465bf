// The workers' password prompt once the user interface has installed its hooks: the database
// password check opens the password dialog, stores an accepted password protected, and leaves
// the user state alone when the user declines. The dialog is gone afterwards either way.
#include "uitestharness.h"

#include "gcontext.h"
#include "modaldriver.h"
#include "paths.h"
#include "preinstallchecks.h"
#include "uihooks.h"
#include "usersecret.h"
#include "yamlfile.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// The prompt's result lands in this GContext variable. init() seeds it, an accepted dialog must
// overwrite it, and a declined one must leave the seed in place.
const QString kVariable = QStringLiteral("MYSQL_PASSWORD");

// A file that can't be opened gives the same empty array as an empty file. Both tests therefore
// read a file that init() has just written.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs initTestCase() once and init() before each data row, so the hooks are shared while
// the state file and the variable start fresh for every row.
class TestUiHooks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void acceptedPasswordIsStored_data();
    void acceptedPasswordIsStored();
    void declinedLeavesUserState_data();
    void declinedLeavesUserState();

private:
    QString userStatePath() const { return appPath(QStringLiteral("tmp/rigdock.yml")); }

    std::unique_ptr<UiTestTree> m_tree;
};

void TestUiHooks::initTestCase()
{
    m_tree = std::make_unique<UiTestTree>();
    QVERIFY2(m_tree->error().isEmpty(), qPrintable(m_tree->error()));
    QVERIFY(m_tree->loadLanguage(QStringLiteral("en")));
    QVERIFY(!setUpUiApplication().isEmpty());
    installUiHooks();
}

void TestUiHooks::init()
{
    // Truncating drops what the previous row saved. The text holds no mysql.password, so a
    // password found later can only come from the prompt, and the port is there to show that
    // saving keeps the other keys.
    QFile state(userStatePath());
    QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(state.write("theme: \"blue\"\nmysql:\n  port: \"3306\"\n") > 0);
    // Closing flushes the buffered text, so that the YamlFile opened by the test reads the
    // complete file.
    state.close();
    GContext::instance()->setVar(kVariable, QStringLiteral("abcdef1"));
}

void TestUiHooks::acceptedPasswordIsStored_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("valid password") << "Abc123" << "Abc123";
    // Blanks around the typed text are cut off before it is stored: "  Xyz789 " becomes "Xyz789".
    QTest::newRow("valid password with blanks around") << "  Xyz789 " << "Xyz789";
}

void TestUiHooks::acceptedPasswordIsStored()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    YamlFile userState(userStatePath());
    ModalDriver driver;
    // The answer is arranged before the call, because askMysqlPassword() returns only after the
    // dialog has been answered.
    driver.answer(ModalDriver::Answer::Confirm, {typed});

    askMysqlPassword(&userState);

    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QCOMPARE(driver.dialog(), nullptr);
    QCOMPARE(GContext::instance()->var(kVariable), stored);
    const QByteArray bytes = readAll(userStatePath());
    // The raw bytes are searched, so the clear password would be found under any key.
    QVERIFY2(!bytes.contains(stored.toUtf8()), "the password is stored in clear");
    // A second YamlFile reads the result from the disk instead of trusting the object that the
    // prompt was given.
    const YamlFile saved(userStatePath());
    const QString protectedValue = saved.getString(QStringLiteral("mysql.password"));
    QVERIFY(!protectedValue.isEmpty());
    QCOMPARE(revealUserSecret(protectedValue), stored);
    QCOMPARE(saved.getString(QStringLiteral("mysql.port")), QStringLiteral("3306"));
}

void TestUiHooks::declinedLeavesUserState_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("typed");
    // The typed text is one that the other test sees accepted, so only the way of leaving the
    // dialog can explain that nothing is stored.
    QTest::newRow("cancel") << int(ModalDriver::Answer::Decline) << "Abc123";
    QTest::newRow("Escape") << int(ModalDriver::Answer::Escape) << "Abc123";
}

void TestUiHooks::declinedLeavesUserState()
{
    QFETCH(int, answer);
    QFETCH(QString, typed);
    // The whole file is compared byte by byte, so even a rewrite with the same values in another
    // layout would count as a change.
    const QByteArray before = readAll(userStatePath());
    YamlFile userState(userStatePath());
    ModalDriver driver;
    driver.answer(ModalDriver::Answer(answer), {typed});

    askMysqlPassword(&userState);

    QVERIFY2(driver.isDone(), qPrintable(driver.failure()));
    QCOMPARE(driver.dialog(), nullptr);
    QCOMPARE(readAll(userStatePath()), before);
    QCOMPARE(GContext::instance()->var(kVariable), QStringLiteral("abcdef1"));
}

QTEST_MAIN(TestUiHooks)
#include "test_uihooks.moc"
