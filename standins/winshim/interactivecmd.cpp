/*
 * Runs a read, expand, parse and execute loop over standard input until exit is called or the
 * input ends. Each line goes either to a built-in, which works on the shared session, or to a
 * pipeline of child processes, whose status becomes ERRORLEVEL. Output is written straight to the
 * descriptors so that prompts, echoed lines and children's output keep their order.
 */
#include "interactivecmd.h"

#include "cmdbuiltins.h"
#include "commandparser.h"
#include "knobs.h"
#include "pipeline.h"
#include "toolcall.h"
#include "uniquefd.h"

#include <climits>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kBanner = "Rigdock stand-in command interpreter, reading commands from its input";

std::string prompt()
{
    char folder[PATH_MAX] = {};
    return std::string(getcwd(folder, sizeof folder) ? folder : "") + ">";
}

// The log is optional: without a state folder or when opening fails, the session still runs and
// readLine skips the logging. The process id in the name separates concurrent interpreters.
scm::UniqueFd openInputLog()
{
    const auto& folder = stateFolder();
    if (!folder)
        return scm::UniqueFd();
    const std::string path = folder->logsDir() + "/cmd-stdin." + std::to_string(getpid()) + ".log";
    return scm::UniqueFd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

// One byte at a time: the children share this input and must find it where the line ended.
// Each byte is logged as it arrives, a line still incomplete included. False at the end of the
// input with nothing read.
bool readLine(int inputLog, std::string* line)
{
    line->clear();
    char c = 0;
    for (;;) {
        const ssize_t n = read(0, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // An error is treated like the end of input. A last line without a newline is still
        // returned, and the following call then returns false.
        if (n <= 0)
            break;
        if (inputLog >= 0)
            writeAll(inputLog, std::string(1, c));
        *line += c;
        if (c == '\n')
            break;
    }
    return !line->empty();
}

std::string withoutLineEnd(std::string line)
{
    // The newline must go first, since the carriage return stands before it.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The command word and the text after it and one separating blank.
void splitCommandWord(const std::string& line, std::string* word, std::string* text)
{
    // The line must contain a non-blank character, because substr throws when begin is npos;
    // runLine checks this first. For "echo  hi" with two blanks the word is "echo" and the text
    // keeps the second blank.
    const size_t begin = line.find_first_not_of(" \t");
    const size_t end = line.find_first_of(" \t", begin);
    *word = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    *text = end == std::string::npos ? std::string() : line.substr(end + 1);
}

void runLine(CmdSession& session, const std::string& line)
{
    // The value is taken before the command runs, so echo %ERRORLEVEL% shows the result of an
    // earlier one.
    const std::string expanded = expandVariables(line, {{"ERRORLEVEL", std::to_string(session.errorLevel)}});
    if (expanded.find_first_not_of(" \t") == std::string::npos)
        return;
    const ParsedLine parsed = parsePipeline(expanded);
    if (!parsed.refusedOperator.empty()) {
        writeAll(2, "cmd: the operator " + parsed.refusedOperator + " is not supported here; only | joins commands\r\n");
        session.errorLevel = 1;
        return;
    }
    if (parsed.syntaxError) {
        writeAll(2, "The syntax of the command is incorrect.\r\n");
        session.errorLevel = 1;
        return;
    }
    std::string word, text;
    // The word and text come from the expanded line, not from the parsed stages, because built-ins
    // need the original quotes and spacing.
    splitCommandWord(expanded, &word, &text);
    // A built-in name counts only when it stands alone; within a pipeline each stage goes to
    // runPipeline. The unsigned conversion there turns a status of -1 into 4294967295.
    if (parsed.stages.size() == 1 && isBuiltin(word))
        runBuiltin(session, word, text);
    else
        session.errorLevel = uint32_t(runPipeline(session.toolDir, parsed.stages));
}

} // namespace

int runInteractiveCmd(const ToolCall& call)
{
    const scm::UniqueFd inputLog = openInputLog();
    CmdSession session;
    session.toolDir = call.toolDir;
    sleepForKnob("cmd.banner-delay-ms");
    writeAll(1, std::string(kBanner) + "\r\n\r\n" + prompt());
    // This pause falls after the first prompt is visible but before any input is read, whereas the
    // one above delays the banner itself.
    sleepForKnob("cmd.first-line-delay-ms");
    std::string line;
    while (readLine(inputLog.get(), &line)) {
        line = withoutLineEnd(line);
        // The echo shows the line as read, before variables are expanded.
        if (!knobIsSet("cmd.noecho"))
            writeAll(1, line + "\r\n");
        runLine(session, line);
        // Testing before the next prompt means exit prints none. Ending by end of input returns 0
        // whatever ERRORLEVEL holds.
        if (session.exitCode)
            return *session.exitCode;
        writeAll(1, "\r\n" + prompt());
    }
    return 0;
}
