/*
 * Launches a service as a detached process group and later signals that group or waits for it to
 * end. A launch forks, and a pipe that closes on exec tells the parent whether the program really
 * started. The record then keeps the pid, the start time and the boot id; together they tell the
 * service's process from a later one with the same pid. Signalling and waiting both pass through
 * that identity check.
 */
#include "serviceprocess.h"

#include "clock.h"
#include "commandline.h"
#include "launch.h"
#include "processinfo.h"
#include "servicerecord.h"
#include "statefolder.h"
#include "uniquefd.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using scm::UniqueFd;

// The wait loop sleeps this long between checks, so a wait can run past its deadline by about one
// step.
constexpr int kPollMs = 20;


struct ExecPlan {
    std::string program;
    std::vector<std::string> argv;
};

// The binPath split as the panel's runner splits command lines; a bare name is looked up in PATH.
bool planExec(const std::string& binPath, ExecPlan* plan)
{
    const std::vector<std::string> words = platform::splitCommandLine(binPath);
    if (words.empty())
        return false;
    // The empty first argument means that no tool folder is given for the lookup.
    const platform::LaunchPlan launch =
        platform::planLaunch("", words[0], std::vector<std::string>(words.begin() + 1, words.end()));
    if (!launch.startable)
        return false;
    plan->program = launch.program;
    // argv[0] is the program that planLaunch found, not the word written in binPath.
    plan->argv = {launch.program};
    plan->argv.insert(plan->argv.end(), launch.arguments.begin(), launch.arguments.end());
    return true;
}

void resetSignals()
{
    // Ignored signals stay ignored across exec, so a service could otherwise inherit a disregard
    // for SIGTERM. The calls for SIGKILL and SIGSTOP fail harmlessly.
    for (int signal = 1; signal < NSIG; ++signal)
        std::signal(signal, SIG_DFL);
    // The mask of blocked signals is also inherited through exec; a blocked SIGTERM would never be
    // delivered.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void execService(const ExecPlan& plan, char* const* argv, int logFd, int errorFd)
{
    // Makes the child leader of a new session and group whose id equals its pid. signalGroup needs
    // this, as it addresses the group by the negated pid.
    setsid();
    resetSignals();
    const int devNull = open("/dev/null", O_RDONLY);
    // The copies made by dup2 do not carry the close-on-exec flag, so descriptors 0 to 2 stay open
    // in the service while the originals close.
    if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(logFd, 1) < 0 || dup2(logFd, 2) < 0)
        _exit(127);
    // An inherited lock or pipe would block every stand-in, or the caller reading our output.
    if (errorFd > 3)
        close_range(3, unsigned(errorFd - 1), 0);
    // The pipe's write end is spared so that a failed exec can still be reported. With errorFd 7,
    // the calls close 3 to 6 and then 8 upwards.
    close_range(unsigned(errorFd + 1), ~0U, 0);
    execv(plan.program.c_str(), argv);
    const int reason = errno;
    if (write(errorFd, &reason, sizeof reason) < 0)
        _exit(127);
    _exit(127);
}

bool waitForExecResult(int errorFd, pid_t child, LaunchOutcome* outcome)
{
    int reason = 0;
    ssize_t n = -1;
    do {
        n = read(errorFd, &reason, sizeof reason);
    } while (n < 0 && errno == EINTR);
    // End of file means that the pipe closed without an error number, as it does when exec
    // succeeds. A number in the pipe means that exec failed.
    if (n <= 0)
        return true;
    // The child is exiting after its failed exec; collecting it here keeps it from staying a
    // zombie.
    waitpid(child, nullptr, 0);
    outcome->windowsError = 2;
    outcome->reason = std::strerror(reason);
    return false;
}

} // namespace

LaunchOutcome launchService(const scm::StateFolder& folder, scm::ServiceRecord& record)
{
    LaunchOutcome outcome;
    ExecPlan plan;
    if (!planExec(record.binPath, &plan)) {
        outcome.windowsError = 2;
        outcome.reason = "program not found";
        return outcome;
    }
    // The pointers refer to the strings in plan, which must stay unchanged until the fork. The
    // array is built beforehand because the child must not allocate memory.
    std::vector<char*> argv;
    for (std::string& word : plan.argv)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Opened for appending, so output from earlier starts is kept.
    UniqueFd log(open(folder.serviceLogPath(record.name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    int errorPipe[2];
    if (!log.isValid() || pipe2(errorPipe, O_CLOEXEC) != 0) {
        outcome.windowsError = 2;
        outcome.reason = std::strerror(errno);
        return outcome;
    }
    UniqueFd errorRead(errorPipe[0]), errorWrite(errorPipe[1]);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        execService(plan, argv.data(), log.get(), errorWrite.get());
    if (child < 0) {
        outcome.windowsError = 2;
        outcome.reason = std::strerror(errno);
        return outcome;
    }
    // The parent's copy must be closed before the read below; while it is open, the read would
    // never see end of file after a successful exec.
    errorWrite.reset();
    // Read while the child cannot be reaped by anyone but us: its pid is still its own.
    const std::optional<scm::ProcessStat> stat = scm::readProcessStat(child);
    if (!waitForExecResult(errorRead.get(), child, &outcome))
        return outcome;
    // The record is touched only once the exec is known to have worked, which callers rely on
    // after a failure.
    record.pid = child;
    record.startTime = stat ? stat->startTime : 0;
    record.bootId = scm::currentBootId();
    outcome.started = true;
    return outcome;
}

bool maySignalGroup(const scm::ServiceRecord& record)
{
    // A pid of 1 or less must not get through: kill with -1 reaches every process it may signal,
    // and with 0 the caller's own group. A record from another boot is refused because its pid
    // means nothing now.
    if (record.pid <= 1 || record.bootId.empty() || record.bootId != scm::currentBootId())
        return false;
    const std::optional<scm::ProcessStat> stat = scm::readProcessStat(record.pid);
    // If the leader is gone, the group may still have members, so the signal is allowed. If the
    // pid exists with another start time, it belongs to a different process.
    return !stat || stat->startTime == record.startTime;
}

bool signalGroup(const scm::ServiceRecord& record, int signal)
{
    return maySignalGroup(record) && kill(pid_t(-record.pid), signal) == 0;
}

bool waitForGroupEnd(const scm::ServiceRecord& record, int ms)
{
    const int64_t deadline = scm::monotonicMs() + ms;
    for (;;) {
        // A group that may no longer be signalled counts as ended. This test comes before the
        // deadline test, so a wait of 0 ms still gives a true answer.
        if (!maySignalGroup(record) || !scm::groupHasLiveMembers(record.pid))
            return true;
        if (scm::monotonicMs() >= deadline)
            return false;
        // Our own child (started by this call) must be reaped to stop counting as alive.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        scm::sleepMs(kPollMs);
    }
}

bool stopGroup(const scm::ServiceRecord& record, int stopMs)
{
    // If no signal could be sent there is nothing to wait for, and one check tells whether the
    // group has already ended.
    if (!signalGroup(record, SIGTERM))
        return waitForGroupEnd(record, 0);
    if (waitForGroupEnd(record, stopMs))
        return true;
    signalGroup(record, SIGKILL);
    // The result is false only when live members remain after SIGKILL and this second wait.
    return waitForGroupEnd(record, kKillWaitMs);
}
