#pragma once
// The Program Files folder and the user's local application-data folder.
// Linux: $ProgramFiles, else /opt; $LOCALAPPDATA, else ${XDG_DATA_HOME:-$HOME/.local/share}.

#include <optional>
#include <string>

namespace platform {

// Empty when the system names no such folder.
std::optional<std::string> programFilesFolder();
std::optional<std::string> localAppDataFolder();

} // namespace platform
