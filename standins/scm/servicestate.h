#pragma once
// The state of a registered service, computed from its record at each query, as Windows'
// service manager would report it.

#include <cstdint>
#include <optional>
#include <string>

namespace scm {

struct ServiceRecord;

enum ServiceStateCode {
    kStopped = 1,
    kStartPending = 2,
    kStopPending = 3,
    kRunning = 4,
    kContinuePending = 5,
    kPausePending = 6,
    kPaused = 7,
};

// The forced "state" that makes the status unreadable.
extern const char* const kUnreadable;

const char* stateName(int state);
std::optional<int> stateFromName(const std::string& name);
bool isPendingState(int state);

struct ServiceStatus {
    int state = kStopped;
    uint32_t exitCode = 0;  // WIN32_EXIT_CODE
    int64_t pid = 0;        // the running process, else 0
    bool alive = false;     // the recorded process runs (whatever a forced state says)
    bool unreadable = false;
};

// True when the recorded process is the one started: alive, not a zombie, same start
// time, same boot.
bool isRecordedProcessAlive(const ServiceRecord& record);

// 1. a forced state; 2. alive: START_PENDING during the settle time and, with ready=,
// until the port listens, STOP_PENDING after a stop request, else RUNNING; 3. STOPPED.
ServiceStatus evaluateService(const ServiceRecord& record);

// Deleted services vanish once their process is gone.
bool hasVanished(const ServiceRecord& record);

// RIGDOCK_SCM_SETTLE_MS (default 1500) and RIGDOCK_SCM_STOP_MS (default 30000).
int settleMs();
int stopMs();

} // namespace scm
