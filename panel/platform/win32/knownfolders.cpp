/*
 * Asks the shell for two standard folders as ANSI paths.
 */
#include "knownfolders.h"

#include <windows.h>
#include <shlobj.h>

namespace platform {

namespace {

std::optional<std::string> folderOf(int csidl)
{
    char path[MAX_PATH] = {};
    // Success codes other than S_OK, such as S_FALSE for a folder that does not exist, also give
    // no value.
    if (SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return std::nullopt;
    return std::string(path);
}

} // namespace

std::optional<std::string> programFilesFolder()
{
    return folderOf(CSIDL_PROGRAM_FILES);
}

std::optional<std::string> localAppDataFolder()
{
    return folderOf(CSIDL_LOCAL_APPDATA);
}

} // namespace platform
