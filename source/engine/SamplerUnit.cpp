#include "SamplerUnit.h"

SamplerUnit::SamplerUnit (int sampleRate, int maxBlockSize)
    : UnitFrame (sampleRate, maxBlockSize)
{
}

void SamplerUnit::setLevels (double) {}
void SamplerUnit::setRate (double) {}

void SamplerUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [] (float*, int) {});
}
