/*
 * Carries a 32-bit exit code from an ending process to the one that waits for it. The ending side
 * writes the decimal code to a file named after its own pid, and the waiting side reads it under
 * the child's pid and then deletes it. The Linux exit status is both the cross-check for the
 * recorded number and the fallback when there is none.
 */
#include "wideexit.h"

#include "text.h"
#include "toolcall.h"
#include "uniquefd.h"

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string exitFilePath(pid_t pid)
{
    // Without a state folder the path is empty, and both sides then settle for the plain status.
    const auto& folder = stateFolder();
    return folder ? folder->logsDir() + "/exit." + std::to_string(pid) : std::string();
}

} // namespace

int finishWithCode(uint32_t code)
{
    const std::string path = exitFilePath(getpid());
    if (code <= 0xFF || path.empty())
        return exitStatusFor(code);
    // Without the file the waiter still sees the low bits, which read as a failure.
    const std::string text = std::to_string(code) + "\n";
    scm::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    const ssize_t written = fd.isValid() ? write(fd.get(), text.data(), text.size()) : -1;
    static_cast<void>(written);
    return exitStatusFor(code);
}

uint32_t takeExitCode(pid_t child, int exitStatus)
{
    const std::string path = exitFilePath(child);
    if (path.empty())
        return uint32_t(exitStatus);
    std::ifstream in(path);
    std::string line;
    const bool found = in && std::getline(in, line);
    in.close();
    if (found)
        unlink(path.c_str());
    uint64_t code = 0;
    if (!found || !parseDecimal(line, UINT32_MAX, &code) || exitStatusFor(uint32_t(code)) != exitStatus)
        return uint32_t(exitStatus);
    return uint32_t(code);
}
