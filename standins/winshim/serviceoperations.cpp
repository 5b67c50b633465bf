/*
 * Carries out the service commands on stored records and the processes behind them. A changing
 * operation takes the lock, sweeps deleted services that have stopped, loads the record, judges
 * whether the request is allowed, and then acts and saves. Results travel in one Operation: an
 * error is an answer Windows would give, a fault means that the command could not be carried out.
 * Queries skip the lock and the sweep. The order of saving and signalling matters, because later
 * commands learn about a process only from its record.
 */
#include "serviceoperations.h"

#include "serviceprocess.h"
#include "servicename.h"
#include "servicestore.h"
#include "statefolder.h"
#include "statelock.h"
#include "windowserrors.h"

#include <csignal>
#include <optional>

namespace {

Operation failure(uint32_t error, const std::string& call)
{
    Operation operation;
    operation.error = error;
    operation.call = call;
    return operation;
}

Operation fault(const std::string& text)
{
    Operation operation;
    operation.fault = text;
    return operation;
}

// Loads the named service for an operation: a name that is not valid, a missing service
// and an unreadable record end it at once.
Operation loadForOperation(const scm::ServiceStore& store, const std::string& name, const std::string& missingCall)
{
    // missingCall names the call for an invalid name as well as for a missing service. The name is
    // checked before the store is asked for it.
    if (!scm::isValidServiceName(name))
        return failure(kErrorInvalidName, missingCall);
    const scm::RecordLoad loaded = store.load(name);
    if (loaded.kind == scm::RecordLoad::Kind::Missing)
        return failure(kErrorServiceDoesNotExist, missingCall);
    if (loaded.kind == scm::RecordLoad::Kind::Bad)
        return fault("cannot read the service record " + loaded.error);
    Operation operation;
    operation.record = loaded.record;
    // The status is worked out afresh from the record on each load, so the checks that follow
    // judge the service as it is now.
    operation.status = scm::evaluateService(loaded.record);
    return operation;
}

// The error a control request gets from the service's current state, 0 when it may go on.
uint32_t startRefusal(const Operation& loaded, std::string* call)
{
    *call = "StartService";
    // Deletion is tested before the state, so a marked service gives this error whether it is
    // running, pending or unreadable.
    if (loaded.record.deletePending)
        return kErrorServiceMarkedForDelete;
    if (loaded.status.unreadable) {
        *call = "QueryServiceStatus";
        return kErrorAccessDenied;
    }
    // Anything but a stopped service counts as already running, including a pending or paused one.
    return loaded.status.state == scm::kStopped ? 0u : uint32_t(kErrorServiceAlreadyRunning);
}

uint32_t stopRefusal(const Operation& loaded, std::string* call)
{
    *call = "ControlService";
    if (loaded.record.deletePending)
        return kErrorServiceMarkedForDelete;
    if (loaded.status.unreadable) {
        *call = "QueryServiceStatus";
        return kErrorAccessDenied;
    }
    if (loaded.status.state == scm::kStopped)
        return kErrorServiceNotActive;
    // Pending states are refused. A running or paused service gives 0, which lets the stop go on.
    return scm::isPendingState(loaded.status.state) ? uint32_t(kErrorServiceCannotAcceptControl) : 0u;
}

// On failure the message becomes the operation's fault, so succeeded() turns false and callers
// need not return the error separately.
bool save(const scm::ServiceStore& store, const scm::ServiceRecord& record, Operation* operation)
{
    std::string error;
    if (store.save(record, &error))
        return true;
    operation->fault = error;
    return false;
}

// A refused control request still ends a forced state.
Operation refuse(const scm::ServiceStore& store, Operation loaded, uint32_t error, const std::string& call)
{
    // Works on its own copy of the operation and writes the record only when there is a forced
    // state to clear. If that save fails, the result carries a fault as well as the refusal.
    if (!loaded.record.forcedState.empty()) {
        loaded.record.forcedState.clear();
        save(store, loaded.record, &loaded);
    }
    loaded.error = error;
    loaded.call = call;
    return loaded;
}

// The caller must keep the returned lock in a variable for as long as it works on the folder,
// since the lock ends with the object. An empty result means that operation->fault is set.
std::optional<scm::StateLock> lockFolder(const scm::StateFolder& folder, Operation* operation)
{
    std::string error;
    std::optional<scm::StateLock> lock = scm::StateLock::acquire(folder, &error);
    if (!lock)
        operation->fault = error;
    return lock;
}

} // namespace

Operation queryService(const scm::StateFolder& folder, const std::string& name, const std::string& queryCall)
{
    Operation operation = loadForOperation(scm::ServiceStore(folder), name, queryCall);
    // Only the error and the call are set here; record and status stay filled, and sc qc depends
    // on that to print the configuration.
    if (operation.succeeded() && operation.status.unreadable) {
        operation.error = kErrorAccessDenied;
        operation.call = "QueryServiceStatus";
    }
    return operation;
}

Operation createService(const scm::StateFolder& folder, const CreateRequest& request)
{
    if (!scm::isValidServiceName(request.name))
        return failure(kErrorInvalidName, "CreateService");
    Operation operation;
    const auto lock = lockFolder(folder, &operation);
    if (!lock)
        return operation;
    const scm::ServiceStore store(folder);
    // Must come before the load: a deleted service that has since stopped would otherwise still
    // hold its name and make the create fail.
    store.removeVanished();
    const scm::RecordLoad existing = store.load(request.name);
    if (existing.kind == scm::RecordLoad::Kind::Bad)
        return fault("cannot read the service record " + existing.error);
    // A name whose service is marked for deletion but still alive is refused with its own error
    // until the service ends.
    if (existing.kind == scm::RecordLoad::Kind::Found)
        return failure(existing.record.deletePending ? kErrorServiceMarkedForDelete : kErrorServiceExists,
                       "CreateService");
    scm::ServiceRecord& record = operation.record;
    record.name = request.name;
    record.displayName = request.displayName.empty() ? request.name : request.displayName;
    record.binPath = request.binPath;
    record.startType = request.startType;
    record.readyPort = request.readyPort;
    // Only the record is written; no process starts here, whatever the start type. A failed save
    // comes back as the fault.
    save(store, record, &operation);
    return operation;
}

Operation startService(const scm::StateFolder& folder, const std::string& name)
{
    Operation locking;
    const auto lock = lockFolder(folder, &locking);
    if (!lock)
        return locking;
    const scm::ServiceStore store(folder);
    store.removeVanished();
    Operation operation = loadForOperation(store, name, "OpenService");
    if (!operation.succeeded())
        return operation;
    std::string call;
    // A refusal of 0 skips the branch. Anything else ends the command before a process is
    // launched.
    if (const uint32_t refusal = startRefusal(operation, &call))
        return refuse(store, operation, refusal, call);
    scm::ServiceRecord& record = operation.record;
    const LaunchOutcome launched = launchService(folder, record);
    // launchService leaves the record alone when it fails, so refuse can save at most the clearing
    // of the forced state and not a half-filled process identity.
    if (!launched.started)
        return refuse(store, operation, launched.windowsError, "StartService");
    // The forced state must go before the evaluation below, or it would still count after the
    // start.
    record.forcedState.clear();
    record.stopRequested = false;
    // Written at the start, while the process is alive, and replaced by 0 in requestStop. Without
    // a stop request this value therefore stays in the record after the process ends.
    record.exitCode = scm::kExitEndedUnasked;
    if (save(store, record, &operation))
        operation.status = scm::evaluateService(record);
    return operation;
}

Operation requestStop(const scm::StateFolder& folder, const std::string& name)
{
    Operation locking;
    const auto lock = lockFolder(folder, &locking);
    if (!lock)
        return locking;
    const scm::ServiceStore store(folder);
    store.removeVanished();
    Operation operation = loadForOperation(store, name, "OpenService");
    if (!operation.succeeded())
        return operation;
    std::string call;
    if (const uint32_t refusal = stopRefusal(operation, &call))
        return refuse(store, operation, refusal, call);
    scm::ServiceRecord& record = operation.record;
    record.forcedState.clear();
    record.stopRequested = true;
    record.exitCode = 0;
    // The signal goes out only after the request is stored. If the save fails, the process is left
    // running rather than ended with no request on record.
    if (save(store, record, &operation))
        signalGroup(record, SIGTERM);
    operation.status = scm::evaluateService(record);
    return operation;
}

Operation deleteService(const scm::StateFolder& folder, const std::string& name)
{
    Operation locking;
    const auto lock = lockFolder(folder, &locking);
    if (!lock)
        return locking;
    const scm::ServiceStore store(folder);
    store.removeVanished();
    // An unreadable record must be handled before loadForOperation, which would end the command
    // with a fault. The name is checked first because it is used to form the record's path.
    if (scm::isValidServiceName(name) && store.load(name).kind == scm::RecordLoad::Kind::Bad) {
        Operation operation;
        store.moveAside(folder.recordPath(name), &operation.fault);
        return operation;
    }
    Operation operation = loadForOperation(store, name, "OpenService");
    if (!operation.succeeded())
        return operation;
    if (operation.record.deletePending)
        return failure(kErrorServiceMarkedForDelete, "DeleteService");
    scm::ServiceRecord& record = operation.record;
    record.forcedState.clear();
    // With no live process the record can go at once. Otherwise it stays, marked, so that the
    // process can still be found, and a later sweep removes it.
    if (!operation.status.alive) {
        store.remove(record, &operation.fault);
        return operation;
    }
    record.deletePending = true;
    save(store, record, &operation);
    return operation;
}

void sweepVanished(const scm::StateFolder& folder)
{
    std::string ignored;
    // Without the lock the sweep is skipped silently. Nothing is lost, because create, start, stop
    // and delete each sweep as well.
    if (const auto lock = scm::StateLock::acquire(folder, &ignored))
        scm::ServiceStore(folder).removeVanished();
}
