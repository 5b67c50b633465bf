// start: opening a document or a console does not apply here; the request is only kept
// in logs/start.log, so tests can see what the panel asked for.

#include "commandline.h"
#include "uniquefd.h"
#include "text.h"
#include "toolcall.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int runStart(const ToolCall& call)
{
    std::string reason;
    const auto& folder = stateFolder(&reason);
    if (!folder) {
        std::fprintf(stderr, "start: the state folder is unusable: %s\r\n", reason.c_str());
        return 1;
    }
    const std::string line = platform::joinCommandLine(call.arguments) + "\n";
    scm::UniqueFd log(open(folder->startLogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!log.isValid() || write(log.get(), line.data(), line.size()) != ssize_t(line.size())) {
        std::fprintf(stderr, "start: cannot write %s\r\n", folder->startLogPath().c_str());
        return 1;
    }
    return 0;
}
