#include "OnePoleFilter.h"

#include <cmath>

void OnePoleFilter::process (const float* in, float* out, int n)
{
    constexpr double twoPi = 6.28318530717958647692;

    int i = 0;
    for (; i < n && cutoffRamp.isRamping(); ++i)
    {
        const float fc = cutoffRamp.next();
        c = (float) std::exp (-twoPi * (double) fc);
        b = 1.0f - c;

        z = b * in[i] + c * z;
        out[i] = z;
    }

    // Idle: the coefficients and state in locals.
    const float cc = c, bb = b;
    float zz = z;
    for (; i < n; ++i)
    {
        zz = bb * in[i] + cc * zz;
        out[i] = zz;
    }
    z = zz;
}
