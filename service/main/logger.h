// The program's log: whole lines on standard error, each prefixed with the local date and
// time ("2006/01/02 15:04:05 "), written with one system call under a lock so that lines of
// parallel calls never mix.
#pragma once

#include <string>

namespace quantiled {

void logLine(const std::string& message);

// Logs the line and ends the process with status 1 at once, from whichever thread.
[[noreturn]] void fatal(const std::string& message);

}  // namespace quantiled
