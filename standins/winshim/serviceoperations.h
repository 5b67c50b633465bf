#pragma once
// The service manager's operations on one state folder, shared by sc, net and scsim. Each
// changing operation holds the state lock for its read-modify-write and never waits under it.
// A forced state is judged like a real one, and every control request (start, stop,
// delete) clears it.

#include "servicerecord.h"
#include "servicestate.h"

#include <cstdint>
#include <string>

namespace scm {
class StateFolder;
}

struct Operation {
    uint32_t error = 0;     // the Windows error, 0 on success
    std::string call;       // the failing call, as sc names it
    std::string fault;      // set when the command cannot go on at all (an unreadable record, the lock)
    scm::ServiceRecord record;
    scm::ServiceStatus status;

    bool succeeded() const { return error == 0 && fault.empty(); }
};

struct CreateRequest {
    std::string name;
    std::string binPath;
    std::string displayName;  // empty: the name
    scm::StartType startType = scm::StartType::Demand;
    int readyPort = 0;
};

// queryCall names the call for a missing service: query and queryex say
// "EnumQueryServicesStatus:OpenService", qc "OpenService".
Operation queryService(const scm::StateFolder& folder, const std::string& name, const std::string& queryCall);
Operation createService(const scm::StateFolder& folder, const CreateRequest& request);
// Starts the process; does not wait for it.
Operation startService(const scm::StateFolder& folder, const std::string& name);
// Records the stop request and sends SIGTERM to the group; does not wait.
Operation requestStop(const scm::StateFolder& folder, const std::string& name);
// A running service is marked and vanishes once stopped. An unreadable record is moved aside.
Operation deleteService(const scm::StateFolder& folder, const std::string& name);
// Removes the records of deleted services that have stopped.
void sweepVanished(const scm::StateFolder& folder);
