#include "WowUnit.h"

WowUnit::WowUnit (int sampleRate, int maxBlockSize, double, double)
    : UnitFrame (sampleRate, maxBlockSize)
{
}

void WowUnit::setDepth (float) {}

void WowUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [] (float*, int) {});
}
