/*
 * Keeps one command interpreter open and turns its stream of text into separate command results. A
 * call formats its command, reports it, takes the lock and starts the interpreter if that was not
 * done yet; then exchange writes the command, reads to the prompt and strips prompts and echo. The
 * end of one answer is known only by the prompt, so each exchange must read up to it before the
 * next one writes. Functions that take a Shell& expect its mutex to be held by the caller.
 */
#include "commandshell.h"

#include "currentdirectory.h"
#include "interpreterprocess.h"
#include "msgresult.h"
#include "paths.h"
#include "sendproxy.h"
#include "servicebase.h"
#include "vmpaths.h"

#include <QDebug>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr size_t kPreparationBytes = 40960;
constexpr int kPollMs = 20;
const char* const kNotRunning = "command interpreter not running";
const char* const kTooLong = "command too long";
const char* const kStatusCommand = "echo ##rc=%ERRORLEVEL%##\r\n";

// Atomic because setBounds does not take the shell's mutex. A new bound counts from the next
// exchange on, since a running one has its value already.
std::atomic<int> installBoundMs {15 * 60 * 1000};
std::atomic<int> commandBoundMs {2 * 60 * 1000};
std::atomic<int> bannerBoundMs {10 * 1000};

// Only NotStarted lets startLocked launch an interpreter. Failed and Ended are final, while a
// time-out during an exchange leads back to NotStarted.
enum class ShellState { NotStarted, Running, Failed, Ended };

// The mutex guards both process and state, for the start as well as for the exchanges.
struct Shell {
    std::mutex mutex;
    platform::InterpreterProcess process;
    ShellState state = ShellState::NotStarted;
};

// Never destroyed: a worker may still use it while the process ends.
Shell& shell()
{
    static Shell* const instance = new Shell;
    return *instance;
}

// The steady clock keeps a change of the system time from stretching or cutting a bound.
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Must equal what the interpreter prints, byte for byte. A command that moved the interpreter to
// another folder would change its prompt, and the exchange would then wait until its bound.
std::string prompt()
{
    return platform::currentDirectory().value_or(std::string()) + ">";
}

// Copies the text into the caller's buffer, cut to fit with its terminating zero.
void store(char* output, size_t capacity, const std::string& text)
{
    if (capacity == 0)
        return;
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(output, text.data(), length);
    output[length] = '\0';
}

std::string secondsText(int ms)
{
    return QString::number(ms / 1000.0).toStdString();
}

// Every occurrence of the prompt removed, then the echo of the command and what came before it.
std::string cleaned(std::string text, const std::string& promptText, const std::string& command)
{
    // The search resumes where the text was removed, so two prompts in a row are both found.
    for (size_t at = text.find(promptText); at != std::string::npos; at = text.find(promptText, at))
        text.erase(at, promptText.size());
    // The command includes its line break, so that goes too: "dir\r\nfile\r\n" with the command
    // "dir\r\n" leaves "file\r\n". Without an echo the text stays as it is.
    const size_t echo = text.find(command);
    if (echo != std::string::npos)
        text.erase(0, echo + command.size());
    return text;
}

struct ReadResult {
    std::string text;     // what fits the capacity
    int lastRead = 0;     // bytes of the last successful read
    bool sawPrompt = false;
    bool timedOut = false;
};

// Reads until what was read ends with the prompt, the output ends or the bound is reached. A
// rolling tail finds the prompt also beyond the capacity, so the next exchange starts in step.
ReadResult readToPrompt(platform::InterpreterProcess& process, const std::string& promptText, size_t capacity,
                        int boundMs)
{
    ReadResult result;
    std::string tail;
    const int64_t deadline = nowMs() + boundMs;
    while (!result.sawPrompt) {
        if (nowMs() >= deadline) {
            result.timedOut = true;
            break;
        }
        size_t waiting = 0;
        if (!process.peek(&waiting))
            break;
        // Reading only after peek has reported bytes keeps the loop in control of the deadline,
        // which is looked at again after each short sleep.
        if (waiting == 0) {
            QThread::msleep(kPollMs);
            continue;
        }
        const std::optional<std::string> chunk = process.read(waiting);
        if (!chunk || chunk->empty())
            break;
        result.lastRead = int(chunk->size());
        // Adding 1 on the left, rather than subtracting on the right, avoids an unsigned wrap at
        // capacity 0. With capacity 1 no text is kept.
        if (result.text.size() + 1 < capacity)
            result.text += chunk->substr(0, capacity - 1 - result.text.size());
        tail += *chunk;
        // Holding just the prompt's length lets a prompt split over two reads match: "C:\pa" and
        // then "nel>" still end as "C:\panel>".
        if (tail.size() > promptText.size())
            tail.erase(0, tail.size() - promptText.size());
        result.sawPrompt = tail == promptText;
    }
    return result;
}

// The bound was reached: the interpreter and everything it started go, and the next call
// starts afresh.
void endAfterTimeOut(Shell& state)
{
    state.process.kill();
    state.state = ShellState::NotStarted;
}

// Writes one command, which must already end with its line break, and leaves the answer in output.
// A process found gone, or a failed write, moves the state to Ended and returns -1; a time-out
// returns 0.
int exchange(Shell& state, const std::string& command, char* output, size_t capacity, int boundMs)
{
    if (state.state != ShellState::Running || !state.process.running()) {
        if (state.state == ShellState::Running)
            state.state = ShellState::Ended;
        store(output, capacity, kNotRunning);
        return -1;
    }
    const std::string promptText = prompt();
    if (!state.process.write(command)) {
        state.state = ShellState::Ended;
        store(output, capacity, kNotRunning);
        return -1;
    }
    // Room for the echo too, which the cleaning removes before the output is cut to fit.
    ReadResult read = readToPrompt(state.process, promptText, capacity + command.size(), boundMs);
    std::string text = cleaned(read.text, promptText, command);
    if (!read.timedOut) {
        store(output, capacity, text);
        // This is the size of the last chunk, not the length of the output. Callers should look
        // only at whether it is positive.
        return read.lastRead;
    }
    endAfterTimeOut(state);
    qWarning().noquote() << "Ended the command interpreter and all it started: no prompt within"
                         << QString::fromStdString(secondsText(boundMs)) << "s";
    // Puts the time-out note on a line of its own after whatever partial output arrived.
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    store(output, capacity, text + "timed out after " + secondsText(boundMs) + " s");
    return 0;
}

// Everything up to the first prompt: the banner must not answer the first command.
bool discardBanner(Shell& state)
{
    // Capacity 1 drops the banner's text, while the tail still recognises the prompt.
    const ReadResult banner = readToPrompt(state.process, prompt(), 1, bannerBoundMs);
    return banner.sawPrompt;
}

// setx changes the stored machine setting but not processes already running, hence the additional
// set for this interpreter. An exchange that returns 0 or less stops the preparation, and
// startLocked learns of it through the state.
void prepare(Shell& state, const std::string& userHome)
{
    std::vector<char> discarded(kPreparationBytes);
    const std::string commands[] = {
        "chcp 437\r\n",
        "setx /m \"VBOX_USER_HOME\" \"" + userHome + "\"\r\n",
        "set \"VBOX_USER_HOME=" + userHome + "\"\r\n",
    };
    for (const std::string& command : commands) {
        if (exchange(state, command, discarded.data(), discarded.size(), commandBoundMs) <= 0)
            return;
    }
}

bool startLocked(Shell& state)
{
    // Starting is tried in NotStarted only; in any other state the answer is just whether the
    // interpreter counts as running.
    if (state.state != ShellState::NotStarted)
        return state.state == ShellState::Running;
    const VmPaths paths = vmPaths();
    // Returns before the state changes, so that a later call can try again once the home is
    // usable.
    if (!isUsableVmPath(paths.userHome))
        return false;
    const std::string toolDir = appPath(QStringLiteral("rigdock/platform/bin/")).toLocal8Bit().toStdString();
    if (!state.process.start(toolDir, "CMD.exe")) {
        qWarning().noquote() << "The command interpreter CMD.exe cannot be started";
        state.state = ShellState::Failed;
        return false;
    }
    // Has to come before prepare, because exchange refuses to write in any other state.
    state.state = ShellState::Running;
    if (!discardBanner(state)) {
        qWarning().noquote() << "The command interpreter showed no prompt within"
                             << QString::fromStdString(secondsText(bannerBoundMs)) << "s; it is ended";
        state.process.kill();
        state.state = ShellState::Failed;
        return false;
    }
    prepare(state, paths.userHome);
    // The state is read again because a preparation command may have timed out or found the
    // interpreter gone.
    return state.state == ShellState::Running;
}

// The whole formatted text, however long.
std::string formatted(const char* format, va_list arguments)
{
    // The measuring call uses up the first argument list, so the writing call needs its own copy.
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(size_t(std::max(length, 0)), '\0');
    // The extra byte is the string's own terminating zero. A format error gives a negative length
    // and so an empty command.
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void report(ServiceBase* service, SendProxy* reporter, const std::string& command)
{
    if (service && reporter)
        reporter->send(MsgResult::info(service, QString::fromLocal8Bit(command.c_str())));
}

// The command as formatted; the lock is held.
int runLocked(Shell& state, std::string command, char* output, size_t capacity, int boundMs)
{
    // The limit applies before the line break is added, so at most 4093 + 2 = 4095 bytes are
    // written.
    if (command.size() > CommandShell::kMaxCommandBytes) {
        store(output, capacity, kTooLong);
        return -1;
    }
    // A text that holds a line break anywhere is sent unchanged, so such a caller must end its
    // last line itself.
    if (command.find("\r\n") == std::string::npos)
        command += "\r\n";
    if (!startLocked(state)) {
        store(output, capacity, kNotRunning);
        return -1;
    }
    return exchange(state, command, output, capacity, boundMs);
}

// "##rc=<n>##" exactly, n an optionally negative decimal number.
bool readStatusLine(const std::string& line, int* status)
{
    const std::string head = "##rc=", end = "##";
    if (line.size() <= head.size() + end.size() || line.compare(0, head.size(), head) != 0
        || line.compare(line.size() - end.size(), end.size(), end) != 0)
        return false;
    const std::string number = line.substr(head.size(), line.size() - head.size() - end.size());
    const size_t digits = number.front() == '-' ? 1 : 0;
    // The length test above guarantees at least one character here. Eleven characters are enough
    // for "-2147483648" and keep stoll within its range; a lone "-" is refused.
    if (digits == number.size() || number.size() > 11
        || number.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    *status = int(std::stoll(number));
    return true;
}

int statusFrom(const std::string& text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        // When no line break follows, find returns npos and min turns it into the text's end, so a
        // last unfinished line is examined too.
        const size_t end = std::min(text.find('\n', begin), text.size());
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        int status = 0;
        if (readStatusLine(line, &status))
            return status;
        begin = end + 1;
    }
    return CommandShell::kNoStatus;
}

// What a failed status exchange said, after the command's own output.
void appendNote(char* output, size_t capacity, const char* note)
{
    std::string text(output);
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    store(output, capacity, text + note);
}

} // namespace

int CommandShell::run(char* output, size_t capacity, ServiceBase* service, SendProxy* reporter, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string command = formatted(format, arguments);
    va_end(arguments);
    // Sent before the lock is taken, so the message may appear while another thread's command is
    // still running.
    report(service, reporter, command);
    Shell& state = shell();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return runLocked(state, command, output, capacity, commandBoundMs);
}

// The lock spans both exchanges, so the %ERRORLEVEL% read back belongs to this command and not to
// another thread's. The return value describes the command's exchange alone; a failed status query
// shows as kNoStatus plus a note in the output.
int CommandShell::runChecked(char* output, size_t capacity, ServiceBase* service, SendProxy* reporter, int* status,
                             Bound bound, const char* format, ...)
{
    *status = kNoStatus;
    va_list arguments;
    va_start(arguments, format);
    const std::string command = formatted(format, arguments);
    va_end(arguments);
    report(service, reporter, command);
    Shell& state = shell();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const int result =
        runLocked(state, command, output, capacity, bound == Bound::Install ? installBoundMs : commandBoundMs);
    // Nothing is left to ask: the command was not written, its answer was empty, or the time-out
    // ended the interpreter. *status stays kNoStatus.
    if (result <= 0)
        return result;
    // At least one byte, so that the buffer can hold a terminating zero even for capacity 0.
    std::vector<char> statusOutput(std::max<size_t>(capacity, 1));
    if (exchange(state, kStatusCommand, statusOutput.data(), statusOutput.size(), commandBoundMs) > 0)
        *status = statusFrom(statusOutput.data());
    else
        appendNote(output, capacity, statusOutput.data());
    return result;
}

bool CommandShell::start()
{
    Shell& state = shell();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return startLocked(state);
}

void CommandShell::setBounds(int installMs, int commandMs, int bannerMs)
{
    installBoundMs = installMs;
    commandBoundMs = commandMs;
    bannerBoundMs = bannerMs;
}
