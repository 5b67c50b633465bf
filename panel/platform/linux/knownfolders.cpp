/*
 * Finds the two folders by asking environment variables first and then falling back to fixed
 * places, taking the first that answers.
 */
#include "knownfolders.h"

#include <cstdlib>
#include <sys/stat.h>

namespace platform {

namespace {

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as unset, so the callers go on to their next choice
    // and front() on XDG_DATA_HOME has a character to read.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::optional<std::string> programFilesFolder()
{
    if (auto folder = environmentValue("ProgramFiles"))
        return folder;
    if (isFolder("/opt"))
        return std::string("/opt");
    return std::nullopt;
}

std::optional<std::string> localAppDataFolder()
{
    if (auto folder = environmentValue("LOCALAPPDATA"))
        return folder;
    // XDG asks to ignore a relative XDG_DATA_HOME.
    if (auto data = environmentValue("XDG_DATA_HOME"); data && data->front() == '/')
        return data;
    if (auto home = environmentValue("HOME"))
        return *home + "/.local/share";
    return std::nullopt;
}

} // namespace platform
