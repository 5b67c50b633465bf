#pragma once
// One call of a stand-in: the tool's name (from argv[0]), its arguments, and the folder
// the stand-ins live in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "statefolder.h"

struct ToolCall {
    std::string tool;                    // lower case, without ".exe"
    std::vector<std::string> arguments;
    std::string toolDir;                 // where sc, cmd, netstat, ... are found
};

// The state folder of this call, opened on first use; empty with the reason when unusable.
const std::optional<scm::StateFolder>& stateFolder(std::string* error = nullptr);

int runSc(const ToolCall& call);
int runNet(const ToolCall& call);
int runTaskkill(const ToolCall& call);
int runCmd(const ToolCall& call);
int runNetstat(const ToolCall& call);
int runFindstr(const ToolCall& call);
int runStart(const ToolCall& call);
int runSetx(const ToolCall& call);
int runScsim(const ToolCall& call);
int runMsiExec(const ToolCall& call);
int runVBoxManage(const ToolCall& call);
int runVBoxSds(const ToolCall& call);

// For the tools that log once they have ended (msiexec, vboxmanage): the call line with the
// working folder, VBOX_USER_HOME and the whole exit code. Returns the exit status.
int endCall(const ToolCall& call, uint32_t code);
