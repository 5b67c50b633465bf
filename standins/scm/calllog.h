#pragma once
// logs/calls.log: one line per stand-in call, so tests can see what ran and what did not.

#include <string>
#include <vector>

namespace scm {

class StateFolder;

void appendCallLine(const StateFolder& folder, const std::string& tool, const std::vector<std::string>& arguments);

} // namespace scm
