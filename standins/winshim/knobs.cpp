/*
 * Maps a switch name to a path under the state folder and answers from the file found there,
 * afresh on each call. The number and the sleep build on the existence test, so a name with a
 * slash in it, or a state folder that cannot be opened, counts as a switch that is not set.
 */
#include "knobs.h"

#include "clock.h"
#include "text.h"
#include "toolcall.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

std::optional<std::string> knobPath(const std::string& name)
{
    const auto& folder = stateFolder();
    if (!folder || name.find('/') != std::string::npos)
        return std::nullopt;
    return folder->knobsDir() + "/" + name;
}

} // namespace

bool knobIsSet(const std::string& name)
{
    struct stat info {};
    const std::optional<std::string> path = knobPath(name);
    return path && stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<int64_t> knobNumber(const std::string& name, int64_t fallback)
{
    if (!knobIsSet(name))
        return std::nullopt;
    std::ifstream in(*knobPath(name));
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    const bool negative = !line.empty() && line.front() == '-';
    uint64_t value = 0;
    // "-250" is split into its sign and 250. The limit INT64_MAX keeps both the cast and the
    // negation in range.
    if (!parseDecimal(negative ? line.substr(1) : line, uint64_t(INT64_MAX), &value))
        return fallback;
    return negative ? -int64_t(value) : int64_t(value);
}

void sleepForKnob(const std::string& name)
{
    const std::optional<int64_t> ms = knobNumber(name, 0);
    if (ms && *ms > 0)
        scm::sleepMs(int(std::min<int64_t>(*ms, INT32_MAX)));
}
