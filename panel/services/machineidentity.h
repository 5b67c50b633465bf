#pragma once
// How the dynamic-DNS service knows this machine: its machine key, and the LAN IPv4 address
// registered under its domain. Any thread.

#include "lanadapters.h"

#include <cstdint>
#include <string>
#include <vector>

// The lower-case hex MD5 of the unsigned decimal text of serial XOR constant: 32 characters.
std::string machineKeyFor(uint32_t serial, uint32_t constant);
// machineKeyFor(the system volume serial, the build's constant RIGDOCK_DNS_KEY_XOR); "" when
// the serial cannot be read, so that no machine sends a made-up or shared key. A secret of the
// machine's account with the service: never log or show it.
std::string machineKey();

// The first address that is neither empty nor "0.0.0.0" of the last adapter, in the list's
// order, whose description is byte for byte one of descriptions and that has such an address;
// "" when none has.
std::string selectLanAddress(const std::vector<std::string>& descriptions,
                             const std::vector<platform::NetworkAdapter>& adapters);
// selectLanAddress over the platform layer's lists (lanadapters.h); "" when there is no
// physical adapter.
std::string lanAddress();
