#include "vmtree.h"

#include <QtTest>

#include <csignal>

namespace {

// A line of the VBoxManage table: the stand-in's arguments as one text, split as the runner
// splits; "@ova" is the fixture appliance, "@home" the VirtualBox home.
QStringList words(QString line, const VmTree& tree)
{
    // The placeholders are filled in before the line is split, so the home path must not contain
    // spaces. The appliance path is relative and counts from the folder the program runs in.
    line.replace("@ova", "etc/pondera/Pondera.ova").replace("@home", tree.path("vbox"));
    return QProcess::splitCommand(line);
}

// Leaves out units 5 and 6 but keeps 7, which is why the machines made with it are printed with
// "units=5,6".
const char* const kImport =
    "import @ova --vsys 0 --vmname Pondera --vsys 0 --unit 5 --ignore --vsys 0 --unit 6 --ignore";
// The fields are rule name, protocol, host address, host port, guest address and guest port. Both
// addresses are empty, yet their commas must stay: six fields are required.
const char* const kHttpRule = "controlvm Pondera natpf1 http,tcp,,8123,,80";
// Sets every option that shows in the printed state, where this folder appears as
// "env:ro+transient+auto+@/mnt:" followed by the host path.
const char* const kEnvFolder =
    "sharedfolder add Pondera --name=env --hostpath=@home --readonly --transient --automount --auto-mount-point=/mnt";

} // namespace

class TestVmStandins : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void vboxManage_data();
    void vboxManage();
    void dryRunDescribesTheAppliance_data();
    void dryRunDescribesTheAppliance();
    void listAddsFillerLines();
    void failSwitchChangesNothing();
    void homeDefaultsToHomeFolder();
    void msiExec_data();
    void msiExec();
    void vboxSdsEndsOnTerm();
    void interpreter_data();
    void interpreter();
    void interpreterLogsItsInput();
    void interpreterWithoutEcho();

private:
    // The copy that init() places in the tree. It can be run only after init() has made it.
    QString managerPath() const { return m_tree->path("bin/VBoxManage.exe"); }
    // Feeds the bytes to a new interpreter as its whole standard input and returns the output and
    // exit code once it has ended.
    StandinTree::Result interpret(const QByteArray& input) const;
    // Lives for one row: init() builds it and cleanup() destroys it, so neither machines, switches
    // nor call logs carry over.
    std::unique_ptr<VmTree> m_tree;
};

void TestVmStandins::init()
{
    m_tree = std::make_unique<VmTree>();
    QVERIFY(m_tree->isValid());
    // QFile::copy() does not create folders, so the target folder must exist first.
    QVERIFY(QDir().mkpath(m_tree->path("bin")));
    // Where the installer would copy it: a program of its own name, not one of the links.
    QVERIFY(QFile::copy(m_tree->standins().toolDir() + "winshim", managerPath()));
    // Serves as the VirtualBox home and also as the host folder of kEnvFolder, which must exist
    // for the share to be accepted.
    QVERIFY(QDir().mkpath(m_tree->path("vbox")));
}

// Qt Test calls this after each row, failed ones included, so a failure does not leave its tree
// for the next row.
void TestVmStandins::cleanup()
{
    m_tree.reset();
}

void TestVmStandins::vboxManage_data()
{
    QTest::addColumn<QStringList>("before");  // each must succeed
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("after");   // the machines, as VmTree::machines prints them
    // The state is one line per machine: name, power state, port rules, shared folders, number of
    // resets and the units left out at import. Failing rows expect the same line as before the
    // command.
    const QString registered = "Pondera poweroff rules= folders= resets=0 units=5,6";
    const QString running = "Pondera running rules= folders= resets=0 units=5,6";
    const QString withRule = "Pondera running rules=http,tcp,,8123,,80 folders= resets=0 units=5,6";
    const QString withFolder = "Pondera running rules= folders=env:ro+transient+auto+@/mnt:@home resets=0 units=5,6";
    const QStringList imported {kImport};
    const QStringList started {kImport, "startvm Pondera --type headless"};

    QTest::newRow("list with nothing registered") << QStringList() << "list vms" << 0 << QStringList();
    // Only "vms" can be listed; anything else is an error and not an empty list.
    QTest::newRow("list of something else") << QStringList() << "list hdds" << 1 << QStringList();
    QTest::newRow("import") << QStringList() << kImport << 0 << QStringList {registered};
    // An option and its value may be one word or two. With no unit left out, the units field is
    // empty.
    QTest::newRow("import with the options written with =")
        << QStringList() << "import @ova --vsys=0 --vmname=Other" << 0
        << QStringList {"Other poweroff rules= folders= resets=0 units="};
    QTest::newRow("import keeps the suggested name") << QStringList() << "import @ova" << 0
                                                     << QStringList {"Pondera poweroff rules= folders= resets=0 units="};
    QTest::newRow("import of a missing appliance") << QStringList() << "import etc/none.ova" << 1 << QStringList();
    // The file exists, unlike the one in the row before, so this import fails on the content.
    QTest::newRow("import of a file that is no appliance")
        << QStringList() << "import etc/pondera/VirtualBox-6.1.38-r153438.msi" << 1 << QStringList();
    QTest::newRow("import of a unit the appliance lacks") << QStringList() << "import @ova --vsys 0 --unit 9 --ignore"
                                                          << 1 << QStringList();
    QTest::newRow("import of another virtual system") << QStringList() << "import @ova --vsys 1 --vmname X" << 1
                                                      << QStringList();
    QTest::newRow("import with an unknown option") << QStringList() << "import @ova --eula accept" << 1 << QStringList();
    // The second import is refused and the machine that holds the name stays registered as it was.
    QTest::newRow("import under a taken name") << imported << kImport << 1 << QStringList {registered};
    QTest::newRow("startvm") << imported << "startvm Pondera --type headless" << 0 << QStringList {running};
    QTest::newRow("startvm of a running machine") << started << "startvm Pondera --type headless" << 1
                                                  << QStringList {running};
    QTest::newRow("startvm of an unknown machine") << imported << "startvm Other --type headless" << 1
                                                   << QStringList {registered};
    QTest::newRow("startvm with a window") << imported << "startvm Pondera --type gui" << 1 << QStringList {registered};
    QTest::newRow("natpf1") << started << kHttpRule << 0 << QStringList {withRule};
    QTest::newRow("natpf1 while powered off") << imported << kHttpRule << 1 << QStringList {registered};
    // One of the empty address fields is missing, so the list has five parts and is refused
    // instead of being read with shifted fields.
    QTest::newRow("natpf1 with five fields") << started << "controlvm Pondera natpf1 http,tcp,,8123,80" << 1
                                             << QStringList {running};
    QTest::newRow("natpf1 with another protocol") << started << "controlvm Pondera natpf1 http,icmp,,8123,,80" << 1
                                                  << QStringList {running};
    // Ports must lie between 1 and 65535. This row tries the lower edge on the host port, the next
    // one the upper edge on the guest port.
    QTest::newRow("natpf1 with port 0") << started << "controlvm Pondera natpf1 http,tcp,,0,,80" << 1
                                        << QStringList {running};
    QTest::newRow("natpf1 with port 65536") << started << "controlvm Pondera natpf1 http,tcp,,8123,,65536" << 1
                                            << QStringList {running};
    // Protocol and both ports differ from the first rule; the name alone makes it a duplicate, and
    // the first rule is kept.
    QTest::newRow("natpf1 with a taken rule name") << started + QStringList {kHttpRule}
                                                   << "controlvm Pondera natpf1 http,udp,,9000,,81" << 1
                                                   << QStringList {withRule};
    QTest::newRow("sharedfolder") << started << kEnvFolder << 0 << QStringList {withFolder};
    // A transient folder lasts only as long as the machine runs, so it is refused while the
    // machine is off. The next row shows that a permanent one is accepted then.
    QTest::newRow("transient sharedfolder while powered off") << imported << kEnvFolder << 1 << QStringList {registered};
    QTest::newRow("permanent sharedfolder while powered off")
        << imported << "sharedfolder add Pondera --name=env --hostpath=@home" << 0
        << QStringList {"Pondera poweroff rules= folders=env::@home resets=0 units=5,6"};
    QTest::newRow("sharedfolder of a missing folder")
        << started << "sharedfolder add Pondera --name=env --hostpath=@home/none --transient" << 1
        << QStringList {running};
    QTest::newRow("sharedfolder with a taken name") << started + QStringList {kEnvFolder} << kEnvFolder << 1
                                                    << QStringList {withFolder};
    // A transient folder must be added again after each start, while a port rule is still there
    // and its name still taken.
    QTest::newRow("poweroff drops transient folders, keeps rules")
        << started + QStringList {kHttpRule, kEnvFolder} << "controlvm Pondera poweroff" << 0
        << QStringList {"Pondera poweroff rules=http,tcp,,8123,,80 folders= resets=0 units=5,6"};
    QTest::newRow("poweroff of a stopped machine") << imported << "controlvm Pondera poweroff" << 1
                                                   << QStringList {registered};
    // The machine keeps running and only the counter moves, which lets a test tell a reset from
    // doing nothing.
    QTest::newRow("reset") << started << "controlvm Pondera reset" << 0
                           << QStringList {"Pondera running rules= folders= resets=1 units=5,6"};
    QTest::newRow("reset of a stopped machine") << imported << "controlvm Pondera reset" << 1
                                                << QStringList {registered};
    QTest::newRow("unregistervm") << imported << "unregistervm --delete Pondera" << 0 << QStringList();
    QTest::newRow("unregistervm with the option last") << imported << "unregistervm Pondera --delete" << 0
                                                       << QStringList();
    // Without the option the command is an error and the machine stays, so a caller cannot drop
    // the registration and keep the files.
    QTest::newRow("unregistervm without --delete") << imported << "unregistervm Pondera" << 1
                                                   << QStringList {registered};
    QTest::newRow("unregistervm of a running machine") << started << "unregistervm --delete Pondera" << 1
                                                       << QStringList {running};
    QTest::newRow("unregistervm of an unknown machine") << imported << "unregistervm --delete Other" << 1
                                                        << QStringList {registered};
    QTest::newRow("unknown command") << imported << "modifyvm Pondera --memory 2048" << 1 << QStringList {registered};
}

void TestVmStandins::vboxManage()
{
    QFETCH(QStringList, before);
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QStringList, after);
    const QString home = m_tree->path("vbox");
    // The steps that prepare the state must succeed, otherwise the row would test the command
    // against the wrong state. The message names the step that failed.
    for (const QString& step : before) {
        const StandinTree::Result done = m_tree->run(managerPath(), words(step, *m_tree), home);
        QVERIFY2(done.exitCode == 0, qPrintable(step + ": " + done.err));
    }
    const StandinTree::Result result = m_tree->run(managerPath(), words(command, *m_tree), home);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, exitCode);
    // Holds in both directions: a failure must print the error prefix, and a success must not.
    QCOMPARE(result.err.startsWith("VBoxManage: error: "), exitCode != 0);
    // The expected lines get the real home path here because the tree does not exist yet when the
    // table is filled. "@/mnt" is part of the printed state and is not touched.
    QCOMPARE(m_tree->machines(home), after.replaceInStrings("@home", home));
    // Every registered machine has its folder and disk, and nothing else has one.
    QStringList disks;
    // The name is the first word of the state line, so the machine names in the table must not
    // contain spaces.
    for (const QString& machine : m_tree->machines(home))
        disks << machine.section(' ', 0, 0);
    QStringList folders = QDir(home + "/Machines").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders, disks);
    for (const QString& name : disks)
        QVERIFY(QFileInfo::exists(home + "/Machines/" + name + "/" + name + ".vdi"));
    // The list shows the machines in registration order with their uuids.
    const StandinTree::Result listed = m_tree->run(managerPath(), {"list", "vms"}, home);
    QCOMPARE(listed.exitCode, 0);
    // The output ends with CR LF, so splitting leaves an empty last piece, which is skipped. With
    // nothing registered the list is then empty as well.
    const QStringList lines = QString::fromUtf8(listed.out).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), disks.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(QRegularExpression("^\"" + disks[i] + "\" \\{[0-9a-f-]{36}\\}$").match(lines[i]).hasMatch(),
                 qPrintable(lines[i]));
}

void TestVmStandins::dryRunDescribesTheAppliance_data()
{
    QTest::addColumn<QByteArray>("appliance");
    QTest::addColumn<QStringList>("description");  // after the two lines that open it
    // Each device takes two lines, the label and the option that disables it. The expected text is
    // built from these pairs in unit order.
    const QStringList name {"  Suggested VM name \"Pondera\"", "    (change with \"--vsys 0 --vmname <name>\")"};
    const QStringList sound {"  Sound card", "    (disable with \"--vsys 0 --unit 5 --ignore\")"};
    const QStringList usb {"  USB controller", "    (disable with \"--vsys 0 --unit 6 --ignore\")"};
    const QStringList cdrom {"  CD-ROM", "    (disable with \"--vsys 0 --unit 7 --ignore\")"};
    QTest::newRow("everything") << QByteArray("standin-ova 1\nname=Pondera\ndevices=sound,usb,cdrom\n")
                                << name + sound + usb + cdrom;
    // The appliance names the CD-ROM first, but the description follows the unit numbers, so sound
    // comes first. The row also covers CR LF endings and an appliance without a name, for which no
    // suggestion is printed.
    QTest::newRow("devices in another order") << QByteArray("standin-ova 1\r\ndevices=cdrom,sound\r\n")
                                              << sound + cdrom;
    QTest::newRow("nothing declared") << QByteArray("standin-ova 1\n") << QStringList();
}

void TestVmStandins::dryRunDescribesTheAppliance()
{
    QFETCH(QByteArray, appliance);
    QFETCH(QStringList, description);
    QFile file(m_tree->workDir() + "/etc/test.ova");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(appliance);
    // Closing writes the buffered bytes out; the program started next would otherwise read an
    // empty file.
    file.close();
    // The -n makes it a dry run. No home is passed, so anything registered would land in the
    // default home, which is checked at the end.
    const StandinTree::Result result = m_tree->run(managerPath(), {"import", "-n", "etc/test.ova"});
    QCOMPARE(result.exitCode, 0);
    // The appliance is given by a relative path, but the output must show the absolute one.
    const QStringList expected =
        QStringList {"Appliance " + m_tree->workDir() + "/etc/test.ova", "Virtual system 0:"} + description;
    QCOMPARE(QString::fromUtf8(result.out), expected.join("\r\n") + "\r\n");
    QVERIFY(!QFileInfo::exists(m_tree->home() + "/.VirtualBox/machines.yml"));
}

void TestVmStandins::listAddsFillerLines()
{
    const QString home = m_tree->path("vbox");
    QCOMPARE(m_tree->run(managerPath(), words(kImport, *m_tree), home).exitCode, 0);
    // The number may be followed by a line feed, as a file written from a shell would have it.
    QVERIFY(m_tree->setKnob("VBoxManage.list.extra-lines", "3\n"));
    const StandinTree::Result result = m_tree->run(managerPath(), {"list", "vms"}, home);
    const QStringList lines = QString::fromUtf8(result.out).split("\r\n", Qt::SkipEmptyParts);
    // One real machine and three fillers. The real one comes first, and the last filler carries
    // its number both in its name and at the end of its uuid.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("\"Pondera\" {"));
    QCOMPARE(lines[3], QString("\"Filler-3\" {00000000-0000-4000-8000-000000000003}"));
}

void TestVmStandins::failSwitchChangesNothing()
{
    const QString home = m_tree->path("vbox");
    QCOMPARE(m_tree->run(managerPath(), words(kImport, *m_tree), home).exitCode, 0);
    // The content of the switch is the exit code the step ends with, and the command in its name
    // limits it to startvm.
    QVERIFY(m_tree->setKnob("VBoxManage.startvm.fail", "4"));
    const StandinTree::Result result = m_tree->run(managerPath(), {"startvm", "Pondera", "--type", "headless"}, home);
    QCOMPARE(result.exitCode, 4);
    QVERIFY(result.err.startsWith("VBoxManage: error: "));
    QCOMPARE(m_tree->machines(home), QStringList {"Pondera poweroff rules= folders= resets=0 units=5,6"});
    // Only that step: the list still answers.
    QCOMPARE(m_tree->run(managerPath(), {"list", "vms"}, home).exitCode, 0);
    // The log holds the calls in order: import, startvm, list. The last entry is therefore the
    // list that succeeded and the one before it the startvm that failed.
    const QStringList calls = m_tree->callsOf("vboxmanage");
    QVERIFY(calls.last().endsWith("| VBOX_USER_HOME=" + home + " | exit=0"));
    QVERIFY(calls[calls.size() - 2].contains("startvm Pondera --type headless | cwd=" + m_tree->workDir()));
    QVERIFY(calls[calls.size() - 2].endsWith(" | exit=4"));
}

void TestVmStandins::homeDefaultsToHomeFolder()
{
    // No home is passed, so the machine must be registered in .VirtualBox below the tree's own
    // home folder.
    QCOMPARE(m_tree->run(managerPath(), words(kImport, *m_tree)).exitCode, 0);
    QCOMPARE(m_tree->machines(m_tree->home() + "/.VirtualBox").size(), 1);
}

void TestVmStandins::msiExec_data()
{
    QTest::addColumn<QString>("knob");  // "name=value", or empty
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");      // the whole Windows code, from the call log
    QTest::addColumn<bool>("installed");
    const QString package = "etc/pondera/VirtualBox-6.1.38-r153438.msi";
    // "@dir" is replaced in msiExec(), since the install folder is known only once the tree
    // exists.
    const QStringList standard {"/i", package, "INSTALLDIR=@dir", "VBOX_INSTALLDESKTOPSHORTCUT=0", "/qn",
                                "/promptrestart"};
    QTest::newRow("install") << QString() << standard << 0 << true;
    // The package path keeps its case; only the option names and the property name are written
    // differently.
    QTest::newRow("options in another case") << QString()
                                             << QStringList {"/I", package, "installdir=@dir", "/QN"} << 0 << true;
    // 3010 is the Windows Installer code for a success that needs a restart, so the files must be
    // there although the code is not 0.
    QTest::newRow("reboot asked") << "MsiExec.reboot=" << standard << 3010 << true;
    // An empty switch gives the general failure code 1603; a number in it replaces that code, as
    // the next row shows.
    QTest::newRow("failure") << "MsiExec.fail=" << standard << 1603 << false;
    QTest::newRow("failure with its code") << "MsiExec.fail=1625" << standard << 1625 << false;
    QTest::newRow("missing package") << QString() << QStringList {"/i", "etc/none.msi", "INSTALLDIR=@dir"} << 1619
                                     << false;
    // The file exists but is not an installer package, and gives the same code as a missing one.
    QTest::newRow("no package") << QString() << QStringList {"/i", "etc/pondera/Pondera.ova", "INSTALLDIR=@dir"}
                                << 1619 << false;
    // 1639 stands for a wrong command line. Nothing may be installed in that case, even if the
    // package itself is good.
    QTest::newRow("no /i") << QString() << QStringList {package, "INSTALLDIR=@dir"} << 1639 << false;
    QTest::newRow("no INSTALLDIR") << QString() << QStringList {"/i", package} << 1639 << false;
    QTest::newRow("unknown option") << QString() << QStringList {"/i", package, "INSTALLDIR=@dir", "/x"} << 1639
                                    << false;
}

void TestVmStandins::msiExec()
{
    QFETCH(QString, knob);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(bool, installed);
    // Only the first = separates name and value, and the value may be empty: "MsiExec.reboot="
    // sets a switch without content.
    if (!knob.isEmpty())
        QVERIFY(m_tree->setKnob(knob.section('=', 0, 0), knob.section('=', 1).toUtf8()));
    const QString dir = m_tree->installDir();
    arguments.replaceInStrings("@dir", dir);
    const StandinTree::Result result = m_tree->run("MsiExec.exe", arguments);
    // A Unix exit status holds only 8 bits, too few for codes such as 3010 or 1603. The status is
    // therefore compared in its converted form and the whole code is taken from the call log.
    QCOMPARE(result.exitCode, StandinTree::exitStatusFor(code));
    const QStringList calls = m_tree->callsOf("msiexec");
    // The tree is new for this row, so the log must hold exactly the one call made above.
    QCOMPARE(calls.size(), 1);
    QVERIFY2(calls[0].endsWith(" | exit=" + QString::number(code)), qPrintable(calls[0]));
    for (const char* program : {"VBoxManage.exe", "VBoxSDS.exe"}) {
        const QFileInfo file(dir + "/" + QString(program));
        QCOMPARE(file.exists(), installed);
        // Mode 755 for the owner, group and others; the mask drops Qt's user digit, which
        // describes the running process.
        if (installed)
            QCOMPARE(int(file.permissions() & 0x7077), 0x7055);
    }
    // Asking for the service's configuration succeeds only if it is registered, so a failed
    // installation must leave no service behind.
    const StandinTree::Result config = m_tree->run("sc", {"qc", "VBoxSDS"});
    QCOMPARE(config.exitCode == 0, installed);
    if (installed) {
        QVERIFY2(config.out.contains(("BINARY_PATH_NAME   : " + dir + "/VBoxSDS.exe").toUtf8()), config.out.constData());
        QVERIFY(config.out.contains("DEMAND_START"));
        QVERIFY(m_tree->run("sc", {"query", "VBoxSDS"}).out.contains("STOPPED"));
        // Installed twice, it keeps the registered service.
        QVERIFY(QFile::remove(m_tree->standins().scmRoot() + "/knobs/MsiExec.reboot") || knob.isEmpty());
        // The switch is removed first, as the second run would otherwise ask for a restart again
        // and not end with 0. In rows without a switch there is nothing to remove, which the
        // second half of that check allows.
        QCOMPARE(m_tree->run("MsiExec.exe", arguments).exitCode, 0);
        // The copied program answers as VBoxManage.
        QCOMPARE(m_tree->run(dir + "/VBoxManage.exe", {"list", "vms"}, m_tree->path("vbox")).exitCode, 0);
    }
}

void TestVmStandins::vboxSdsEndsOnTerm()
{
    const QString dir = m_tree->installDir();
    // The service must be registered by the installer before net can start it.
    QCOMPARE(m_tree->run("MsiExec.exe", {"/i", "etc/pondera/VirtualBox-6.1.38-r153438.msi", "INSTALLDIR=" + dir})
                 .exitCode,
             0);
    QCOMPARE(m_tree->run("net", {"start", "VBoxSDS"}).exitCode, 0);
    QVERIFY(m_tree->run("sc", {"query", "VBoxSDS"}).out.contains("RUNNING"));
    // The stop must end the running service process and report it, and the query that follows must
    // show the new state.
    const StandinTree::Result stopped = m_tree->run("net", {"stop", "VBoxSDS"});
    QCOMPARE(stopped.exitCode, 0);
    QVERIFY2(stopped.out.contains("was stopped successfully"), stopped.out.constData());
    QVERIFY(m_tree->run("sc", {"query", "VBoxSDS"}).out.contains("STOPPED"));
}

StandinTree::Result TestVmStandins::interpret(const QByteArray& input) const
{
    QProcess process;
    process.setWorkingDirectory(m_tree->workDir());
    // Error messages must appear in the output at the place where they occur, because the
    // transcripts compare both streams as one text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_tree->standins().toolDir() + "CMD.exe", QStringList());
    StandinTree::Result result;
    // The result returned here has no output and was not marked as finished.
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    // Gives the interpreter the end of its input. Rows without an exit command end only because of
    // this; it would otherwise wait for more until the time limit.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(60000);
    // A crash has no exit code of its own, so -1 stands for it and cannot be mistaken for a code
    // that a row expects.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAll();
    return result;
}

void TestVmStandins::interpreter_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("transcript");  // after the banner line; "@>" is the prompt
    QTest::addColumn<int>("exitCode");
    // A prompt is printed before the first read, so even empty input leaves one, and running out
    // of input ends with code 0.
    QTest::newRow("nothing") << QByteArray() << QByteArray("\r\n@>") << 0;
    // Only the one space after echo is dropped, so "echo  two" prints " two". A line that ends in
    // a bare LF is still shown with CR LF.
    QTest::newRow("echo, with CR LF or LF") << QByteArray("echo one\r\necho  two\n")
                                            << QByteArray("\r\n@>echo one\r\none\r\n\r\n@>echo  two\r\n two\r\n\r\n@>")
                                            << 0;
    QTest::newRow("code page") << QByteArray("chcp 437\r\n")
                               << QByteArray("\r\n@>chcp 437\r\nActive code page: 437\r\n\r\n@>") << 0;
    // Only the outermost quotes are removed, leaving A" "B, which has no = and is taken as a query
    // for a variable of that name. The query fails with level 1, and %A% stays as typed because A
    // is not set.
    QTest::newRow("set with two quoted words sets nothing")
        << QByteArray("set \"A\" \"B\"\r\necho %ERRORLEVEL% [%A%]\r\n")
        << QByteArray("\r\n@>set \"A\" \"B\"\r\nEnvironment variable A\" \"B not defined\r\n\r\n@>"
                      "echo %ERRORLEVEL% [%A%]\r\n1 [%A%]\r\n\r\n@>")
        << 0;
    QTest::newRow("set in quotes") << QByteArray("set \"RVT_A=B C\"\r\necho [%RVT_A%]\r\n")
                                   << QByteArray("\r\n@>set \"RVT_A=B C\"\r\n\r\n@>echo [%RVT_A%]\r\n[B C]\r\n\r\n@>") << 0;
    // The child's own output is passed on unchanged, so its line ends in a bare LF between the
    // interpreter's CR LF lines.
    QTest::newRow("set reaches the children") << QByteArray("set RVT_A=child\r\nprintenv RVT_A\r\n")
                                              << QByteArray("\r\n@>set RVT_A=child\r\n\r\n@>printenv RVT_A\r\nchild\n\r\n@>")
                                              << 0;
    // The level is that of the last command: 7 from the shell, then 9009, the code cmd gives for a
    // command it cannot find.
    QTest::newRow("error level of a program and of a missing one")
        << QByteArray("sh -c \"exit 7\"\r\necho %ERRORLEVEL%\r\nnosuchprogram\r\necho %ERRORLEVEL%\r\n")
        << QByteArray("\r\n@>sh -c \"exit 7\"\r\n\r\n@>echo %ERRORLEVEL%\r\n7\r\n\r\n@>nosuchprogram\r\n"
                      "'nosuchprogram' is not recognized as an internal or external command,\r\n"
                      "operable program or batch file.\r\n\r\n@>echo %ERRORLEVEL%\r\n9009\r\n\r\n@>")
        << 0;
    // The interpreter must see 1619 itself and not the 8 bits left in a Unix exit status, which
    // would be 83.
    QTest::newRow("start /wait takes the program's whole code")
        << QByteArray("start \"\" /wait MsiExec.exe /i etc/none.msi INSTALLDIR=x\r\necho %ERRORLEVEL%\r\n")
        << QByteArray("\r\n@>start \"\" /wait MsiExec.exe /i etc/none.msi INSTALLDIR=x\r\n"
                      "MsiExec: cannot open the installation package etc/none.msi\r\n\r\n@>echo %ERRORLEVEL%\r\n1619\r\n\r\n@>")
        << 0;
    // The line is refused as a whole: not even the first echo may run.
    QTest::newRow("a refused operator runs nothing") << QByteArray("echo a & echo b\r\n")
                                                     << QByteArray("\r\n@>echo a & echo b\r\n"
                                                                   "cmd: the operator & is not supported here; only | "
                                                                   "joins commands\r\n\r\n@>")
                                                     << 0;
    // The prompt shows the current folder, so it changes to "/>" for the next line, and cd without
    // an argument prints that folder.
    QTest::newRow("cd changes the prompt") << QByteArray("cd /\r\ncd\r\n")
                                           << QByteArray("\r\n@>cd /\r\n\r\n/>cd\r\n/\r\n\r\n/>") << 0;
    // No prompt follows the exit, and the line after it is neither shown nor run.
    QTest::newRow("exit with a code") << QByteArray("exit 3\r\necho never\r\n") << QByteArray("\r\n@>exit 3\r\n") << 3;
}

void TestVmStandins::interpreter()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, transcript);
    QFETCH(int, exitCode);
    const StandinTree::Result result = interpret(input);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, exitCode);
    // The banner's wording is left open; it must only be a non-empty first line. The comparison
    // starts behind its CR LF.
    const int banner = result.out.indexOf("\r\n");
    QVERIFY(banner > 0);
    QCOMPARE(result.out.mid(banner + 2), transcript.replace("@>", m_tree->workDir().toUtf8() + ">"));
}

void TestVmStandins::interpreterLogsItsInput()
{
    // Mixes both line endings and has a blank line, because the log must hold the bytes as they
    // arrived and not the parsed lines.
    const QByteArray input = "echo one\r\n\r\nexit\n";
    QVERIFY(interpret(input).finished);
    const QList<QByteArray> inputs = m_tree->interpreterInputs();
    QCOMPARE(inputs.size(), 1);
    QCOMPARE(inputs[0], input);
}

void TestVmStandins::interpreterWithoutEcho()
{
    QVERIFY(m_tree->setKnob("cmd.noecho"));
    const StandinTree::Result result = interpret("echo one\r\n");
    const QByteArray prompt = m_tree->workDir().toUtf8() + ">";
    // With echo off the prompt is still printed but the command is not, so the output "one"
    // follows the prompt directly. The end of the text also shows the blank line before the last
    // prompt.
    QVERIFY2(result.out.endsWith("\r\n\r\n" + prompt + "one\r\n\r\n" + prompt), result.out.constData());
}

QTEST_GUILESS_MAIN(TestVmStandins)
#include "test_vmstandins.moc"
