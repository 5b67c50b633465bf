#pragma once
// The per-user key behind the Linux secret store: 32 random bytes in a file of mode 0600
// inside a folder of mode 0700. RIGDOCK_KEY_FILE points at another file (tests use it);
// otherwise ${XDG_CONFIG_HOME:-$HOME/.config}/rigdock/secret.key.

#include <optional>
#include <string>

namespace platform {

std::string secretKeyFilePath();

// Reads the key. Fails when the file is missing, not a regular file, not the user's own,
// open to group or others, or not exactly 32 bytes long.
std::optional<std::string> loadSecretKey(std::string* error);

// Reads the key, making it first when there is none. Two processes creating it at once
// end with the same key: the file appears by an exclusive link of a finished temporary file.
std::optional<std::string> loadOrCreateSecretKey(std::string* error);

} // namespace platform
