/*
 * Drives PonderaService through install, start, stop, restart and uninstall, and through the ways
 * these can fail, on a fixture that simulates the programs it calls. The checks rest on three
 * records: the lines the command interpreter received, the resulting machine and Windows service
 * state, and the messages a RecordingProxy collected. The interpreter input grows as a test goes
 * on, so a test that looks at one step notes its length first and compares what was added. QtTest
 * runs init and cleanup around each test function and data row, so a test starts from its own
 * fixture.
 */
#include "commandshell.h"
#include "constants.h"
#include "paths.h"
#include "ponderafixture.h"
#include "vmpaths.h"

#include <QtTest>

#include <cstring>

namespace {

// The env file and the window notices are compared with this text, so it has to equal the domain
// the fixture's source hands out.
const QString kDomain = "abc.dyn.example";

// The errors a proxy received, for a failing check's explanation.
QString errorsOf(const RecordingProxy& proxy)
{
    QStringList texts;
    for (const MsgResult& message : proxy.messages()) {
        if (message.isError)
            texts << message.message + " / " + message.extra;
    }
    return texts.join(" | ");
}

QStringList infoTexts(const RecordingProxy& proxy)
{
    QStringList texts;
    for (const MsgResult& message : proxy.messages()) {
        if (!message.isError)
            texts << message.message;
    }
    return texts;
}

// Qt's message handler is a plain function pointer and cannot carry a capture, so the list to fill
// is reached through this pointer. Null means that captured text is dropped.
QStringList* capturedLines = nullptr;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedLines)
        capturedLines->append(text);
}

// Empty parts are skipped, so pieces joined with a leading or doubled space still split into clean
// names.
QStringList names(const QString& spaced)
{
    return spaced.split(' ', Qt::SkipEmptyParts);
}

// Expected interpreter input of a fresh install, in short names: three preparing lines, then
// commands C1 to C4, each followed by R, its status line. C1 asks for the machine list, C2 runs
// the installer and C4 imports. Tests compare the exact order, so one extra or missing query in
// the service changes this string.
const QString kInstall = "P1 P2 P3 C2 R C1 R C3 R C4 R C1 R C1 R";
// What a successful start adds. It breaks off at the first failing command: with startvm failing,
// the input ends in "C5 R" and the closing C1 is not sent.
const QString kStart = "C5 R C6 R C7 R C8 R C1 R";

} // namespace

class TestPonderaService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lifecycle();
    void ensureRunningStartsAStoppedMachine();
    void ensureRunningInstallsOnAFreshTree();
    void managerMissing();
    void installerFails();
    void installerAsksForRestart();
    void startvmFails();
    void domainSourceFails();
    void baseUninstallRefused();
    void stoppedBehindThePanel();
    void unregisterFails();
    void noInterpreter();
    void listBeyondTheBuffer();
    void hangingStepHitsTheBound();
    void unusableHome();
    void refusedImportOption();
    void locating_data();
    void locating();
    void attachWindow_data();
    void attachWindow();
    void postWaitsForTheWindow();
    void windowWithoutSlots();

private:
    // Installs (which starts) and checks that it worked.
    void install();
    std::unique_ptr<PonderaFixture> m_fixture;
    RecordingProxy m_proxy;
};

// A new fixture is made per test function and per data row. The proxy is a member and outlives
// them, so its messages must be cleared for the error counts to start at zero.
void TestPonderaService::init()
{
    m_fixture = std::make_unique<PonderaFixture>();
    QVERIFY(m_fixture->isValid());
    m_proxy.clear();
}

// QtTest calls this after a failed check too, so a fixture does not reach into the next test.
void TestPonderaService::cleanup()
{
    m_fixture.reset();
}

// The messages of the install are dropped at the end, so a caller that counts errors or searches
// texts sees just those of its own steps.
void TestPonderaService::install()
{
    QVERIFY2(m_fixture->service().installService(&m_proxy), qPrintable(errorsOf(m_proxy)));
    QCOMPARE(m_fixture->windowsState(), kServiceRunning);
    m_proxy.clear();
}

// Walks one machine through its whole life. The order matters: the restart relies on the env file
// and NAT rules left by the first start, and the uninstall needs the stop before it.
void TestPonderaService::lifecycle()
{
    PonderaFixture& f = *m_fixture;
    PonderaService& service = f.service();
    service.attachWindow(&f.window());
    // Before VirtualBox is installed the state is answered without the interpreter, which is why
    // its input is still empty on the next line. Once VBoxSDS is registered a query costs a C1, as
    // managerMissing shows.
    QCOMPARE(service.queryState(), kServiceUnknown);
    QVERIFY(f.tree().interpreterInputs().isEmpty());

    // Install, which starts.
    QVERIFY2(service.installService(&m_proxy), qPrintable(errorsOf(m_proxy)));
    const QStringList installers = f.tree().callsOf("msiexec");
    QCOMPARE(installers.size(), 1);
    QVERIFY2(installers[0].contains(" INSTALLDIR=" + f.tree().installDir() + " "), qPrintable(installers[0]));
    QCOMPARE(f.tree().standins().run("sc", {"query", "VBoxSDS"}).exitCode, 0);
    // VirtualBox's settings must not land in the user's ordinary home; the service gives it a
    // folder of its own.
    QVERIFY(!QFileInfo::exists(f.tree().home() + "/.VirtualBox"));
    // Units 5, 6 and 7 are switched off in the import itself. The machine line further down
    // confirms it with units=5,6,7.
    const QStringList imports = f.tree().callsOf("vboxmanage").filter(" import etc/");
    QCOMPARE(imports.size(), 1);
    QVERIFY2(imports[0].contains(" import etc/pondera/Pondera.ova --vsys 0 --vmname Pondera --vsys 0 --unit 5 --ignore "
                                 "--vsys 0 --unit 6 --ignore --vsys 0 --unit 7 --ignore | "),
             qPrintable(imports[0]));

    // Its start.
    QCOMPARE(f.domain().calls(), 1);
    // The ports are picked during the start, so the test reads them from the env file and checks
    // the rules: both in 8000 to 9000, and different from each other. All later expectations are
    // built from these two numbers.
    const int http = f.envPort("PONDERA_HTTP_PORT");
    const int https = f.envPort("PONDERA_HTTPS_PORT");
    QVERIFY(http != https);
    QVERIFY(http >= 8000 && http <= 9000 && https >= 8000 && https <= 9000);
    // The file is compared byte for byte, with CRLF line ends and the order domain, HTTP port,
    // HTTPS port.
    const QByteArray env = "PONDERA_DOMAIN=" + kDomain.toUtf8() + "\r\nPONDERA_HTTP_PORT=" + QByteArray::number(http)
        + "\r\nPONDERA_HTTPS_PORT=" + QByteArray::number(https) + "\r\n";
    QCOMPARE(f.envFile(), env);
    const QString rules = QStringLiteral("rules=http,tcp,,%1,,80|https,tcp,,%2,,443").arg(http).arg(https);
    const QString folder = "folders=env:ro+transient+auto+@/mnt:" + f.tree().userHome() + "/init";
    QCOMPARE(f.machines(), QStringList {"Pondera running " + rules + " " + folder + " resets=0 units=5,6,7"});
    // Three notices trace the start: nothing known when the window is attached, then the domain
    // with both ports still 0, then the full set. They are delivered through the event loop, so
    // the check has to keep it running instead of comparing once.
    QTRY_COMPARE(f.window().notices(),
                 QStringList({",0,0", kDomain + ",0,0", QStringLiteral("%1,%2,%3").arg(kDomain).arg(http).arg(https)}));
    // The VBoxManage commands shown to the user must equal the bytes sent for C5 to C8. The
    // install's own VBoxManage commands are not among them, or the joined text would be longer.
    const QByteArray reported = f.lines(names("C5 C6 C7 C8"), http, https);
    QStringList commands = infoTexts(m_proxy).filter("VBoxManage.exe");
    QCOMPARE(commands.join("").toLocal8Bit(), reported);
    QCOMPARE(f.windowsState(), kServiceRunning);
    const QByteArray afterInstall = f.allInput();
    QCOMPARE(f.namesOf(afterInstall), names(kInstall + " " + kStart));

    // Stop.
    m_proxy.clear();
    QVERIFY2(service.stopService(&m_proxy), qPrintable(errorsOf(m_proxy)));
    QCOMPARE(f.machines(), QStringList {"Pondera poweroff " + rules + " folders= resets=0 units=5,6,7"});
    QCOMPARE(f.windowsState(), kServiceStopped);

    // Restart: the domain and ports of the file; the rules are there already.
    m_proxy.clear();
    // The second start asks for no new domain and keeps the ports. Its two NAT rules are still on
    // the machine, so adding them again gives two errors, yet the restart counts as a success.
    // Only a restart adds C10, seen in the machine line as resets going from 0 to 1.
    QVERIFY2(service.restartOrInstall(&m_proxy), qPrintable(errorsOf(m_proxy)));
    QCOMPARE(f.domain().calls(), 1);
    QCOMPARE(f.envFile(), env);
    const QList<MsgResult> refusedRules = m_proxy.errors();
    QCOMPARE(refusedRules.size(), 2);
    for (const MsgResult& refused : refusedRules)
        QVERIFY2(refused.message.contains("VBoxManage: error: A NAT rule of this name already exists"),
                 qPrintable(refused.message));
    QCOMPARE(f.machines(), QStringList {"Pondera running " + rules + " " + folder + " resets=1 units=5,6,7"});
    QCOMPARE(f.windowsState(), kServiceRunning);

    // Stop, uninstall.
    m_proxy.clear();
    QVERIFY2(service.stopService(&m_proxy), qPrintable(errorsOf(m_proxy)));
    QVERIFY2(service.uninstallService(&m_proxy), qPrintable(errorsOf(m_proxy)));
    QCOMPARE(f.machines(), QStringList());
    QVERIFY(!QFileInfo::exists(f.tree().userHome() + "/Machines/Pondera"));
    // Uninstalling empties the env file but leaves it in place.
    QVERIFY(f.hasEnvFile());
    QCOMPARE(f.envFile().size(), 0);
    QCOMPARE(f.windowsState(), QString("1060"));

    // The input of the whole life, in order: install with its start, stop (C1, C9), restart (a
    // start, then C10), stop again (C1, C9), uninstall (C1, C11). The comparison after it checks
    // the exact bytes with the two ports filled in.
    const QStringList all = names(kInstall + " " + kStart + " C1 R C9 R " + kStart + " C10 R C1 R C9 R C1 R C11 R");
    QCOMPARE(f.namesOf(f.allInput()), all);
    QCOMPARE(f.allInput(), f.lines(all, http, https));
    QCOMPARE(service.queryState(), kServiceUnknown);
}

// The machine is already imported, so the added input must hold the start command C5 but neither
// the installer C2 nor the import C4.
void TestPonderaService::ensureRunningStartsAStoppedMachine()
{
    install();
    QVERIFY(m_fixture->service().stopService(&m_proxy));
    const QByteArray before = m_fixture->allInput();
    QVERIFY2(m_fixture->service().ensureRunning(&m_proxy), qPrintable(errorsOf(m_proxy)));
    const QStringList after = m_fixture->namesOf(m_fixture->allInput().mid(before.size()));
    QVERIFY2(after.contains("C5"), qPrintable(after.join(' ')));
    QVERIFY(!after.contains("C2") && !after.contains("C4"));
    QCOMPARE(m_fixture->windowsState(), kServiceRunning);
    QVERIFY(m_fixture->machines().value(0).startsWith("Pondera running "));
}

void TestPonderaService::ensureRunningInstallsOnAFreshTree()
{
    QVERIFY2(m_fixture->service().ensureRunning(&m_proxy), qPrintable(errorsOf(m_proxy)));
    QCOMPARE(m_fixture->windowsState(), kServiceRunning);
    QVERIFY(m_fixture->machines().value(0).startsWith("Pondera running "));
    QCOMPARE(m_fixture->tree().callsOf("msiexec").size(), 1);
}

// VBoxSDS is registered but VBoxManage.exe is not there. The installer is therefore skipped, and
// the input has no C2: the first C1 is the query, and the install adds C1 and stops at the failing
// C3. The Windows service must not be created before that point is passed.
void TestPonderaService::managerMissing()
{
    VmTree& tree = m_fixture->tree();
    QCOMPARE(tree.standins().run("sc", {"create", "VBoxSDS", "binPath=", tree.installDir() + "/VBoxSDS.exe"}).exitCode, 0);
    QCOMPARE(m_fixture->service().queryState(), kServiceUnknown);
    QVERIFY(!m_fixture->service().installService(&m_proxy));
    const QList<MsgResult> errors = m_proxy.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].message.contains("VBoxManage.exe' is not recognized as an internal or external command"),
             qPrintable(errors[0].message));
    QVERIFY(tree.standins().calls().filter("sc create RigdockPondera").isEmpty());
    QCOMPARE(m_fixture->namesOf(m_fixture->allInput()), names("P1 P2 P3 C1 R C1 R C3 R"));
}

// A failing installer ends the install at C2. The single error carries the exit code in its
// message and the installer's own text in its extra part.
void TestPonderaService::installerFails()
{
    QVERIFY(m_fixture->tree().setKnob("MsiExec.fail", "1603"));
    QVERIFY(!m_fixture->service().installService(&m_proxy));
    const QList<MsgResult> errors = m_proxy.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].message.contains("1603"), qPrintable(errors[0].message));
    QVERIFY(errors[0].extra.contains("the installation was made to fail"));
    QCOMPARE(m_fixture->namesOf(m_fixture->allInput()), names("P1 P2 P3 C2 R"));
    QVERIFY(m_fixture->tree().standins().run("sc", {"query", "VBoxSDS"}).exitCode != 0);
    QCOMPARE(m_fixture->machines(), QStringList());
}

// Exit code 3010 counts as a success: the install goes on through the import and the start.
void TestPonderaService::installerAsksForRestart()
{
    QVERIFY(m_fixture->tree().setKnob("MsiExec.reboot"));
    QVERIFY2(m_fixture->service().installService(&m_proxy), qPrintable(errorsOf(m_proxy)));
    QVERIFY(m_fixture->tree().callsOf("msiexec").value(0).endsWith("exit=3010"));
    QVERIFY(m_fixture->machines().value(0).startsWith("Pondera running "));
}

// The failure comes after a complete install, so nothing is rolled back: the machine stays
// registered, powered off and without rules or folders, and the service reads as stopped. The
// return value is still false, since installing includes starting.
void TestPonderaService::startvmFails()
{
    QVERIFY(m_fixture->tree().setKnob("VBoxManage.startvm.fail", "1"));
    QVERIFY(!m_fixture->service().installService(&m_proxy));
    const QList<MsgResult> errors = m_proxy.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].message.contains("VBoxManage: error: the step startvm was made to fail"),
             qPrintable(errors[0].message));
    QCOMPARE(m_fixture->namesOf(m_fixture->allInput()), names(kInstall + " C5 R"));
    QCOMPARE(m_fixture->windowsState(), kServiceStopped);
    QVERIFY(m_fixture->machines().value(0).startsWith("Pondera poweroff rules= folders= "));
}

// The domain is fetched after the install's last C1 and before C5. A refusal therefore leaves no
// env file and sends no start command, while the installed machine remains.
void TestPonderaService::domainSourceFails()
{
    m_fixture->domain().failWith("quota");
    QVERIFY(!m_fixture->service().installService(&m_proxy));
    const QList<MsgResult> errors = m_proxy.errors();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].message, QString("quota"));
    QVERIFY(!m_fixture->hasEnvFile());
    QCOMPARE(m_fixture->namesOf(m_fixture->allInput()), names(kInstall));
    QCOMPARE(m_fixture->windowsState(), kServiceStopped);
}

// Uninstalling a running machine is refused before C11. Nothing may change: the disk, the env file
// and the running state are checked one by one.
void TestPonderaService::baseUninstallRefused()
{
    install();
    const QByteArray env = m_fixture->envFile();
    const QByteArray before = m_fixture->allInput();
    QVERIFY(!m_fixture->service().uninstallService(&m_proxy));
    QVERIFY(!m_fixture->namesOf(m_fixture->allInput().mid(before.size())).contains("C11"));
    QVERIFY(m_fixture->machines().value(0).startsWith("Pondera running "));
    QVERIFY(QFileInfo::exists(m_fixture->tree().userHome() + "/Machines/Pondera/Pondera.vdi"));
    QCOMPARE(m_fixture->envFile(), env);
    QCOMPARE(m_fixture->windowsState(), kServiceRunning);
}

// The Windows service is stopped outside the panel. stopService still sends its query and the
// power-off, and the machine ends up off, but the result is false. A false here thus does not mean
// that the machine was left running.
void TestPonderaService::stoppedBehindThePanel()
{
    install();
    QCOMPARE(m_fixture->tree().standins().run("net", {"stop", "RigdockPondera"}).exitCode, 0);
    const QByteArray before = m_fixture->allInput();
    QVERIFY(!m_fixture->service().stopService(&m_proxy));
    QCOMPARE(m_fixture->namesOf(m_fixture->allInput().mid(before.size())), names("C1 R C9 R"));
    QVERIFY(m_fixture->machines().value(0).startsWith("Pondera poweroff "));
}

// The env file may be emptied only once the machine is unregistered. With C11 failing, the domain
// and ports must survive for the machine that is still there.
void TestPonderaService::unregisterFails()
{
    install();
    QVERIFY(m_fixture->service().stopService(&m_proxy));
    const QByteArray env = m_fixture->envFile();
    QVERIFY(m_fixture->tree().setKnob("VBoxManage.unregistervm.fail", "1"));
    QVERIFY(!m_fixture->service().uninstallService(&m_proxy));
    QVERIFY2(errorsOf(m_proxy).contains("the step unregistervm was made to fail"), qPrintable(errorsOf(m_proxy)));
    QCOMPARE(m_fixture->envFile(), env);
    QVERIFY(m_fixture->machines().value(0).startsWith("Pondera poweroff "));
}

void TestPonderaService::noInterpreter()
{
    // Registering VBoxSDS takes the query past its early answer, so that it really needs the
    // interpreter.
    VmTree& tree = m_fixture->tree();
    QCOMPARE(tree.standins().run("sc", {"create", "VBoxSDS", "binPath=", tree.installDir() + "/VBoxSDS.exe"}).exitCode, 0);
    const QString empty = tree.path("empty/");
    QVERIFY(QDir().mkpath(empty));
    // The root path and PATH are changed before the service is first asked for, so that no
    // interpreter can be found in either.
    setRootPath(empty);
    qputenv("PATH", "/usr/bin:/bin");
    PonderaService& service = m_fixture->service();
    QCOMPARE(service.queryState(), kServiceUnknown);
    QVERIFY(!service.startServiceImpl(&m_proxy));
    const QList<MsgResult> messages = m_proxy.messages();
    // The command is reported before it is tried, so the proxy holds the C5 text first and the
    // error second.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].message.toLocal8Bit(), m_fixture->lines({"C5"}));
    QVERIFY(!messages[0].isError);
    QVERIFY(messages[1].isError);
    QCOMPARE(messages[1].message, QString("command interpreter not running"));
    m_proxy.clear();
    // The old text shows that a failed run overwrites the buffer with the error. The result is -1,
    // and the reported command is the formatted one, "echo 1" from "echo %d".
    char output[100] = "earlier text";
    QCOMPARE(CommandShell::run(output, sizeof output, &service, &m_proxy, "echo %d", 1), -1);
    QCOMPARE(QByteArray(output), QByteArray("command interpreter not running"));
    QCOMPARE(infoTexts(m_proxy), QStringList {"echo 1"});
    QVERIFY(tree.interpreterInputs().isEmpty());
}

// A list far longer than the buffer is cut to at most 999 characters plus the terminating zero.
// The rest must still be read away: if it stayed behind, the next command would get leftover list
// lines instead of its own "after".
void TestPonderaService::listBeyondTheBuffer()
{
    install();
    QVERIFY(m_fixture->tree().setKnob("VBoxManage.list.extra-lines", "5000"));
    char output[1000];
    // Filling the buffer with a letter keeps a zero left over by chance from passing for the
    // terminator.
    std::memset(output, 'z', sizeof output);
    QVERIFY(m_fixture->service().listVms(output, sizeof output) > 0);
    QVERIFY(std::strlen(output) <= 999);
    QVERIFY(QByteArray(output).startsWith("\"Pondera\" {"));
    std::vector<char> next(100);
    QVERIFY(CommandShell::run(next.data(), next.size(), nullptr, nullptr, "echo after") > 0);
    QCOMPARE(QByteArray(next.data()), QByteArray("after\r\n\r\n"));
}

// startvm would take ten minutes, but the bound ends it. The hung program has to be gone
// afterwards, and the interpreter it blocked is replaced, as leftover output could otherwise be
// taken for a later answer.
void TestPonderaService::hangingStepHitsTheBound()
{
    install();
    QVERIFY(m_fixture->service().stopService(&m_proxy));
    m_proxy.clear();
    QVERIFY(m_fixture->tree().setKnob("VBoxManage.startvm.delay-ms", "600000"));
    // The bounds are in milliseconds; the 2000 is the one that applies here and returns as "timed
    // out after 2 s". The 30 seconds allowed below leave room for ending the processes.
    CommandShell::setBounds(60000, 2000, 10000);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_fixture->service().startService(&m_proxy));
    QVERIFY(timer.elapsed() < 30000);
    QVERIFY2(errorsOf(m_proxy).contains("timed out after 2 s"), qPrintable(errorsOf(m_proxy)));
    QCOMPARE(OperationTree::processesBelow(m_fixture->tree().installDir()), QStringList());
    QCOMPARE(m_fixture->tree().interpreterInputs().size(), 1);
    // The last name is C5 without an R: the status line is held back until the command is done.
    QVERIFY(m_fixture->namesOf(m_fixture->allInput()).endsWith("C5"));
    // A fresh, prepared interpreter answers the next question.
    QCOMPARE(m_fixture->service().queryState(), kServiceStopped);
    const QList<QByteArray> inputs = m_fixture->tree().interpreterInputs();
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(m_fixture->namesOf(inputs[1]), names("P1 P2 P3 C1 R"));
    char output[200] = {};
    // A run that times out gives 0, unlike the -1 for an interpreter that is not running, and its
    // output ends with the reason. Callers can tell the two cases apart.
    QCOMPARE(CommandShell::run(output, sizeof output, nullptr, nullptr, "cd /"), 0);
    QVERIFY2(QByteArray(output).endsWith("timed out after 2 s"), output);
}

// A percent sign in the path would be read by the command interpreter as the start of a variable.
// The service refuses such a home up front: no interpreter is started and no folder is made in it.
// The variable is set before the service is first asked for.
void TestPonderaService::unusableHome()
{
    const QString odd = m_fixture->tree().path("a%b");
    QVERIFY(QDir().mkpath(odd));
    qputenv("LOCALAPPDATA", QFile::encodeName(odd));
    PonderaService& service = m_fixture->service();
    QCOMPARE(service.queryState(), kServiceUnknown);
    QVERIFY(!service.installService(&m_proxy));
    const QList<MsgResult> errors = m_proxy.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].message.contains("\"" + odd + "/Pondera/.VirtualBox\" cannot be used"),
             qPrintable(errors[0].message));
    QVERIFY(m_fixture->tree().interpreterInputs().isEmpty());
    QVERIFY(m_fixture->tree().callsOf("cmd").isEmpty());
    QVERIFY(!QFileInfo::exists(odd + "/Pondera"));
}

// The machine name in the appliance holds quotes and an ampersand, which in a command line would
// end the argument and begin another command. The install quotes the name in its error and stops
// after C3, so the import C4 is not sent.
void TestPonderaService::refusedImportOption()
{
    QFile appliance(m_fixture->tree().workDir() + "/etc/pondera/Pondera.ova");
    QVERIFY(appliance.open(QIODevice::WriteOnly | QIODevice::Truncate));
    appliance.write("standin-ova 1\nname=evil(\" & del x & \"\ndevices=sound\n");
    appliance.close();
    QVERIFY(!m_fixture->service().installService(&m_proxy));
    QVERIFY2(errorsOf(m_proxy).contains("\" & del x & \""), qPrintable(errorsOf(m_proxy)));
    QCOMPARE(m_fixture->machines(), QStringList());
    QCOMPARE(m_fixture->namesOf(m_fixture->allInput()), names("P1 P2 P3 C2 R C1 R C3 R"));
}

// Rows for finding VBoxManage.exe. A registered VBoxSDS decides alone: if no manager lies beside
// it, the default is used even when a running VBoxSDS has one. The running program's name must
// match as a whole, in any letter case. A folder with a percent sign falls back to the default.
void TestPonderaService::locating_data()
{
    QTest::addColumn<QString>("registered");  // VBoxSDS's program, or empty
    QTest::addColumn<QString>("running");     // a running program's path, or empty
    QTest::addColumn<QString>("beside");      // where a VBoxManage.exe is put, or empty
    QTest::addColumn<QString>("expected");    // "default" or the path; "@" is the tree
    QTest::newRow("registered, with VBoxManage.exe") << "@/X/VBoxSDS.exe" << "" << "@/X" << "@/X/VBoxManage.exe";
    QTest::newRow("registered, with arguments") << "\"@/X Y/VBoxSDS.exe\" --serve" << "" << "@/X Y"
                                                << "@/X Y/VBoxManage.exe";
    QTest::newRow("registered, without VBoxManage.exe") << "@/X/VBoxSDS.exe" << "" << "" << "default";
    QTest::newRow("registered wins over running") << "@/X/VBoxSDS.exe" << "@/Y/VBoxSDS.exe" << "@/Y" << "default";
    QTest::newRow("a name that only holds VBoxSDS") << "" << "@/Y/xVBoxSDSx.exe" << "@/Y" << "default";
    QTest::newRow("running, name in another case") << "" << "@/Y/vboxsds.EXE" << "@/Y" << "@/Y/VBoxManage.exe";
    QTest::newRow("a folder with a percent sign") << "@/a%b/VBoxSDS.exe" << "" << "@/a%b" << "default";
}

void TestPonderaService::locating()
{
    QFETCH(QString, registered);
    QFETCH(QString, running);
    QFETCH(QString, beside);
    QFETCH(QString, expected);
    // The last character, the closing slash, is cut off so that "@/X" becomes a path with a single
    // slash.
    const QString root = m_fixture->tree().path("").chopped(1);
    for (QString* text : {&registered, &running, &beside, &expected})
        text->replace("@", root);
    if (!beside.isEmpty()) {
        QVERIFY(QDir().mkpath(beside));
        QFile manager(beside + "/VBoxManage.exe");
        QVERIFY(manager.open(QIODevice::WriteOnly));
    }
    if (!registered.isEmpty())
        QCOMPARE(m_fixture->tree().standins().run("sc", {"create", "VBoxSDS", "binPath=", registered}).exitCode, 0);
    QProcess sleeper;
    if (!running.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(running).path()));
        // A copy of sleep under the wanted name gives a real process whose program path is the one
        // in the row.
        QVERIFY(QFile::copy("/bin/sleep", running));
        sleeper.start(running, {"60"});
        QVERIFY(sleeper.waitForStarted());
    }
    // Called for its effect: the paths are worked out while the service is made, so the
    // registration and the running program have to be in place by now.
    m_fixture->service();
    const QString manager = QString::fromLocal8Bit(vmPaths().managerPath.c_str());
    QCOMPARE(manager, expected == "default" ? m_fixture->tree().manager() : expected);
    if (!running.isEmpty()) {
        sleeper.kill();
        sleeper.waitForFinished();
    }
}

void TestPonderaService::attachWindow_data()
{
    // The "-" marks a missing file, which an empty value could not tell from an empty file.
    QTest::addColumn<QByteArray>("file");  // "-": none
    QTest::addColumn<QString>("notice");
    QTest::newRow("no file") << QByteArray("-") << ",0,0";
    QTest::newRow("the file's values")
        << QByteArray("PONDERA_DOMAIN=x.example\r\nPONDERA_HTTP_PORT=8123\r\nPONDERA_HTTPS_PORT=8443\r\n")
        << "x.example,8123,8443";
    QTest::newRow("a domain alone") << QByteArray("PONDERA_DOMAIN=x.example\r\n") << "x.example,0,0";
}

// Attaching a window announces what the env file holds at that moment. Missing values come out as
// an empty domain and port 0, so a domain alone gives "x.example,0,0".
void TestPonderaService::attachWindow()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, notice);
    PonderaService& service = m_fixture->service();
    if (file != "-") {
        const QString init = m_fixture->tree().userHome() + "/init";
        QVERIFY(QDir().mkpath(init));
        QFile env(init + "/env");
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.write(file);
    }
    service.attachWindow(&m_fixture->window());
    QTRY_COMPARE(m_fixture->window().notices(), QStringList {notice});
    // Queued: the notice waits for the window's thread.
    service.attachWindow(&m_fixture->window());
    QCOMPARE(m_fixture->window().notices().size(), 1);
}

// The worker reads the response right after the emit, so the signal must not return before the
// window's slot has filled it. That slot needs this thread's event loop, which the timed check
// keeps running; a plain join here would leave both threads waiting.
void TestPonderaService::postWaitsForTheWindow()
{
    PonderaService& service = m_fixture->service();
    service.attachWindow(&m_fixture->window());
    // Declared before the worker, so it is destroyed after it and the thread's reference stays
    // valid.
    std::string answer;
    JoiningThread worker([&] {
        auto response = std::make_shared<std::string>();
        emit service.HttpPostData(std::make_shared<std::string>("https://dns.example/api"),
                                  std::make_shared<std::string>("{}"), response);
        answer = *response;
    });
    QTRY_VERIFY_WITH_TIMEOUT(worker.isDone(), 10000);
    QCOMPARE(answer, std::string("reply to https://dns.example/api"));
    QCOMPARE(m_fixture->window().posts(), QStringList {"https://dns.example/api {}"});
}

// A window without the expected slots, and no window at all, each lead to a logged line rather
// than a failure. The notice is emitted in both cases, hence the count of two.
void TestPonderaService::windowWithoutSlots()
{
    PonderaService& service = m_fixture->service();
    QSignalSpy notices(&service, &PonderaService::NotifyPonderaInfo);
    QStringList lines;
    capturedLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    QObject plain;
    service.attachWindow(&plain);
    // The host has no window.
    service.afterWindowCreated();
    // The handler is put back before the checks. A failing check returns at once and would
    // otherwise leave Qt writing into a list that no longer exists.
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    QCOMPARE(notices.size(), 2);
    QVERIFY2(!lines.filter("lacks OnHttpPostData OnNotifyPonderaInfo").isEmpty(), qPrintable(lines.join('\n')));
    QVERIFY2(!lines.filter("no main window").isEmpty(), qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestPonderaService)
#include "test_ponderaservice.moc"
