/*
 * Compares what the platform functions report about the machine with what Qt, /sys and the system
 * calls say. Where a result depends on the environment or on a file, the test supplies its own
 * values; elsewhere it checks properties that hold on different machines, such as order, stability
 * and the loopback address. The tests do not depend on one another, but they share one temporary
 * folder and one process environment, so HOME is put back after it has been changed.
 */
#include "currentdirectory.h"
#include "knownfolders.h"
#include "lanadapters.h"
#include "machineid.h"
#include "processlist.h"
#include "volumeserial.h"

#include <QtTest>

#include <algorithm>
#include <net/if.h>
#include <unistd.h>

class TestSystemInfo : public QObject {
    Q_OBJECT

private slots:
    void processListShowsNameAndPath();
    void processListIsInPidOrder();
    void knownFolders_data();
    void knownFolders();
    void serialIsStable();
    void machineIdSerial_data();
    void machineIdSerial();
    void loopbackIsNeverPhysical();
    void adaptersComeInIndexOrder();
    void currentDirectory();

private:
    // The short template keeps the paths of copied programs and test files brief. The folder is
    // removed with the test object.
    QTemporaryDir m_dir {QDir::tempPath() + "/rvtXXXXXX"};
};

void TestSystemInfo::processListShowsNameAndPath()
{
    // A copy under a name of its own makes the process easy to tell apart from other sleepers, and
    // shows that the name comes from the file that was started.
    const QString copy = m_dir.filePath("xsvc.exe");
    QVERIFY(QFile::copy("/bin/sleep", copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    QProcess service;
    service.start(copy, {"30"});
    QVERIFY(service.waitForStarted());
    const std::vector<platform::ProcessEntry> processes = platform::listProcesses();
    const auto found = std::find_if(processes.begin(), processes.end(), [&](const platform::ProcessEntry& entry) {
        // Found by pid, so another process with the same image name cannot satisfy the test.
        return entry.pid == uint32_t(service.processId());
    });
    QVERIFY(found != processes.end());
    QCOMPARE(QString::fromStdString(found->imageName), QString("xsvc.exe"));
    // The canonical path is expected because the temporary folder may itself be reached through a
    // symbolic link.
    QCOMPARE(QString::fromStdString(found->fullPath), QFileInfo(copy).canonicalFilePath());
}

void TestSystemInfo::processListIsInPidOrder()
{
    const std::vector<platform::ProcessEntry> processes = platform::listProcesses();
    // A list of one entry is sorted by definition, so the order check needs at least two.
    QVERIFY(processes.size() > 1);
    QVERIFY(std::is_sorted(processes.begin(), processes.end(),
                           [](const auto& a, const auto& b) { return a.pid < b.pid; }));
    const auto self = std::find_if(processes.begin(), processes.end(),
                                   [](const auto& entry) { return entry.pid == uint32_t(getpid()); });
    QVERIFY(self != processes.end());
    QCOMPARE(QString::fromStdString(self->imageName), QString("test_systeminfo"));
}

// The rows go down the order of preference. For local data that is LOCALAPPDATA, then an absolute
// XDG_DATA_HOME, then .local/share under HOME, then nothing; for programs it is ProgramFiles, then
// /opt.
void TestSystemInfo::knownFolders_data()
{
    QTest::addColumn<QByteArray>("programFiles");
    QTest::addColumn<QByteArray>("localAppData");
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expectedProgramFiles");
    QTest::addColumn<QString>("expectedLocalAppData");  // "-": none
    QTest::newRow("Windows names set") << QByteArray("/pf") << QByteArray("/lad") << QByteArray("/xdg")
                                       << QByteArray("/home/u") << "/pf" << "/lad";
    QTest::newRow("XDG data home") << QByteArray() << QByteArray() << QByteArray("/xdg") << QByteArray("/home/u")
                                   << "/opt" << "/xdg";
    QTest::newRow("relative XDG data home is ignored") << QByteArray() << QByteArray() << QByteArray("rel")
                                                       << QByteArray("/home/u") << "/opt" << "/home/u/.local/share";
    QTest::newRow("home only") << QByteArray() << QByteArray() << QByteArray() << QByteArray("/home/u") << "/opt"
                               << "/home/u/.local/share";
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << "/opt" << "-";
}

void TestSystemInfo::knownFolders()
{
    QFETCH(QByteArray, programFiles);
    QFETCH(QByteArray, localAppData);
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expectedProgramFiles);
    QFETCH(QString, expectedLocalAppData);
    // Rows without ProgramFiles expect /opt as the fallback, so the test needs that folder to
    // exist.
    if (!QFileInfo("/opt").isDir())
        QSKIP("this machine has no /opt");
    const QByteArray savedHome = qgetenv("HOME");
    const auto set = [](const char* name, const QByteArray& value) {
        // An empty column means that the variable is absent, which is not the same as being set to
        // an empty value.
        value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    };
    set("ProgramFiles", programFiles);
    set("LOCALAPPDATA", localAppData);
    set("XDG_DATA_HOME", dataHome);
    set("HOME", home);
    const auto programFolder = platform::programFilesFolder();
    const auto dataFolder = platform::localAppDataFolder();
    // Restored before the checks, because a failed one leaves the function and later tests would
    // run with the wrong home.
    qputenv("HOME", savedHome);
    QVERIFY(programFolder);
    QCOMPARE(QString::fromStdString(*programFolder), expectedProgramFiles);
    QCOMPARE(dataFolder ? QString::fromStdString(*dataFolder) : QString("-"), expectedLocalAppData);
}

void TestSystemInfo::serialIsStable()
{
    // The start values differ, so a call that reports success without writing a result cannot pass
    // as equal.
    uint32_t first = 0;
    uint32_t second = 1;
    QVERIFY(platform::systemVolumeSerial(&first));
    QVERIFY(platform::systemVolumeSerial(&second));
    QCOMPARE(first, second);
}

void TestSystemInfo::machineIdSerial_data()
{
    QTest::addColumn<QByteArray>("content");  // "-": no file
    QTest::addColumn<bool>("readable");
    QTest::addColumn<uint>("serial");
    // The serial is the first eight hex digits read as one number: "3d1219c7..." gives 0x3d1219c7,
    // and the rest is not used.
    QTest::newRow("machine id") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4\n") << true << 0x3d1219c7u;
    // Sixteen digits are accepted, so the full length of a machine id is not required.
    QTest::newRow("capitals") << QByteArray("DEADBEEF00000000\n") << true << 0xdeadbeefu;
    QTest::newRow("uninitialized") << QByteArray("uninitialized\n") << false << 0u;
    // Here the file exists with no content, unlike the last row, where it is never created.
    QTest::newRow("empty") << QByteArray() << false << 0u;
    QTest::newRow("too short") << QByteArray("3d12\n") << false << 0u;
    QTest::newRow("leading blank") << QByteArray(" 3d1219c7c4c5\n") << false << 0u;
    QTest::newRow("missing") << QByteArray("-") << false << 0u;
}

void TestSystemInfo::machineIdSerial()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(uint, serial);
    // Each row gets a file of its own, so the row for a missing file cannot find one left by
    // another row.
    const QString path = m_dir.filePath(QStringLiteral("machine-id-%1").arg(QTest::currentDataTag()));
    if (content != "-") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A marker value: on failure the output must still be 7, which shows that it is written only
    // on success.
    uint32_t value = 7;
    QCOMPARE(platform::machineIdSerial(path.toStdString(), &value), readable);
    QCOMPARE(value, readable ? serial : 7u);
}

void TestSystemInfo::loopbackIsNeverPhysical()
{
    const std::vector<std::string> physical = platform::physicalAdapterDescriptions();
    QVERIFY(std::find(physical.begin(), physical.end(), "lo") == physical.end());
    // On Linux an interface backed by hardware has a device link in /sys, while loopback and
    // purely virtual ones have none.
    for (const std::string& name : physical)
        QVERIFY2(QFileInfo::exists(QString::fromStdString("/sys/class/net/" + name + "/device")), name.c_str());
    // Checked only where eth0 is such an interface, since many machines name theirs differently or
    // have none.
    if (QFileInfo::exists("/sys/class/net/eth0/device"))
        QVERIFY(std::find(physical.begin(), physical.end(), "eth0") != physical.end());
}

void TestSystemInfo::adaptersComeInIndexOrder()
{
    const std::vector<platform::NetworkAdapter> adapters = platform::networkAdapters();
    QVERIFY(std::is_sorted(adapters.begin(), adapters.end(), [](const auto& a, const auto& b) {
        // The description is the interface name, so the system can turn it back into the index
        // that sets the order.
        return if_nametoindex(a.description.c_str()) < if_nametoindex(b.description.c_str());
    }));
    const auto loopback = std::find_if(adapters.begin(), adapters.end(),
                                       [](const auto& adapter) { return adapter.description == "lo"; });
    QVERIFY(loopback != adapters.end());
    // Loopback must be listed here, although the physical adapters leave it out, and with exactly
    // one IPv4 address.
    QCOMPARE(loopback->ipv4Addresses, std::vector<std::string> {"127.0.0.1"});
}

void TestSystemInfo::currentDirectory()
{
    const auto folder = platform::currentDirectory();
    QVERIFY(folder);
    QCOMPARE(QString::fromStdString(*folder), QDir::currentPath());
}

QTEST_GUILESS_MAIN(TestSystemInfo)
#include "test_systeminfo.moc"
