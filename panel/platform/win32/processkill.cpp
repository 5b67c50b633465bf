/*
 * Ends the processes whose image has a given file name and lies in a given folder or at any depth
 * below it. killProcessesBelow() brings folder and name into one comparable form, opens each
 * process of a snapshot, compares its image path and terminates the matches. It waits for them
 * only after all have been told to end, and returns how many accepted.
 */
#include "processkill.h"

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

namespace platform {

namespace {

// The limit for each process in turn, so three that hang can take up to six seconds.
constexpr DWORD kEndWaitMs = 2000;

class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (isValid())
            CloseHandle(m_handle);
    }
    // Emptying the source keeps the handle from being closed twice when it moves into the vector
    // of ended processes.
    Handle(Handle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    // Two values mean failure: OpenProcess returns null, CreateToolhelp32Snapshot returns
    // INVALID_HANDLE_VALUE.
    bool isValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

std::wstring wideText(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], length);
    // The length counted the terminating zero: "abc" gives 4, and 3 characters remain.
    wide.resize(size_t(length) - 1);
    return wide;
}

// Windows paths: no regard to case, "/" and "\" alike.
std::wstring comparable(std::wstring path)
{
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    if (!path.empty())
        CharLowerBuffW(&path[0], DWORD(path.size()));
    return path;
}

std::wstring imagePath(HANDLE process)
{
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    if (!QueryFullProcessImageNameW(process, 0, path, &size))
        return std::wstring();
    // On success size has changed from the capacity to the length without the terminator.
    return std::wstring(path, size);
}

bool matches(const std::wstring& image, const std::wstring& folder, const std::wstring& fileName)
{
    const std::wstring path = comparable(image);
    // folder must already be comparable and end in a backslash. An unreadable, empty image path
    // fails here too.
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    // For "c:\app\bin\x.exe" the last backslash is at 10, so the name starts at 11: "x.exe".
    return path.substr(path.rfind(L'\\') + 1) == fileName;
}

std::vector<DWORD> processIds()
{
    std::vector<DWORD> pids;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.isValid())
        return pids;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        pids.push_back(entry.th32ProcessID);
    return pids;
}

} // namespace

int killProcessesBelow(const std::string& folder, const std::string& fileName)
{
    if (folder.empty() || fileName.empty())
        return 0;
    std::wstring below = comparable(wideText(folder));
    // The closing backslash keeps "c:\app" from matching "c:\application\x.exe".
    if (below.back() != L'\\')
        below += L'\\';
    const std::wstring name = comparable(wideText(fileName));
    const DWORD self = GetCurrentProcessId();
    std::vector<Handle> ended;
    for (const DWORD pid : processIds()) {
        // The panel may itself lie below the folder and must not end itself.
        if (pid == self)
            continue;
        // The path is read through the same handle that terminates, so a reused pid cannot
        // be hit.
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (!process.isValid() || !matches(imagePath(process.get()), below, name))
            continue;
        if (TerminateProcess(process.get(), 1))
            ended.push_back(std::move(process));
    }
    // Termination only begins with the call above; the wait lets the processes go before the
    // caller continues. One that outlasts it is still counted.
    for (const Handle& process : ended)
        WaitForSingleObject(process.get(), kEndWaitMs);
    return int(ended.size());
}

} // namespace platform
