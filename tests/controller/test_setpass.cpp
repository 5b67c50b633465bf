// setpass.exe: the statement it sends, and what it does with the panel's configuration and
// user state. Against a real server it runs in the end-to-end test; here the client finds
// none, which shows that a failure is reported without the password.

#include "controllertree.h"
#include "passwordstatement.h"
#include "usersecret.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Names an account but no password, so a password can come only from the user state in
// tmp/rigdock.yml.
const QByteArray kMysqlItem = "service:\n  - mysql: ~\n    account: root\n    serviceName: RvtDb\n";

// A temporary panel tree together with the means to run the real setpass program against it. The
// tree has to outlive the run, since the arguments point into it.
class Tree {
public:
    bool isValid() const { return m_tree.isValid(); }
    QString root() const { return m_tree.root(); }
    QString path(const QString& relative) const { return m_tree.path(relative); }
    bool write(const QString& relative, const QByteArray& content) const { return m_tree.writeFile(relative, content); }

    struct Run {
        // Stays at -1 if the program did not start, crashed or ran out of time, which matches none
        // of the expected codes 0, 1 and 2.
        int exitCode = -1;
        QString errors;
    };
    Run setpass(const QStringList& arguments) const
    {
        QProcess process;
        process.start(QStringLiteral(RIGDOCK_SETPASS), arguments);
        Run run;
        // Covers a failed start as well, as waitForFinished then returns false. On a timeout of 60
        // seconds the QProcess destructor kills the program.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = process.exitCode();
        // Both output channels are joined, so the checks that the password does not appear cover
        // standard output too.
        run.errors = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
        return run;
    }
    // The complete, valid call. my.ini is named here but does not exist unless the test has
    // written it.
    Run setpass() const
    {
        return setpass({"--defaults-file=" + path("bin/mysql/my.ini"), "--root=" + root(), "--service=mysql"});
    }

private:
    ControllerTree m_tree;
};

} // namespace

class TestSetpass : public QObject {
    Q_OBJECT

private slots:
    void statement_data();
    void statement();
    void usageErrors_data();
    void usageErrors();
    void noSuchService();
    void noPasswordSetsNothing_data();
    void noPasswordSetsNothing();
    void failureHidesThePassword();
};

void TestSetpass::statement_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    // The fixed text around the password literal, so a row shows just how the password is escaped.
    // C++ needs its own backslashes: "it\\'s1A" in the source is it\'s1A in the statement.
    const QString head = QStringLiteral("ALTER USER 'root'@'localhost' IDENTIFIED VIA mysql_native_password USING PASSWORD(");
    const QString tail = QStringLiteral(") OR unix_socket;\n");
    QTest::newRow("plain") << "root" << "Test1234" << head + "'Test1234'" + tail;
    QTest::newRow("a quote") << "root" << "it's1A" << head + "'it\\'s1A'" + tail;
    QTest::newRow("a backslash") << "root" << "a\\b1A" << head + "'a\\\\b1A'" + tail;
    // The quote has to be escaped, or it would end the literal and the rest of the password would
    // run as SQL.
    QTest::newRow("a quote closing early") << "root" << "x'); DROP USER root; --"
                                           << head + "'x\\'); DROP USER root; --'" + tail;
    // The line break has to become a backslash and an n, which keeps the statement on one line.
    QTest::newRow("line break and double quote") << "root" << "a\nb\"c" << head + "'a\\nb\\\"c'" + tail;
    // The account is escaped like the password. This row writes the beginning out because head is
    // fixed to root.
    QTest::newRow("an account with a quote")
        << "ro'ot" << "Test1234"
        << "ALTER USER 'ro\\'ot'@'localhost' IDENTIFIED VIA mysql_native_password USING PASSWORD('Test1234'" + tail;
}

void TestSetpass::statement()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(alterUserStatement(account, password), expected);
}

void TestSetpass::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no service") << QStringList{"--defaults-file=/x/my.ini", "--root=/x/"};
    // The password is no accepted option. The test also checks that the usage message does not
    // repeat the rejected argument.
    QTest::newRow("an unknown option") << QStringList{"--defaults-file=/x/my.ini", "--root=/x/", "--service=mysql",
                                                      "--password=Test1234"};
}

void TestSetpass::usageErrors()
{
    QFETCH(QStringList, arguments);
    Tree tree;
    const Tree::Run run = tree.setpass(arguments);
    // The tests tell three exit codes apart: 2 for wrong arguments, 1 for a failure, and 0 for
    // success, which includes having no password to set.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains("usage"), qPrintable(run.errors));
    QVERIFY(!run.errors.contains("Test1234"));
}

void TestSetpass::noSuchService()
{
    Tree tree;
    QVERIFY(tree.write("rigdock/config.yml", "service:\n  - apache: ~\n"));
    const Tree::Run run = tree.setpass();
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("no service mysql"), qPrintable(run.errors));
}

void TestSetpass::noPasswordSetsNothing_data()
{
    QTest::addColumn<QString>("storedPassword");

    QTest::newRow("no user state, no configured password") << QString();
    QTest::newRow("an empty stored password") << "";
    QTest::newRow("a stored password that does not open") << "other key";
}

// The defaults file does not exist: had the client run, it would have failed.
void TestSetpass::noPasswordSetsNothing()
{
    QFETCH(QString, storedPassword);
    Tree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.write("rigdock/config.yml", kMysqlItem));
    QString stored = storedPassword;
    // "other key" is a marker and not the stored text. It is replaced by a password protected with
    // a key file other than the one setpass will use.
    if (storedPassword == "other key") {
        const QByteArray own = qgetenv("RIGDOCK_KEY_FILE");
        qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(tree.path("other/secret.key")));
        stored = protectUserSecret(QStringLiteral("Test1234"));
        // The key file has to be switched back before setpass starts, because the child process
        // inherits this environment and would otherwise be able to open the password.
        qputenv("RIGDOCK_KEY_FILE", own);
    }
    // A null string means that no user state file is written at all, which differs from a file
    // whose password is empty.
    if (!storedPassword.isNull())
        QVERIFY(tree.write("tmp/rigdock.yml", "mysql:\n  password: \"" + stored.toLatin1() + "\"\n"));
    const Tree::Run run = tree.setpass();
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.errors.contains("Test1234"));
}

void TestSetpass::failureHidesThePassword()
{
    Tree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.write("rigdock/config.yml", kMysqlItem));
    QVERIFY(tree.write("tmp/rigdock.yml", "mysql:\n  password: \"" + protectUserSecret("Se'cret12").toLatin1() + "\"\n"));
    // The client is sent to a socket that does not exist inside the tree, so it fails even on a
    // machine where a database server is running.
    QVERIFY(tree.write("bin/mysql/my.ini", "[client]\nsocket=" + QFile::encodeName(tree.path("no.sock")) + "\n"));
    const Tree::Run run = tree.setpass();
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("the password of root was not set"), qPrintable(run.errors));
    // The statement carries the password in escaped form, so an echoed statement would slip past a
    // search for the plain one. Both spellings are looked for.
    QVERIFY2(!run.errors.contains("Se'cret12") && !run.errors.contains("Se\\'cret12"), qPrintable(run.errors));
}

// QProcess needs no display, so a core application is enough here.
QTEST_GUILESS_MAIN(TestSetpass)
#include "test_setpass.moc"
