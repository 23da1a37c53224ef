#include "OnePoleFilter.h"

#include <cmath>

void OnePoleFilter::process (const float* in, float* out, int n)
{
    constexpr double twoPi = 6.28318530717958647692;

    for (int i = 0; i < n; ++i)
    {
        if (cutoffRamp.isRamping())
        {
            const float fc = cutoffRamp.next();
            c = (float) std::exp (-twoPi * (double) fc);
            b = 1.0f - c;
        }

        z = b * in[i] + c * z;
        out[i] = z;
    }
}
