#include "DistortionUnit.h"

DistortionUnit::DistortionUnit (int sampleRate, int maxBlockSize)
    : UnitFrame (sampleRate, maxBlockSize)
{
}

void DistortionUnit::setDrive (float) {}
void DistortionUnit::setColor (float) {}

void DistortionUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [] (float*, int) {});
}
