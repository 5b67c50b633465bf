/*
 * Reads process facts from /proc as text and parses them anew on each call, with nothing cached.
 * readProcessStat hands the text to parseProcessStat, and groupHasLiveMembers runs that pair over
 * the numeric entries of /proc. A process may end between two steps, so an empty or short text
 * gives an empty optional, not an error.
 */
#include "processinfo.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace scm {

namespace {

std::string readSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isNumber(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (!std::isdigit(static_cast<unsigned char>(*text)))
            return false;
    }
    return true;
}

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

std::optional<ProcessStat> parseProcessStat(const std::string& text)
{
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::vector<std::string> values;
    // From "7 (a) b) S 1 7 ..." the cut leaves "S 1 7 ...", so values[0] is the state, values[2]
    // the process group and values[19] the start time.
    for (std::string field; fields >> field;)
        values.push_back(field);
    // Field 3 (state) is the first after ")"; field 22 (start time) is the 20th.
    if (values.size() < 20 || values[0].size() != 1)
        return std::nullopt;
    ProcessStat stat;
    stat.state = values[0][0];
    stat.processGroup = std::strtoll(values[2].c_str(), nullptr, 10);
    stat.startTime = std::strtoull(values[19].c_str(), nullptr, 10);
    return stat;
}

std::optional<ProcessStat> readProcessStat(int64_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::string text = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (text.empty())
        return std::nullopt;
    return parseProcessStat(text);
}

std::string currentBootId()
{
    std::string id = readSmallFile("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
        id.pop_back();
    return id;
}

int64_t processAgeMs(uint64_t startTime)
{
    // The start time counts from boot, suspend included: compare with the boot-time clock.
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const int64_t nowMs = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const int64_t ticksPerSecond = sysconf(_SC_CLK_TCK);
    // With 100 ticks per second, a start time of 5000 lies 50000 ms after boot; at 52000 ms the
    // age is 2000. Multiplying before dividing keeps the fraction of a second.
    return nowMs - int64_t(startTime) * 1000 / ticksPerSecond;
}

bool groupHasLiveMembers(int64_t processGroup)
{
    std::unique_ptr<DIR, DirClose> proc(opendir("/proc"));
    if (!proc)
        return false;
    while (const dirent* entry = readdir(proc.get())) {
        if (!isNumber(entry->d_name))
            continue;
        const std::optional<ProcessStat> stat = readProcessStat(std::strtoll(entry->d_name, nullptr, 10));
        // A zombie keeps its stat entry until its parent reaps it, so finding the entry is not
        // enough.
        if (stat && stat->processGroup == processGroup && stat->state != 'Z' && stat->state != 'X')
            return true;
    }
    return false;
}

} // namespace scm
