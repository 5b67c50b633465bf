#pragma once
// The one hidden command interpreter ("CMD.exe") of the virtual-machine service, kept open for
// the life of the panel: each VirtualBox or installer command is written to its input and its
// output is read back until the interpreter shows its prompt (the panel's current folder and
// ">") again. The first run starts it, found as the process runner finds programs, and
// prepares it: code page 437 and VBOX_USER_HOME set to the VirtualBox home, for the machine
// (setx /m) and for the interpreter itself.
//
// One exchange at a time for the whole process, whichever thread asks: a process-wide lock
// covers the start and each whole exchange. Every exchange is bounded; one that reaches its
// bound ends the interpreter with everything it started, and the next call starts a fresh,
// prepared one. An interpreter that fails to start, or ends by itself, is not started again.
//
// Results: positive when the command was written and the output read back up to the prompt;
// 0 after a time-out (the output then ends with "timed out after <n> s"); -1 when nothing was
// written (the output then says why: "command interpreter not running", "command too long").
// The output is a zero-terminated 8-bit text of at most capacity - 1 bytes, without the
// prompts and without the echo of the command; what does not fit is read and dropped.

#include <cstddef>

class SendProxy;
class ServiceBase;

class CommandShell final {
public:
    // Which bound an exchange has: the installer, the dry run and the import may take long.
    enum class Bound { Command, Install };

    // Formats the command (printf), reports it as an information message when both service and
    // reporter are given (the text as formatted), appends "\r\n" when the text holds none and
    // runs it with the command bound. A formatted command over kMaxCommandBytes is refused.
    static int run(char* output, size_t capacity, ServiceBase* service, SendProxy* reporter, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    // run with the given bound, then, without letting another exchange in between, the status
    // line "echo ##rc=%ERRORLEVEL%##" into a buffer of the same capacity: *status becomes the
    // number of its first line that reads exactly "##rc=<n>##", or kNoStatus when the command
    // failed, timed out or no such line came back. Only the command is reported.
    static int runChecked(char* output, size_t capacity, ServiceBase* service, SendProxy* reporter, int* status,
                          Bound bound, const char* format, ...) __attribute__((format(printf, 7, 8)));

    // Starts and prepares the interpreter unless it runs. False when it cannot: the VirtualBox
    // home is unusable (nothing is started then, and a later call may try again), or the start
    // failed before (never tried again).
    static bool start();

    // The bounds in milliseconds: install exchanges (15 min), other exchanges (2 min) and the
    // wait for the first prompt after the start (10 s). Tests lower them; any thread.
    static void setBounds(int installMs, int commandMs, int bannerMs);

    static constexpr size_t kMaxCommandBytes = 4093;
    static constexpr int kNoStatus = -1;
};
