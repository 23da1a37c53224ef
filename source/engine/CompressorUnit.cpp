#include "CompressorUnit.h"

CompressorUnit::CompressorUnit (int sampleRate, int maxBlockSize)
    : UnitFrame (sampleRate, maxBlockSize, 2)
{
}

void CompressorUnit::setAmount (float) {}
void CompressorUnit::setEnvelope (float) {}

void CompressorUnit::processStereo (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    runStereo (inL, inR, outL, outR, n, [] (float*, float*, int) {});
}

void CompressorUnit::processMono (const float* in, float* out, int n)
{
    runMono (in, out, n, [] (float*, int) {});
}
