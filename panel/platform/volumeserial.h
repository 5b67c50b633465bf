#pragma once
// A 32-bit number that stays the same for this machine's system installation.
// Windows: the serial of the volume that holds the Windows folder. Linux: the first eight
// hexadecimal digits of the machine id (/etc/machine-id, else /var/lib/dbus/machine-id).

#include <cstdint>

namespace platform {

// False, with *serial untouched, when the number cannot be read.
bool systemVolumeSerial(uint32_t* serial);

} // namespace platform
