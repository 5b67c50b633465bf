#pragma once
// The kernel's socket tables (/proc/net/tcp, tcp6, udp, udp6), as netstat shows them and as
// the state rules ask whether a port listens.

#include <cstdint>
#include <string>
#include <vector>

namespace scm {

constexpr int kTcpListen = 0x0A;

struct SocketEntry {
    bool tcp = true;
    bool ipv6 = false;
    std::string localAddress;   // "0.0.0.0", "::", "127.0.0.1", compressed IPv6
    int localPort = 0;
    std::string remoteAddress;
    int remotePort = 0;
    int state = 0;              // the kernel's state code (0x0A: listening)
    uint64_t inode = 0;
};

// One table's text; malformed rows are skipped.
std::vector<SocketEntry> parseSocketTable(const std::string& text, bool tcp, bool ipv6);
// tcp, tcp6, udp and udp6, in that order.
std::vector<SocketEntry> readSocketTables();
bool isTcpPortListening(int port);

} // namespace scm
