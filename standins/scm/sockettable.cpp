/*
 * Parses the kernel's socket tables under /proc/net into entries. readTables chooses the files and
 * passes on the protocol and address family of each, since the rows do not state them. A row goes
 * through parseRow, parseEndpoint and parseAddress, and is dropped if one of them fails.
 * isTcpPortListening takes the same path but leaves the UDP tables unread.
 */
#include "sockettable.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sstream>

namespace scm {

namespace {

std::string readTable(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool parseDecimal(const std::string& text, uint64_t* value)
{
    // Nineteen digits fit into an unsigned 64-bit value, so strtoull cannot overflow. The digit
    // test refuses the signs and leading blanks that strtoull would accept.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool parseHex(const std::string& text, uint64_t* value)
{
    if (text.empty() || text.size() > 16)
        return false;
    char* end = nullptr;
    *value = std::strtoull(text.c_str(), &end, 16);
    // strtoull stops at the first character that is not a hex digit, so "0Ag" leaves end at "g"
    // and fails.
    return *end == '\0';
}

// The kernel prints each 32-bit word of the address in host byte order, so the words go
// back into memory as they are.
bool parseAddress(const std::string& hex, bool ipv6, std::string* address)
{
    const size_t words = ipv6 ? 4 : 1;
    if (hex.size() != words * 8)
        return false;
    uint32_t raw[4] = {};
    for (size_t i = 0; i < words; ++i) {
        uint64_t word = 0;
        if (!parseHex(hex.substr(i * 8, 8), &word))
            return false;
        raw[i] = uint32_t(word);
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(ipv6 ? AF_INET6 : AF_INET, raw, text, sizeof text))
        return false;
    *address = text;
    return true;
}

bool parseEndpoint(const std::string& field, bool ipv6, std::string* address, int* port)
{
    const size_t colon = field.find(':');
    uint64_t value = 0;
    // In "0100007F:1F90" the port is hex 1F90, which is 8080. It is already a plain number and
    // needs no byte swap.
    if (colon == std::string::npos || !parseHex(field.substr(colon + 1), &value) || value > 65535)
        return false;
    *port = int(value);
    return parseAddress(field.substr(0, colon), ipv6, address);
}

// "sl local remote st tx:rx tr:when retrnsmt uid timeout inode ..."
bool parseRow(const std::string& line, SocketEntry* entry)
{
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // All ten fields must be present; whatever follows the inode is ignored.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        return false;
    uint64_t stateCode = 0;
    // The state is hexadecimal, so "0A" becomes 10, while the inode is decimal.
    if (slot.empty() || slot.back() != ':' || !parseHex(state, &stateCode) || !parseDecimal(inode, &entry->inode))
        return false;
    entry->state = int(stateCode);
    return parseEndpoint(local, entry->ipv6, &entry->localAddress, &entry->localPort)
        && parseEndpoint(remote, entry->ipv6, &entry->remoteAddress, &entry->remotePort);
}

std::vector<SocketEntry> readTables(bool withUdp)
{
    const struct {
        const char* path;
        bool tcp;
        bool ipv6;
    } tables[] = {{"/proc/net/tcp", true, false},
                  {"/proc/net/tcp6", true, true},
                  {"/proc/net/udp", false, false},
                  {"/proc/net/udp6", false, true}};
    std::vector<SocketEntry> all;
    for (const auto& table : tables) {
        if (!table.tcp && !withUdp)
            continue;
        const std::vector<SocketEntry> rows = parseSocketTable(readTable(table.path), table.tcp, table.ipv6);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

} // namespace

std::vector<SocketEntry> parseSocketTable(const std::string& text, bool tcp, bool ipv6)
{
    std::vector<SocketEntry> entries;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        SocketEntry entry;
        entry.tcp = tcp;
        entry.ipv6 = ipv6;
        // parseRow may have filled part of the entry before it fails; each line gets a fresh one,
        // so nothing carries over.
        if (parseRow(line, &entry))
            entries.push_back(entry);
    }
    return entries;
}

std::vector<SocketEntry> readSocketTables()
{
    return readTables(true);
}

bool isTcpPortListening(int port)
{
    for (const SocketEntry& entry : readTables(false)) {
        // The local address is not compared: a listener bound to loopback alone counts, in the
        // IPv4 table as in the IPv6 one.
        if (entry.tcp && entry.state == kTcpListen && entry.localPort == port)
            return true;
    }
    return false;
}

} // namespace scm
