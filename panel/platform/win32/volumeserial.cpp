/*
 * Derives the drive root from the Windows folder and reads that volume's serial number.
 */
#include "volumeserial.h"

#include <windows.h>

#include <string>

namespace platform {

bool systemVolumeSerial(uint32_t* serial)
{
    char windowsFolder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windowsFolder, MAX_PATH);
    // A length of MAX_PATH or more is the size needed, not a path that was written.
    if (length == 0 || length >= MAX_PATH)
        return false;
    // "C:\Windows" cut after its first backslash: the root of the system drive.
    const std::string folder(windowsFolder, length);
    const size_t backslash = folder.find('\\');
    if (backslash == std::string::npos)
        return false;
    // The backslash at 2 gives "C:\"; GetVolumeInformationA needs the trailing backslash.
    const std::string root = folder.substr(0, backslash + 1);
    DWORD volumeSerial = 0;
    if (!GetVolumeInformationA(root.c_str(), nullptr, 0, &volumeSerial, nullptr, nullptr, nullptr, 0))
        return false;
    *serial = volumeSerial;
    return true;
}

} // namespace platform
