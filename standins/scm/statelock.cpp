#include "statelock.h"

#include "statefolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

namespace scm {

namespace {

constexpr int kPollMs = 5;

void sleepMs(int ms)
{
    timespec pause {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

} // namespace

std::optional<StateLock> StateLock::acquire(const StateFolder& folder, std::string* error)
{
    const std::string path = folder.lockPath();
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid()) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Polling keeps the wait bounded: a holder that hangs must not hang every stand-in.
    for (int waited = 0; waited <= kWaitMs; waited += kPollMs) {
        if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            return StateLock(std::move(fd));
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *error = "cannot lock " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        sleepMs(kPollMs);
    }
    *error = path + " stays locked by another process";
    return std::nullopt;
}

StateLock::~StateLock()
{
    if (m_fd.isValid())
        flock(m_fd.get(), LOCK_UN);
}

} // namespace scm
