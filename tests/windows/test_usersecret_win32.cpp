// The stored passwords of the user-state file on Windows, run under Wine.
#include "secretstore.h"
#include "usersecret.h"

#include <QtTest>

// Checks protectUserSecret and revealUserSecret as a pair, then the three kinds of stored value a
// reader can meet: a good block, a block that does not open, and plain text that was never
// protected.
class TestUserSecretWin32 : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void storedTextIsBase64OfAProtectedBlock();
    void blockThatDoesNotOpenGivesEmpty_data();
    void blockThatDoesNotOpenGivesEmpty();
    void legacyPlainValueReadsUnchanged_data();
    void legacyPlainValueReadsUnchanged();
};

void TestUserSecretWin32::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << "";
    QTest::newRow("password") << "Secret12";
    // The blanks at both ends must survive, so neither function may trim the text.
    QTest::newRow("blanks and symbols") << " p@ss: \"word\" #1 ";
    QTest::newRow("non-ASCII") << "密码Passw0rd";
}

void TestUserSecretWin32::roundTrip()
{
    QFETCH(QString, plain);
    bool ok = false;
    const QString stored = protectUserSecret(plain, &ok);
    QVERIFY(ok);
    // An empty password is stored as empty text, and any other password must not be.
    QCOMPARE(stored.isEmpty(), plain.isEmpty());
    QCOMPARE(revealUserSecret(stored), plain);
}

void TestUserSecretWin32::storedTextIsBase64OfAProtectedBlock()
{
    const QString stored = protectUserSecret(QStringLiteral("Secret12"));
    // By default Qt skips characters outside the Base64 alphabet; aborting on them proves the
    // stored text is Base64 throughout.
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    QVERIFY(platform::isProtectedBlock(decoded.decoded.toStdString()));
    QVERIFY(!decoded.decoded.contains("Secret12"));
}

void TestUserSecretWin32::blockThatDoesNotOpenGivesEmpty_data()
{
    QTest::addColumn<QString>("stored");
    // "Secret12" as the Linux build stores it, under a key that exists on no Windows machine.
    QTest::newRow("protected on Linux") << "UlZTRUNSRVQxzRSmzx6qpDzone+6MODtQmNRFC3ugde3Dr6ZrQyaYQYtGBWz";
    // The damage is done to the decoded bytes, which are then encoded again. The stored text stays
    // valid Base64, so the failure comes from opening the block and not from decoding it.
    QByteArray block = QByteArray::fromBase64(protectUserSecret(QStringLiteral("Secret12")).toLatin1());
    block[block.size() - 1] = char(block.at(block.size() - 1) ^ 0x01);
    QTest::newRow("protected here, then damaged") << QString::fromLatin1(block.toBase64());
}

void TestUserSecretWin32::blockThatDoesNotOpenGivesEmpty()
{
    QFETCH(QString, stored);
    // The expected warning must be announced before the call. Qt Test also fails the row if it
    // never arrives, so a silent empty result is not enough.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Stored password ignored")));
    QCOMPARE(revealUserSecret(stored), QString());
}

void TestUserSecretWin32::legacyPlainValueReadsUnchanged_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not Base64") << "my pass!";
    // This decodes without error, so valid Base64 alone must not make a value count as protected.
    QTest::newRow("Base64 of a short text") << QString::fromLatin1(QByteArray("hello world").toBase64());
    QTest::newRow("non-Latin-1 text") << "密码";
}

void TestUserSecretWin32::legacyPlainValueReadsUnchanged()
{
    QFETCH(QString, stored);
    QCOMPARE(revealUserSecret(stored), stored);
}

QTEST_GUILESS_MAIN(TestUserSecretWin32)
#include "test_usersecret_win32.moc"
