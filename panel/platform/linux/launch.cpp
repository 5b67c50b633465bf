/*
 * Resolves a program name to an executable file, builds the arguments and PATH for its child, and
 * ends a child with its group. planLaunch takes a batch or a plain route, and both use
 * findProgram, which tries the tool folder before the panel's PATH. killTree counts on the group
 * childSetup makes, whose id is the child's pid.
 */
#include "launch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The tail must be given in lower case, since only the letters of text are lowered before
// comparing.
bool endsWithIgnoringCase(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if (char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i])
            return false;
    }
    return true;
}

bool isBatchFile(const std::string& program)
{
    return endsWithIgnoringCase(program, ".bat") || endsWithIgnoringCase(program, ".cmd");
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isExecutable(const std::string& path)
{
    return isRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string panelPath()
{
    const char* path = std::getenv("PATH");
    return path ? path : "";
}

std::string findInPath(const std::string& name)
{
    const std::string path = panelPath();
    size_t begin = 0;
    // The <= lets an empty last entry count: for "/bin:" (5 characters) the second round starts at
    // 5 and tries the current directory. An empty PATH gives one such round.
    while (begin <= path.size()) {
        size_t end = path.find(':', begin);
        if (end == std::string::npos)
            end = path.size();
        // An empty entry means the current directory, as for execvp.
        const std::string folder = end == begin ? "." : path.substr(begin, end - begin);
        if (isExecutable(folder + "/" + name))
            return folder + "/" + name;
        begin = end + 1;
    }
    return {};
}

std::string findProgram(const std::string& toolDir, const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return isExecutable(name) ? name : std::string();
    if (!toolDir.empty()) {
        const std::string folder = withoutTrailingSlash(toolDir);
        for (const std::string& candidate : {folder + "/" + name, folder + "/" + name + ".exe"}) {
            if (isExecutable(candidate))
                return candidate;
        }
    }
    return name.empty() ? std::string() : findInPath(name);
}

std::string childPathFor(const std::string& toolDir)
{
    const std::string path = panelPath();
    if (toolDir.empty())
        return path;
    return path.empty() ? withoutTrailingSlash(toolDir) : withoutTrailingSlash(toolDir) + ":" + path;
}

} // namespace

LaunchPlan planLaunch(const std::string& toolDir, const std::string& program,
                      const std::vector<std::string>& arguments)
{
    LaunchPlan plan;
    plan.childPath = childPathFor(toolDir);
    if (isBatchFile(program)) {
        plan.program = findProgram(toolDir, "cmd");
        plan.arguments = {"/c", program};
        plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
        // Finding cmd says nothing about the batch file, so that is tested too, at the path as
        // given, with no search and no need for execute permission.
        plan.startable = isRegularFile(program) && !plan.program.empty();
        return plan;
    }
    plan.program = findProgram(toolDir, program);
    plan.arguments = arguments;
    plan.startable = !plan.program.empty();
    if (!plan.startable)
        plan.program = program;
    return plan;
}

void childSetup()
{
    setpgid(0, 0);
}

bool killTree(int64_t pid)
{
    // A pid of 0 would signal the panel's own group, and -1 every process the panel may signal.
    if (pid <= 1)
        return false;
    // The negative pid signals the whole group; the child alone is tried when that fails, for
    // instance before childSetup has run in it.
    return kill(pid_t(-pid), SIGKILL) == 0 || kill(pid_t(pid), SIGKILL) == 0;
}

} // namespace platform
