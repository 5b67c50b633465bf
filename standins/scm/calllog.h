#pragma once
// logs/calls.log: one line per stand-in call, so tests can see what ran and what did not.

#include <string>
#include <vector>

namespace scm {

class StateFolder;

void appendCallLine(const StateFolder& folder, const std::string& tool, const std::vector<std::string>& arguments);
// The same line followed by " | " and each detail ("cwd=/x", "exit=0"), for tools that log
// once they have ended.
void appendCallLine(const StateFolder& folder, const std::string& tool, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& details);

} // namespace scm
