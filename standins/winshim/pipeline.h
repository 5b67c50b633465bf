#pragma once
// Runs the stages of a cmd line as one pipeline, without a shell.

#include <string>
#include <vector>

// Each stage is a program found as the panel's runner finds programs (toolDir first), or
// a batch file, whose text (every CR removed) runs under /bin/sh with the file as $0 and
// the other words as $1... A stage that names nothing runnable prints cmd's message and
// counts as exit code 9009. Returns the last stage's exit code, whole when a stand-in left
// one wider than Linux keeps (see wideexit.h).
int runPipeline(const std::string& toolDir, const std::vector<std::vector<std::string>>& stages);
