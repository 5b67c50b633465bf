#pragma once
// The process's current directory.

#include <optional>
#include <string>

namespace platform {

// Empty when it cannot be read (removed, or longer than the system allows).
std::optional<std::string> currentDirectory();

} // namespace platform
