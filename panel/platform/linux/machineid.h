#pragma once
// The machine id behind the Linux systemVolumeSerial: its first eight hexadecimal digits.

#include <cstdint>
#include <string>

namespace platform {

// False for a missing or empty file, and for one that does not begin with eight
// hexadecimal digits (systemd writes "uninitialized" during the first boot).
bool machineIdSerial(const std::string& path, uint32_t* serial);

} // namespace platform
