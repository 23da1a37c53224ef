#include "VinylUnit.h"

VinylUnit::VinylUnit (int sampleRate, int maxBlockSize)
    : UnitFrame (sampleRate, maxBlockSize)
{
}

void VinylUnit::setDust (float) {}
void VinylUnit::setDustRate (float) {}
void VinylUnit::setNoise (float) {}
void VinylUnit::setRecordAge (float) {}
void VinylUnit::setEnvelopeFollow (bool) {}

void VinylUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [] (float*, int) {});
}
