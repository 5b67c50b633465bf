#pragma once
// Service names: 1 to 256 of A-Z a-z 0-9 _ . -, not dots only. They become file names in
// the state folder, so nothing else may pass. Names compare without regard to case.

#include <string>

namespace scm {

bool isValidServiceName(const std::string& name);
std::string lowerCase(std::string text);
bool sameName(const std::string& a, const std::string& b);

} // namespace scm
