#include "currentdirectory.h"

#include <windows.h>

#include <vector>

namespace platform {

std::optional<std::string> currentDirectory()
{
    // The first call gives the size needed, terminating zero included.
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::vector<char> folder(needed);
    const DWORD length = GetCurrentDirectoryA(needed, folder.data());
    if (length == 0 || length >= needed)
        return std::nullopt;
    return std::string(folder.data(), length);
}

} // namespace platform
