#pragma once
// One hidden child process (the command interpreter) that the panel keeps open and talks
// to through pipes: its standard input, and its standard output and error merged. It
// runs with the panel's environment and current directory, in a process group of its own
// (a job object on Windows), so that kill reaches everything it started.
//
// Not thread-safe: one owner drives it. peek never blocks; read blocks until data or the
// end of the output arrives, so callers read what peek reported.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class InterpreterProcess {
public:
    InterpreterProcess();
    ~InterpreterProcess();
    InterpreterProcess(const InterpreterProcess&) = delete;
    InterpreterProcess& operator=(const InterpreterProcess&) = delete;

    // Starts the program (found as planLaunch finds it, with its PATH). False when it is
    // already running or cannot be started; then nothing is left open. On Linux it makes the
    // whole process ignore SIGPIPE, so that a write to a dead child fails instead.
    bool start(const std::string& toolDir, const std::string& program,
               const std::vector<std::string>& arguments = {});
    // Writes all bytes, or fails (a closed or broken pipe is a failure, never a signal).
    bool write(const std::string& bytes);
    // The number of bytes waiting. Fails once the output is at its end and empty.
    bool peek(size_t* available);
    // Up to maxBytes; empty at the end of the output; no value on failure.
    std::optional<std::string> read(size_t maxBytes);
    bool running();
    int64_t processId() const;
    // Closes the pipes and ends the child (after a short grace period), leaving no zombie.
    void close();
    // Ends the child and everything it started at once, reaps it and closes the pipes; a
    // later start begins afresh. Does nothing when nothing was started.
    void kill();

private:
    struct Channels;
    std::unique_ptr<Channels> m_channels;
};

} // namespace platform
