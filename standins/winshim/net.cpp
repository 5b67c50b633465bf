// net start / net stop: start or stop a service and wait for the outcome, with the texts
// and help numbers Windows prints.

#include "clock.h"
#include "serviceoperations.h"
#include "serviceprocess.h"
#include "servicestore.h"
#include "text.h"
#include "toolcall.h"
#include "windowserrors.h"

#include <csignal>
#include <cstdio>

namespace {

// With a look every 50 ms this allows at most about 600 looks before the service counts as silent.
constexpr int kStartWaitMs = 30000;
constexpr int kPollMs = 50;
constexpr int kFailure = 2;


// Refusals go to standard output with exit code 2, while a wrong command line goes to standard
// error with 1 (see usage).
int fail(const std::vector<std::string>& lines)
{
    printLines(stdout, lines);
    return kFailure;
}

// Takes the lines by value, so callers can pass a literal list and get it back with a blank line
// and the help line added.
std::vector<std::string> withHelp(std::vector<std::string> lines, int helpNumber)
{
    lines.push_back("");
    lines.push_back("More help is available by typing NET HELPMSG " + std::to_string(helpNumber) + ".");
    return lines;
}

std::vector<std::string> systemError(uint32_t code)
{
    return {"System error " + std::to_string(code) + " has occurred.", "", errorSentence(code)};
}

int usage(const std::string& problem)
{
    std::fprintf(stderr, "net: %s\r\nusage: net start NAME | net stop NAME\r\n", problem.c_str());
    return 1;
}

// For an operation that failed with a text of its own instead of a Windows error number.
int reportFault(const Operation& operation)
{
    std::fprintf(stderr, "net: %s\r\n", operation.fault.c_str());
    return kFailure;
}

// Silent means that the service was alive at each look but had not reported running when the time
// was up.
enum class StartOutcome { Running, Ended, Silent };

// Loads the record anew in each round, because the service's progress shows up there and not in
// the copy startService returned.
StartOutcome waitForRunning(const scm::StateFolder& folder, const std::string& name)
{
    const scm::ServiceStore store(folder);
    const int64_t deadline = scm::monotonicMs() + kStartWaitMs;
    while (scm::monotonicMs() < deadline) {
        // Sleeping first gives the new process a moment before the first look.
        scm::sleepMs(kPollMs);
        const scm::RecordLoad loaded = store.load(name);
        // A record that is gone or unreadable cannot become running, so there is no point in
        // waiting on.
        if (loaded.kind != scm::RecordLoad::Kind::Found)
            return StartOutcome::Ended;
        const scm::ServiceStatus status = scm::evaluateService(loaded.record);
        // Tested before the state, so that a process that died after reporting running does not
        // pass for a started one.
        if (!status.alive)
            return StartOutcome::Ended;
        if (status.state == scm::kRunning)
            return StartOutcome::Running;
    }
    return StartOutcome::Silent;
}

// Two errors have wording and a help number of their own; the others get the general "System
// error" text with their number.
int startRefused(const Operation& operation)
{
    if (operation.error == kErrorServiceDoesNotExist)
        return fail(withHelp({"The service name is invalid."}, 2185));
    if (operation.error == kErrorServiceAlreadyRunning)
        return fail(withHelp({"The requested service has already been started."}, 2182));
    return fail(systemError(operation.error));
}

int netStart(const scm::StateFolder& folder, const std::string& name)
{
    const Operation operation = startService(folder, name);
    // The fault is looked at before the error number, since a fault has its own text to print.
    if (!operation.fault.empty())
        return reportFault(operation);
    if (operation.error != 0)
        return startRefused(operation);
    // The messages show the display name, while the lookups go by the service name.
    const std::string display = operation.record.displayName;
    switch (waitForRunning(folder, name)) {
    case StartOutcome::Running:
        printLines(stdout, {"The " + display + " service is starting.",
                            "The " + display + " service was started successfully.", ""});
        return 0;
    case StartOutcome::Ended:
        return fail(withHelp({"The " + display + " service is starting.", "The " + display + " service could not be started.",
                              "", "The service did not report an error."},
                             3534));
    // Leaves the switch for the 2186 message below.
    case StartOutcome::Silent:
        break;
    }
    return fail(withHelp({"The service is not responding to the control function."}, 2186));
}

int stopRefused(const Operation& operation)
{
    if (operation.error == kErrorServiceDoesNotExist)
        return fail(withHelp({"The service name is invalid."}, 2185));
    if (operation.error == kErrorServiceNotActive)
        return fail(withHelp({"The " + operation.record.displayName + " service is not started."}, 3521));
    return fail(systemError(operation.error));
}

// The stop request has sent SIGTERM; wait for it, then force the group down.
int netStop(const scm::StateFolder& folder, const std::string& name)
{
    const Operation operation = requestStop(folder, name);
    if (!operation.fault.empty())
        return reportFault(operation);
    if (operation.error != 0)
        return stopRefused(operation);
    const std::string display = operation.record.displayName;
    // First the service gets the configured time to end by itself. SIGKILL, which a process cannot
    // catch or ignore, follows if that was not enough, with a second bounded wait.
    bool stopped = waitForGroupEnd(operation.record, scm::stopMs());
    if (!stopped) {
        signalGroup(operation.record, SIGKILL);
        stopped = waitForGroupEnd(operation.record, kKillWaitMs);
    }
    // Done before the outcome is printed, and also when the group would not end.
    sweepVanished(folder);
    if (!stopped)
        return fail({"The " + display + " service is stopping.", "The " + display + " service could not be stopped."});
    printLines(stdout, {"The " + display + " service is stopping.", "The " + display + " service was stopped successfully.", ""});
    return 0;
}

} // namespace

int runNet(const ToolCall& call)
{
    const std::vector<std::string>& arguments = call.arguments;
    // arguments[2] is read just when there are three or more arguments, as two have been ruled out
    // and fewer take the other branch.
    if (arguments.size() != 2)
        return usage(arguments.size() < 2 ? "a verb and a service name are needed" : "unexpected argument " + arguments[2]);
    const bool starting = equalsIgnoringCase(arguments[0], "start");
    if (!starting && !equalsIgnoringCase(arguments[0], "stop"))
        return usage("unknown verb " + arguments[0]);
    std::string reason;
    const auto& folder = stateFolder(&reason);
    // The exact reason goes to standard error, while standard output gets the access denied text
    // that Windows would give, with exit code 2.
    if (!folder) {
        std::fprintf(stderr, "net: the state folder is unusable: %s\r\n", reason.c_str());
        return fail(systemError(kErrorAccessDenied));
    }
    return starting ? netStart(*folder, arguments[1]) : netStop(*folder, arguments[1]);
}
