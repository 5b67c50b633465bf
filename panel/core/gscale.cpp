/*
 * Turns lengths into whole pixels and shares out a window dimension among items.
 */
#include "gscale.h"

#include "gcontext.h"

#include <cmath>

float GScale::scaled(float length)
{
    const float pixels = length * GContext::instance()->scale();
    if (pixels == 0.0f)
        return 0.0f;
    if (pixels <= 1.0f)
        return 1.0f;
    return std::trunc(pixels + 0.5f);
}

int layoutWidthA(int total, int gap)
{
    // With total 1001 and gap 10: 650 - 20 = 630, so 210.
    return (int(total * 0.65) - 2 * gap) / 3;
}

int layoutWidthB(int total, int gap)
{
    return (int(total * 0.5 * 0.42) - gap) / 2;
}
