// VBoxSDS.exe: the VirtualBox service stand-in. It waits for SIGTERM, which the stand-in
// service manager sends to stop it, and then ends with 0. Only net start or a test starts it.

#include "toolcall.h"

#include <csignal>

int runVBoxSds(const ToolCall&)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    int received = 0;
    sigwait(&stop, &received);
    return 0;
}
