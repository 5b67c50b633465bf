// taskkill /F [/T] /PID n | /IM image: ends the process group of a service the stand-ins
// started, and nothing else (see serviceprocess.h).

#include "commandline.h"
#include "serviceprocess.h"
#include "servicestate.h"
#include "servicestore.h"
#include "statelock.h"
#include "text.h"
#include "toolcall.h"

#include <csignal>
#include <cstdio>

namespace {

// Exit status when no group was signalled; usage errors and a missing /F give 1.
constexpr int kNotFound = 128;

// Once parseRequest succeeds, exactly one of pid and image is non-empty, and the later code tells
// the two kinds of request apart by that alone.
struct KillRequest {
    bool force = false;
    std::string pid;    // as given
    std::string image;
};

int usage(const std::string& problem)
{
    std::fprintf(stderr, "ERROR: %s\r\nusage: taskkill /F [/T] /PID <pid> | /IM <image>\r\n", problem.c_str());
    return 1;
}

// Options match in any case, and a repeated /PID or /IM overwrites the earlier one. /T is accepted
// but not recorded, since the whole process group is signalled either way. problem must come in
// empty, because the result is read from it.
bool parseRequest(const std::vector<std::string>& arguments, KillRequest* request, std::string* problem)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string option = lowerText(arguments[i]);
        if (option == "/f" || option == "/t") {
            request->force = request->force || option == "/f";
            continue;
        }
        // /PID and /IM need a word after them; this check keeps the ++i below inside the list.
        if ((option != "/pid" && option != "/im") || i + 1 >= arguments.size()) {
            *problem = "Invalid argument/option - '" + arguments[i] + "'.";
            return false;
        }
        (option == "/pid" ? request->pid : request->image) = arguments[++i];
    }
    uint64_t number = 0;
    // Equal emptiness means both were given or neither was; an empty string counts as not given.
    if (request->pid.empty() == request->image.empty())
        *problem = "Give one of /PID and /IM.";
    else if (!request->pid.empty() && !parseDecimal(request->pid, 4294967295u, &number))
        *problem = "Invalid value '" + request->pid + "' for /PID.";
    return problem->empty();
}

// The file name of the program a binPath runs, without ".exe", in lower case.
std::string programName(const std::string& binPath)
{
    const std::vector<std::string> words = platform::splitCommandLine(binPath);
    std::string name = words.empty() ? std::string() : lowerText(baseName(words[0]));
    if (endsWithIgnoringCase(name, ".exe"))
        name.resize(name.size() - 4);
    return name;
}

bool matches(const KillRequest& request, const scm::ServiceRecord& record)
{
    // The pid is compared as text with the recorded one, so the pid of a child process of the
    // service does not match.
    if (!request.pid.empty())
        return std::to_string(record.pid) == request.pid;
    // Agent, agent.exe and AGENT.EXE name the same image here, as both sides lose their case and
    // the suffix.
    std::string image = lowerText(request.image);
    if (endsWithIgnoringCase(image, ".exe"))
        image.resize(image.size() - 4);
    return programName(record.binPath) == image;
}

// Kills the matching groups under the lock and returns their records.
std::vector<scm::ServiceRecord> killMatching(const scm::StateFolder& folder, const KillRequest& request)
{
    std::vector<scm::ServiceRecord> killed;
    std::string error;
    const auto lock = scm::StateLock::acquire(folder, &error);
    if (!lock) {
        std::fprintf(stderr, "ERROR: %s\r\n", error.c_str());
        return killed;
    }
    const scm::ServiceStore store(folder);
    for (const std::string& path : store.recordFiles()) {
        const scm::RecordLoad loaded = store.loadFile(path);
        if (loaded.kind != scm::RecordLoad::Kind::Found || !scm::isRecordedProcessAlive(loaded.record))
            continue;
        // signalGroup runs only for a match and may still refuse under the safety rule; only
        // groups it did signal are returned. One image can match several services, and the loop
        // goes on to try each of them.
        if (matches(request, loaded.record) && signalGroup(loaded.record, SIGKILL))
            killed.push_back(loaded.record);
    }
    return killed;
}

void reportKilled(const KillRequest& request, const scm::ServiceRecord& record)
{
    if (!request.pid.empty())
        printLine(stdout, "SUCCESS: The process with PID " + std::to_string(record.pid) + " has been terminated.");
    else
        printLine(stdout, "SUCCESS: The process \"" + request.image + "\" with PID " + std::to_string(record.pid)
                      + " has been terminated.");
}

} // namespace

int runTaskkill(const ToolCall& call)
{
    KillRequest request;
    std::string problem;
    if (!parseRequest(call.arguments, &request, &problem))
        return usage(problem);
    const std::string target = request.pid.empty() ? request.image : request.pid;
    // Checked before any record is read, so a call without /F signals nothing.
    if (!request.force) {
        std::fprintf(stderr, "ERROR: The process \"%s\" could not be terminated. "
                             "Reason: This process can only be terminated forcefully (with /F option).\r\n",
                     target.c_str());
        return 1;
    }
    std::string reason;
    const auto& folder = stateFolder(&reason);
    const std::vector<scm::ServiceRecord> killed =
        folder ? killMatching(*folder, request) : std::vector<scm::ServiceRecord>();
    if (killed.empty()) {
        std::fprintf(stderr, "ERROR: The process \"%s\" not found.\r\n", target.c_str());
        return kNotFound;
    }
    for (const scm::ServiceRecord& record : killed) {
        // Each group gets up to 5000 ms to go before its line is printed, so three groups can take
        // 15 s. By then killMatching has returned, so its lock is not held during the wait.
        waitForGroupEnd(record, kKillWaitMs);
        reportKilled(request, record);
    }
    return 0;
}
