#pragma once
// One registered service as the stand-ins keep it in services/<lower-case name>.yml.

#include <cstdint>
#include <string>

namespace scm {

enum class StartType { Auto, Demand };

// Exit codes that sc reports for a service that is not running.
constexpr uint32_t kExitNeverStarted = 1077;
constexpr uint32_t kExitEndedUnasked = 1067;

struct ServiceRecord {
    std::string name;        // as given to sc create
    std::string displayName;
    std::string binPath;     // the command line as given
    StartType startType = StartType::Demand;
    int readyPort = 0;       // ready= tcp:<port>; 0 when not given

    // The last process started, identified by pid, start time (clock ticks after boot,
    // field 22 of /proc/PID/stat) and boot id, so a reused pid is never mistaken for it.
    int64_t pid = 0;
    uint64_t startTime = 0;
    std::string bootId;

    bool stopRequested = false;
    // What sc reports while the service is not running: 1077 before the first start,
    // 1067 when the process ends without being asked, 0 after a requested stop.
    uint32_t exitCode = kExitNeverStarted;
    bool deletePending = false;
    std::string forcedState;  // empty, a state name or "UNREADABLE"
};

std::string recordToYaml(const ServiceRecord& record);
// Throws std::runtime_error naming the line and column (counted from 1) of a fault.
ServiceRecord recordFromYaml(const std::string& text);

} // namespace scm
