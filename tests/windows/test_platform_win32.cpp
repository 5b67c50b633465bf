// The Windows half of the platform layer against the real system calls, run under Wine.
#include "currentdirectory.h"
#include "interpreterprocess.h"
#include "knownfolders.h"
#include "processlist.h"
#include "secretstore.h"
#include "servicemanager.h"
#include "volumeserial.h"

#include <QtTest>

#include <windows.h>

#include <string>

namespace {

// Limit in milliseconds for one wait on a shell or on the process list; a test with several waits
// can take a multiple of it.
constexpr int kShellBoundMs = 10000;

// Passing the length keeps NUL bytes inside the text; the bytes are taken to be in the system's
// local 8-bit encoding.
QString text(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), int(bytes.size()));
}

// Reads what the interpreter writes until it ends with the prompt, or the bound passes.
QString readUntilPrompt(platform::InterpreterProcess& shell, const QString& prompt)
{
    QString output;
    QDeadlineTimer deadline(kShellBoundMs);
    // The deadline is checked only between rounds, which is why the loop peeks first and then asks
    // read() for just the bytes already waiting. A failed peek or read and an expired deadline all
    // return the partial output, so callers must check for the prompt themselves.
    while (!output.endsWith(prompt) && !deadline.hasExpired()) {
        size_t waiting = 0;
        if (!shell.peek(&waiting))
            break;
        if (waiting == 0) {
            QThread::msleep(20);
            continue;
        }
        const std::optional<std::string> bytes = shell.read(waiting);
        if (!bytes)
            break;
        output += text(*bytes);
    }
    return output;
}

// GetWindowsDirectoryA returns 0 on failure and the needed size when the buffer is too small. Both
// cases become an empty string here, which the callers' path pattern then rejects.
std::string windowsFolder()
{
    char folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder, length < MAX_PATH ? length : 0);
}

} // namespace

// Qt Test finds these slots by name: initTestCase runs first, and a slot with a matching _data
// slot runs once for each row of that table. Renaming one of such a pair without the other breaks
// the link.
class TestPlatformWin32 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void protectedBytesRoundTrip_data();
    void protectedBytesRoundTrip();
    void tamperedBlockIsRefused_data();
    void tamperedBlockIsRefused();
    void serviceStates_data();
    void serviceStates();
    void serviceBinaryPath_data();
    void serviceBinaryPath();
    void processListHoldsThisProgram();
    void knownFoldersAreStable();
    void windowsFolderAndVolumeSerial();
    void interpreterAnswersEcho();
    void interpreterDeathIsDetected();
    void interpreterKillEndsWhatItStarted();
};

void TestPlatformWin32::initTestCase()
{
    // A fresh prefix starts RpcSs only on demand. The result does not matter: "already
    // running" is a failure too, and the table checks the state.
    QProcess net;
    net.start(QStringLiteral("net"), {QStringLiteral("start"), QStringLiteral("RpcSs")});
    // Only a failure to start or a run over 30 seconds fails here, since the exit code is not
    // read. Waiting for the end keeps the service queries from running while the start command is
    // still at work.
    QVERIFY2(net.waitForFinished(30000), qPrintable(net.errorString()));
}

void TestPlatformWin32::protectedBytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("password") << QByteArray("Test1234");
    QTest::newRow("utf-8") << QByteArray("密码Pässwörd");
    // The explicit length of 4 is needed because the array would otherwise end at its first byte,
    // the NUL, and repeat the empty row.
    QTest::newRow("binary with NUL") << QByteArray("\0\1\2\xff", 4);
    QTest::newRow("long") << QByteArray(10000, 'x');
}

void TestPlatformWin32::protectedBytesRoundTrip()
{
    QFETCH(QByteArray, plain);
    std::string error;
    const std::optional<std::string> sealed = platform::protectBytes(plain.toStdString(), &error);
    QVERIFY2(sealed, error.c_str());
    QVERIFY(platform::isProtectedBlock(*sealed));
    // An empty string is found at position 0 of any string, so this check would fail for the empty
    // row.
    if (!plain.isEmpty())
        QVERIFY(sealed->find(plain.toStdString()) == std::string::npos);
    const std::optional<std::string> opened = platform::unprotectBytes(*sealed, &error);
    QVERIFY2(opened, error.c_str());
    QCOMPARE(QByteArray::fromStdString(*opened), plain);
}

void TestPlatformWin32::tamperedBlockIsRefused_data()
{
    QTest::addColumn<int>("fromEnd"); // the flipped byte, counted from the end; 0: cut short
    QTest::newRow("signature flipped") << 1;
    QTest::newRow("cipher text flipped") << 30;
    QTest::newRow("cut short") << 0;
}

// Each row damages a freshly sealed block in one way and expects it to be refused. In a block of
// 200 bytes, 1 changes the byte at index 199 and 30 the one at index 170.
void TestPlatformWin32::tamperedBlockIsRefused()
{
    QFETCH(int, fromEnd);
    std::optional<std::string> sealed = platform::protectBytes("Secret12");
    QVERIFY(sealed);
    // Zero needs its own branch, because size() - 0 would index one past the last byte. XOR with
    // 0x01 changes the byte whatever its value, so the block is sure to differ.
    if (fromEnd == 0)
        sealed->resize(sealed->size() / 2);
    else
        (*sealed)[sealed->size() - fromEnd] ^= 0x01;
    std::string error;
    QVERIFY(!platform::unprotectBytes(*sealed, &error));
    // The error text must name the system call, so a refusal with an empty or unrelated message
    // does not pass.
    QVERIFY2(error.find("CryptUnprotectData") != std::string::npos, error.c_str());
}

void TestPlatformWin32::serviceStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("state");
    QTest::newRow("running") << "RpcSs" << int(platform::ServiceQueryOutcome::Ok) << int(SERVICE_RUNNING);
    QTest::newRow("stopped, started on demand only") << "StiSvc" << int(platform::ServiceQueryOutcome::Ok)
                                                     << int(SERVICE_STOPPED);
    // The state is compared on this row too, so a query that finds no service must leave it at 0.
    QTest::newRow("no such service") << "RigdockNoSuchService" << int(platform::ServiceQueryOutcome::NoService) << 0;
}

void TestPlatformWin32::serviceStates()
{
    QFETCH(QString, name);
    QFETCH(int, outcome);
    QFETCH(int, state);
    const platform::ServiceManager manager;
    QVERIFY(manager.isOpen());
    const platform::ServiceQuery query = manager.query(name.toStdString());
    QCOMPARE(int(query.outcome), outcome);
    QCOMPARE(query.state, state);
}

void TestPlatformWin32::serviceBinaryPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program"); // empty: no path at all
    QTest::newRow("Wine's RPC service") << "RpcSs" << "rpcss.exe";
    QTest::newRow("no such service") << "RigdockNoSuchService" << "";
}

void TestPlatformWin32::serviceBinaryPath()
{
    QFETCH(QString, name);
    QFETCH(QString, program);
    const QString path = text(platform::ServiceManager().binaryPath(name.toStdString()));
    if (program.isEmpty())
        QCOMPARE(path, QString());
    else
        QVERIFY2(path.endsWith(QLatin1Char('\\') + program, Qt::CaseInsensitive), qPrintable(path));
}

// Looks the test's own process up by pid and expects exactly one entry. The image name is fixed in
// the comparison, so renaming the test executable means changing it here as well.
void TestPlatformWin32::processListHoldsThisProgram()
{
    char ownPath[MAX_PATH] = {};
    QVERIFY(GetModuleFileNameA(nullptr, ownPath, MAX_PATH) > 0);
    const DWORD ownPid = GetCurrentProcessId();
    int found = 0;
    for (const platform::ProcessEntry& entry : platform::listProcesses()) {
        if (entry.pid != ownPid)
            continue;
        ++found;
        QCOMPARE(QString::fromStdString(entry.imageName).toLower(), QStringLiteral("platform_win32_tests.exe"));
        QCOMPARE(text(entry.fullPath).toLower(), text(ownPath).toLower());
    }
    QCOMPARE(found, 1);
}

void TestPlatformWin32::knownFoldersAreStable()
{
    // Each function is called twice and must give the same answer. The pattern wants a drive, a
    // backslash and at least one more character, so "C:\" alone fails.
    for (auto folderOf : {platform::programFilesFolder, platform::localAppDataFolder}) {
        const std::optional<std::string> first = folderOf();
        QVERIFY(first);
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z]:\\\\.")).match(text(*first)).hasMatch(),
                 first->c_str());
        QCOMPARE(folderOf(), first);
    }
    QVERIFY(*platform::programFilesFolder() != *platform::localAppDataFolder());
}

void TestPlatformWin32::windowsFolderAndVolumeSerial()
{
    // The serial is read at the root of the Windows folder's drive: "C:\windows" gives "C:\".
    const std::string folder = windowsFolder();
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z]:\\\\.")).match(text(folder)).hasMatch(), folder.c_str());
    QCOMPARE(windowsFolder(), folder);
    DWORD expected = 0;
    // The pattern above guarantees at least four characters, so substr(0, 3) yields a full root
    // with the trailing backslash that GetVolumeInformationA requires.
    QVERIFY(GetVolumeInformationA(folder.substr(0, 3).c_str(), nullptr, 0, &expected, nullptr, nullptr, nullptr, 0));

    // Starting from 0 lets the non-zero check catch a call that reports success without filling in
    // the serial.
    uint32_t serial = 0;
    QVERIFY(platform::systemVolumeSerial(&serial));
    QVERIFY(serial != 0);
    QCOMPARE(serial, uint32_t(expected));
    uint32_t again = 0;
    QVERIFY(platform::systemVolumeSerial(&again));
    QCOMPARE(again, serial);
}

void TestPlatformWin32::interpreterAnswersEcho()
{
    const std::optional<std::string> directory = platform::currentDirectory();
    QVERIFY(directory);
    // The expected prompt comes from this process's own folder, for example "C:\work>", so the
    // test depends on the shell starting there with the default prompt format.
    const QString prompt = text(*directory) + QLatin1Char('>');
    platform::InterpreterProcess shell;
    QVERIFY(shell.start(std::string(), "cmd.exe"));
    QVERIFY(shell.running());
    QVERIFY(shell.processId() > 0);
    // The banner, then the first prompt.
    QVERIFY2(readUntilPrompt(shell, prompt).endsWith(prompt), qPrintable(prompt));

    // The first prompt has to be consumed before this write; otherwise the next readUntilPrompt
    // could stop at it and return without the answer.
    QVERIFY(shell.write("echo rigdock_echo_42\r\n"));
    const QString answer = readUntilPrompt(shell, prompt);
    QVERIFY2(answer.endsWith(prompt), qPrintable(answer));
    // Windows echoes the command line after the prompt, Wine does not; the answer is a line of its own.
    QVERIFY2(answer.split(QStringLiteral("\r\n")).contains(QStringLiteral("rigdock_echo_42")), qPrintable(answer));
}

void TestPlatformWin32::interpreterDeathIsDetected()
{
    platform::InterpreterProcess shell;
    QVERIFY(shell.start(std::string(), "cmd.exe"));
    QVERIFY(shell.write("exit\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!shell.running(), kShellBoundMs);
    // What it wrote before it ended can still be read; then the output is at its end.
    size_t waiting = 0;
    QDeadlineTimer deadline(kShellBoundMs);
    while (shell.peek(&waiting) && !deadline.hasExpired()) {
        // With nothing waiting, one byte is requested instead of zero, so that an empty result
        // means the end of the output.
        const std::optional<std::string> bytes = shell.read(waiting > 0 ? waiting : 1);
        QVERIFY(bytes);
        if (bytes->empty())
            break;
    }
    // This also fails when the loop above stopped at its deadline with the output still open.
    QVERIFY(!shell.peek(&waiting));
    QVERIFY(!shell.write("echo too late\r\n"));
}

void TestPlatformWin32::interpreterKillEndsWhatItStarted()
{
    const auto pingPids = [] {
        QSet<uint32_t> found;
        for (const platform::ProcessEntry& entry : platform::listProcesses()) {
            if (QString::fromStdString(entry.imageName).compare(QLatin1String("ping.exe"), Qt::CaseInsensitive) == 0)
                found.insert(entry.pid);
        }
        return found;
    };
    // Pings already running are recorded so that only the one started by this shell is counted.
    const QSet<uint32_t> before = pingPids();
    platform::InterpreterProcess shell;
    QVERIFY(shell.start(std::string(), "cmd.exe"));
    // About a minute of pings that read no input, so closing the pipes alone would not end them.
    QVERIFY(shell.write("ping -n 60 127.0.0.1 >nul\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT((pingPids() - before).size(), 1, kShellBoundMs);
    // The pids are fixed before the kill, because afterwards there would be nothing left to
    // identify.
    const QSet<uint32_t> started = pingPids() - before;
    shell.kill();
    QVERIFY(!shell.running());
    // The two waits add up to about 20 seconds at most, well short of the ping's own run of about
    // a minute, so a natural end cannot pass for a successful kill. Testing for the recorded pids
    // ignores unrelated pings that start meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!pingPids().intersects(started), kShellBoundMs);
}

QTEST_GUILESS_MAIN(TestPlatformWin32)
#include "test_platform_win32.moc"
