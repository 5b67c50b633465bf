/*
 * Derives the status of a service from its record and the machine at the moment of the call, and
 * writes nothing back. evaluateService first finds out whether the recorded process lives, then
 * lets a forced state decide, and only without one asks liveState about age and port. The time
 * settings are read from the environment at each use.
 */
#include "servicestate.h"

#include "processinfo.h"
#include "servicerecord.h"
#include "sockettable.h"

#include <cstdlib>
#include <cstring>

namespace scm {

const char* const kUnreadable = "UNREADABLE";

namespace {

const char* const kStateNames[] = {"STOPPED", "START_PENDING", "STOP_PENDING", "RUNNING",
                                   "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};

// A plain count of milliseconds, else the fallback: the settings must not be misread.
int millisecondsFromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    // Seven digits at most keep the value at or below 9999999, so atoi cannot overflow. "1500" is
    // taken; "-5", "1.5" and "2s" give the fallback.
    if (!text || !*text || std::strlen(text) > 7)
        return fallback;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return fallback;
    }
    return std::atoi(text);
}

int liveState(const ServiceRecord& record)
{
    // The stop request is tested first, so a process asked to stop while still settling shows
    // STOP_PENDING. The socket tables are read only after the settle time has passed.
    if (record.stopRequested)
        return kStopPending;
    if (processAgeMs(record.startTime) < settleMs())
        return kStartPending;
    if (record.readyPort > 0 && !isTcpPortListening(record.readyPort))
        return kStartPending;
    return kRunning;
}

} // namespace

const char* stateName(int state)
{
    // Codes start at 1 and the table at 0: kRunning is 4 and reads kStateNames[3].
    return state >= kStopped && state <= kPaused ? kStateNames[state - 1] : "UNKNOWN";
}

std::optional<int> stateFromName(const std::string& name)
{
    for (int state = kStopped; state <= kPaused; ++state) {
        if (name == kStateNames[state - 1])
            return state;
    }
    return std::nullopt;
}

bool isPendingState(int state)
{
    return state == kStartPending || state == kStopPending || state == kContinuePending
        || state == kPausePending;
}

bool isRecordedProcessAlive(const ServiceRecord& record)
{
    // Start times count from boot, so they identify a process only within the same boot; the boot
    // id is therefore compared before the pid is looked up.
    if (record.pid <= 0 || record.bootId.empty() || record.bootId != currentBootId())
        return false;
    const std::optional<ProcessStat> stat = readProcessStat(record.pid);
    return stat && stat->state != 'Z' && stat->state != 'X' && stat->startTime == record.startTime;
}

ServiceStatus evaluateService(const ServiceRecord& record)
{
    ServiceStatus status;
    status.alive = isRecordedProcessAlive(record);
    // These three fields are set before the forced state is looked at, so they describe the real
    // process even when the state is forced.
    status.pid = status.alive ? record.pid : 0;
    status.exitCode = status.alive ? 0 : record.exitCode;
    if (record.forcedState == kUnreadable) {
        status.unreadable = true;
        return status;
    }
    if (const std::optional<int> forced = stateFromName(record.forcedState)) {
        status.state = *forced;
        return status;
    }
    status.state = status.alive ? liveState(record) : kStopped;
    return status;
}

bool hasVanished(const ServiceRecord& record)
{
    return record.deletePending && !isRecordedProcessAlive(record);
}

int settleMs()
{
    return millisecondsFromEnvironment("RIGDOCK_SCM_SETTLE_MS", 1500);
}

int stopMs()
{
    return millisecondsFromEnvironment("RIGDOCK_SCM_STOP_MS", 30000);
}

} // namespace scm
