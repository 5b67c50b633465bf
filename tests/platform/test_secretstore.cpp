/*
 * Seals byte strings, opens them again and checks that damaged blocks, foreign keys and unsuitable
 * key files are refused. The key file is chosen through the RIGDOCK_KEY_FILE environment variable,
 * which init() points into a temporary folder before a test body runs. Sealing creates a missing
 * key file, so a test that wants a bad one must write it before the first protectBytes() call.
 */
#include "secretkeyfile.h"
#include "secretstore.h"

#include <QtTest>

#include <sys/stat.h>
#include <thread>
#include <vector>

class TestSecretStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void blockUnderAnotherKeyDoesNotOpen();
    void tamperedBlockDoesNotOpen_data();
    void tamperedBlockDoesNotOpen();
    void keyFileIsPrivate();
    void unsafeKeyFileIsRefused_data();
    void unsafeKeyFileIsRefused();
    void concurrentFirstUseSharesOneKey();

private:
    void useKeyFile(const QString& name);
    QTemporaryDir m_dir;
    // Path last put into the environment; tests use it to inspect the key file or to plant one of
    // their own.
    QString m_keyFile;
};

// Qt Test calls this before each test function and each data row. The folder carries the
// function's name, so a function starts without a key, while its later rows meet the file left by
// the earlier ones.
void TestSecretStore::init()
{
    QVERIFY(m_dir.isValid());
    useKeyFile(QStringLiteral("keys/%1/secret.key").arg(QTest::currentTestFunction()));
}

void TestSecretStore::useKeyFile(const QString& name)
{
    m_keyFile = m_dir.filePath(name);
    qputenv("RIGDOCK_KEY_FILE", m_keyFile.toUtf8());
}

void TestSecretStore::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("password") << QByteArray("Test1234");
    QTest::newRow("utf-8") << QByteArray("密码Pässwörd");
    // The explicit length keeps all four bytes; without it the text would end at the leading NUL
    // and repeat the empty row.
    QTest::newRow("binary with NUL") << QByteArray("\0\1\2\xff", 4);
    QTest::newRow("long") << QByteArray(10000, 'x');
}

void TestSecretStore::roundTrip()
{
    QFETCH(QByteArray, plain);
    const std::string clear = plain.toStdString();
    std::string error;
    const auto sealed = platform::protectBytes(clear, &error);
    QVERIFY2(sealed, error.c_str());
    QVERIFY(platform::isProtectedBlock(*sealed));
    // An empty string is found at position 0 of any string, so this check would fail for the empty
    // row.
    if (!clear.empty())
        QVERIFY(sealed->find(clear) == std::string::npos);
    const auto opened = platform::unprotectBytes(*sealed, &error);
    QVERIFY2(opened, error.c_str());
    QCOMPARE(*opened, clear);
    // Two seals of one value differ (fresh nonce), so equal passwords are not visible as such.
    QVERIFY(*platform::protectBytes(clear) != *sealed);
}

void TestSecretStore::blockUnderAnotherKeyDoesNotOpen()
{
    const auto sealed = platform::protectBytes("Test1234");
    QVERIFY(sealed);
    useKeyFile("other/secret.key");
    // Sealing once creates the second key. Otherwise the open below could fail merely because no
    // key file exists.
    QVERIFY(platform::protectBytes("make the second key"));
    std::string error;
    QVERIFY(!platform::unprotectBytes(*sealed, &error));
    QVERIFY(!error.empty());
}

void TestSecretStore::tamperedBlockDoesNotOpen_data()
{
    QTest::addColumn<int>("offset");
    QTest::newRow("magic") << 0;
    QTest::newRow("nonce") << 10;
    QTest::newRow("cipher text") << 22;
    QTest::newRow("tag") << -1;
}

void TestSecretStore::tamperedBlockDoesNotOpen()
{
    QFETCH(int, offset);
    auto sealed = platform::protectBytes("Test1234");
    QVERIFY(sealed);
    // -1 stands for the last byte, since the block's length is not fixed in the table. Flipping a
    // single bit must be enough to make opening fail.
    const size_t at = offset < 0 ? sealed->size() - 1 : size_t(offset);
    (*sealed)[at] = char((*sealed)[at] ^ 0x01);
    QVERIFY(!platform::unprotectBytes(*sealed));
    QVERIFY(!platform::unprotectBytes(sealed->substr(0, sealed->size() - 1)));
}

void TestSecretStore::keyFileIsPrivate()
{
    QVERIFY(platform::protectBytes("x"));
    QCOMPARE(QString::fromStdString(platform::secretKeyFilePath()), m_keyFile);
    struct stat file {}, folder {};
    QCOMPARE(stat(m_keyFile.toLocal8Bit().constData(), &file), 0);
    QCOMPARE(stat(QFileInfo(m_keyFile).path().toLocal8Bit().constData(), &folder), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
    QCOMPARE(int(file.st_mode & 0777), 0600);
    QCOMPARE(int(folder.st_mode & 0777), 0700);
    QCOMPARE(file.st_size, off_t(32));
}

void TestSecretStore::unsafeKeyFileIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    // Each row breaks one condition: the first two have the right 32 bytes but a wrong mode, the
    // last two have mode 0600 but are one byte off.
    QTest::newRow("readable by others") << QByteArray(32, 'k') << 0644;
    QTest::newRow("group writable") << QByteArray(32, 'k') << 0620;
    QTest::newRow("too short") << QByteArray(31, 'k') << 0600;
    QTest::newRow("too long") << QByteArray(33, 'k') << 0600;
}

void TestSecretStore::unsafeKeyFileIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QVERIFY(QDir().mkpath(QFileInfo(m_keyFile).path()));
    QFile file(m_keyFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Set explicitly, because the mode given by open() depends on the umask.
    QCOMPARE(chmod(m_keyFile.toLocal8Bit().constData(), mode_t(mode)), 0);
    std::string error;
    QVERIFY(!platform::protectBytes("x", &error));
    QVERIFY2(error.find("0600") != std::string::npos, error.c_str());
    // The refused file is left as it was.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void TestSecretStore::concurrentFirstUseSharesOneKey()
{
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<std::optional<std::string>> sealed(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sealed.size(); ++i)
        threads.emplace_back([&sealed, i] { sealed[i] = platform::protectBytes("same"); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& block : sealed) {
        QVERIFY(block);
        // Opening uses the one key file left on disk. Had two threads sealed with different keys,
        // some blocks would fail here and yield "?".
        QCOMPARE(platform::unprotectBytes(*block).value_or("?"), std::string("same"));
    }
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "test_secretstore.moc"
