/*
 * Scans /proc for processes whose executable has a given name and lies below a given folder, and
 * kills them with SIGKILL. Each candidate is checked by its executable link, pinned with a process
 * descriptor where the kernel offers one, checked again and only then signalled. The descriptors
 * of the signalled processes are kept until the scan is over, and the waiting happens afterwards,
 * so one slow exit does not delay the signals to the others.
 */
#include "processkill.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr int kEndWaitMs = 2000;

// Owns one file descriptor and closes it once, which is why copying is deleted. A negative value
// means there is none and is left alone, so a failed open can be stored as it is.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Empty when the link cannot be read, as for a kernel thread, a process that has ended or one this
// user may not inspect; the caller then skips the process.
std::optional<std::string> executableOf(pid_t pid)
{
    char target[PATH_MAX] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return std::nullopt;
    return std::string(target, size_t(length));
}

// The folder as the kernel names executables: symbolic links resolved, ending with "/".
std::string canonicalFolder(const std::string& folder)
{
    // With a null buffer realpath allocates the result, which must go back through free. When it
    // fails, for instance because the folder no longer exists, the folder is used as given.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
    std::string canonical = resolved ? std::string(resolved.get()) : folder;
    if (canonical.empty() || canonical.back() != '/')
        canonical += '/';
    return canonical;
}

// The folder must end with "/", otherwise "/opt/a" would also match "/opt/ab/tool". With "/opt/a/"
// and "tool", "/opt/a/bin/tool" matches: the first seven characters agree and the text after the
// last slash is the name.
bool matches(const std::string& executable, const std::string& folder, const std::string& fileName)
{
    if (executable.compare(0, folder.size(), folder) != 0)
        return false;
    return executable.substr(executable.rfind('/') + 1) == fileName;
}

std::vector<pid_t> processIds()
{
    std::vector<pid_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    while (proc) {
        const dirent* entry = ::readdir(proc.get());
        if (!entry)
            break;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are a positive number throughout are processes; "self" stops the
        // conversion at its first letter and is passed over.
        if (*entry->d_name && !*end && pid > 0)
            pids.push_back(pid_t(pid));
    }
    return pids;
}

// A descriptor of the process itself, so that a pid reused between the check and the signal
// cannot hit another process. -1 where the kernel has none (before 5.3).
int openProcess(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool sendKill(pid_t pid, int pidfd)
{
#ifdef SYS_pidfd_send_signal
    // Without a descriptor the signal goes to the pid itself. False means that nothing was
    // signalled, for example because the process had already ended.
    if (pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
#endif
    (void)pidfd;
    return ::kill(pid, SIGKILL) == 0;
}

// A process descriptor turns readable once the process has ended.
void waitForEnd(int pidfd)
{
    if (pidfd < 0)
        return;
    pollfd ended {pidfd, POLLIN, 0};
    // An interrupted poll starts again with the full timeout; a timeout returns 0 and ends the
    // wait without an error.
    while (::poll(&ended, 1, kEndWaitMs) < 0 && errno == EINTR) {
    }
}

} // namespace

int killProcessesBelow(const std::string& folder, const std::string& fileName)
{
    if (folder.empty() || fileName.empty())
        return 0;
    const std::string below = canonicalFolder(folder);
    const pid_t self = ::getpid();
    std::vector<std::unique_ptr<Descriptor>> signalled;
    for (const pid_t pid : processIds()) {
        if (pid == self)
            continue;
        const std::optional<std::string> executable = executableOf(pid);
        if (!executable || !matches(*executable, below, fileName))
            continue;
        // The descriptor has to be opened before the second check. If the pid changed hands
        // earlier, the check sees the new program; if the process ends later, the signal through
        // the descriptor fails instead of reaching a successor.
        auto process = std::make_unique<Descriptor>(openProcess(pid));
        // Checked again through the pinned process: the pid may have been reused meanwhile.
        const std::optional<std::string> again = executableOf(pid);
        if (!again || !matches(*again, below, fileName) || !sendKill(pid, process->get()))
            continue;
        signalled.push_back(std::move(process));
    }
    for (const std::unique_ptr<Descriptor>& process : signalled)
        waitForEnd(process->get());
    return int(signalled.size());
}

} // namespace platform
