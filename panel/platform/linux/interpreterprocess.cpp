#include "interpreterprocess.h"

#include "launch.h"
#include "uniquefd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform {

using scm::UniqueFd;

namespace {

constexpr int kCloseGraceMs = 1000;

struct SpawnActions {
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    posix_spawn_file_actions_t actions;
};

struct SpawnAttributes {
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    posix_spawnattr_t attributes;
};

bool makePipe(UniqueFd* readEnd, UniqueFd* writeEnd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd->reset(fds[0]);
    writeEnd->reset(fds[1]);
    return true;
}

// The panel's environment with the child's PATH in place of its own.
std::vector<std::string> childEnvironment(const std::string& childPath)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "PATH=", 5) != 0)
            entries.push_back(*entry);
    }
    entries.push_back("PATH=" + childPath);
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void sleepMs(int ms)
{
    timespec pause {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Standard input from input, standard output and error to output, nothing else open.
pid_t spawnChild(const LaunchPlan& plan, int input, int output)
{
    SpawnActions spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, input, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, output, 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, output, 2);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
    // The child must not inherit the ignored SIGPIPE: a pipeline in it relies on it. Its own
    // process group lets kill end whatever it started without touching the panel.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes.attributes, 0);
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv {plan.program};
    argv.insert(argv.end(), plan.arguments.begin(), plan.arguments.end());
    std::vector<std::string> envp = childEnvironment(plan.childPath);
    std::vector<char*> argvPointers = pointersTo(argv);
    std::vector<char*> envpPointers = pointersTo(envp);
    pid_t pid = 0;
    if (posix_spawn(&pid, plan.program.c_str(), &spawn.actions, &attributes.attributes, argvPointers.data(),
                    envpPointers.data()) != 0)
        return 0;
    return pid;
}

} // namespace

struct InterpreterProcess::Channels {
    UniqueFd input;   // the child's standard input, our write end
    UniqueFd output;  // the child's standard output and error, our read end
    pid_t pid = 0;    // 0 once reaped
    pid_t group = 0;  // kept after the reaping: what the child started may still run
};

InterpreterProcess::InterpreterProcess() = default;

InterpreterProcess::~InterpreterProcess()
{
    close();
}

bool InterpreterProcess::start(const std::string& toolDir, const std::string& program,
                               const std::vector<std::string>& arguments)
{
    if (m_channels)
        return false;
    const LaunchPlan plan = planLaunch(toolDir, program, arguments);
    if (!plan.startable)
        return false;
    // A write to a child that has gone must fail with EPIPE, not end the panel.
    signal(SIGPIPE, SIG_IGN);
    auto channels = std::make_unique<Channels>();
    UniqueFd childInput, childOutput;
    if (!makePipe(&childInput, &channels->input) || !makePipe(&channels->output, &childOutput))
        return false;
    channels->pid = spawnChild(plan, childInput.get(), childOutput.get());
    if (channels->pid <= 0)
        return false;
    channels->group = channels->pid;
    m_channels = std::move(channels);
    return true;
}

bool InterpreterProcess::write(const std::string& bytes)
{
    if (!m_channels || !m_channels->input.isValid())
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_channels->input.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool InterpreterProcess::peek(size_t* available)
{
    if (!m_channels)
        return false;
    pollfd watch {m_channels->output.get(), POLLIN, 0};
    if (poll(&watch, 1, 0) < 0 || (watch.revents & (POLLERR | POLLNVAL)))
        return false;
    int waiting = 0;
    if (ioctl(m_channels->output.get(), FIONREAD, &waiting) != 0)
        return false;
    // Once the writer is gone FIONREAD reads 0 for ever: that is the end, not "nothing yet".
    if (waiting == 0 && (watch.revents & POLLHUP)) {
        running();
        return false;
    }
    *available = size_t(waiting);
    return true;
}

std::optional<std::string> InterpreterProcess::read(size_t maxBytes)
{
    if (!m_channels)
        return std::nullopt;
    std::string buffer(maxBytes, '\0');
    ssize_t n = -1;
    do {
        n = ::read(m_channels->output.get(), buffer.data(), maxBytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::nullopt;
    buffer.resize(size_t(n));
    return buffer;
}

bool InterpreterProcess::running()
{
    if (!m_channels || m_channels->pid <= 0)
        return false;
    int status = 0;
    if (waitpid(m_channels->pid, &status, WNOHANG) == 0)
        return true;
    m_channels->pid = 0;
    return false;
}

int64_t InterpreterProcess::processId() const
{
    return m_channels ? m_channels->pid : 0;
}

void InterpreterProcess::close()
{
    if (!m_channels)
        return;
    // End of input asks the interpreter to leave; one that does not is killed.
    m_channels->input.reset();
    m_channels->output.reset();
    for (int waited = 0; running() && waited < kCloseGraceMs; waited += 10)
        sleepMs(10);
    if (running()) {
        ::kill(m_channels->pid, SIGKILL);
        waitpid(m_channels->pid, nullptr, 0);
    }
    m_channels.reset();
}

void InterpreterProcess::kill()
{
    if (!m_channels)
        return;
    // Linux gives no new process the id of a group that still has members, so the group
    // is safe to signal even after its leader was reaped.
    if (m_channels->group > 0)
        ::kill(-m_channels->group, SIGKILL);
    if (m_channels->pid > 0) {
        ::kill(m_channels->pid, SIGKILL);
        waitpid(m_channels->pid, nullptr, 0);
    }
    m_channels.reset();
}

} // namespace platform
