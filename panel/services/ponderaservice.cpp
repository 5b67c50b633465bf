/*
 * Runs a VirtualBox machine as a service by sending VBoxManage command lines through CommandShell
 * around the base class's own steps. Installing and ensuring first go through prepareMachine(),
 * which brings in VirtualBox, finds VBoxManage and imports the appliance where needed. A start
 * settles the domain and two host ports, writes them to the environment file, boots the machine
 * and then adds port forwarding and the shared folder. That file is the memory between starts:
 * domain and ports are read back from it. The window is reached by signals only, one of which
 * blocks the sender until it is answered.
 */
#include "ponderaservice.h"

#include "commandline.h"
#include "commandshell.h"
#include "constants.h"
#include "domainsource.h"
#include "dryrun.h"
#include "gcontext.h"
#include "msgresult.h"
#include "portdraw.h"
#include "processlist.h"
#include "sendproxy.h"
#include "servicehost.h"
#include "servicemanager.h"
#include "serviceprobes.h"
#include "vmenvfile.h"
#include "vmpaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

const char* const kMachine = "Pondera";
const char* const kVirtualBoxService = "VBoxSDS";
const char* const kVirtualBoxProcess = "VBoxSDS.exe";
const char* const kManagerName = "VBoxManage.exe";
constexpr size_t kInstallBytes = 40960;
constexpr size_t kStateBytes = 1000;
constexpr size_t kCommandBytes = 3000;
// Windows Installer's exit code for an installation that succeeded but needs a restart to
// complete; installVirtualBox() accepts it beside 0.
constexpr int kRebootRequired = 3010;

using Bound = CommandShell::Bound;

// Relative to the interpreter's folder, the panel's working folder.
std::string shippedFile(const char* name)
{
    return joinVmPath(joinVmPath("etc", "pondera"), name);
}

std::string appliancePath()
{
    return shippedFile("Pondera.ova");
}

std::string installerPath()
{
    return shippedFile("VirtualBox-6.1.38-r153438.msi");
}

std::string managerPath()
{
    return vmPaths().managerPath;
}

// Formats in two passes: the first only measures, the second writes. The first pass uses up the
// argument list, hence the copy. The length excludes the terminator, so "port 80" measures 7 and
// the second pass is given 8 bytes, the last being the string's own terminator. A format error
// gives a negative length and an empty text.
std::string formatted(const char* format, va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(size_t(std::max(length, 0)), '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Both halves are needed: a command may answer with text and still exit with 1, and a result of 0
// or less is a failure whatever the status says.
bool succeeded(int result, int status)
{
    return result > 0 && status == 0;
}

// The machine counts only as a line of its own: its name anywhere (in the path of a missing
// VBoxManage.exe, say) proves nothing.
bool namesMachine(const std::string& list)
{
    // The closing quote and brace are part of the pattern, so a machine called "Pondera2" does not
    // match. The first test covers the first line, which has no line break before it.
    const std::string entry = std::string("\"") + kMachine + "\" {";
    return list.rfind(entry, 0) == 0 || list.find("\n" + entry) != std::string::npos;
}

// The folder of a program path, with its last separator; empty without one.
std::string folderOf(const std::string& program)
{
    const size_t separator = program.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : program.substr(0, separator + 1);
}

// The registered command line may carry arguments, so only its first word is taken. An empty
// answer sends locateVBoxManage() on to the running process.
std::string registeredProgram(const platform::ServiceManager& manager)
{
    const std::vector<std::string> words = platform::splitCommandLine(manager.binaryPath(kVirtualBoxService));
    return words.empty() ? std::string() : words.front();
}

// A process whose path cannot be read (one that is ending, say) tells nothing: the next counts.
std::string runningProgram()
{
    for (const platform::ProcessEntry& process : platform::listProcesses()) {
        if (!process.fullPath.empty()
            && QString::fromStdString(process.imageName).compare(kVirtualBoxProcess, Qt::CaseInsensitive) == 0)
            return process.fullPath;
    }
    return {};
}

} // namespace

PonderaService::PonderaService(ServiceHost* host, LayeredYaml* definition, const QString& id)
    : QObject(nullptr), Service(host, definition, id), m_serviceManager(std::make_unique<platform::ServiceManager>())
{
    // Queued connections copy their arguments by registered type name; without this, the signals
    // carrying these pointers could not be delivered to the window's thread. The text must match
    // the spelling in the signatures.
    qRegisterMetaType<std::shared_ptr<std::string>>("std::shared_ptr<std::string>");
    // Must come before locateVBoxManage(), which replaces the manager path within these paths when
    // it finds a better one.
    setUpVmPaths();
    locateVBoxManage();
}

PonderaService::~PonderaService() = default;

// Asks the base class only when the paths are usable, the VirtualBox service can be queried and
// the machine is listed; otherwise the state is unknown. A call that passes the first two tests
// runs a VBoxManage command, so it is not a cheap getter.
QString PonderaService::queryState() const
{
    if (!vmPaths().isUsable() || vboxServiceStatus() != 0)
        return kServiceUnknown;
    char output[kStateBytes] = {};
    if (listVms(output, sizeof output) <= 0)
        return kServiceUnknown;
    return ServiceBase::queryState();
}

void PonderaService::afterWindowCreated()
{
    attachWindow(host() ? host()->mainWindowObject() : nullptr);
}

// The machine is made ready first, so the base class installs its service only when there is a
// machine to go with it.
bool PonderaService::installServiceImpl(SendProxy* reporter)
{
    if (!checkPaths(reporter) || !prepareMachine(reporter))
        return false;
    return Service::installServiceImpl(reporter);
}

// The base service goes first and the machine is deleted only if that worked, so a failed
// uninstall does not leave a service without its machine.
bool PonderaService::uninstallServiceImpl(SendProxy* reporter)
{
    if (!checkPaths(reporter) || !Service::uninstallServiceImpl(reporter))
        return false;
    std::vector<char> output(kCommandBytes);
    int status = CommandShell::kNoStatus;
    const int result = CommandShell::runChecked(output.data(), output.size(), nullptr, nullptr, &status,
                                                Bound::Command, "\"%s\" unregistervm --delete %s\r\n",
                                                managerPath().c_str(), kMachine);
    if (!succeeded(result, status)) {
        sendOutput(reporter, output.data());
        return false;
    }
    // Done last: while the machine could not be deleted, its domain and ports stay on record.
    emptyVmEnvFile(vmEnvFilePath(vmPaths()));
    return true;
}

bool PonderaService::startServiceImpl(SendProxy* reporter)
{
    if (!checkPaths(reporter))
        return false;
    // Shared ownership, because the queued signals below may reach the window after this method
    // has returned.
    auto domain = std::make_shared<std::string>();
    std::string message;
    if (!ensureDomain(domain, &message)) {
        reporter->send(MsgResult::error(this, QString::fromStdString(message)));
        return false;
    }
    int http = 0, https = 0;
    readPorts(&http, &https);
    // One missing port redraws both: a stored 8080 with an https port of 0 is dropped as well.
    if (http == 0 || https == 0)
        pickRandomPorts(&http, &https);
    qDebug().noquote() << QStringLiteral("======> %1 - %2").arg(http).arg(https);
    // Written before the machine boots and before its folder is shared, so the guest finds the
    // current values there.
    writeEnv(domain, http, https);
    // Zero ports tell the window the domain while the start is still under way; the real ports
    // follow only after the last step, so a start that fails midway leaves the zeros standing.
    emit NotifyPonderaInfo(domain, 0, 0);
    const std::string manager = managerPath();
    const std::string initFolder = vmInitFolder(vmPaths());
    qDebug() << "startServiceImpl: startvm";
    if (!runStartStep(reporter, true, "\"%s\" startvm %s --type headless\r\n", manager.c_str(), kMachine))
        return false;
    // A refused rule or folder is reported and the start goes on: the rules of an earlier start
    // are still there.
    qDebug() << "startServiceImpl: natpf1 80";
    // The rule's fields are name, protocol, host address, host port, guest address and guest port.
    // With http 8080, "http,tcp,,8080,,80" forwards port 8080 of this machine to port 80 of the
    // guest; the empty addresses set no restriction.
    if (!runStartStep(reporter, false, "\"%s\" controlvm \"%s\" natpf1 \"http,tcp,,%d,,80\"\r\n", manager.c_str(),
                      kMachine, http))
        return false;
    qDebug() << "startServiceImpl: natpf1 443";
    if (!runStartStep(reporter, false, "\"%s\" controlvm \"%s\" natpf1 \"https,tcp,,%d,,443\"\r\n", manager.c_str(),
                      kMachine, https))
        return false;
    qDebug() << "startServiceImpl: sharedfolder";
    // A transient share is gone when the machine stops, so it is added again at every start. The
    // guest can read the folder but not write to it.
    if (!runStartStep(reporter, false,
                      "\"%s\" sharedfolder add %s --name=env --hostpath=\"%s\" --readonly --transient --automount "
                      "--auto-mount-point=/mnt\r\n",
                      manager.c_str(), kMachine, initFolder.c_str()))
        return false;
    qDebug() << "startServiceImpl: base start";
    if (!Service::startServiceImpl(reporter))
        return false;
    emit NotifyPonderaInfo(domain, http, https);
    qDebug() << "startServiceImpl: done";
    return true;
}

// The power-off is sent even when the base stop failed, so the machine does not keep running
// because of it; success needs both. "poweroff" cuts the power without a guest shutdown.
bool PonderaService::stopServiceImpl(SendProxy* reporter)
{
    if (!checkPaths(reporter))
        return false;
    qDebug() << "stopServiceImpl";
    const bool stopped = Service::stopServiceImpl(reporter);
    std::vector<char> output(kCommandBytes);
    int status = CommandShell::kNoStatus;
    const int result = CommandShell::runChecked(output.data(), output.size(), this, reporter, &status, Bound::Command,
                                                "\"%s\" controlvm %s poweroff\r\n", managerPath().c_str(), kMachine);
    const bool poweredOff = succeeded(result, status);
    if (!poweredOff)
        sendOutput(reporter, output.data());
    return stopped && poweredOff;
}

bool PonderaService::removeServiceImpl(SendProxy* reporter)
{
    return Service::removeServiceImpl(reporter);
}

// Same pattern as the stop: the reset is sent whatever the base class answered, and both must
// succeed.
bool PonderaService::restartOrInstall(SendProxy* reporter)
{
    if (!checkPaths(reporter))
        return false;
    const bool restarted = Service::restartOrInstall(reporter);
    std::vector<char> output(kCommandBytes);
    int status = CommandShell::kNoStatus;
    const int result = CommandShell::runChecked(output.data(), output.size(), this, reporter, &status, Bound::Command,
                                                "\"%s\" controlvm %s reset\r\n", managerPath().c_str(), kMachine);
    const bool reset = succeeded(result, status);
    if (!reset)
        sendOutput(reporter, output.data());
    return restarted && reset;
}

bool PonderaService::ensureRunning(SendProxy* reporter)
{
    if (!checkPaths(reporter) || !prepareMachine(reporter))
        return false;
    return Service::ensureRunning(reporter);
}

// Gives 0 when the service can be queried, 1 when it does not exist, 2 when it cannot be read and
// -1 when the service manager is not open. The callers here only tell 0 from the rest.
int PonderaService::vboxServiceStatus() const
{
    if (!m_serviceManager->isOpen())
        return -1;
    switch (m_serviceManager->query(kVirtualBoxService).outcome) {
    case platform::ServiceQueryOutcome::Ok:
        return 0;
    case platform::ServiceQueryOutcome::NoService:
        return 1;
    case platform::ServiceQueryOutcome::Unreadable:
        break;
    }
    return 2;
}

// A positive result means that the command worked and the machine is in the list. 0 covers both a
// failed command and a missing machine, so it does not say which.
int PonderaService::listVms(char* output, size_t capacity) const
{
    int status = CommandShell::kNoStatus;
    const int result = CommandShell::runChecked(output, capacity, nullptr, nullptr, &status, Bound::Command,
                                                "\"%s\" list vms\r\n", managerPath().c_str());
    return succeeded(result, status) && namesMachine(output) ? result : 0;
}

// Imports in two stages: "-n" makes VBoxManage only print what it would do, and importFromDryRun()
// turns that text into the options of the real import. Both stages share the caller's buffer.
// Returns 0 on failure, after reporting it.
int PonderaService::importVm(char* output, size_t capacity, SendProxy* reporter)
{
    int status = CommandShell::kNoStatus;
    const int result = CommandShell::runChecked(output, capacity, nullptr, nullptr, &status, Bound::Install,
                                                "\"%s\" import -n \"%s\"", managerPath().c_str(),
                                                appliancePath().c_str());
    if (!succeeded(result, status)) {
        sendOutput(reporter, output);
        return 0;
    }
    return importFromDryRun(output, capacity, reporter);
}

int PonderaService::importFromDryRun(char* dryRunText, size_t capacity, SendProxy* reporter)
{
    // Must be worked out before the second command runs, because that command's output overwrites
    // the dry-run text in the same buffer.
    const ImportOptions options = importOptionsFromDryRun(dryRunText);
    if (options.isRefused()) {
        reporter->send(MsgResult::error(this, QString::fromLocal8Bit(options.refusal.c_str())));
        return 0;
    }
    int status = CommandShell::kNoStatus;
    const int result = CommandShell::runChecked(dryRunText, capacity, nullptr, nullptr, &status, Bound::Install,
                                                "\"%s\" import \"%s\" %s\r\n", managerPath().c_str(),
                                                appliancePath().c_str(), importArguments(options).c_str());
    if (!succeeded(result, status)) {
        sendOutput(reporter, dryRunText);
        return 0;
    }
    return result;
}

void PonderaService::locateVBoxManage()
{
    std::string program = registeredProgram(*m_serviceManager);
    if (program.empty())
        program = runningProgram();
    const std::string folder = folderOf(program);
    if (folder.empty())
        return;
    const std::string candidate = folder + kManagerName;
    if (isUsableVmPath(candidate) && QFileInfo(QString::fromLocal8Bit(candidate.c_str())).isFile())
        setVBoxManagePath(candidate);
}

bool PonderaService::readDomain(std::shared_ptr<std::string> domain) const
{
    return readVmEnvDomain(vmEnvFilePath(vmPaths()), domain.get());
}

void PonderaService::readPorts(int* httpPort, int* httpsPort) const
{
    readVmEnvPorts(vmEnvFilePath(vmPaths()), httpPort, httpsPort);
}

void PonderaService::writeEnv(std::shared_ptr<std::string> domain, int httpPort, int httpsPort)
{
    // One copy of the paths for both the folder and the file, so the two belong together even if
    // the paths are replaced meanwhile.
    const VmPaths paths = vmPaths();
    // Creates the last folder level only, so its parent must exist. The result is not looked at:
    // an existing folder also gives false, and a really missing one shows when the file is
    // written.
    QDir().mkdir(QString::fromLocal8Bit(vmInitFolder(paths).c_str()));
    const std::string path = vmEnvFilePath(paths);
    if (!writeVmEnvFile(path, *domain, httpPort, httpsPort))
        qWarning().noquote() << "The environment file" << QString::fromLocal8Bit(path.c_str())
                             << "cannot be written; the machine reads what it finds";
}

void PonderaService::pickRandomPorts(int* httpPort, int* httpsPort) const
{
    // The predicate answers true for a port to reject. Both tests are needed: a service that is
    // not running has a port that looks free but is already assigned to it.
    const PortPair pair = drawPorts(portSeed(), [this](int port) {
        return isOtherServicePort(port) || !portFree(QString::number(port));
    });
    *httpPort = pair.http;
    *httpsPort = pair.https;
}

bool PonderaService::ensureDomain(std::shared_ptr<std::string> domain, std::string* message)
{
    // A stored domain wins, so the domain source is asked only while the environment file holds
    // none.
    if (readDomain(domain))
        return true;
    const std::shared_ptr<DomainSource> source = domainSource();
    if (!source) {
        *message = "no domain service configured";
        return false;
    }
    return source->obtain(*this, domain, message);
}

void PonderaService::attachWindow(QObject* window)
{
    if (!window) {
        qDebug() << "PonderaService: no main window to connect HttpPostData and NotifyPonderaInfo to";
    } else {
        // Blocking, because exchange() reads the response as soon as its emit returns. Emitted on
        // the window's own thread it would wait for itself, which is why exchange() compares the
        // threads first. The connection goes by signature text, so a window without the slot makes
        // connect() return false here.
        const bool post = connect(
            this, SIGNAL(HttpPostData(std::shared_ptr<std::string>, std::shared_ptr<std::string>,
                                      std::shared_ptr<std::string>)),
            window,
            SLOT(OnHttpPostData(std::shared_ptr<std::string>, std::shared_ptr<std::string>,
                                std::shared_ptr<std::string>)),
            Qt::BlockingQueuedConnection);
        // Only queued, as no answer is needed: the sender goes on at once.
        const bool notify = connect(this, SIGNAL(NotifyPonderaInfo(std::shared_ptr<std::string>, int, int)), window,
                                    SLOT(OnNotifyPonderaInfo(std::shared_ptr<std::string>, int, int)),
                                    Qt::QueuedConnection);
        if (!post || !notify)
            qDebug() << "PonderaService: the main window lacks" << (post ? "" : "OnHttpPostData")
                     << (notify ? "" : "OnNotifyPonderaInfo");
        // Locked because receiverThread() reads the pointer from worker threads.
        const std::lock_guard<std::mutex> lock(m_receiverMutex);
        m_receiver = window;
    }
    auto domain = std::make_shared<std::string>();
    readDomain(domain);
    int http = 0, https = 0;
    readPorts(&http, &https);
    // Sent after connecting, so the window learns what an earlier start left in the environment
    // file without waiting for a new start.
    emit NotifyPonderaInfo(domain, http, https);
}

// Goes ahead of the steps that build command lines from these paths. The reporter must not be
// null: a problem is sent through it.
bool PonderaService::checkPaths(SendProxy* reporter)
{
    const VmPaths paths = vmPaths();
    if (paths.isUsable())
        return true;
    reporter->send(MsgResult::error(this, QString::fromLocal8Bit(paths.problem.c_str())));
    return false;
}

// Each step relies on the one before: VirtualBox must be there before VBoxManage can be found, and
// VBoxManage before machines can be listed or imported. The path is looked up again because
// VirtualBox may have been missing when the constructor looked.
bool PonderaService::prepareMachine(SendProxy* reporter)
{
    if (vboxServiceStatus() != 0 && !installVirtualBox(reporter))
        return false;
    locateVBoxManage();
    std::vector<char> output(kInstallBytes);
    if (listVms(output.data(), output.size()) > 0)
        return true;
    return importVm(output.data(), output.size(), reporter) > 0;
}

// Through "start /wait": the interactive interpreter does not wait for a windowed program.
bool PonderaService::installVirtualBox(SendProxy* reporter)
{
    const VmPaths paths = vmPaths();
    std::vector<char> output(kInstallBytes);
    int status = CommandShell::kNoStatus;
    // "start" takes its first quoted argument as a window title, hence the empty pair of quotes
    // before /wait.
    const int result = CommandShell::runChecked(
        output.data(), output.size(), nullptr, nullptr, &status, Bound::Install,
        "start \"\" /wait MsiExec.exe /i \"%s\" INSTALLDIR=\"%s\" VBOX_INSTALLDESKTOPSHORTCUT=0 "
        "VBOX_INSTALLQUICKLAUNCHSHORTCUT=0 /qn /promptrestart\r\n",
        installerPath().c_str(), paths.installDir.c_str());
    if (result > 0 && (status == 0 || status == kRebootRequired))
        return true;
    // Without an exit code the message says "none" instead of showing the placeholder number as if
    // the installer had returned it.
    const QString code = status == CommandShell::kNoStatus ? QStringLiteral("none") : QString::number(status);
    reporter->send(MsgResult::error(this, QStringLiteral("The VirtualBox installer failed (exit code %1)").arg(code),
                                    QString(), QString(), QString::fromLocal8Bit(output.data())));
    return false;
}

// Answers whether the start may go on. A result of 0 or less stops it in any case; a command that
// ran but exited with, say, 1 is reported and stops it only when mustSucceed is set.
bool PonderaService::runStartStep(SendProxy* reporter, bool mustSucceed, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string command = formatted(format, arguments);
    va_end(arguments);
    std::vector<char> output(kCommandBytes);
    int status = CommandShell::kNoStatus;
    // The finished command is passed as an argument of "%s", so a percent sign in a path is not
    // read as a format a second time.
    const int result = CommandShell::runChecked(output.data(), output.size(), this, reporter, &status, Bound::Command,
                                                "%s", command.c_str());
    if (succeeded(result, status))
        return true;
    sendOutput(reporter, output.data());
    return result > 0 && !mustSucceed;
}

void PonderaService::sendOutput(SendProxy* reporter, const char* output)
{
    reporter->send(MsgResult::error(this, QString::fromLocal8Bit(output)));
}

bool PonderaService::isOtherServicePort(int port) const
{
    // The service's own variable is left out, or its present port would count as taken by another.
    const QString own = name().toUpper() + QStringLiteral("_PORT");
    const QString value = QString::number(port);
    const QMap<QString, QString> vars = GContext::instance()->vars();
    for (auto it = vars.cbegin(); it != vars.cend(); ++it) {
        // Compares as text: with MYSQL_PORT set to "3306", port 3306 is refused whether or not
        // that service is running.
        if (it.key().endsWith(QLatin1String("_PORT")) && it.key() != own && it.value() == value)
            return true;
    }
    return false;
}
