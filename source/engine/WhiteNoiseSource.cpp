#include "WhiteNoiseSource.h"

WhiteNoiseSource::WhiteNoiseSource (double normalisedCutoff)
    : filter (normalisedCutoff)
{
}

WhiteNoiseSource::WhiteNoiseSource (double normalisedCutoff, std::uint64_t seed)
    : filter (normalisedCutoff), random (seed)
{
}

void WhiteNoiseSource::process (float* out, int n)
{
    random.fill (out, n);
    filter.process (out, out, n);
}
