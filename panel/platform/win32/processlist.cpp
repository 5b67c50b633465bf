/*
 * Takes a snapshot of the running processes and lists each with its id, its image name and, where
 * it can be read, its full path. Names come from the snapshot as wide text and are converted to
 * the ANSI code page.
 */
#include "processlist.h"

#include "uniquehandle.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace platform {

namespace {

std::string ansiText(const wchar_t* text)
{
    char buffer[MAX_PATH * 2] = {};
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    // The length of -1 above makes the conversion include the terminator, so buffer can be read as
    // a C string. A failed conversion gives an empty name.
    return length > 0 ? std::string(buffer) : std::string();
}

// A 32-bit process cannot read the modules of a 64-bit one, so the image name is the
// fallback for the module file name.
std::string executablePath(DWORD pid)
{
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // Protected system processes often refuse to be opened; they stay in the list with an empty
    // path.
    if (!process.isValid())
        return {};
    char path[MAX_PATH] = {};
    if (GetModuleFileNameExA(process.get(), nullptr, path, MAX_PATH) > 0)
        return path;
    // Goes in as the capacity and comes back as the length, hence the explicit size in the return.
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameA(process.get(), 0, path, &size))
        return std::string(path, size);
    return {};
}

} // namespace

std::vector<ProcessEntry> listProcesses()
{
    std::vector<ProcessEntry> entries;
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.isValid())
        return entries;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    // dwSize must be set before the first call, or it fails and the list stays empty.
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        ProcessEntry item;
        item.pid = entry.th32ProcessID;
        item.imageName = ansiText(entry.szExeFile);
        item.fullPath = executablePath(entry.th32ProcessID);
        entries.push_back(item);
    }
    return entries;
}

} // namespace platform
