#pragma once
// The exclusive lock that every read-modify-write of the state folder holds. It is an
// flock on the folder's "lock" file through a close-on-exec descriptor, so a service
// started while it is held does not inherit it. Holders never keep it across a wait.

#include "uniquefd.h"

#include <optional>
#include <string>

namespace scm {

class StateFolder;

class StateLock {
public:
    // Waits up to kWaitMs for the lock. Empty on failure, with the reason in *error.
    static std::optional<StateLock> acquire(const StateFolder& folder, std::string* error);

    StateLock(StateLock&&) = default;
    StateLock& operator=(StateLock&&) = default;
    ~StateLock();

    static constexpr int kWaitMs = 10000;

private:
    explicit StateLock(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

} // namespace scm
