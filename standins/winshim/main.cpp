// winshim: the Linux stand-ins for the Windows tools the panel runs, in one program that
// acts as the tool it is called as (sc, net, taskkill, cmd, netstat, findstr, start,
// setx, scsim, msiexec, and, where msiexec copies it, vboxmanage and vboxsds).

#include "calllog.h"
#include "text.h"
#include "toolcall.h"
#include "wideexit.h"

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <map>
#include <unistd.h>

namespace {

using ToolMain = int (*)(const ToolCall&);

const std::map<std::string, ToolMain>& tools()
{
    static const std::map<std::string, ToolMain> table = {
        {"sc", runSc},           {"net", runNet},         {"taskkill", runTaskkill},
        {"cmd", runCmd},         {"netstat", runNetstat}, {"findstr", runFindstr},
        {"start", runStart},     {"setx", runSetx},       {"scsim", runScsim},
        {"msiexec", runMsiExec}, {"vboxmanage", runVBoxManage}, {"vboxsds", runVBoxSds},
    };
    return table;
}

// These log once they have ended, with their exit code (endCall).
bool logsAtEnd(const std::string& tool)
{
    return tool == "msiexec" || tool == "vboxmanage";
}

std::string currentFolder()
{
    char folder[PATH_MAX] = {};
    return getcwd(folder, sizeof folder) ? folder : "";
}

std::string toolNameOf(const char* argv0)
{
    std::string name = lowerText(baseName(argv0));
    if (endsWithIgnoringCase(name, ".exe"))
        name.resize(name.size() - 4);
    return name;
}

// The folder of the link we were called through, so that cmd finds its sibling tools.
std::string toolDirOf(const char* argv0)
{
    const std::string path = argv0;
    if (path.find('/') != std::string::npos)
        return path.substr(0, path.rfind('/'));
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = length > 0 ? std::string(self, size_t(length)) : std::string();
    return exe.empty() ? std::string(".") : exe.substr(0, exe.rfind('/'));
}

void logCall(const ToolCall& call)
{
    if (const auto& folder = stateFolder())
        scm::appendCallLine(*folder, call.tool, call.arguments);
}

} // namespace

int endCall(const ToolCall& call, uint32_t code)
{
    const char* home = std::getenv("VBOX_USER_HOME");
    if (const auto& folder = stateFolder())
        scm::appendCallLine(*folder, call.tool, call.arguments,
                            {"cwd=" + currentFolder(), std::string("VBOX_USER_HOME=") + (home ? home : ""),
                             "exit=" + std::to_string(code)});
    return finishWithCode(code);
}

const std::optional<scm::StateFolder>& stateFolder(std::string* error)
{
    static std::string reason;
    static const std::optional<scm::StateFolder> folder = scm::StateFolder::openDefault(&reason);
    if (error)
        *error = reason;
    return folder;
}

int main(int argc, char** argv)
{
    ToolCall call;
    call.tool = toolNameOf(argc > 0 ? argv[0] : "winshim");
    call.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    call.toolDir = toolDirOf(argc > 0 ? argv[0] : "winshim");
    const auto tool = tools().find(call.tool);
    if (tool == tools().end()) {
        std::fprintf(stderr, "winshim: unknown tool \"%s\"; call it through one of its links "
                             "(sc, net, taskkill, cmd, netstat, findstr, start, setx, scsim, MsiExec.exe)\r\n",
                     call.tool.c_str());
        return 1;
    }
    if (!logsAtEnd(call.tool))
        logCall(call);
    try {
        return tool->second(call);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\r\n", call.tool.c_str(), error.what());
        return 1;
    }
}
