// A configured command made ready: the line that runs, the copy that is shown, and the refusal
// of account and password values that would change what the line does.

#include "preparedcommand.h"

#include <QtTest>

using Vars = QMap<QString, QString>;
// QFETCH and addColumn() pass the map through the meta-type system. The alias is needed as well:
// the macro would take the comma in QMap<QString, QString> for a separator between two arguments.
Q_DECLARE_METATYPE(Vars)

class TestPreparedCommand : public QObject {
    Q_OBJECT

private slots:
    void prepares_data();
    void prepares();
    void secretsHiddenInOutput_data();
    void secretsHiddenInOutput();
};

// "real" is the line that would run and "masked" the one for display. Both are filled in even when
// a value is refused. The refusal shows only in "unsafe", which holds the names of the variables
// at fault.
void TestPreparedCommand::prepares_data()
{
    QTest::addColumn<Vars>("vars");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("real");
    QTest::addColumn<QString>("masked");
    QTest::addColumn<QStringList>("unsafe");

    QTest::newRow("backslash paths run with slashes")
        << Vars {{"DB_PATH", "C:/kit/bin/db/"}} << "%DB_PATH%bin\\init.exe --dir=.\\data"
        << "C:/kit/bin/db/bin/init.exe --dir=./data" << "C:/kit/bin/db/bin/init.exe --dir=./data" << QStringList();
    // Only backslashes written in the command itself turn into slashes. One that arrives with a
    // substituted value stays, or the password would be a different one.
    QTest::newRow("a password keeps its backslash")
        << Vars {{"DB_PASSWORD", "Pa\\ss1"}} << "set.exe C:\\db --pw=%DB_PASSWORD%"
        << "set.exe C:/db --pw=Pa\\ss1" << "set.exe C:/db --pw=******" << QStringList();
    QTest::newRow("old password masked, account shown")
        << Vars {{"DB_ACCOUNT", "root"}, {"DB_PASSWORD", "New1pass"}, {"DB_PASSWORD_OLD", "Old1pass"}}
        << "chpw %DB_ACCOUNT% %DB_PASSWORD_OLD% %DB_PASSWORD%" << "chpw root Old1pass New1pass"
        << "chpw root ****** ******" << QStringList();
    // The mask has six asterisks whatever the length of the value, so the displayed line doesn't
    // give away that a password is empty.
    QTest::newRow("empty password masked too")
        << Vars {{"DB_PASSWORD", ""}} << "x --pw=%DB_PASSWORD%" << "x --pw=" << "x --pw=******" << QStringList();
    QTest::newRow("unknown reference stays") << Vars() << "x %NOBODY%" << "x %NOBODY%" << "x %NOBODY%" << QStringList();
    QTest::newRow("password with a blank refused")
        << Vars {{"DB_PASSWORD", "a b"}} << "x %DB_PASSWORD%" << "x a b" << "x ******" << QStringList {"DB_PASSWORD"};
    QTest::newRow("password with a tab refused")
        << Vars {{"DB_PASSWORD", "a\tb"}} << "x %DB_PASSWORD%" << "x a\tb" << "x ******" << QStringList {"DB_PASSWORD"};
    QTest::newRow("password with a quote refused")
        << Vars {{"DB_PASSWORD", "a\"b"}} << "x \"%DB_PASSWORD%\"" << "x \"a\"b\"" << "x \"******\""
        << QStringList {"DB_PASSWORD"};
    // The percent signs would form a new reference: ROOT is substituted after DB_PASSWORD, so the
    // password %ROOT%x would reach the program as rx.
    QTest::newRow("password with a percent sign refused")
        << Vars {{"DB_PASSWORD", "%ROOT%x"}, {"ROOT", "r"}} << "x %DB_PASSWORD%" << "x rx" << "x ******"
        << QStringList {"DB_PASSWORD"};
    QTest::newRow("old password with a blank refused")
        << Vars {{"DB_PASSWORD_OLD", "o ld"}} << "x %DB_PASSWORD_OLD%" << "x o ld" << "x ******"
        << QStringList {"DB_PASSWORD_OLD"};
    QTest::newRow("account with a blank refused")
        << Vars {{"DB_ACCOUNT", "a b"}} << "x %DB_ACCOUNT%" << "x a b" << "x a b" << QStringList {"DB_ACCOUNT"};
    QTest::newRow("old account with a quote refused")
        << Vars {{"DB_ACCOUNT_OLD", "a\""}} << "x %DB_ACCOUNT_OLD%" << "x a\"" << "x a\"" << QStringList {"DB_ACCOUNT_OLD"};
    // A value is judged only if it gets into the line. The command refers to DB_PORT alone, so the
    // blank in DB_PASSWORD does no harm.
    QTest::newRow("unsafe password not pulled in")
        << Vars {{"DB_PASSWORD", "a b"}} << "x %DB_PORT%" << "x %DB_PORT%" << "x %DB_PORT%" << QStringList();
    // Blanks are refused for account and password names only. A path may contain one.
    QTest::newRow("unsafe value of another kind")
        << Vars {{"DB_PATH", "C:/a b/"}} << "x %DB_PATH%" << "x C:/a b/" << "x C:/a b/" << QStringList();
    // Variables are substituted in the key order of the map. A_ARGS goes first and brings in
    // %Z_PASSWORD%, whose turn is still to come, so the password is substituted, masked and
    // checked like one written in the command.
    QTest::newRow("pulled in through a value substituted earlier")
        << Vars {{"A_ARGS", "--pw=%Z_PASSWORD%"}, {"Z_PASSWORD", "a b"}} << "x %A_ARGS%" << "x --pw=a b"
        << "x --pw=******" << QStringList {"Z_PASSWORD"};
    // The reverse case: A_PASSWORD has had its turn when Z_ARGS brings in the reference. It stays
    // as plain text, so no password is in the line and nothing is refused.
    QTest::newRow("not pulled in through a value substituted later")
        << Vars {{"A_PASSWORD", "a b"}, {"Z_ARGS", "--pw=%A_PASSWORD%"}} << "x %Z_ARGS%" << "x --pw=%A_PASSWORD%"
        << "x --pw=%A_PASSWORD%" << QStringList();
    QTest::newRow("two unsafe values named")
        << Vars {{"A_ACCOUNT", "a b"}, {"A_PASSWORD", "c d"}} << "x %A_ACCOUNT% %A_PASSWORD%" << "x a b c d"
        << "x a b ******" << QStringList {"A_ACCOUNT", "A_PASSWORD"};
    // Without the underscore the name is an ordinary variable, so its value is neither masked nor
    // checked.
    QTest::newRow("suffix needs the underscore")
        << Vars {{"PASSWORD", "a b"}} << "x %PASSWORD%" << "x a b" << "x a b" << QStringList();
}

void TestPreparedCommand::prepares()
{
    QFETCH(Vars, vars);
    QFETCH(QString, command);
    QFETCH(QString, real);
    QFETCH(QString, masked);
    QFETCH(QStringList, unsafe);
    const PreparedCommand prepared = prepareCommand(command, vars);
    QCOMPARE(prepared.real, real);
    QCOMPARE(prepared.masked, masked);
    QCOMPARE(prepared.unsafeVariables, unsafe);
    QCOMPARE(prepared.isSafe(), unsafe.isEmpty());
}

// Hiding works on what a program prints, with the passwords that went into its command line. A
// password the command never used is left standing, and so are account names.
void TestPreparedCommand::secretsHiddenInOutput_data()
{
    QTest::addColumn<Vars>("vars");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    QTest::newRow("password echoed") << Vars {{"DB_PASSWORD", "S3cret"}} << "x %DB_PASSWORD%"
                                     << "bad password S3cret" << "bad password ******";
    QTest::newRow("password not in the command stays")
        << Vars {{"DB_PASSWORD", "S3cret"}} << "x" << "S3cret" << "S3cret";
    // The order matters when one password begins with another: replacing abc first would turn
    // "abcdef abc" into "******def ******" and reveal the rest of the longer one.
    QTest::newRow("longer password first")
        << Vars {{"A_PASSWORD", "abc"}, {"B_PASSWORD", "abcdef"}} << "x %A_PASSWORD% %B_PASSWORD%"
        << "abcdef abc" << "****** ******";
    QTest::newRow("account shown") << Vars {{"DB_ACCOUNT", "root"}} << "x %DB_ACCOUNT%" << "user root" << "user root";
}

void TestPreparedCommand::secretsHiddenInOutput()
{
    QFETCH(Vars, vars);
    QFETCH(QString, command);
    QFETCH(QString, output);
    QFETCH(QString, expected);
    QCOMPARE(prepareCommand(command, vars).hideSecrets(output), expected);
}

// Only strings are handled here, so no application object is needed.
QTEST_APPLESS_MAIN(TestPreparedCommand)
#include "test_preparedcommand.moc"
