/*
 * Runs the stages of a command line side by side, the output of each piped into the next, and
 * returns the exit code of the last. The words of a stage are resolved to a program and its
 * arguments, which are then spawned; waiting begins once the last stage has been dealt with. A
 * stage that cannot be found or started is reported and keeps its place as pid 0, so the others
 * still run. The first stage reads our standard input, and the last writes to our standard output.
 */
#include "pipeline.h"

#include "launch.h"
#include "text.h"
#include "uniquefd.h"
#include "wideexit.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using scm::UniqueFd;

// The code cmd gives for a command it cannot find.
constexpr int kNotRecognized = 9009;

struct Command {
    std::string program;  // full path
    std::vector<std::string> argv;
};

bool isBatchFile(const std::string& word)
{
    return endsWithIgnoringCase(word, ".bat") || endsWithIgnoringCase(word, ".cmd");
}

std::optional<Command> batchCommand(const std::vector<std::string>& words)
{
    std::ifstream in(words[0], std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    // The shell would take a carriage return at the end of a line as part of its last word.
    script.erase(std::remove(script.begin(), script.end(), '\r'), script.end());
    Command command {"/bin/sh", {"sh", "-c", script}};
    // After -c and the script, sh takes the next word as $0 and the rest as $1 onwards: "run.bat
    // x" gives $0 "run.bat" and $1 "x".
    command.argv.insert(command.argv.end(), words.begin(), words.end());
    return command;
}

std::optional<Command> resolve(const std::string& toolDir, const std::vector<std::string>& words)
{
    if (isBatchFile(words[0]))
        return batchCommand(words);
    const platform::LaunchPlan plan =
        platform::planLaunch(toolDir, words[0], std::vector<std::string>(words.begin() + 1, words.end()));
    if (!plan.startable)
        return std::nullopt;
    Command command {plan.program, {words[0]}};
    command.argv.insert(command.argv.end(), plan.arguments.begin(), plan.arguments.end());
    return command;
}

void reportNotRecognized(const std::string& name)
{
    printLine(stderr, "'" + name + "' is not recognized as an internal or external command,");
    printLine(stderr, "operable program or batch file.");
}

// Starts one stage reading input and writing output (-1: inherit ours); 0 when it cannot start.
pid_t spawnStage(const Command& command, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    // The actions run in the order they were added, so the pipe ends already sit on 0 and 1 when
    // everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored SIGPIPE would be passed on to the child. With the default restored, a stage that
    // writes to a reader that has gone is ended by the signal.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn wants writable strings, hence the copy. It must not change once the pointers
    // into it have been taken.
    std::vector<std::string> argv = command.argv;
    std::vector<char*> pointers;
    for (std::string& word : argv)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, command.program.c_str(), &actions, &attributes, pointers.data(), environ) != 0)
        pid = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A wait broken off by a signal is repeated; another failure counts as exit code 1.
        if (errno != EINTR)
            return 1;
    }
    if (WIFEXITED(status))
        return int(takeExitCode(pid, WEXITSTATUS(status)));
    // The shell's custom for a process ended by a signal: SIGKILL, 9, gives 137.
    return 128 + WTERMSIG(status);
}

} // namespace

int runPipeline(const std::string& toolDir, const std::vector<std::vector<std::string>>& stages)
{
    std::vector<pid_t> children;
    UniqueFd previousOutput;
    for (size_t i = 0; i < stages.size(); ++i) {
        const bool last = i + 1 == stages.size();
        // Declared inside the loop so that our write end closes when the round ends.
        UniqueFd readEnd, writeEnd;
        int fds[2];
        if (!last && pipe2(fds, O_CLOEXEC) == 0) {
            readEnd.reset(fds[0]);
            writeEnd.reset(fds[1]);
        }
        const std::optional<Command> command = resolve(toolDir, stages[i]);
        pid_t pid = 0;
        if (!command)
            reportNotRecognized(stages[i][0]);
        else if ((pid = spawnStage(*command, previousOutput.get(), last ? -1 : writeEnd.get())) == 0)
            reportNotRecognized(stages[i][0]);
        children.push_back(pid);
        // Our copies must go, or the next stage never sees the end of its input.
        previousOutput = std::move(readEnd);
    }
    int lastCode = kNotRecognized;
    // Waiting earlier could hang, as a stage may block on a full pipe until its reader runs. Each
    // started child is waited for, but the code kept is that of the last stage, or 9009 if that
    // one did not start.
    for (pid_t pid : children)
        lastCode = pid > 0 ? exitCodeOf(pid) : kNotRecognized;
    return lastCode;
}
