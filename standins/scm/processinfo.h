#pragma once
// What /proc tells about a process: enough to know whether a recorded pid still names the
// process the stand-ins started.

#include <cstdint>
#include <optional>
#include <string>

namespace scm {

struct ProcessStat {
    char state = '?';        // R, S, D, Z, ...
    int64_t processGroup = 0;
    uint64_t startTime = 0;  // clock ticks after boot
};

// Empty when the process does not exist (or its stat cannot be read).
std::optional<ProcessStat> readProcessStat(int64_t pid);
// Parses the text of /proc/PID/stat. The command name may hold blanks and ")", so the
// fields are counted after the last ")".
std::optional<ProcessStat> parseProcessStat(const std::string& text);

// The kernel's boot id; empty when unreadable.
std::string currentBootId();

// Milliseconds since a process with that start time began.
int64_t processAgeMs(uint64_t startTime);

// True while some process of the group is alive and not a zombie.
bool groupHasLiveMembers(int64_t processGroup);

} // namespace scm
