/*
 * Derives a 32-bit serial from the first line of a machine-id file, trying /etc/machine-id first
 * and the D-Bus copy only when that fails.
 */
#include "volumeserial.h"

#include "machineid.h"

#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// A line starting "1a2b3c4d" gives 0x1a2b3c4d. The digits are checked first because strtoul would
// also accept a sign or "0x"; on failure *serial is not written.
bool machineIdSerial(const std::string& path, uint32_t* serial)
{
    std::ifstream in(path);
    std::string id;
    if (!std::getline(in, id) || id.size() < 8)
        return false;
    for (size_t i = 0; i < 8; ++i) {
        if (!isHexDigit(id[i]))
            return false;
    }
    *serial = uint32_t(std::strtoul(id.substr(0, 8).c_str(), nullptr, 16));
    return true;
}

bool systemVolumeSerial(uint32_t* serial)
{
    return machineIdSerial("/etc/machine-id", serial) || machineIdSerial("/var/lib/dbus/machine-id", serial);
}

} // namespace platform
