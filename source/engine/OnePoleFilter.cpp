#include "OnePoleFilter.h"

#include <cmath>
#include <cstring>

void OnePoleFilter::process (const float* in, float* out, int n)
{
    int i = 0;
    for (; i < n && cutoffRamp.isRamping(); ++i)
    {
        c = poleFor (cutoffRamp.next());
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

int OnePoleFilter::processKeeping (const float* in, float* out, int n, float* poles)
{
    int i = 0;
    for (; i < n && cutoffRamp.isRamping(); ++i)
    {
        c = poleFor (cutoffRamp.next());
        b = 1.0f - c;
        poles[i] = c;

        z = b * in[i] + c * z;
        out[i] = z;
    }

    const int kept = i;
    process (in + i, out + i, n - i);
    return kept;
}

void OnePoleFilter::processTaking (const float* in, float* out, int n, const float* poles, int count,
                                   const OnePoleFilter& other)
{
    float zz = z;
    for (int i = 0; i < count; ++i)
    {
        const float cc = poles[i];
        zz = (1.0f - cc) * in[i] + cc * zz;
        out[i] = zz;
    }
    z = zz;

    cutoffRamp = other.cutoffRamp;
    c = other.c;
    b = other.b;
    process (in + count, out + count, n - count);
}

bool OnePoleFilter::hasSameSettingAs (const OnePoleFilter& other) const noexcept
{
    const float mine[] = { c, b }, theirs[] = { other.c, other.b };
    return exactMaths == other.exactMaths && cutoffRamp.hasSameState (other.cutoffRamp) && std::memcmp (mine, theirs, sizeof (mine)) == 0;
}
