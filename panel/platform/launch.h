#pragma once
// How the panel starts a child program. On Linux the Windows tools it names (sc, net,
// cmd, ...) are the stand-ins in the panel's tool folder, and Debian has programs of the
// same names (sc, net, netstat), so that folder is searched first and put first in the
// child's PATH. A batch file runs through the command interpreter, as on Windows. On
// Windows everything passes through unchanged.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct LaunchPlan {
    bool startable = false;  // false: the program, or the batch file, does not exist
    std::string program;     // what to start
    std::vector<std::string> arguments;
    std::string childPath;   // the child's PATH; empty: leave the environment as it is
};

// toolDir is the panel's tool folder (the stand-ins on Linux). A program name without
// "/" is looked up there (the name, then the name with ".exe"), then in PATH. A name
// ending ".bat" or ".cmd" (any case) becomes cmd /c <file> <arguments>.
LaunchPlan planLaunch(const std::string& toolDir, const std::string& program,
                      const std::vector<std::string>& arguments);

// Runs in the child between fork and exec: puts it in a process group of its own, so
// that killTree reaches everything it starts. Only async-signal-safe calls.
void childSetup();

// Kills the child started with childSetup and everything in its group. Does nothing for
// a pid of 0 or 1. False when nothing could be signalled.
bool killTree(int64_t pid);

} // namespace platform
