#pragma once
// The running processes, as a snapshot.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
    uint32_t pid = 0;
    std::string imageName;  // the executable's file name ("VBoxSDS.exe")
    std::string fullPath;   // the executable's full path; empty when it cannot be read
};

// Windows: in snapshot order. Linux: in ascending pid order. Empty when no snapshot can be taken.
std::vector<ProcessEntry> listProcesses();

} // namespace platform
