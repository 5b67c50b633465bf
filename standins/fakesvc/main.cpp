// fakesvc: a stand-in service for the tests. It listens on 127.0.0.1:PORT (and [::]:PORT
// and UDP PORT when asked) until it is signalled, and can misbehave in the ways a real
// service does: listen late, fail at once, never listen, ignore SIGTERM, or start a child.
//
//   fakesvc --port N [--ipv6] [--udp] [--delay MS] [--fail CODE] [--hang] [--ignore-term] [--child]

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// The defaults describe a service that behaves well. Two of them are marks outside the accepted
// range: port 0 means not given, and failCode -1 means do not fail, so "--fail 0" still exits at
// once, with status 0.
struct Options {
    int port = 0;
    bool ipv6 = false;
    bool udp = false;
    int delayMs = 0;
    int failCode = -1;
    bool hang = false;
    bool ignoreTerm = false;
    bool child = false;
};

[[noreturn]] void usage(const std::string& problem)
{
    std::fprintf(stderr, "fakesvc: %s\nusage: fakesvc --port N [--ipv6] [--udp] [--delay MS] [--fail CODE] "
                         "[--hang] [--ignore-term] [--child]\n",
                 problem.c_str());
    std::exit(2);
}

// Accepts text only if strtol consumes it to the end: "80x" leaves end at "x" and is refused, as
// is an empty text. A value too large for long is clamped by strtol and then fails the range
// check, so errno needs no test. The callers' limits all fit an int, which keeps the final cast
// exact.
int number(const char* text, int low, int high, const char* option)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high)
        usage(std::string("bad value for ") + option + ": " + text);
    return int(value);
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that needs a value but is the last word matches no branch below and ends in
        // the usage error.
        const bool hasValue = i + 1 < argc;
        if (option == "--port" && hasValue)
            options.port = number(argv[++i], 1, 65535, "--port");
        else if (option == "--delay" && hasValue)
            options.delayMs = number(argv[++i], 0, 3600000, "--delay");
        else if (option == "--fail" && hasValue)
            options.failCode = number(argv[++i], 0, 255, "--fail");
        else if (option == "--ipv6")
            options.ipv6 = true;
        else if (option == "--udp")
            options.udp = true;
        else if (option == "--hang")
            options.hang = true;
        else if (option == "--ignore-term")
            options.ignoreTerm = true;
        else if (option == "--child")
            options.child = true;
        else
            usage("unknown option or missing value: " + option);
    }
    if (options.port == 0)
        usage("--port is required");
    return options;
}

// pause returns once a signal handler has run, hence the loop; a signal whose default action is to
// terminate still ends the process.
[[noreturn]] void waitForever()
{
    for (;;)
        pause();
}

// Returns a bound socket, already listening if it is TCP, or -1 with nothing left open.
int openSocket(int family, int type, int port)
{
    const int fd = socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    // Lets a restarted instance bind while connections of the previous one linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Large enough for either address family; length records how much of it bind should read.
    sockaddr_storage address {};
    socklen_t length = 0;
    if (family == AF_INET6) {
        // [::] only, so that the IPv4 listener keeps its own row.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_any;
        v6->sin6_port = htons(uint16_t(port));
        length = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v4->sin_port = htons(uint16_t(port));
        length = sizeof *v4;
    }
    // Datagram sockets do not support listen, so UDP is ready after bind.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0
        || (type == SOCK_STREAM && listen(fd, 16) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Opens the sockets in table order, IPv4 TCP unconditionally. The first failure ends the process
// with status 1, which also closes those opened before it.
std::vector<int> openListeners(const Options& options)
{
    std::vector<int> listeners;
    const struct {
        bool wanted;
        int family;
        int type;
        const char* what;
    } sockets[] = {{true, AF_INET, SOCK_STREAM, "TCP 127.0.0.1"},
                   {options.ipv6, AF_INET6, SOCK_STREAM, "TCP [::]"},
                   {options.udp, AF_INET, SOCK_DGRAM, "UDP 127.0.0.1"}};
    for (const auto& wanted : sockets) {
        if (!wanted.wanted)
            continue;
        const int fd = openSocket(wanted.family, wanted.type, options.port);
        if (fd < 0) {
            std::fprintf(stderr, "fakesvc: cannot listen on %s port %d: %s\n", wanted.what, options.port,
                         std::strerror(errno));
            std::exit(1);
        }
        std::printf("fakesvc: listening on %s port %d\n", wanted.what, options.port);
        listeners.push_back(fd);
    }
    // When stdout is a pipe or file it is block-buffered, and serve does not return, so a reader
    // would otherwise not see these lines.
    std::fflush(stdout);
    return listeners;
}

// Accepts and closes connections, and drains datagrams, until a signal ends us.
[[noreturn]] void serve(const std::vector<int>& listeners)
{
    std::vector<pollfd> watches;
    for (int fd : listeners)
        watches.push_back({fd, POLLIN, 0});
    for (;;) {
        // An interrupted poll leaves no results to examine, so it is simply repeated.
        if (poll(watches.data(), watches.size(), -1) < 0)
            continue;
        char datagram[512];
        for (const pollfd& watch : watches) {
            if (!(watch.revents & POLLIN))
                continue;
            // Tried on each ready socket without recording its type: accept4 fails on the UDP one,
            // and recv then takes one datagram. Further datagrams keep the socket readable for the
            // next poll.
            const int client = accept4(watch.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                close(client);
            else if (recv(watch.fd, datagram, sizeof datagram, MSG_DONTWAIT) < 0 && errno != EAGAIN)
                std::perror("fakesvc");
        }
    }
}

void sleepMs(int ms)
{
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond field must stay below one second.
    timespec pause {ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep stores the unslept time back in pause, so an interrupted sleep resumes with the
    // remainder and does not start over.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

} // namespace

// The order of the steps decides how the options combine: --fail wins over everything else, and
// --hang stops before the delay and before any socket is opened.
int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (options.failCode >= 0)
        return options.failCode;
    // Set before the fork because an ignored signal stays ignored in the child, so with --child
    // both processes disregard SIGTERM.
    if (options.ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    // The child stays in our process group, as a worker of a real service would.
    if (options.child && fork() == 0)
        waitForever();
    if (options.hang)
        waitForever();
    // Nothing is bound yet, so connections to the port are not accepted by this process during the
    // delay.
    sleepMs(options.delayMs);
    serve(openListeners(options));
}
