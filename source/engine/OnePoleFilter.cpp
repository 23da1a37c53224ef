#include "OnePoleFilter.h"

#include <cmath>
#include <cstring>

int OnePoleFilter::processRamp (const float* in, float* out, int n, float* poles)
{
    // The ramp, coefficients and state in locals, so that the stores to out (and poles) cannot
    // be taken for stores to them.
    LinearSmoother<float> ramp = cutoffRamp;
    float cc = c, bb = b, zz = z;
    int i = 0;
    for (; i < n && ramp.isRamping(); ++i)
    {
        cc = poleFor (ramp.next());
        bb = 1.0f - cc;
        if (poles != nullptr)
            poles[i] = cc;

        zz = bb * in[i] + cc * zz;
        out[i] = zz;
    }

    cutoffRamp = ramp;
    c = cc;
    b = bb;
    z = zz;
    return i;
}

void OnePoleFilter::process (const float* in, float* out, int n)
{
    int i = cutoffRamp.isRamping() ? processRamp (in, out, n, nullptr) : 0;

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
    const int kept = processRamp (in, out, n, poles);
    process (in + kept, out + kept, n - kept);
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
