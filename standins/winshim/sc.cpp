// sc: query, queryex, qc, create, start, stop and delete, with Windows' reports and errors.

#include "scblocks.h"
#include "serviceoperations.h"
#include "text.h"
#include "toolcall.h"
#include "windowserrors.h"

#include <cstdio>
#include <functional>
#include <map>

namespace {

const char* const kUsage =
    "usage: sc query|queryex|qc|start|stop|delete NAME\r\n"
    "       sc create NAME binPath= <command line> [start= auto|demand] [DisplayName= <text>] [ready= tcp:<port>]";

// Callers return this result directly, so a malformed command ends with status 1 and leaves stdout
// empty.
int usage(const std::string& problem)
{
    std::fprintf(stderr, "sc: %s\r\n%s\r\n", problem.c_str(), kUsage);
    return 1;
}

// Callers build the success block before the outcome is known, so on failure it may hold default
// values and is simply dropped. The block, fault or failure chosen here decides both the text and
// the exit status.
int report(const Operation& operation, const std::vector<std::string>& success)
{
    // The fault is tested first because refuse() can hand back an operation with both set: the
    // refusal's error, and a fault from failing to save the cleared forced state.
    if (!operation.fault.empty()) {
        std::fprintf(stderr, "sc: %s\r\n", operation.fault.c_str());
        return 1;
    }
    if (operation.error != 0) {
        printLines(stdout, failureBlock(operation.call, operation.error));
        printLine(stdout, "");
        return exitStatusFor(operation.error);
    }
    printLines(stdout, success);
    printLine(stdout, "");
    return 0;
}

int query(const scm::StateFolder& folder, const std::string& name)
{
    const Operation operation = queryService(folder, name, "EnumQueryServicesStatus:OpenService");
    const scm::ServiceStatus& status = operation.status;
    return report(operation, queryBlock(operation.record.name, status.state, status.exitCode));
}

int queryEx(const scm::StateFolder& folder, const std::string& name)
{
    const Operation operation = queryService(folder, name, "EnumQueryServicesStatus:OpenService");
    const scm::ServiceStatus& status = operation.status;
    return report(operation, queryExBlock(operation.record.name, status.state, status.exitCode, status.pid));
}

int queryConfig(const scm::StateFolder& folder, const std::string& name)
{
    // queryService fills the record before it judges the status, so the configuration is available
    // even when the status part fails.
    Operation operation = queryService(folder, name, "OpenService");
    // The configuration stays readable when the status does not.
    if (operation.error == kErrorAccessDenied) {
        // In queryService this error comes only from an unreadable status; an invalid name and a
        // missing service carry other codes and still reach report as failures. Clearing it makes
        // report print the configuration and return 0.
        operation.error = 0;
        operation.call.clear();
    }
    return report(operation, configBlock(operation.record));
}

int start(const scm::StateFolder& folder, const std::string& name)
{
    const Operation operation = startService(folder, name);
    // The state shown is fixed, not the one startService evaluated, so a service that is already
    // up still reads as pending here. The pid is the one launchService put in the record.
    return report(operation, queryExBlock(operation.record.name, scm::kStartPending, 0, operation.record.pid));
}

int stop(const scm::StateFolder& folder, const std::string& name)
{
    const Operation operation = requestStop(folder, name);
    // As in start, the block shows a fixed pending state, even if the process has ended by the
    // time it prints.
    return report(operation, queryBlock(operation.record.name, scm::kStopPending, 0));
}

int remove(const scm::StateFolder& folder, const std::string& name)
{
    return report(deleteService(folder, name), {"[SC] DeleteService SUCCESS"});
}

// Leaves *port untouched when the value is refused, so the request keeps its earlier port.
bool parseReady(const std::string& value, int* port)
{
    uint64_t number = 0;
    // The prefix test must come first: substr(4) throws on a value shorter than four characters.
    // "tcp:8080" passes "8080" on and yields 8080, while "tcp:0" parses but is refused by the last
    // test.
    if (!startsWithIgnoringCase(value, "tcp:") || !parseDecimal(value.substr(4), 65535, &number) || number == 0)
        return false;
    *port = int(number);
    return true;
}

// Options are "name=" followed by the value as the next argument, as sc takes them.
int create(const scm::StateFolder& folder, const std::vector<std::string>& arguments)
{
    CreateRequest request;
    // runSc has already made sure that a second argument exists.
    request.name = arguments[1];
    bool hasBinPath = false;
    // Walks option and value pairs after the verb and the name. With "create web binPath= x start=
    // auto" there are six arguments, so i takes 2 and 4. A repeated option overwrites the earlier
    // value.
    for (size_t i = 2; i < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        // An odd number of words after the name leaves the last option alone, and reading its
        // value would go past the end.
        if (i + 1 >= arguments.size())
            return usage("the option " + option + " has no value");
        const std::string& value = arguments[i + 1];
        if (equalsIgnoringCase(option, "binPath=")) {
            request.binPath = value;
            hasBinPath = true;
        } else if (equalsIgnoringCase(option, "start=") && equalsIgnoringCase(value, "auto")) {
            request.startType = scm::StartType::Auto;
        } else if (equalsIgnoringCase(option, "start=") && equalsIgnoringCase(value, "demand")) {
            request.startType = scm::StartType::Demand;
        } else if (equalsIgnoringCase(option, "DisplayName=")) {
            request.displayName = value;
        } else if (equalsIgnoringCase(option, "ready=")) {
            if (!parseReady(value, &request.readyPort))
                return usage("ready= takes tcp:<port>, not " + value);
        } else {
            // A start= with a value other than auto or demand matches no branch above and ends
            // here too, which is why the message shows both words.
            return usage("unknown option or value: " + option + " " + value);
        }
    }
    // Checked after the loop because the options may come in any order.
    if (!hasBinPath || request.binPath.empty())
        return usage("create needs binPath= <command line>");
    return report(createService(folder, request), {"[SC] CreateService SUCCESS"});
}

using NamedVerb = std::function<int(const scm::StateFolder&, const std::string&)>;

// The map is built on the first call and the same object is returned afterwards. runSc relies on
// this when it compares an iterator from one call with end() from another.
const std::map<std::string, NamedVerb>& namedVerbs()
{
    static const std::map<std::string, NamedVerb> verbs = {
        {"query", query}, {"queryex", queryEx}, {"qc", queryConfig},
        {"start", start}, {"stop", stop},       {"delete", remove},
    };
    return verbs;
}

} // namespace

int runSc(const ToolCall& call)
{
    const std::vector<std::string>& arguments = call.arguments;
    if (arguments.empty())
        return usage("no verb given");
    const std::string verb = lowerText(arguments[0]);
    const auto named = namedVerbs().find(verb);
    // create is not in the map because it needs the whole argument list, not just a name.
    if (named == namedVerbs().end() && verb != "create")
        return usage("unknown verb " + arguments[0]);
    if (arguments.size() < 2)
        return usage(verb + " needs a service name");
    // Only the verbs in the map are limited to one name; create checks its further words itself.
    if (named != namedVerbs().end() && arguments.size() > 2)
        return usage("unexpected argument " + arguments[2]);
    std::string reason;
    // The state folder is asked for only after the argument checks, so a mistyped command is
    // reported as such even when the folder is unusable.
    const auto& folder = stateFolder(&reason);
    if (!folder) {
        std::fprintf(stderr, "sc: the state folder is unusable: %s\r\n", reason.c_str());
        printLines(stdout, failureBlock("OpenSCManager", kErrorAccessDenied));
        return exitStatusFor(kErrorAccessDenied);
    }
    return named != namedVerbs().end() ? named->second(*folder, arguments[1]) : create(*folder, arguments);
}
