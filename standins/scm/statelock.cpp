/*
 * Takes the lock by trying without blocking and sleeping between tries until a deadline passes.
 * The returned object owns the open descriptor, so the lock lasts as long as that object and
 * travels with it when moved.
 */
#include "statelock.h"

#include "clock.h"
#include "statefolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace scm {

namespace {

constexpr int kPollMs = 5;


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
    const int64_t deadline = monotonicMs() + kWaitMs;
    while (monotonicMs() <= deadline) {
        if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            return StateLock(std::move(fd));
        // EWOULDBLOCK means another holder and EINTR a signal; both lead to another try, and other
        // errors end the wait at once.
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
    // A moved-from object has no descriptor left to unlock.
    if (m_fd.isValid())
        flock(m_fd.get(), LOCK_UN);
}

} // namespace scm
