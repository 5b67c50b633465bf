#pragma once
// Protection of small secrets (passwords) for the current user account.
// Windows: the data-protection API in the user's scope. Linux: AES-256-GCM under a
// random key kept in a file only the user can read (see secretKeyFilePath).

#include <optional>
#include <string>

namespace platform {

// Seals the bytes so that only the current user can open them. Empty on failure,
// with the reason in *error when given. The result is binary.
std::optional<std::string> protectBytes(const std::string& plain, std::string* error = nullptr);

// Opens a block made by protectBytes. Empty when the block is damaged, was made for
// another user or machine, or the key cannot be read.
std::optional<std::string> unprotectBytes(const std::string& sealed, std::string* error = nullptr);

// True when the bytes carry the fixed header of a protected block, whether or not they open.
// Windows also counts the Linux build's blocks: a tree copied from there holds them.
bool isProtectedBlock(const std::string& bytes);

} // namespace platform
