/*
 * Runs an interpreter as a hidden child process and talks to it over two pipes, one for its input
 * and one for its output and errors together. start() builds the pipes, the process and its job in
 * a local Channels and hands them to m_channels at the end, so a failed start leaves the object as
 * it was. write(), peek() and read() then work on the parent's pipe ends. close() gives the child
 * a chance to leave by itself, kill() does not; both drop m_channels, after which start() may be
 * called again.
 */
#include "interpreterprocess.h"

#include "commandline.h"
#include "uniquehandle.h"

#include <windows.h>

namespace platform {

namespace {

// How long close() waits for the child to leave by itself, and how long kill() waits for the ended
// process to be gone.
constexpr DWORD kCloseGraceMs = 1000;

// A pipe whose both ends are inheritable; the caller makes its own end private.
bool makePipe(UniqueHandle* readEnd, UniqueHandle* writeEnd)
{
    SECURITY_ATTRIBUTES attributes {};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    HANDLE readHandle = nullptr;
    HANDLE writeHandle = nullptr;
    if (!CreatePipe(&readHandle, &writeHandle, &attributes, 0))
        return false;
    readEnd->reset(readHandle);
    writeEnd->reset(writeHandle);
    return true;
}

// Takes the inherit flag off the parent's own end. If the child inherited the write end of its own
// input, it would hold that pipe open itself and would not see end of input when close() drops
// ours.
bool makePrivate(const UniqueHandle& handle)
{
    return SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// A job that ends everything in it when its last handle closes, so that nothing the
// interpreter started outlives a kill.
UniqueHandle makeJob()
{
    UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
    if (!job.isValid())
        return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    // With this limit, dropping the last job handle is enough to end the members, even when nobody
    // calls TerminateJobObject.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

} // namespace

struct InterpreterProcess::Channels {
    UniqueHandle input;   // the child's standard input, our write end
    UniqueHandle output;  // the child's standard output and error, our read end
    UniqueHandle process;
    UniqueHandle job;     // invalid when the system refused one (the panel sits in a job)
};

InterpreterProcess::InterpreterProcess() = default;

InterpreterProcess::~InterpreterProcess()
{
    close();
}

bool InterpreterProcess::start(const std::string&, const std::string& program,
                               const std::vector<std::string>& arguments)
{
    // A child that has ended by itself still occupies m_channels; close() or kill() must come
    // before another start.
    if (m_channels)
        return false;
    auto channels = std::make_unique<Channels>();
    // The child's ends live in this function only. They close on return, so that once the child
    // and its heirs are gone the output pipe breaks and read() can report the end.
    UniqueHandle childInput, childOutput;
    if (!makePipe(&channels->output, &childOutput) || !makePrivate(channels->output)
        || !makePipe(&childInput, &channels->input) || !makePrivate(channels->input))
        return false;

    STARTUPINFOA startup {};
    GetStartupInfoA(&startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = childInput.get();
    startup.hStdOutput = childOutput.get();
    // Errors share the output pipe, so both streams arrive in the order in which they were
    // written.
    startup.hStdError = childOutput.get();

    // The first word of this line names the program, as CreateProcessA gets no separate
    // application name.
    std::string commandLine = arguments.empty() ? program : program + " " + joinCommandLine(arguments);
    PROCESS_INFORMATION created {};
    // Suspended until it is in its job, so that nothing it starts escapes the job.
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &created))
        return false;
    UniqueHandle thread(created.hThread);
    channels->process.reset(created.hProcess);
    channels->job = makeJob();
    // A refused assignment is no failure: the child runs without a job, and kill() then reaches
    // just the process itself.
    if (channels->job.isValid() && !AssignProcessToJobObject(channels->job.get(), created.hProcess))
        channels->job.reset();
    ResumeThread(thread.get());
    m_channels = std::move(channels);
    return true;
}

// Blocks while the pipe is full and the child does not read. An empty string succeeds without a
// write; after a failure part of the bytes may already have been sent.
bool InterpreterProcess::write(const std::string& bytes)
{
    if (!m_channels || !m_channels->input.isValid())
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(m_channels->input.get(), bytes.data() + done, DWORD(bytes.size() - done), &written, nullptr)
            || written == 0)
            return false;
        // One call may take fewer bytes than offered: if 4 of 10 go out, the next round offers the
        // other 6.
        done += written;
    }
    return true;
}

// Tells how many bytes read() could take at once without blocking; *available stays untouched on
// failure.
bool InterpreterProcess::peek(size_t* available)
{
    DWORD waiting = 0;
    if (!m_channels || !PeekNamedPipe(m_channels->output.get(), nullptr, 0, nullptr, &waiting, nullptr))
        return false;
    *available = waiting;
    return true;
}

// Blocks until something arrives. An empty string means that the output has ended, no value means
// an error or no child.
std::optional<std::string> InterpreterProcess::read(size_t maxBytes)
{
    if (!m_channels)
        return std::nullopt;
    std::string buffer(maxBytes, '\0');
    DWORD count = 0;
    if (!ReadFile(m_channels->output.get(), buffer.data(), DWORD(maxBytes), &count, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return std::string();
        return std::nullopt;
    }
    // Cuts the buffer to what came: with maxBytes 4096 and 12 bytes read, 12 remain.
    buffer.resize(count);
    return buffer;
}

bool InterpreterProcess::running()
{
    // A wait of zero milliseconds returns at once; a timeout means that the process has not ended.
    return m_channels && m_channels->process.isValid()
        && WaitForSingleObject(m_channels->process.get(), 0) == WAIT_TIMEOUT;
}

int64_t InterpreterProcess::processId() const
{
    return m_channels && m_channels->process.isValid() ? int64_t(GetProcessId(m_channels->process.get())) : 0;
}

void InterpreterProcess::close()
{
    if (!m_channels)
        return;
    // End of input asks the interpreter to leave; one that does not is ended.
    m_channels->input.reset();
    // Without a reader, a child blocked on a full output pipe gets a write error instead of
    // hanging through the wait below.
    m_channels->output.reset();
    if (m_channels->process.isValid() && WaitForSingleObject(m_channels->process.get(), kCloseGraceMs) == WAIT_TIMEOUT)
        TerminateProcess(m_channels->process.get(), 1);
    // Closing the job handle here also ends whatever the interpreter started and left behind.
    m_channels.reset();
}

void InterpreterProcess::kill()
{
    if (!m_channels)
        return;
    // The job goes first, since it takes the descendants along; the call below covers a child that
    // has no job.
    if (m_channels->job.isValid())
        TerminateJobObject(m_channels->job.get(), 1);
    if (m_channels->process.isValid()) {
        TerminateProcess(m_channels->process.get(), 1);
        WaitForSingleObject(m_channels->process.get(), kCloseGraceMs);
    }
    m_channels.reset();
}

} // namespace platform
