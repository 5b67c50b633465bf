// Exec mode: one computation, its result on standard output.
#pragma once

#include <string>

#include "options.h"

namespace quantiled {

// Whether the method is one of the eight exec methods.
bool isExecMethod(const std::string& method);

// Runs the method (which must be one of the eight) and returns everything it prints.
std::string runExec(const Options& options);

}  // namespace quantiled
