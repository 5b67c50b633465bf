#pragma once
// Starting and signalling service processes. The safety rule: a process group is signalled
// only when its id is the recorded pid, the record is from this boot, and the process with
// that pid is the recorded one or is gone (Linux reuses no pid while a live group has it
// as its id). Nothing else is ever signalled.

#include <string>

namespace scm {
class StateFolder;
struct ServiceRecord;
} // namespace scm

struct LaunchOutcome {
    bool started = false;
    int windowsError = 0;  // 2 when the program cannot be found or run
    std::string reason;
};

// Starts the service in a session of its own, input from /dev/null, output to its log, no
// other descriptor; fills the record's pid, start time and boot id. Does not wait.
LaunchOutcome launchService(const scm::StateFolder& folder, scm::ServiceRecord& record);

bool maySignalGroup(const scm::ServiceRecord& record);
// Signals the recorded group when the safety rule allows it; true when it did.
bool signalGroup(const scm::ServiceRecord& record, int signal);
// Waits up to ms for every process of the recorded group to be gone; true when gone.
bool waitForGroupEnd(const scm::ServiceRecord& record, int ms);

constexpr int kKillWaitMs = 5000;

// SIGTERM, up to the stop time, then SIGKILL and up to 5 s. True when the group is gone.
bool stopGroup(const scm::ServiceRecord& record, int stopMs);
