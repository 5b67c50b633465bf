/*
 * Appends one line per call to the log file of the state folder: local time, process id, tool,
 * arguments, then the details behind bars. The short overload passes an empty detail list to the
 * long one, which builds the whole line in memory before it opens the file.
 */
#include "calllog.h"

#include "statefolder.h"
#include "uniquefd.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace scm {

namespace {

std::string timeStamp()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    localtime_r(&now.tv_sec, &local);
    char text[40] = {};
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The milliseconds go right behind the text strftime wrote: 7045000 ns give ".007", with the
    // leading zeros kept by %03ld.
    std::snprintf(text + length, sizeof text - length, ".%03ld", now.tv_nsec / 1000000);
    return text;
}

} // namespace

void appendCallLine(const StateFolder& folder, const std::string& tool, const std::vector<std::string>& arguments)
{
    appendCallLine(folder, tool, arguments, {});
}

void appendCallLine(const StateFolder& folder, const std::string& tool, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& details)
{
    std::string line = timeStamp() + " [" + std::to_string(getpid()) + "] " + tool;
    for (const std::string& argument : arguments) {
        line += ' ';
        line += argument;
    }
    for (const std::string& detail : details)
        line += " | " + detail;
    line += '\n';
    // One write on an O_APPEND descriptor: lines of concurrent stand-ins do not interleave.
    UniqueFd fd(::open(folder.callsLogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.isValid() && ::write(fd.get(), line.data(), line.size()) < 0)
        return;
}

} // namespace scm
