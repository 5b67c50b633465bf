#pragma once
// Switch files: $RIGDOCK_SCM_ROOT/knobs/<name>, read at every call, so that a test can make a
// tool fail or hang while the process that runs it (the interactive interpreter) keeps the
// environment it started with. "VBoxManage.startvm.fail" holding 3 makes that step exit 3.

#include <cstdint>
#include <optional>
#include <string>

// Whether the switch file exists.
bool knobIsSet(const std::string& name);
// The file's first line as a decimal number; the fallback when the file holds none; empty
// when there is no file.
std::optional<int64_t> knobNumber(const std::string& name, int64_t fallback);
// Sleeps for the milliseconds the file names (nothing without one).
void sleepForKnob(const std::string& name);
