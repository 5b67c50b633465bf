#pragma once
// The two host ports of the machine's forwards (http, https), drawn from 8000 to 9000: a
// 32-bit Mersenne Twister (MT19937) seeded once, each port uniform by rejection (1001 values,
// scale = floor((2^32 - 1) / 1001), outputs at or above 1001 * scale drawn again, the port
// 8000 + output / scale). A pair whose ports are equal, or one of which the check calls
// taken, is drawn again, at most kMaxPortRedraws times; the last pair drawn is kept.
//
// Pure apart from the check; any thread.

#include <cstdint>
#include <functional>

struct PortPair {
    int http = 0;
    int https = 0;
};

// Whether a port may not be used (another service's, or in use on the host).
using PortTaken = std::function<bool(int port)>;

constexpr int kLowestDrawnPort = 8000;
constexpr int kHighestDrawnPort = 9000;
constexpr int kMaxPortRedraws = 20;

PortPair drawPorts(uint32_t seed, const PortTaken& taken);

// A seed from the system's random source, the time in seconds and the time in microseconds,
// combined by exclusive-or.
uint32_t portSeed();
