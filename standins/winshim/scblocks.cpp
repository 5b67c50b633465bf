/*
 * Builds the text of sc's reports as lists of lines, leaving output and line ends to the caller.
 * The extended status block is the plain one with lines appended, so a change to the plain block
 * shows in both. Key and value lines share one helper that keeps the colons in a single column.
 * Nothing here reads or changes a service: state, codes and record come in as arguments.
 */
#include "scblocks.h"

#include "servicerecord.h"
#include "servicestate.h"
#include "windowserrors.h"

#include <cstdio>

namespace {

// 8 blanks, the key padded to 19 characters, ":" and the value; an empty value leaves no
// trailing blank.
std::string field(const std::string& key, const std::string& value)
{
    std::string line = std::string(8, ' ') + key;
    // The resize pads a short key and would cut one longer than 19 characters. "TYPE" gets 15
    // blanks, so the colon stands at offset 27 and a value starts at offset 29.
    line.resize(8 + 19, ' ');
    line += ':';
    if (!value.empty())
        line += ' ' + value;
    return line;
}

std::string codeWithHex(uint32_t code)
{
    // The longest result, "4294967295  (0xffffffff)", takes 24 characters and the terminator, so
    // 40 is enough. A code of 1062 gives "1062  (0x426)".
    char text[40];
    std::snprintf(text, sizeof text, "%u  (0x%x)", code, code);
    return text;
}

std::string stateValue(int state)
{
    return std::to_string(state) + "  " + scm::stateName(state);
}

} // namespace

std::vector<std::string> queryBlock(const std::string& name, int state, uint32_t exitCode)
{
    std::vector<std::string> lines = {
        "",
        "SERVICE_NAME: " + name,
        field("TYPE", "10  WIN32_OWN_PROCESS"),
        field("STATE", stateValue(state)),
    };
    // 32 blanks put the flags under the state's name: the value starts at offset 29, followed by a
    // one-digit state and two blanks.
    if (state == scm::kRunning)
        lines.push_back(std::string(32, ' ') + "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)");
    lines.push_back(field("WIN32_EXIT_CODE", codeWithHex(exitCode)));
    lines.push_back(field("SERVICE_EXIT_CODE", codeWithHex(0)));
    lines.push_back(field("CHECKPOINT", "0x0"));
    lines.push_back(field("WAIT_HINT", "0x0"));
    return lines;
}

std::vector<std::string> queryExBlock(const std::string& name, int state, uint32_t exitCode, int64_t pid)
{
    std::vector<std::string> lines = queryBlock(name, state, exitCode);
    lines.push_back(field("PID", std::to_string(pid)));
    lines.push_back(field("FLAGS", ""));
    return lines;
}

std::vector<std::string> configBlock(const scm::ServiceRecord& record)
{
    // Every start type other than Auto is printed as DEMAND_START.
    const bool automatic = record.startType == scm::StartType::Auto;
    return {
        "[SC] QueryServiceConfig SUCCESS",
        "",
        "SERVICE_NAME: " + record.name,
        field("TYPE", "10  WIN32_OWN_PROCESS"),
        field("START_TYPE", automatic ? "2   AUTO_START" : "3   DEMAND_START"),
        field("ERROR_CONTROL", "1   NORMAL"),
        field("BINARY_PATH_NAME", record.binPath),
        field("LOAD_ORDER_GROUP", ""),
        field("TAG", "0"),
        field("DISPLAY_NAME", record.displayName),
        field("DEPENDENCIES", ""),
        field("SERVICE_START_NAME", "LocalSystem"),
    };
}

std::vector<std::string> failureBlock(const std::string& call, uint32_t code)
{
    return {"[SC] " + call + " FAILED " + std::to_string(code) + ":", "", errorSentence(code)};
}
