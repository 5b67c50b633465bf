#pragma once
// Ending the stray processes of one installation: the copies of a program that a removed
// service left running. Only processes whose executable lies inside the given folder are
// touched, so another installation's program of the same name keeps running.

#include <string>

namespace platform {

// Forcibly ends every process whose executable file is named fileName and lies below folder,
// at any depth, and waits up to two seconds for each to end. The calling process is never
// ended. Answers how many processes were told to end; 0 for an empty folder or file name.
// Linux reads /proc/<pid>/exe and compares case-sensitively; Windows compares each process's
// full image path without regard to case, "\" and "/" alike. Paths in UTF-8.
int killProcessesBelow(const std::string& folder, const std::string& fileName);

} // namespace platform
