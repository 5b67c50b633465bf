// setx [/m] NAME VALUE: stores a value for programs started later (env/user, or
// env/machine with /m). Running environments are never changed.

#include "statelock.h"
#include "text.h"
#include "toolcall.h"
#include "uniquefd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

struct Assignment {
    bool machine = false;
    std::string name;
    std::string value;
};

// /m may stand before, between or after the two words, so "JAVA_HOME /opt/jdk /M" sets machine,
// name JAVA_HOME and value /opt/jdk.
bool parseAssignment(const std::vector<std::string>& arguments, Assignment* assignment)
{
    std::vector<std::string> words;
    for (const std::string& argument : arguments) {
        // Only /m is an option: values are often Linux paths, which begin with "/".
        if (equalsIgnoringCase(argument, "/m"))
            assignment->machine = true;
        else
            words.push_back(argument);
    }
    // An empty value still counts as a word and is stored as "NAME=", while a missing one is a
    // syntax error.
    if (words.size() != 2)
        return false;
    assignment->name = words[0];
    assignment->value = words[1];
    // One NAME=VALUE per line: a name cannot hold "=", and neither can break a line.
    return !assignment->name.empty() && assignment->name.find_first_of("=\r\n") == std::string::npos
        && assignment->value.find_first_of("\r\n") == std::string::npos;
}

// A file that cannot be opened reads as no entries, which lets the first setx start from nothing.
std::vector<std::string> readEntries(const std::string& path)
{
    std::vector<std::string> entries;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            entries.push_back(line);
    }
    return entries;
}

// Names compare without case, and the last value wins.
std::vector<std::string> withAssignment(std::vector<std::string> entries, const Assignment& assignment)
{
    std::vector<std::string> kept;
    for (const std::string& entry : entries) {
        // An entry without "=" is compared whole, as find gives npos. With "Path=/a" and "TMP=/b",
        // setting PATH to /c leaves "TMP=/b", "PATH=/c": the new spelling replaces the old and
        // moves to the end.
        if (!equalsIgnoringCase(entry.substr(0, entry.find('=')), assignment.name))
            kept.push_back(entry);
    }
    kept.push_back(assignment.name + "=" + assignment.value);
    return kept;
}

// Writes a temporary file beside the target, syncs it and renames it over the old one, so a reader
// meets either the old list or the new one, not half of it.
bool writeEntries(const std::string& path, const std::vector<std::string>& entries, std::string* error)
{
    std::string text;
    for (const std::string& entry : entries)
        text += entry + "\n";
    std::string temporary = path + ".tmp-XXXXXX";
    // mkostemp replaces the X's in place, so temporary holds the real name that rename and unlink
    // need.
    scm::UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    const bool written = fd.isValid() && write(fd.get(), text.data(), text.size()) == ssize_t(text.size())
        && fsync(fd.get()) == 0;
    fd.reset();
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int runSetx(const ToolCall& call)
{
    Assignment assignment;
    if (!parseAssignment(call.arguments, &assignment)) {
        printLine(stderr, "ERROR: Invalid syntax.");
        return 1;
    }
    std::string error;
    const auto& folder = stateFolder(&error);
    if (!folder) {
        std::fprintf(stderr, "setx: the state folder is unusable: %s\r\n", error.c_str());
        return 1;
    }
    const std::string path = folder->envDir() + (assignment.machine ? "/machine" : "/user");
    // The lock has to cover the read as well as the write: two calls that both read the old list
    // would otherwise drop one of the two values.
    const auto lock = scm::StateLock::acquire(*folder, &error);
    if (!lock || !writeEntries(path, withAssignment(readEntries(path), assignment), &error)) {
        std::fprintf(stderr, "setx: %s\r\n", error.c_str());
        return 1;
    }
    printLines(stdout, {"", "SUCCESS: Specified value was saved."});
    return 0;
}
