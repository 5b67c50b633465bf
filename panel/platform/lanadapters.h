#pragma once
// The machine's network adapters. Windows: physical adapters are those that the
// network-adapter class in the registry marks physical with a user interface, described by
// their driver description. Linux: interfaces with a device behind them (eth0, not lo),
// described by the interface name.

#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
    std::string description;
    std::vector<std::string> ipv4Addresses;  // dotted texts, in the system's order
};

// Empty when none is found or the list cannot be read.
std::vector<std::string> physicalAdapterDescriptions();
// Every adapter, in the system's order (Linux: by interface index).
std::vector<NetworkAdapter> networkAdapters();

} // namespace platform
