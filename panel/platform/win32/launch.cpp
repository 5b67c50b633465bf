/*
 * Launches need no preparation here, so planLaunch() passes the program and arguments through and
 * childSetup() is empty; the real work is killTree(). It reads the root's creation time, takes a
 * snapshot of parent and child ids, ends the descendants from the leaves upwards and then the
 * root.
 */
#include "launch.h"

#include "uniquehandle.h"

#include <windows.h>
#include <tlhelp32.h>

#include <map>

namespace platform {

namespace {

// Creation time of a process; 0 when it cannot be read.
ULONGLONG creationTime(DWORD pid)
{
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    FILETIME created {}, exited {}, kernel {}, user {};
    if (!process.isValid() || !GetProcessTimes(process.get(), &created, &exited, &kernel, &user))
        return 0;
    // Joins the two halves into one number so that times compare directly: high 1 and low 5 give
    // 4294967301.
    return (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Maps each parent id to its children as they were at the moment of the snapshot; a process
// started later is not in it. The map is empty when no snapshot can be taken.
std::multimap<DWORD, DWORD> childrenByParent()
{
    std::multimap<DWORD, DWORD> children;
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.isValid())
        return children;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        children.emplace(entry.th32ParentProcessID, entry.th32ProcessID);
    return children;
}

bool terminate(DWORD pid)
{
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    return process.isValid() && TerminateProcess(process.get(), 1);
}

// Windows keeps a parent's id after the parent ends, and may give it to a new process: a
// child counts only when it was created after its parent.
void terminateDescendants(const std::multimap<DWORD, DWORD>& children, DWORD parent, ULONGLONG parentCreated)
{
    const auto range = children.equal_range(parent);
    for (auto it = range.first; it != range.second; ++it) {
        const DWORD child = it->second;
        const ULONGLONG created = creationTime(child);
        // An entry that names itself as its parent would recurse without end. A child whose time
        // cannot be read is left alone, as its descent cannot be confirmed; equal times count as a
        // match.
        if (child == parent || created == 0 || created < parentCreated)
            continue;
        // Goes down before ending the child, with the child's own creation time as the new lower
        // bound.
        terminateDescendants(children, child, created);
        terminate(child);
    }
}

} // namespace

LaunchPlan planLaunch(const std::string&, const std::string& program, const std::vector<std::string>& arguments)
{
    LaunchPlan plan;
    plan.startable = true;
    plan.program = program;
    plan.arguments = arguments;
    return plan;
}

void childSetup() {}

bool killTree(int64_t pid)
{
    // Ids 0 and 1 and negative numbers are refused, as is a value that the cast to DWORD would cut
    // to some other process id.
    if (pid <= 1 || pid > int64_t(MAXDWORD))
        return false;
    const DWORD root = DWORD(pid);
    const ULONGLONG rootCreated = creationTime(root);
    // Without the root's creation time no child can be checked, so just the root is ended. The
    // result speaks for the root alone.
    if (rootCreated != 0)
        terminateDescendants(childrenByParent(), root, rootCreated);
    return terminate(root);
}

} // namespace platform
