/*
 * Runs the interpreter's built-in commands inside its own process, which is what lets cd and set
 * affect later commands and the children they start. runBuiltin picks the handler by name;
 * handlers receive the raw text after the name and do their own trimming and quote handling.
 * Results that outlive a command go into the session, the process environment or the working
 * folder. Output and errors pass through writeAll, past the stdio buffers.
 */
#include "cmdbuiltins.h"

#include "commandline.h"
#include "pipeline.h"
#include "text.h"
#include "toolcall.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void say(const std::string& line)
{
    writeAll(1, line + "\r\n");
}

void fail(CmdSession& session, const std::string& line)
{
    writeAll(2, line + "\r\n");
    session.errorLevel = 1;
}

std::string trimmedLeft(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string trimmed(const std::string& text)
{
    std::string result = trimmedLeft(text);
    while (!result.empty() && (result.back() == ' ' || result.back() == '\t'))
        result.pop_back();
    return result;
}

std::string withoutQuotes(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// Returns copies, so assign can remove variables while looping without walking an array that
// unsetenv is changing. The order ignores case, which is the order set lists them in.
std::vector<std::string> environmentEntries()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.push_back(*entry);
    std::sort(entries.begin(), entries.end(),
              [](const std::string& a, const std::string& b) { return lowerText(a) < lowerText(b); });
    return entries;
}

std::string nameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// Windows names are case-blind: a new value replaces the variable in whatever case it has.
void assign(const std::string& name, const std::string& value)
{
    // The process environment treats Path and PATH as two variables. Assigning PATH therefore
    // removes Path first, or both would remain and a case-blind lookup could find the old one.
    for (const std::string& entry : environmentEntries()) {
        if (equalsIgnoringCase(nameOf(entry), name))
            unsetenv(nameOf(entry).c_str());
    }
    // An empty value means removal: "set NAME=" ends after the loop above with the variable gone.
    if (!value.empty())
        setenv(name.c_str(), value.c_str(), 1);
}

void chcp(CmdSession& session, const std::string& text)
{
    const std::string argument = trimmed(text);
    uint64_t page = 0;
    // No argument just reports the current page, and 0 or text that does not parse is refused
    // without changing it. The page is a number kept in the session; output bytes are not
    // converted.
    if (!argument.empty() && (!parseDecimal(argument, 65535, &page) || page == 0))
        return fail(session, "Invalid code page");
    if (!argument.empty())
        session.codePage = int(page);
    say("Active code page: " + std::to_string(session.codePage));
}

// set "NAME=V" drops the first quote and everything from the last one; what is left without
// "=" is a prefix whose variables are listed.
void set(CmdSession& session, const std::string& text)
{
    std::string argument = trimmedLeft(text);
    // For "A=1" x the first quote goes, the last one is then at index 3, and A=1 remains.
    if (!argument.empty() && argument.front() == '"') {
        argument.erase(0, 1);
        const size_t last = argument.rfind('"');
        if (last != std::string::npos)
            argument.erase(last);
    }
    const size_t equals = argument.find('=');
    // A leading "=" would leave the name empty.
    if (equals == 0)
        return fail(session, "The syntax of the command is incorrect.");
    // The split is at the first "=", so A=B=C gives A the value B=C.
    if (equals != std::string::npos)
        return assign(argument.substr(0, equals), argument.substr(equals + 1));
    bool listed = false;
    // Without an argument the prefix is empty and matches each name, so the whole environment is
    // listed.
    for (const std::string& entry : environmentEntries()) {
        if (startsWithIgnoringCase(nameOf(entry), argument)) {
            say(entry);
            listed = true;
        }
    }
    if (!listed)
        fail(session, "Environment variable " + argument + " not defined");
}

void echo(const std::string& text)
{
    // Trimming serves only the test for blank text; what is printed keeps its own blanks.
    say(trimmed(text).empty() ? std::string("ECHO is on.") : text);
}

void cd(CmdSession& session, const std::string& text)
{
    const std::string folder = withoutQuotes(trimmed(text));
    if (!folder.empty()) {
        // This moves the whole process, so the next prompt and later children see the new folder.
        if (chdir(folder.c_str()) != 0)
            fail(session, "The system cannot find the path specified.");
        return;
    }
    char current[PATH_MAX] = {};
    if (getcwd(current, sizeof current))
        say(current);
}

// start ["title"] [/wait] program [arguments]: the first quoted word is the window's title.
void start(CmdSession& session, const std::string& text)
{
    std::string rest = trimmedLeft(text);
    std::string title;
    if (!rest.empty() && rest.front() == '"') {
        // In "My App" tool the closing quote is at index 7, so the title is the 6 characters from
        // index 1 and the rest begins after the quote. With no closing quote everything becomes
        // title and no program is left.
        const size_t close = rest.find('"', 1);
        title = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        rest = close == std::string::npos ? std::string() : rest.substr(close + 1);
    }
    std::vector<std::string> words = platform::splitCommandLine(rest);
    const bool wait = !words.empty() && equalsIgnoringCase(words.front(), "/wait");
    if (wait)
        words.erase(words.begin());
    // Waiting runs the program as a one-stage pipeline and keeps its status as ERRORLEVEL. A /wait
    // with no program falls through to runStart like a start without it.
    if (wait && !words.empty()) {
        session.errorLevel = uint32_t(runPipeline(session.toolDir, {words}));
        return;
    }
    ToolCall call;
    call.tool = "start";
    call.toolDir = session.toolDir;
    if (!title.empty())
        call.arguments.push_back(title);
    call.arguments.insert(call.arguments.end(), words.begin(), words.end());
    // Success leaves ERRORLEVEL as it was; the program's own status is not collected on this path.
    if (runStart(call) != 0)
        session.errorLevel = 1;
}

void exitInterpreter(CmdSession& session, const std::string& text)
{
    uint64_t code = 0;
    // Missing or unreadable text counts as code 0. Setting exitCode does not stop anything here;
    // the interpreter's loop tests it after the command.
    session.exitCode = parseDecimal(trimmed(text), UINT32_MAX, &code) ? exitStatusFor(uint32_t(code)) : 0;
}

} // namespace

bool isBuiltin(const std::string& word)
{
    for (const char* name : {"chcp", "set", "echo", "cd", "chdir", "start", "exit"}) {
        if (equalsIgnoringCase(word, name))
            return true;
    }
    return false;
}

void runBuiltin(CmdSession& session, const std::string& word, const std::string& text)
{
    // A name accepted by isBuiltin needs a branch here too, or the command would silently do
    // nothing.
    const std::string name = lowerText(word);
    if (name == "chcp")
        chcp(session, text);
    else if (name == "set")
        set(session, text);
    else if (name == "echo")
        echo(text);
    else if (name == "cd" || name == "chdir")
        cd(session, text);
    else if (name == "start")
        start(session, text);
    else if (name == "exit")
        exitInterpreter(session, text);
}

void writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before any byte was written is retried; other failures end the loop without a
        // report to the caller.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}
