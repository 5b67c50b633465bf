/*
 * One generator, created from the seed, supplies both ports of every attempt, so the same seed and
 * the same answers from the check give the same pair.
 */
#include "portdraw.h"

#include <chrono>
#include <random>

namespace {

int drawPort(std::mt19937& generator)
{
    constexpr uint32_t kValues = kHighestDrawnPort - kLowestDrawnPort + 1;
    constexpr uint32_t kScale = UINT32_MAX / kValues;
    // The scale is 4290676 and the limit 4294966676; without the redraw, an output at the limit
    // would divide to 1001 and give port 9001.
    constexpr uint32_t kLimit = kValues * kScale;
    uint32_t output = generator();
    while (output >= kLimit)
        output = generator();
    return kLowestDrawnPort + int(output / kScale);
}

bool isAcceptable(const PortPair& pair, const PortTaken& taken)
{
    // Equal ports fail before the check is asked, and an empty check counts every port as free.
    return pair.http != pair.https && !(taken && (taken(pair.http) || taken(pair.https)));
}

} // namespace

PortPair drawPorts(uint32_t seed, const PortTaken& taken)
{
    std::mt19937 generator(seed);
    PortPair pair;
    for (int draw = 0; draw <= kMaxPortRedraws; ++draw) {
        pair.http = drawPort(generator);
        pair.https = drawPort(generator);
        if (isAcceptable(pair, taken))
            break;
    }
    return pair;
}

uint32_t portSeed()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    return uint32_t(std::random_device()()) ^ uint32_t(seconds) ^ uint32_t(microseconds);
}
