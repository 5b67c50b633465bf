/*
 * Drives a Windows service through its life with command-line tools and asks its state again after
 * each change. The public wrappers send a progress text, call the matching Impl method and send
 * the outcome; restartOrInstall and ensureRunning are built from the wrappers, so each of their
 * steps reports itself. Start, stop, uninstall and removal check the cached state first, so it has
 * to be up to date before they are called, while installServiceImpl and ensureRunning query the
 * live state. A failed change stores the state found afterwards, which keeps the cache in line
 * with Windows.
 */
#include "service.h"

#include "commandvalidators.h"
#include "constants.h"
#include "gcontext.h"
#include "msgresult.h"
#include "paths.h"
#include "preparedcommand.h"
#include "processkill.h"
#include "processrunner.h"
#include "sendproxy.h"
#include "serviceprobes.h"
#include "substitution.h"
#include "templates.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>

namespace {

// Atomic, since the setter may run on any thread. A poll receives the limit as a plain number, so
// a change does not affect a wait already in progress.
std::atomic<int> pendingSettleLimit {30000};
constexpr int kPendingPollMs = 500;
constexpr int kKillSettleLimitMs = 5000;
constexpr int kKillPollMs = 200;

bool isStartOrStopPending(const QString& state)
{
    return state == kServiceStartPending || state == kServiceStopPending;
}

bool isStoppedOrGone(const QString& state)
{
    // Unknown counts as well: a service already marked for deletion can vanish as soon as its
    // process ends.
    return state == kServiceStopped || state == kServiceUnknown;
}

bool interrupted()
{
    // Looks at the thread that runs the operation, so a request to interrupt that worker ends a
    // wait early.
    return QThread::currentThread()->isInterruptionRequested();
}

// Asks the state every pollMs until done() accepts it or limitMs have passed; the last state.
template <typename Done>
QString pollState(const Service* service, int limitMs, int pollMs, Done done)
{
    QElapsedTimer timer;
    timer.start();
    QString state = service->queryState();
    // The state is asked at least once, even with a limit of 0. With 5000 and 200 there are at
    // most about 25 pauses, fewer when the queries are slow. After a time-out or an interruption
    // the returned state may still fail done(), so callers have to test it.
    while (!done(state) && timer.elapsed() < limitMs && !interrupted()) {
        QThread::msleep(pollMs);
        state = service->queryState();
    }
    return state;
}

QString unsafeValueLine(const QStringList& names)
{
    return QStringLiteral("Not run: the value of %1 holds white space, '\"' or '%'.")
        .arg(names.join(QStringLiteral(", ")));
}

// The wrapper's three progress texts around one operation.
template <typename Operation>
bool reported(Service* service, SendProxy* proxy, const QString& ing, const QString& success,
              const QString& failure, Operation operation)
{
    // Records the operation sends fall between the two texts: for "mysql" first
    // "mysql|install_ing", then its messages, then the outcome.
    proxy->sendState(progressText(service->name(), ing));
    const bool ok = operation();
    proxy->sendState(progressText(service->name(), ok ? success : failure));
    return ok;
}

} // namespace

Service::Service(ServiceHost* host, LayeredYaml* definition, const QString& id)
    : ServiceBase(host, definition, id)
{
}

int Service::pendingSettleLimitMs()
{
    return pendingSettleLimit;
}

void Service::setPendingSettleLimitMs(int ms)
{
    pendingSettleLimit = ms;
}

MsgResult Service::info(const QString& message, const QString& extra)
{
    return MsgResult::info(this, message, title(), port(), extra);
}

MsgResult Service::error(const QString& message, const QString& extra)
{
    return MsgResult::error(this, message, title(), port(), extra);
}

void Service::pause()
{
    QThread::msleep(100);
}

bool Service::checkServiceName(const QString& command, SendProxy* proxy)
{
    // The name goes unquoted into command lines such as "net stop" and "sc delete", so an invalid
    // one has to be refused before any of them runs.
    if (isValidServiceName(serviceName()))
        return true;
    proxy->send(error(QStringLiteral("message.errorCommand"), command));
    return false;
}

bool Service::writeConfigs(bool continueOnError, SendProxy* proxy)
{
    // With continueOnError a failure is remembered while the remaining files are still written, so
    // the result is false even when the later ones succeed.
    bool ok = true;
    for (const QPair<QString, QString>& file : configFiles()) {
        if (writeConfig(file, proxy))
            continue;
        ok = false;
        if (!continueOnError)
            break;
    }
    return ok;
}

bool Service::runCommands(bool continueOnError, SendProxy* proxy)
{
    bool ok = true;
    // Runs the commands of all stages back to back; unlike an install, it makes no pause and does
    // not start the service between them.
    for (const QPair<QString, QString>& command : commands()) {
        if (runCommand(command, proxy))
            continue;
        ok = false;
        if (!continueOnError)
            break;
    }
    return ok;
}

void Service::afterWindowCreated()
{
}

bool Service::runCommand(const QPair<QString, QString>& stageAndCommand, SendProxy* proxy, int timeoutMs)
{
    const QString& command = stageAndCommand.second;
    // Only prepared.real may be executed and only prepared.masked may be logged or shown, because
    // the variables include passwords.
    const PreparedCommand prepared = prepareCommand(command, GContext::instance()->vars());
    qDebug().noquote() << QLatin1Char('-') + name() + QString(30, QLatin1Char('-'));
    qDebug().noquote() << "Config Command:" << command;
    qDebug().noquote() << "Real Command:" << prepared.masked;
    // Such a value could split the command line or be expanded a second time, so nothing runs; the
    // added line names the variables, not their values.
    if (!prepared.isSafe()) {
        proxy->send(error(QStringLiteral("message.errorCommand"),
                          prepared.masked + kLineBreak + unsafeValueLine(prepared.unsafeVariables)));
        return false;
    }
    const ProcessResult result = runProcess(prepared.real, QStringList(), timeoutMs);
    if (!result.error)
        return true;
    QString extra = prepared.masked;
    // A program may echo its own command line, so its output is filtered too before the user sees
    // it.
    const QString output = prepared.hideSecrets(result.text);
    if (!output.isEmpty())
        extra += kLineBreak + output;
    proxy->send(error(QStringLiteral("message.errorCommand"), extra));
    return false;
}

bool Service::writeConfig(const QPair<QString, QString>& templateAndTarget, SendProxy* proxy)
{
    // Variables are replaced before the ":" test, so one that expands to a full Windows path is
    // also used as written. A plain "my.ini" is taken from the template folder as source and from
    // the service's folder as target.
    QString source = substituteVars(templateAndTarget.first);
    QString target = substituteVars(templateAndTarget.second);
    // A ":" marks an absolute Windows path ("C:\..."), used as written.
    source = source.contains(QLatin1Char(':')) ? toSlashes(source) : templatePath(source);
    target = target.contains(QLatin1Char(':')) ? toSlashes(target) : targetPath(target);
    // An entry such as "|my.ini" arrives here with an empty source, because the base templatePath
    // keeps an empty name empty instead of returning the template folder.
    if (source.isEmpty() || target.isEmpty()) {
        proxy->send(error(QStringLiteral("message.errorConfigNoPath"), source + QLatin1Char('|') + target));
        return false;
    }
    if (!QFileInfo(source).isFile()) {
        proxy->send(error(QStringLiteral("message.errorConfigTplNotExist"), source));
        return false;
    }
    // For "D:/data/my.ini" the folder is "D:/data"; it has to exist before the file is written.
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? target : target.left(slash);
    if (!QFileInfo(folder).isDir()) {
        proxy->send(error(QStringLiteral("message.errorConfigNotExist"), folder));
        return false;
    }
    // A template that cannot be read now, or a target that cannot be written, is left to the
    // debug line of the writer: the install goes on, as it always has.
    writeFromTemplate(source, target);
    return true;
}

bool Service::runStage(const QString& stage, SendProxy* proxy)
{
    // A stage without commands succeeds. The first failure ends the stage, and the pause follows
    // only a command that succeeded.
    for (const QPair<QString, QString>& command : commands()) {
        if (command.first != stage)
            continue;
        if (!runCommand(command, proxy))
            return false;
        pause();
    }
    return true;
}

bool Service::startAfterInstall(SendProxy* proxy)
{
    const QString current = queryState();
    // Only a stopped service needs the start; in any other state this answers true and the install
    // goes on to the "after" commands.
    if (current != kServiceStopped)
        return true;
    // startServiceImpl refuses unless the cached state is stopped, so the fresh state has to be
    // stored before the start.
    setState(current);
    proxy->send(info(QStringLiteral("message.installSuccess")));
    if (!startService(proxy))
        return false;
    pause();
    return true;
}

bool Service::installServiceImpl(SendProxy* proxy)
{
    if (!checkServiceName(QStringLiteral("sc query ") + serviceName(), proxy))
        return false;
    // Refuses without a message when the service already exists, so an install never overwrites
    // the configuration of an installed one.
    if (queryState() != kServiceUnknown)
        return false;
    if (!QFileInfo(path()).isDir()) {
        proxy->send(error(QStringLiteral("message.errorPathNotExist")));
        return false;
    }
    if (!writeConfigs(false, proxy))
        return false;
    // All commands are checked before the first one runs, so an empty entry ends the install
    // before any command has changed the system. The configuration files are already written by
    // then.
    for (const QPair<QString, QString>& command : commands()) {
        if (command.second.isEmpty()) {
            proxy->send(error(QStringLiteral("message.errorCommandNot")));
            return false;
        }
    }
    if (!runStage(QStringLiteral("before"), proxy) || !runStage(QStringLiteral("installer"), proxy))
        return false;
    if (isWindowsService() && !startAfterInstall(proxy))
        return false;
    return runStage(QStringLiteral("after"), proxy);
}

QString Service::removeCommand() const
{
    QString command = definitionText(QStringLiteral("removeCommand"), QStringLiteral("sc delete %SER_NAME%"));
    // Filled in by plain replacement, not by prepareCommand, so callers check the name first. For
    // the service "mysql" without a configured command the result is "sc delete mysql".
    return command.replace(QStringLiteral("%SER_NAME%"), serviceName());
}

void Service::killStrayProcesses() const
{
    // Without a file name there is no program to look for, so nothing is ended.
    const QString fileName = exeFileName();
    if (!fileName.isEmpty())
        platform::killProcessesBelow(path().toStdString(), fileName.toStdString());
}

bool Service::uninstallServiceImpl(SendProxy* proxy)
{
    const QString command = removeCommand();
    if (!checkServiceName(command, proxy))
        return false;
    if (state() != kServiceStopped)
        return false;
    const ProcessResult run = runProcess(command, QStringList());
    pause();
    const QString current = queryState();
    // "sc delete" can succeed while the service is only marked for deletion, so a clean exit is
    // not enough: the service must also be gone.
    if (run.error || current != kServiceUnknown) {
        proxy->send(error(QStringLiteral("message.uninstallError"), run.text));
        setState(current);
        return false;
    }
    proxy->send(info(QStringLiteral("message.uninstallSuccess")));
    setState(kServiceUnknown);
    killStrayProcesses();
    return true;
}

bool Service::startServiceImpl(SendProxy* proxy)
{
    const QString command =
        definitionText(QStringLiteral("startCommand"), QStringLiteral("net start")) + QLatin1Char(' ') + serviceName();
    if (!checkServiceName(command, proxy))
        return false;
    if (state() != kServiceStopped)
        return false;
    const ProcessResult run = runProcess(command, QStringList());
    pause();
    const QString current = queryState();
    // The state alone decides, since "net start" also reports an error for a service that already
    // runs. A service still starting after the pause counts as failed, and its pending state is
    // cached.
    if (current != kServiceRunning) {
        proxy->send(error(QStringLiteral("message.startError"), run.text));
        setState(current);
        return false;
    }
    proxy->send(info(QStringLiteral("message.startSuccess")));
    setState(kServiceRunning);
    return true;
}

bool Service::stopServiceImpl(SendProxy* proxy)
{
    const QString command = QStringLiteral("net stop ") + serviceName();
    if (!checkServiceName(command, proxy))
        return false;
    if (state() != kServiceRunning)
        return false;
    const ProcessResult run = runProcess(command, QStringList());
    pause();
    const QString current = queryState();
    // Stricter than the start: an error from "net stop" fails the operation even when the service
    // is found stopped.
    if (run.error || current != kServiceStopped) {
        proxy->send(error(QStringLiteral("message.stopError"), run.text));
        setState(current);
        return false;
    }
    setState(kServiceStopped);
    proxy->send(info(QStringLiteral("message.stopSuccess")));
    return true;
}

QString Service::settledState() const
{
    // Any state other than the two pending ones ends the wait, including paused and unknown.
    return pollState(this, pendingSettleLimitMs(), kPendingPollMs,
                     [](const QString& state) { return !isStartOrStopPending(state); });
}

QString Service::stateAfterKill() const
{
    return pollState(this, kKillSettleLimitMs, kKillPollMs, isStoppedOrGone);
}

bool Service::finishRemoval(SendProxy* proxy)
{
    // Shared by both ways a removal succeeds: the service vanished while it settled, or it was
    // deleted.
    setState(kServiceUnknown);
    proxy->send(info(QStringLiteral("message.uninstallSuccess")));
    killStrayProcesses();
    return true;
}

bool Service::removeServiceImpl(SendProxy* proxy)
{
    const QString windowsName = serviceName();
    if (!checkServiceName(QStringLiteral("sc queryex ") + windowsName, proxy))
        return false;
    if (state() == kServiceUnknown)
        return false;
    // Killing a service in the middle of its start or stop leaves it half done; give it the
    // chance to settle first.
    if (settledState() == kServiceUnknown)
        return finishRemoval(proxy);
    const QString pid = servicePid(windowsName);
    QString lastOutput;
    // A pid of "0" means the service has no process, so it can be deleted at once with the
    // configured command. After a kill, plain "sc delete" is used, and only when the service still
    // exists as stopped.
    if (pid == QLatin1String("0")) {
        lastOutput = runProcess(removeCommand(), QStringList()).text;
    } else {
        lastOutput = killPid(pid).text;
        // sc delete only marks a service whose process still runs; wait until it is gone.
        if (stateAfterKill() == kServiceStopped)
            lastOutput = runProcess(QStringLiteral("sc delete ") + windowsName, QStringList()).text;
    }
    pause();
    const QString current = queryState();
    // The live state decides; the results of the kill and the delete only supply the text for the
    // error message.
    if (current != kServiceUnknown) {
        proxy->send(error(QStringLiteral("message.uninstallError"), lastOutput));
        setState(current);
        return false;
    }
    return finishRemoval(proxy);
}

bool Service::replaceByInstall(bool removed, SendProxy* proxy)
{
    // The caller's uninstall or removal has already run as the argument; when it failed,
    // installing is pointless because installServiceImpl refuses an existing service.
    if (!removed)
        return false;
    pause();
    return installService(proxy);
}

bool Service::restartOrInstall(SendProxy* proxy)
{
    // Read once, so every test below sees the same value even if another thread stores a new state
    // meanwhile.
    const QString cached = state();
    if (cached == kServiceUnknown)
        return installService(proxy);
    if (cached == kServiceStopped)
        return startService(proxy);
    // What remains is pending or paused, which neither startServiceImpl nor stopServiceImpl
    // accepts, so the service is removed and installed anew.
    if (cached != kServiceRunning)
        return replaceByInstall(removeService(proxy), proxy);
    if (!stopService(proxy))
        return false;
    pause();
    return startService(proxy);
}

bool Service::ensureRunning(SendProxy* proxy)
{
    const QString current = queryState();
    if (current == kServiceUnknown)
        return installService(proxy);
    const QString windowsName = serviceName();
    // Windows reports backslashes; with forward slashes "C:\panel\bin\mysql\a.exe" can be compared
    // with a path() of "C:/panel/bin/mysql/".
    const QString binary = toSlashes(serviceBinary(windowsName));
    // Without the binary the owner is unknown: uninstalling could remove another installation's
    // service, so nothing is touched.
    if (binary.isEmpty()) {
        proxy->send(error(QStringLiteral("message.startError"), QStringLiteral("sc qc ") + windowsName));
        return false;
    }
    // Uses the plain uninstall, not removeService: it refuses a service that is not cached as
    // stopped, so another installation's running service is not killed and this call fails
    // instead.
    if (!binary.startsWith(path()))
        return replaceByInstall(uninstallService(proxy), proxy);
    if (current == kServiceRunning)
        return true;
    if (current == kServiceStopped)
        return startService(proxy);
    // Neither running nor stopped, so a plain start would be refused; only a forced removal and a
    // new install are left.
    return replaceByInstall(removeService(proxy), proxy);
}

bool Service::installService(SendProxy* proxy)
{
    return reported(this, proxy, kProgressInstallIng, kProgressInstallSuccess, kProgressInstallError,
                    [&] { return installServiceImpl(proxy); });
}

bool Service::uninstallService(SendProxy* proxy)
{
    return reported(this, proxy, kProgressUninstallIng, kProgressUninstallSuccess, kProgressUninstallError,
                    [&] { return uninstallServiceImpl(proxy); });
}

bool Service::startService(SendProxy* proxy)
{
    return reported(this, proxy, kProgressStartIng, kProgressStartSuccess, kProgressStartError,
                    [&] { return startServiceImpl(proxy); });
}

bool Service::stopService(SendProxy* proxy)
{
    return reported(this, proxy, kProgressStopIng, kProgressStopSuccess, kProgressStopError,
                    [&] { return stopServiceImpl(proxy); });
}

bool Service::removeService(SendProxy* proxy)
{
    // A forced removal sends the same progress texts as an uninstall, so receivers cannot tell the
    // two apart by them.
    return reported(this, proxy, kProgressUninstallIng, kProgressUninstallSuccess, kProgressUninstallError,
                    [&] { return removeServiceImpl(proxy); });
}
