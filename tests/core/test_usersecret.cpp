/*
 * Turns passwords into stored text and back, and checks what happens when the stored text is old,
 * damaged or made under another key. The key file is found through the RIGDOCK_KEY_FILE
 * environment variable, which is set again before each test function and each data row, so a test
 * may switch keys without affecting the next one. A last table checks which setting names count as
 * passwords.
 */
#include "secretstore.h"
#include "usersecret.h"

#include <QtTest>

class TestUserSecret : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void storedTextIsBase64OfAProtectedBlock();
    void legacyPlainValueReadsUnchanged_data();
    void legacyPlainValueReadsUnchanged();
    void blockThatDoesNotOpenGivesEmpty_data();
    void blockThatDoesNotOpenGivesEmpty();
    void protectFailureNeverGivesClearText();
    void isPasswordKey_data();
    void isPasswordKey();

private:
    void useKeyFile(const QString& name);
    QTemporaryDir m_dir;
};

void TestUserSecret::init()
{
    QVERIFY(m_dir.isValid());
    // The rows of one test function share a key path, while different functions get different
    // folders. Running this before each row also undoes the switch made by the "another key" row.
    useKeyFile(QStringLiteral("key-%1/secret.key").arg(QTest::currentTestFunction()));
}

void TestUserSecret::useKeyFile(const QString& name)
{
    qputenv("RIGDOCK_KEY_FILE", m_dir.filePath(name).toUtf8());
}

void TestUserSecret::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << "";
    QTest::newRow("password") << "Secret12";
    QTest::newRow("blanks and symbols") << " p@ss: \"word\" #1 ";
    QTest::newRow("non-ASCII") << "密码Passw0rd";
}

void TestUserSecret::roundTrip()
{
    QFETCH(QString, plain);
    bool ok = false;
    const QString stored = protectUserSecret(plain, &ok);
    QVERIFY(ok);
    // An empty password is stored as empty text and not as a protected block, so empty stored text
    // means that there is no password.
    QCOMPARE(stored.isEmpty(), plain.isEmpty());
    QCOMPARE(revealUserSecret(stored), plain);
}

void TestUserSecret::storedTextIsBase64OfAProtectedBlock()
{
    const QString stored = protectUserSecret(QStringLiteral("Secret12"));
    QVERIFY(!stored.contains(QStringLiteral("Secret12")));
    // Strict decoding is needed here, because the default mode skips characters outside the Base64
    // alphabet and would accept malformed text.
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    QVERIFY(platform::isProtectedBlock(decoded.decoded.toStdString()));
    QVERIFY(!decoded.decoded.contains("Secret12"));
    QVERIFY2(protectUserSecret(QStringLiteral("Secret12")) != stored, "every protection uses a fresh nonce");
}

void TestUserSecret::legacyPlainValueReadsUnchanged_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not Base64") << "my pass!";
    // This is valid Base64 for three bytes, but they do not form a protected block, so the text
    // has to be taken as an old plain password.
    QTest::newRow("Base64 of something else") << "abcd";
    QTest::newRow("Base64 of a short text") << QString::fromLatin1(QByteArray("hello world").toBase64());
    QTest::newRow("non-Latin-1 text") << "密码";
    QTest::newRow("empty") << "";
}

void TestUserSecret::legacyPlainValueReadsUnchanged()
{
    QFETCH(QString, stored);
    QCOMPARE(revealUserSecret(stored), stored);
}

void TestUserSecret::blockThatDoesNotOpenGivesEmpty_data()
{
    QTest::addColumn<QString>("damage"); // "another key" or the index of a flipped byte from the end
    QTest::newRow("made under another key") << "another key";
    QTest::newRow("tag flipped") << "1";
    // Counted from the end, 17 is the byte just before the last 16. This row therefore damages the
    // cipher text, while the row above damages the last byte of the tag.
    QTest::newRow("cipher text flipped") << "17";
}

void TestUserSecret::blockThatDoesNotOpenGivesEmpty()
{
    QFETCH(QString, damage);
    QString stored = protectUserSecret(QStringLiteral("Secret12"));
    QVERIFY(!stored.isEmpty());
    if (damage == QLatin1String("another key")) {
        useKeyFile(QStringLiteral("other-user/secret.key"));
        // Protecting a text creates the key at the new path. The stored value is then opened with
        // a wrong key, not with a missing one.
        QVERIFY(!protectUserSecret(QStringLiteral("make the other key")).isEmpty());
    } else {
        QByteArray block = QByteArray::fromBase64(stored.toLatin1());
        // Flipping one bit keeps the length and the Base64 form intact, so the block is still
        // recognised and must fail when it is opened. It must then give empty text, not the stored
        // text as an old plain value would.
        block[block.size() - damage.toInt()] = char(block.at(block.size() - damage.toInt()) ^ 0x01);
        stored = QString::fromLatin1(block.toBase64());
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Stored password ignored")));
    QCOMPARE(revealUserSecret(stored), QString());
}

void TestUserSecret::protectFailureNeverGivesClearText()
{
    // A key "file" that is a folder cannot be read or made.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("key-is-a-folder/secret.key")));
    useKeyFile(QStringLiteral("key-is-a-folder/secret.key"));
    // Starts as true so that the last check proves the call itself reports the failure.
    bool ok = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Password not stored")));
    QCOMPARE(protectUserSecret(QStringLiteral("Secret12"), &ok), QString());
    QVERIFY(!ok);
}

void TestUserSecret::isPasswordKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("expected");
    QTest::newRow("service password") << "mysql.password" << true;
    QTest::newRow("top-level password") << "password" << true;
    QTest::newRow("deeper password") << "a.b.password" << true;
    QTest::newRow("account") << "mysql.account" << false;
    QTest::newRow("case-sensitive") << "mysql.Password" << false;
    QTest::newRow("longer name") << "mysql.passwordOld" << false;
    // Only the last part of the dotted key decides: mysql.password matches, password.port does
    // not.
    QTest::newRow("password in the middle") << "password.port" << false;
}

void TestUserSecret::isPasswordKey()
{
    QFETCH(QString, key);
    QFETCH(bool, expected);
    // The leading :: is required, because the test slot of the same name hides the free function
    // inside the class.
    QCOMPARE(::isPasswordKey(key), expected);
}

QTEST_GUILESS_MAIN(TestUserSecret)
#include "test_usersecret.moc"
