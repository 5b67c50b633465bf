// netstat -aon: the kernel's TCP and UDP sockets in Windows' layout, with the owning pid.

#include "sockettable.h"
#include "text.h"
#include "toolcall.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// Lets unique_ptr close a folder on each way out, early returns and continue included.
struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The numbers are the kernel's TCP states. 0x03 and 0x0C are both half-open connections, for which
// Windows has one name.
const char* tcpStateName(int state)
{
    switch (state) {
    case 0x01: return "ESTABLISHED";
    case 0x02: return "SYN_SENT";
    case 0x03:
    case 0x0C: return "SYN_RECEIVED";
    case 0x04: return "FIN_WAIT_1";
    case 0x05: return "FIN_WAIT_2";
    case 0x06: return "TIME_WAIT";
    case 0x07: return "CLOSED";
    case 0x08: return "CLOSE_WAIT";
    case 0x09: return "LAST_ACK";
    case 0x0A: return "LISTENING";
    case 0x0B: return "CLOSING";
    default: return "UNKNOWN";
    }
}

// Picks the process folders out of /proc, where names such as "self" and "net" stand beside the
// pids. An empty text is no number.
bool isNumber(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// Socket inode to owning pid, from the "socket:[inode]" links in /proc/*/fd (the processes
// we may look into).
std::map<uint64_t, long> socketOwners()
{
    std::map<uint64_t, long> owners;
    // Without /proc the map stays empty, and the sockets are then listed with pid 0.
    std::unique_ptr<DIR, DirClose> proc(opendir("/proc"));
    if (!proc)
        return owners;
    while (const dirent* process = readdir(proc.get())) {
        if (!isNumber(process->d_name))
            continue;
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
        std::unique_ptr<DIR, DirClose> fds(opendir(fdFolder.c_str()));
        // The pointer is null when the process has ended meanwhile or belongs to someone else; the
        // loop is then skipped.
        while (fds) {
            const dirent* fd = readdir(fds.get());
            if (!fd)
                break;
            char target[64] = {};
            // readlink adds no closing zero. The cleared buffer and the one byte held back provide
            // it, and strtoull below relies on it.
            const ssize_t length = readlink((fdFolder + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            // The prefix is 8 characters long, and more than 9 leaves room for a digit and the
            // bracket. From "socket:[48213]" strtoull reads 48213 and stops at the bracket.
            // emplace keeps the first process found when several share a socket, as after a fork.
            if (length > 9 && std::string(target, 8) == "socket:[")
                owners.emplace(std::strtoull(target + 8, nullptr, 10), std::strtol(process->d_name, nullptr, 10));
        }
    }
    return owners;
}

// The brackets set the colons of an IPv6 address apart from the one before the port, as in
// "[::1]:80".
std::string endpoint(const std::string& address, int port, bool ipv6)
{
    return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string row(const scm::SocketEntry& entry, long pid)
{
    // UDP rows have no remote end, so they show "*:*" and an empty state column.
    const std::string remote = entry.tcp ? endpoint(entry.remoteAddress, entry.remotePort, entry.ipv6) : "*:*";
    char text[256];
    // The widths are minimums: a long IPv6 address pushes the later columns to the right and is
    // not cut to fit.
    std::snprintf(text, sizeof text, "  %-6s %-22s %-22s %-15s %ld", entry.tcp ? "TCP" : "UDP",
                  endpoint(entry.localAddress, entry.localPort, entry.ipv6).c_str(), remote.c_str(),
                  entry.tcp ? tcpStateName(entry.state) : "", pid);
    return text;
}

// -aon in any grouping ("-a -o -n", "-ano", ...), and nothing else.
bool isAonRequest(const std::vector<std::string>& arguments)
{
    // "-a -no" is gathered as "ano". Exactly three letters with a, o and n all among them leaves
    // no room for a repeated or foreign one.
    std::string letters;
    for (const std::string& argument : arguments) {
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/'))
            return false;
        letters += lowerText(argument.substr(1));
    }
    return letters.size() == 3 && letters.find('a') != std::string::npos && letters.find('o') != std::string::npos
        && letters.find('n') != std::string::npos;
}

} // namespace

int runNetstat(const ToolCall& call)
{
    if (!isAonRequest(call.arguments)) {
        std::fprintf(stderr, "netstat: only netstat -aon is available here\r\n");
        return 1;
    }
    // Collected before the socket tables are read, so a socket opened in between may show pid 0.
    const std::map<uint64_t, long> owners = socketOwners();
    printLines(stdout, {"", "Active Connections", ""});
    char header[128];
    std::snprintf(header, sizeof header, "  %-6s %-22s %-22s %-15s %s", "Proto", "Local Address", "Foreign Address",
                  "State", "PID");
    printLine(stdout, header);
    for (const scm::SocketEntry& entry : scm::readSocketTables()) {
        // Inode 0 means that no process holds the socket any more, as in TIME_WAIT; such rows get
        // pid 0, like those whose owner was not found.
        const auto owner = entry.inode == 0 ? owners.end() : owners.find(entry.inode);
        printLine(stdout, row(entry, owner == owners.end() ? 0 : owner->second));
    }
    return 0;
}
