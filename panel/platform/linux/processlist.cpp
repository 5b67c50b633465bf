/*
 * Takes a snapshot of the running processes from /proc in two passes: the numeric folder names are
 * collected and sorted first, then the path and name of each process are read. Since processes can
 * end between the passes, an entry that yields no name is dropped.
 */
#include "processlist.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Accepts a decimal number from 1 to UINT32_MAX and writes *pid only on success. The test of the
// first character matters because strtoul itself skips blanks and takes a sign, so "+5" would
// otherwise pass as 5.
bool parsePid(const char* text, uint32_t* pid)
{
    if (!*text)
        return false;
    char* end = nullptr;
    // strtoul reports overflow only through errno, so an older value must be cleared first.
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end || errno || value == 0 || value > UINT32_MAX || *text < '0' || *text > '9')
        return false;
    *pid = uint32_t(value);
    return true;
}

// Empty when the link is missing or may not be read, which makes entryFor fall back to the command
// name.
std::string executablePath(const std::string& folder)
{
    char target[PATH_MAX] = {};
    const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

// The kernel cuts this name to 15 characters, so it is the second choice after the executable's
// file name. It stays empty when the file cannot be opened.
std::string commandName(const std::string& folder)
{
    std::ifstream in(folder + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ProcessEntry entryFor(uint32_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    ProcessEntry entry;
    entry.pid = pid;
    entry.fullPath = executablePath(folder);
    entry.imageName = entry.fullPath.empty() ? commandName(folder) : baseName(entry.fullPath);
    return entry;
}

} // namespace

std::vector<ProcessEntry> listProcesses()
{
    std::vector<uint32_t> pids;
    std::unique_ptr<DIR, DirClose> proc(opendir("/proc"));
    if (!proc)
        return {};
    while (const dirent* item = readdir(proc.get())) {
        uint32_t pid = 0;
        if (parsePid(item->d_name, &pid))
            pids.push_back(pid);
    }
    // readdir promises no order; sorting gives the ascending pids that callers are told to expect.
    std::sort(pids.begin(), pids.end());
    std::vector<ProcessEntry> entries;
    entries.reserve(pids.size());
    for (uint32_t pid : pids) {
        ProcessEntry entry = entryFor(pid);
        // A process that ended during the walk leaves neither name nor path.
        if (!entry.imageName.empty())
            entries.push_back(entry);
    }
    return entries;
}

} // namespace platform
