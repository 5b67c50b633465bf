/*
 * Each entry point ends in runProcess, which turns a command line or a program with arguments into
 * one child process and its outcome into a ProcessResult. prepare lets the platform layer plan the
 * launch, then the child is started, its input closed and its end awaited. A child that outlives
 * its bound goes to timedOut, which kills it and keeps the output it had produced.
 */
#include "processrunner.h"

#include "commandvalidators.h"
#include "launch.h"
#include "paths.h"

#include <QDebug>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>
#include <vector>

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kReapTimeoutMs = 5000;

// The platform layer speaks the local 8-bit code page (ANSI on Windows, UTF-8 on Linux).
std::string toPlatform(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString fromPlatform(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), int(text.size()));
}

std::vector<std::string> toPlatform(const QStringList& texts)
{
    std::vector<std::string> result;
    for (const QString& text : texts)
        result.push_back(toPlatform(text));
    return result;
}

QStringList fromPlatform(const std::vector<std::string>& texts)
{
    QStringList result;
    for (const std::string& text : texts)
        result << fromPlatform(text);
    return result;
}

// Puts the child into a process group of its own, so a time-out can end all it started.
class ChildProcess : public QProcess {
protected:
    void setupChildProcess() override { platform::childSetup(); }
};

QString decoded(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLocal8Bit(zero < 0 ? bytes : bytes.left(zero));
}

// Standard error is read only when the child failed and printed nothing to standard output, so
// warnings of a successful command are dropped.
QString capturedText(ChildProcess& child, bool succeeded)
{
    const QString output = decoded(child.readAllStandardOutput());
    if (succeeded || !output.isEmpty())
        return output;
    return decoded(child.readAllStandardError());
}

// The words must not be empty, because the first one is taken as the program; runProcess tests
// that before calling.
bool prepare(ChildProcess& child, const QStringList& words)
{
    const platform::LaunchPlan plan =
        platform::planLaunch(toPlatform(appPath(QStringLiteral("rigdock/platform/bin/"))), toPlatform(words.first()),
                             toPlatform(words.mid(1)));
    if (!plan.startable)
        return false;
    // An empty path leaves the inherited environment alone; otherwise PATH is replaced as a whole
    // and the other variables stay.
    if (!plan.childPath.empty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), fromPlatform(plan.childPath));
        child.setProcessEnvironment(environment);
    }
    child.setProgram(fromPlatform(plan.program));
    child.setArguments(fromPlatform(plan.arguments));
    child.setProcessChannelMode(QProcess::SeparateChannels);
    return true;
}

QString secondsText(int timeoutMs)
{
    // Dividing by 1000.0 keeps fractions: 1500 gives "1.5" and 120000 gives "120".
    return QString::number(timeoutMs / 1000.0);
}

// Only the program is named: the arguments may carry a password.
ProcessResult timedOut(ChildProcess& child, const QString& program, int timeoutMs)
{
    // The tree is ended first, while the child's process id can still lead to what it started. The
    // bounded wait afterwards reaps the child before its remaining output is read.
    platform::killTree(child.processId());
    child.kill();
    child.waitForFinished(kReapTimeoutMs);
    qWarning().noquote() << "Killed" << program << "and everything it started: no end after"
                         << secondsText(timeoutMs) << "s";
    ProcessResult result;
    result.error = true;
    result.timedOut = true;
    result.text = capturedText(child, false);
    if (!result.text.isEmpty() && !result.text.endsWith(QLatin1Char('\n')))
        result.text += QLatin1Char('\n');
    result.text += QStringLiteral("timed out after %1 s").arg(secondsText(timeoutMs));
    return result;
}

} // namespace

ProcessResult runProcess(const QString& program, const QStringList& arguments, int timeoutMs)
{
    // Given arguments are passed on unsplit, so a program path with blanks needs quotes only when
    // it comes as a whole command line.
    const QStringList words = arguments.isEmpty() ? QProcess::splitCommand(program) : QStringList(program) + arguments;
    ProcessResult failed;
    failed.error = true;
    ChildProcess child;
    if (words.isEmpty() || !prepare(child, words))
        return failed;
    child.start();
    if (!child.waitForStarted(kStartTimeoutMs)) {
        child.kill();
        child.waitForFinished(kReapTimeoutMs);
        return failed;
    }
    // Nothing is written: a child that reads its input gets the end at once.
    child.closeWriteChannel();
    // The wait also returns false for a child that has already ended, so the state decides whether
    // this is a time-out.
    if (!child.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs) && child.state() != QProcess::NotRunning)
        return timedOut(child, words.first(), timeoutMs);
    ProcessResult result;
    // The exit code means something only after a normal exit, so a crash is tested first.
    result.error = child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0;
    result.text = capturedText(child, !result.error);
    return result;
}

ProcessResult runCmd(const QString& command, int timeoutMs)
{
    // The outer quotes keep the command together as the single argument after /c when runProcess
    // splits the line.
    return runProcess(QStringLiteral("cmd.exe /c \"") + command + QLatin1Char('"'), {}, timeoutMs);
}

ProcessResult killPid(const QString& pid)
{
    // The id becomes part of an interpreter command line, so it is checked before it is joined in.
    if (!isValidProcessId(pid)) {
        qWarning().noquote() << "killPid refuses the process id" << pid << "(1 to 4294967295)";
        ProcessResult refused;
        refused.error = true;
        refused.text = QStringLiteral("invalid process id: ") + pid;
        return refused;
    }
    return runCmd(QStringLiteral("taskkill /PID ") + pid + QStringLiteral(" /F"));
}

QString runExe(const QString& commandLine)
{
    // The search for "exe" is case-sensitive and matches anywhere in the line.
    if (commandLine.isEmpty() || !commandLine.contains(QLatin1String("exe")))
        return {};
    const ProcessResult result = runProcess(commandLine, {}, kProbeTimeoutMs);
    return result.error ? QString() : result.text;
}
