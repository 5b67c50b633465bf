// scsim: the test and maintenance side of the stand-ins' service manager.
//   scsim force NAME STATE   a state (or UNREADABLE) that wins until the next control request
//   scsim reset              stops every service of the folder and clears the folder, its
//                            logs, stored values and switch files
//   scsim list               name, state, pid and binPath of each service

#include "clock.h"
#include "serviceprocess.h"
#include "servicename.h"
#include "servicestate.h"
#include "servicestore.h"
#include "statelock.h"
#include "text.h"
#include "toolcall.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace {

const char* const kUsage = "usage: scsim force NAME STATE | scsim reset | scsim list";

int usage(const std::string& problem)
{
    std::fprintf(stderr, "scsim: %s\r\n%s\r\n", problem.c_str(), kUsage);
    return 1;
}

// Returns the failure status so that callers can report and leave in one statement, or keep it and
// go on.
int complain(const std::string& problem)
{
    std::fprintf(stderr, "scsim: %s\r\n", problem.c_str());
    return 1;
}

int force(const scm::StateFolder& folder, const std::string& name, const std::string& state)
{
    // UNREADABLE is compared apart from the names stateFromName knows. Both argument checks run
    // before the lock is taken, so bad input never touches the folder.
    if (state != scm::kUnreadable && !scm::stateFromName(state))
        return usage("unknown state " + state + " (STOPPED, START_PENDING, STOP_PENDING, RUNNING, "
                     "CONTINUE_PENDING, PAUSE_PENDING, PAUSED or UNREADABLE)");
    if (!scm::isValidServiceName(name))
        return complain("not a valid service name: " + name);
    std::string error;
    // Held until the function returns, so no other holder of the lock can change the record
    // between the load and the save.
    const auto lock = scm::StateLock::acquire(folder, &error);
    if (!lock)
        return complain(error);
    const scm::ServiceStore store(folder);
    scm::RecordLoad loaded = store.load(name);
    if (loaded.kind == scm::RecordLoad::Kind::Missing)
        return complain("no service " + name);
    if (loaded.kind == scm::RecordLoad::Kind::Bad)
        return complain("cannot read the service record " + loaded.error);
    // Replaces an earlier forced state; the rest of the record is saved back as it was loaded.
    loaded.record.forcedState = state;
    return store.save(loaded.record, &error) ? 0 : complain(error);
}

// Takes no lock, so the output is a view of records that may change while it is printed.
int list(const scm::StateFolder& folder)
{
    const scm::ServiceStore store(folder);
    int status = 0;
    for (const std::string& path : store.recordFiles()) {
        const scm::RecordLoad loaded = store.loadFile(path);
        if (loaded.kind == scm::RecordLoad::Kind::Bad) {
            // One bad record makes the exit status 1 but does not hide the services after it.
            status = complain("cannot read the service record " + loaded.error);
            continue;
        }
        // Deleted services that have stopped are left out even though their records may still
        // exist, because list does not sweep them.
        if (loaded.kind != scm::RecordLoad::Kind::Found || scm::hasVanished(loaded.record))
            continue;
        const scm::ServiceStatus service = scm::evaluateService(loaded.record);
        const char* state = service.unreadable ? scm::kUnreadable : scm::stateName(service.state);
        printLine(stdout, loaded.record.name + " " + state + " " + std::to_string(service.pid) + " "
                      + loaded.record.binPath);
    }
    return status;
}

void removeFilesIn(const std::string& folder)
{
    // A folder that cannot be opened gives a null pointer: the loop is not entered and closedir is
    // not called.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    while (dir) {
        const dirent* entry = readdir(dir.get());
        if (!entry)
            break;
        // The test skips "." and ".." along with other names that start with a dot. Subfolders
        // stay, since unlink does not remove a directory.
        if (entry->d_name[0] != '.')
            unlink((folder + "/" + entry->d_name).c_str());
    }
}

// Sends the stop to every service under the lock; unreadable records are moved aside.
std::vector<scm::ServiceRecord> signalAll(const scm::ServiceStore& store)
{
    std::vector<scm::ServiceRecord> records;
    for (const std::string& path : store.recordFiles()) {
        const scm::RecordLoad loaded = store.loadFile(path);
        std::string error;
        // An empty result from moveAside means that it failed. The problem is printed, and the
        // remaining services still get their signal.
        if (loaded.kind == scm::RecordLoad::Kind::Bad && store.moveAside(path, &error).empty())
            complain(error);
        if (loaded.kind != scm::RecordLoad::Kind::Found)
            continue;
        signalGroup(loaded.record, SIGTERM);
        // Kept whether or not the signal could be sent, so that reset also removes the records of
        // services that had already ended.
        records.push_back(loaded.record);
    }
    return records;
}

// Every service is stopped by the stop rule, all at once, and then the folder is cleared.
int reset(const scm::StateFolder& folder)
{
    const scm::ServiceStore store(folder);
    std::string error;
    std::vector<scm::ServiceRecord> records;
    {
        // The lock lives only in this block. The waits below can take seconds, and holding it
        // there would block the other commands for that long.
        const auto lock = scm::StateLock::acquire(folder, &error);
        if (!lock)
            return complain(error);
        records = signalAll(store);
    }
    int status = 0;
    // One stop time for all of them together, not one after the other.
    const int64_t stopDeadline = scm::monotonicMs() + scm::stopMs();
    // Each wait gets what is left of the common time. With a stop time of 5000 ms, a first service
    // that takes 3000 leaves 2000 for the second. Once the time is used up the wait is 0, which
    // still checks the group once before SIGKILL.
    for (const scm::ServiceRecord& record : records) {
        if (!waitForGroupEnd(record, int(std::max<int64_t>(0, stopDeadline - scm::monotonicMs()))))
            signalGroup(record, SIGKILL);
    }
    // Set after the last SIGKILL has been sent, so time spent on the stop phase does not shorten
    // this one.
    const int64_t killDeadline = scm::monotonicMs() + kKillWaitMs;
    for (const scm::ServiceRecord& record : records) {
        // A group that survives is reported and makes the status 1, but the clearing below goes
        // on.
        if (!waitForGroupEnd(record, int(std::max<int64_t>(0, killDeadline - scm::monotonicMs()))))
            status = complain("the processes of " + record.name + " do not end");
    }
    // Taken again because the first lock ended before the waits; removing the records and files is
    // a change of the folder like any other.
    const auto lock = scm::StateLock::acquire(folder, &error);
    if (!lock)
        return complain(error);
    for (const scm::ServiceRecord& record : records)
        store.remove(record, &error);
    removeFilesIn(folder.logsDir());
    removeFilesIn(folder.envDir());
    removeFilesIn(folder.knobsDir());
    return status;
}

} // namespace

int runScsim(const ToolCall& call)
{
    const std::vector<std::string>& arguments = call.arguments;
    if (arguments.empty())
        return usage("no verb given");
    std::string reason;
    const auto& folder = stateFolder(&reason);
    if (!folder)
        return complain("the state folder is unusable: " + reason);
    const std::string verb = lowerText(arguments[0]);
    // Only the verb is lowered; the name and the state are passed on as typed. A known verb with
    // the wrong number of words falls through to the usage message.
    if (verb == "force" && arguments.size() == 3)
        return force(*folder, arguments[1], arguments[2]);
    if (verb == "reset" && arguments.size() == 1)
        return reset(*folder);
    if (verb == "list" && arguments.size() == 1)
        return list(*folder);
    return usage("unknown verb or wrong arguments: " + arguments[0]);
}
