/*
 * Tests how the VM's env file is read and written, how a port pair is drawn, how import options
 * are taken from a dry run's output, and how the VM folders are chosen and created. The _data
 * functions fill tables whose rows the test of the same name fetches one at a time. The env file
 * tests work on a single file in a temporary folder that init() renews before each row. The path
 * tests instead steer the process environment and then call setUpVmPaths(), whose result vmPaths()
 * hands back, so they must set their variables before that call.
 */
#include "dryrun.h"
#include "portdraw.h"
#include "vmenvfile.h"
#include "vmpaths.h"

#include <QtTest>

namespace {

// Marks rows in which writeEnv() creates no file at all. An empty QByteArray is a different case:
// it creates a file of zero bytes.
const QByteArray kMissing = "<missing>";

// A dry run as the VBoxManage stand-in prints it; name empty leaves the suggestion out.
std::string dryRun(const QString& name, const QStringList& devices)
{
    QStringList lines {"Appliance /x/etc/pondera/Pondera.ova", "Virtual system 0:"};
    if (!name.isEmpty())
        lines << "  Suggested VM name \"" + name + "\"" << "    (change with \"--vsys 0 --vmname <name>\")";
    const QStringList labels {"Sound card", "USB controller", "CD-ROM"};
    // The unit number also picks the label: unit 5 is labels[0], unit 7 is labels[2]. A device
    // left out does not renumber the others, so the CD-ROM stays unit 7 even when it stands alone.
    for (int unit = 5; unit <= 7; ++unit) {
        if (devices.contains(labels[unit - 5]))
            lines << "  " + labels[unit - 5] << QString("    (disable with \"--vsys 0 --unit %1 --ignore\")").arg(unit);
    }
    // Joining alone would leave the last line open, so one more CR LF is added to end it as well.
    return (lines.join("\r\n") + "\r\n").toStdString();
}

} // namespace

class TestVmFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readDomain_data();
    void readDomain();
    void readPorts_data();
    void readPorts();
    void writtenFileIsExact();
    void lineBreakInDomainIsRefused();
    void emptiedFileHasNoBytes();
    void seededDraws_data();
    void seededDraws();
    void takenPortIsDrawnAgain();
    void equalPortsAreDrawnAgain();
    void drawsAreBounded();
    void importOptions_data();
    void importOptions();
    void paths_data();
    void paths();
    void foldersAreCreatedPrivate();
    void managerPathMustBeUsable();

private:
    std::string envPath() const { return (m_dir->path() + "/env").toStdString(); }
    // Replaces the whole env file with these bytes, or does nothing for kMissing, which leaves the
    // new folder without the file.
    void writeEnv(const QByteArray& bytes) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestVmFiles::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which removes its files, so no
    // row sees an env file from an earlier one.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/rvtXXXXXX");
    QVERIFY(m_dir->isValid());
}

void TestVmFiles::writeEnv(const QByteArray& bytes) const
{
    if (bytes == kMissing)
        return;
    QFile file(QString::fromStdString(envPath()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TestVmFiles::readDomain_data()
{
    QTest::addColumn<QByteArray>("file");
    // What the caller's string holds before the call. It shows which inputs leave the string alone
    // and which overwrite it, even with nothing.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("after");
    QTest::newRow("missing") << kMissing << "kept.example" << false << "kept.example";
    QTest::newRow("missing, nothing before") << kMissing << "" << false << "";
    QTest::newRow("empty") << QByteArray() << "" << false << "";
    QTest::newRow("empty value") << QByteArray("PONDERA_DOMAIN=\r\n") << "" << false << "";
    QTest::newRow("empty value replaces one before") << QByteArray("PONDERA_DOMAIN=\r\n") << "old.example" << false
                                                      << "";
    // The key need not open the line, and the value starts after the last = sign: "a=b.c" yields
    // "b.c". The second line is not reached.
    QTest::newRow("text after the last =, first line only")
        << QByteArray("X PONDERA_DOMAIN=a=b.c\r\nPONDERA_DOMAIN=later.example\r\n") << "" << true << "b.c";
    QTest::newRow("key without = stops the reading")
        << QByteArray("PONDERA_DOMAIN\r\nPONDERA_DOMAIN=later.example\r\n") << "" << false << "";
    // The result follows the string, not the line: no value was read, but the string is not empty
    // afterwards, so true is expected. A missing file gives false even though the string is kept.
    QTest::newRow("key without = keeps what was there") << QByteArray("PONDERA_DOMAIN\r\n") << "kept.example" << true
                                                         << "kept.example";
    QTest::newRow("line feeds only") << QByteArray("PONDERA_HTTP_PORT=1\nPONDERA_DOMAIN=abc.dyn.example\n") << ""
                                     << true << "abc.dyn.example";
    // The filler puts the key at offset 999 of a single line. Key and value must still be found
    // whole, whatever the size of the pieces.
    QTest::newRow("long line read in pieces") << QByteArray(999, 'x') + "PONDERA_DOMAIN=cut.example\r\n" << "" << true
                                              << "cut.example";
}

void TestVmFiles::readDomain()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, before);
    QFETCH(bool, found);
    QFETCH(QString, after);
    writeEnv(file);
    // The string goes in filled and comes out as the result, so both the return value and the
    // final text are compared.
    std::string domain = before.toStdString();
    QCOMPARE(readVmEnvDomain(envPath(), &domain), found);
    QCOMPARE(QString::fromStdString(domain), after);
}

void TestVmFiles::readPorts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("http");
    QTest::addColumn<int>("https");
    const QByteArray http = "PONDERA_HTTP_PORT=8123\r\n";
    // 11 and 22 are the values readPorts() starts from. Only a missing file keeps them; a file
    // that exists, even an empty one, sets a port it does not give to 0.
    QTest::newRow("missing leaves both") << kMissing << 11 << 22;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    QTest::newRow("keys without =") << QByteArray("PONDERA_HTTP_PORT\r\nPONDERA_HTTPS_PORT\r\n") << 0 << 0;
    QTest::newRow("leading digits") << QByteArray("PONDERA_HTTP_PORT=8123abc\r\n") << 8123 << 0;
    QTest::newRow("both") << http + "PONDERA_HTTPS_PORT=8443\r\n" << 8123 << 8443;
    QTest::newRow("https not a number") << http + "PONDERA_HTTPS_PORT=abc\r\n" << 8123 << 0;
    // An out-of-range number becomes 0 and is not cut to 16 bits, which would have turned 99999
    // into 34463.
    QTest::newRow("https above 65535") << http + "PONDERA_HTTPS_PORT=99999\r\n" << 8123 << 0;
    QTest::newRow("https negative") << http + "PONDERA_HTTPS_PORT=-5\r\n" << 8123 << 0;
    QTest::newRow("https 0") << http + "PONDERA_HTTPS_PORT=0\r\n" << 8123 << 0;
    QTest::newRow("https 65535") << http + "PONDERA_HTTPS_PORT=65535\r\n" << 8123 << 65535;
    // The keys may come in either order, and as with the domain the text after the last = counts:
    // "1=8443" gives 8443.
    QTest::newRow("last = of the line") << QByteArray("PONDERA_HTTPS_PORT=1=8443\r\nPONDERA_HTTP_PORT=x=8123\r\n")
                                        << 8123 << 8443;
    // A port of 0 counts as not read yet. The first line leaves http at 0, the second sets it to
    // 8124, and reading goes on because https is still 0 until the third line.
    QTest::newRow("a later line while the other is 0")
        << QByteArray("PONDERA_HTTP_PORT=0\r\nPONDERA_HTTP_PORT=8124\r\nPONDERA_HTTPS_PORT=8443\r\n") << 8124 << 8443;
}

void TestVmFiles::readPorts()
{
    QFETCH(QByteArray, file);
    QFETCH(int, http);
    QFETCH(int, https);
    writeEnv(file);
    // Two different values, neither of them 0, so that an untouched port, a cleared port and a
    // mix-up of the two can be told apart.
    int readHttp = 11;
    int readHttps = 22;
    readVmEnvPorts(envPath(), &readHttp, &readHttps);
    QCOMPARE(readHttp, http);
    QCOMPARE(readHttps, https);
}

void TestVmFiles::writtenFileIsExact()
{
    // The old content has a second line that the new file must not keep, so the write has to
    // replace the file and not just its first line.
    writeEnv("PONDERA_DOMAIN=old.example\r\nmore that goes\r\n");
    QVERIFY(writeVmEnvFile(envPath(), "abc.dyn.example", 8123, 8443));
    QFile file(QString::fromStdString(envPath()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, since the order of the three keys and the CR LF endings are part of
    // what is expected. The reads that follow show that the readers accept what the writer
    // produces.
    QCOMPARE(file.readAll(),
             QByteArray("PONDERA_DOMAIN=abc.dyn.example\r\nPONDERA_HTTP_PORT=8123\r\nPONDERA_HTTPS_PORT=8443\r\n"));
    std::string domain;
    QVERIFY(readVmEnvDomain(envPath(), &domain));
    QCOMPARE(domain, std::string("abc.dyn.example"));
    int http = 0, https = 0;
    readVmEnvPorts(envPath(), &http, &https);
    QCOMPARE(http, 8123);
    QCOMPARE(https, 8443);
}

void TestVmFiles::lineBreakInDomainIsRefused()
{
    const QByteArray before = "PONDERA_DOMAIN=old.example\r\n";
    writeEnv(before);
    // The first text would add a port line of its own to the file; the second has only a trailing
    // line feed. Both must be refused before the file is opened for writing, because the old
    // content has to survive.
    for (const char* domain : {"a.example\r\nPONDERA_HTTP_PORT=22", "a.example\n"}) {
        QVERIFY(!writeVmEnvFile(envPath(), domain, 8123, 8443));
        QFile file(QString::fromStdString(envPath()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
}

void TestVmFiles::emptiedFileHasNoBytes()
{
    writeEnv("PONDERA_DOMAIN=old.example\r\n");
    emptyVmEnvFile(envPath());
    QCOMPARE(QFileInfo(QString::fromStdString(envPath())).size(), qint64(0));
    const std::string missing = (m_dir->path() + "/new").toStdString();
    // Emptying a file that does not exist creates it, provided its folder is there.
    emptyVmEnvFile(missing);
    QVERIFY(QFileInfo::exists(QString::fromStdString(missing)));
    // A folder that does not exist: nothing happens.
    emptyVmEnvFile((m_dir->path() + "/none/env").toStdString());
    QVERIFY(!QFileInfo::exists(m_dir->path() + "/none"));
}

void TestVmFiles::seededDraws_data()
{
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("http");
    QTest::addColumn<int>("https");
    // Computed with an independent MT19937 (reference init_genrand) and the rejection rule.
    QTest::newRow("5489") << 5489u << 8815 << 8135;
    QTest::newRow("0") << 0u << 8549 << 8593;
    QTest::newRow("123456789") << 123456789u << 8533 << 8991;
}

void TestVmFiles::seededDraws()
{
    QFETCH(uint, seed);
    QFETCH(int, http);
    QFETCH(int, https);
    // The callback answers whether a port is taken. With nothing taken, the expected pair is the
    // first one that the seed gives.
    const PortPair pair = drawPorts(seed, [](int) { return false; });
    QCOMPARE(pair.http, http);
    QCOMPARE(pair.https, https);
}

void TestVmFiles::takenPortIsDrawnAgain()
{
    QStringList asked;
    // Seed 5489 first gives 8815 and 8135. Refusing 8815 drops the whole pair, so 8135 is never
    // asked about and both ports come from the next draw.
    const PortPair pair = drawPorts(5489, [&](int port) {
        asked << QString::number(port);
        return port == 8815;
    });
    // The next pair of the same generator.
    QCOMPARE(pair.http, 8906);
    QCOMPARE(pair.https, 8835);
    QCOMPARE(asked, QStringList({"8815", "8906", "8835"}));
}

void TestVmFiles::equalPortsAreDrawnAgain()
{
    // Seed 0's twentieth pair is 8870, 8870; the nineteen before it are refused, so that
    // only the equality can set it aside.
    int asked = 0;
    // Nineteen pairs cost one question each, as the first port is refused. The equal pair is
    // dropped without a question, and the twenty-first pair takes two, one per port: 19 + 2 = 21.
    const PortPair pair = drawPorts(0, [&](int) { return ++asked <= 19; });
    QCOMPARE(pair.http, 8979);
    QCOMPARE(pair.https, 8474);
    QCOMPARE(asked, 21);
}

void TestVmFiles::drawsAreBounded()
{
    int asked = 0;
    const PortPair pair = drawPorts(5489, [&](int) {
        ++asked;
        return true;
    });
    // One check per pair (the first port already refuses it); the last pair is kept.
    QCOMPARE(asked, 1 + kMaxPortRedraws);
    // The pair that comes back was refused too, so a returned pair does not prove that its ports
    // are free.
    QCOMPARE(pair.http, 8656);
    QCOMPARE(pair.https, 8798);
}

void TestVmFiles::importOptions_data()
{
    QTest::addColumn<QString>("dryRun");
    QTest::addColumn<QString>("arguments");  // empty: refused
    QTest::addColumn<QString>("named");      // in the refusal
    const QStringList all {"Sound card", "USB controller", "CD-ROM"};
    const QString unit5 = "--vsys 0 --unit 5 --ignore", unit6 = "--vsys 0 --unit 6 --ignore",
                  unit7 = "--vsys 0 --unit 7 --ignore";
    QTest::newRow("standard appliance") << QString::fromStdString(dryRun("Pondera", all))
                                        << "--vsys 0 --vmname Pondera " + unit5 + " " + unit6 + " " + unit7 << "";
    // The suggested name is only checked, not used: the machine is imported as Pondera whatever
    // the appliance proposes.
    QTest::newRow("another suggested name") << QString::fromStdString(dryRun("Ubuntu 22.04", all))
                                            << "--vsys 0 --vmname Pondera " + unit5 + " " + unit6 + " " + unit7 << "";
    // A missing device leaves its place empty while the separating spaces stay, hence two spaces
    // before unit 6 here and three trailing spaces when no device is listed.
    QTest::newRow("no sound card") << QString::fromStdString(dryRun("Pondera", {"USB controller", "CD-ROM"}))
                                   << "--vsys 0 --vmname Pondera  " + unit6 + " " + unit7 << "";
    QTest::newRow("no devices") << QString::fromStdString(dryRun("Pondera", {})) << "--vsys 0 --vmname Pondera   "
                                << "";
    QTest::newRow("no name") << QString::fromStdString(dryRun("", all))
                             << "--vsys 0 --vmname Pondera " + unit5 + " " + unit6 + " " + unit7 << "";
    // The quote inside the name ends the option early, so the text between (" and the next quote
    // is " & del x & ". The refusal must quote exactly that.
    QTest::newRow("name that breaks out of the quotes")
        << QString::fromStdString(dryRun("evil(\" & del x & \"", all)) << "" << " & del x & ";
    // The name carries a device label and starts like the real option for unit 5. A match on the
    // beginning is therefore not enough; the whole option must be the expected one.
    QTest::newRow("name that looks like a device")
        << QString::fromStdString(dryRun("Sound card(\"--vsys 0 --unit 5 --ignore & x\")", all)) << ""
        << "--vsys 0 --unit 5 --ignore & x";
    QTest::newRow("device option with more words")
        << "Virtual system 0:\r\n  Sound card\r\n    (disable with \"--vsys 0 --unit 5 --ignore --eula accept\")\r\n"
        << "" << "--vsys 0 --unit 5 --ignore --eula accept";
    QTest::newRow("option over 199 characters")
        << QString::fromStdString(dryRun("long(\"" + QString(300, 'a') + "\")", all)) << "" << QString(300, 'a');
}

void TestVmFiles::importOptions()
{
    QFETCH(QString, dryRun);
    QFETCH(QString, arguments);
    QFETCH(QString, named);
    const ImportOptions options = importOptionsFromDryRun(dryRun.toStdString());
    QCOMPARE(options.isRefused(), arguments.isEmpty());
    if (options.isRefused()) {
        QVERIFY2(QString::fromStdString(options.refusal).contains("\"" + named + "\""), options.refusal.c_str());
        // Refused options are all empty, so only the three spaces that separate the four places
        // remain.
        QCOMPARE(importArguments(options), std::string("   "));
        return;
    }
    QCOMPARE(QString::fromStdString(importArguments(options)), arguments);
}

void TestVmFiles::paths_data()
{
    QTest::addColumn<QString>("programFiles");  // "@" is the test's folder; "-" unset
    QTest::addColumn<QString>("localAppData");
    QTest::addColumn<QString>("problem");       // a part of it; empty: usable
    QTest::newRow("usable") << "@/pf" << "@/local" << "";
    QTest::newRow("percent in the home") << "@/pf" << "@/a%b" << "\"@/a%b/Pondera/.VirtualBox\" cannot be used";
    QTest::newRow("quote in Program Files") << "@/p\"f" << "@/local" << "\"@/p\"f/Pondera/data/.VirtualBox\"";
    QTest::newRow("line break") << "@/pf" << "@/a\nb" << "cannot be used";
    // A Program Files path that leaves VBoxManage.exe's path one byte over the limit.
    QTest::newRow("too long for VBoxManage.exe") << "@/LONG" << "@/local" << "VBoxManage.exe\" cannot be used";
    QTest::newRow("no local application-data folder") << "@/pf" << "-" << "no local application-data folder";
}

void TestVmFiles::paths()
{
    QFETCH(QString, programFiles);
    QFETCH(QString, localAppData);
    QFETCH(QString, problem);
    const QString root = m_dir->path();
    // The longest Program Files path that fits, plus one byte. The suffix is 40 bytes long, so a
    // folder of kMaxVmPathBytes - 39 bytes makes the full path kMaxVmPathBytes + 1.
    const int longLength = int(kMaxVmPathBytes) + 1 - int(strlen("/Pondera/data/.VirtualBox/VBoxManage.exe"));
    // Must come before the plain "@" replacement, which would otherwise consume the @ of "@/LONG"
    // and leave a short path.
    programFiles.replace("@/LONG", (root + "/" + QString(300, 'p')).left(longLength));
    programFiles.replace("@", root);
    localAppData.replace("@", root);
    problem.replace("@", root);
    // Only the parent folders are made here. The Pondera folders below them are left to
    // setUpVmPaths(), so their existence later shows whether it created anything.
    QVERIFY(QDir().mkpath(programFiles));
    QVERIFY(localAppData == "-" || QDir().mkpath(localAppData));
    qputenv("ProgramFiles", QFile::encodeName(programFiles));
    if (localAppData == "-") {
        // All three are cleared so that no other usual place for a data folder is left to fall
        // back on. The environment belongs to the process, so they stay unset until a later test
        // sets them.
        qunsetenv("LOCALAPPDATA");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
    } else {
        qputenv("LOCALAPPDATA", QFile::encodeName(localAppData));
    }
    setUpVmPaths();
    const VmPaths paths = vmPaths();
    // Any text contains an empty one, so for usable rows this check always passes and the
    // isUsable() comparison decides.
    QVERIFY2(QString::fromStdString(paths.problem).contains(problem), paths.problem.c_str());
    QCOMPARE(paths.isUsable(), problem.isEmpty());
    // Nothing is created for paths that cannot be used.
    QCOMPARE(QFileInfo::exists(localAppData + "/Pondera"), problem.isEmpty());
    QCOMPARE(QFileInfo::exists(programFiles + "/Pondera"), problem.isEmpty());
    if (problem.isEmpty()) {
        QCOMPARE(QString::fromStdString(paths.installDir), programFiles + "/Pondera/data/.VirtualBox");
        QCOMPARE(QString::fromStdString(paths.userHome), localAppData + "/Pondera/.VirtualBox");
        QCOMPARE(QString::fromStdString(paths.managerPath), programFiles + "/Pondera/data/.VirtualBox/VBoxManage.exe");
        QCOMPARE(QString::fromStdString(vmEnvFilePath(paths)), localAppData + "/Pondera/.VirtualBox/init/env");
    }
}

void TestVmFiles::foldersAreCreatedPrivate()
{
    const QString root = m_dir->path();
    qputenv("ProgramFiles", QFile::encodeName(root + "/pf"));
    qputenv("LOCALAPPDATA", QFile::encodeName(root + "/local"));
    QVERIFY(QDir().mkpath(root + "/pf"));
    QVERIFY(QDir().mkpath(root + "/local/Pondera"));
    // The hex digits are owner, user, group and others: here 7 for the owner, 5 for the group and
    // nothing for others. This differs from what the created folders get, so a change by
    // setUpVmPaths() would show.
    QVERIFY(QFile::setPermissions(root + "/local/Pondera", QFileDevice::Permissions(0x7550)));
    setUpVmPaths();
    // Owner, group and others; Qt's "user" bits describe this process, not the file.
    const auto modeOf = [&](const QString& folder) { return int(QFileInfo(root + folder).permissions() & 0x7077); };
    // 0x7055 is mode 755 and 0x7000 is 700: the install folders can be read by others, the
    // VirtualBox home only by its owner.
    for (const char* folder : {"/pf/Pondera", "/pf/Pondera/data", "/pf/Pondera/data/.VirtualBox"})
        QCOMPARE(modeOf(folder), 0x7055);
    QCOMPARE(modeOf("/local/Pondera/.VirtualBox"), 0x7000);
    // A folder that was there keeps its permissions.
    QCOMPARE(modeOf("/local/Pondera"), 0x7050);
}

void TestVmFiles::managerPathMustBeUsable()
{
    qputenv("ProgramFiles", QFile::encodeName(m_dir->path() + "/pf"));
    qputenv("LOCALAPPDATA", QFile::encodeName(m_dir->path() + "/local"));
    setUpVmPaths();
    const std::string initial = vmPaths().managerPath;
    // The percent sign makes this path unusable. The call reports nothing; the path in force
    // simply stays as it was.
    setVBoxManagePath("/opt/a%b/VBoxManage.exe");
    QCOMPARE(vmPaths().managerPath, initial);
    setVBoxManagePath("/opt/vbox/VBoxManage.exe");
    QCOMPARE(vmPaths().managerPath, std::string("/opt/vbox/VBoxManage.exe"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVmFiles)
#include "test_vmfiles.moc"
