#pragma once
// Command lines as the panel's process runner reads them: blanks separate arguments, a
// stretch in double quotes is one argument (the quotes removed), and three double quotes
// in a row stand for one literal double quote.

#include <string>
#include <vector>

namespace platform {

// Empty arguments ("") give nothing, as in the runner.
std::vector<std::string> splitCommandLine(const std::string& line);

// Joins arguments so that splitCommandLine gives them back: one holding a blank or a
// double quote is put in quotes, each literal quote written as three.
std::string joinCommandLine(const std::vector<std::string>& arguments);

} // namespace platform
