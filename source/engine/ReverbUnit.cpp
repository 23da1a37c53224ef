#include "ReverbUnit.h"

ReverbUnit::ReverbUnit (int sampleRate, int maxBlockSize)
    : UnitFrame (sampleRate, maxBlockSize)
{
}

void ReverbUnit::setAmount (float) {}
void ReverbUnit::setSize (float) {}
void ReverbUnit::setColor (float) {}

void ReverbUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [] (float*, int) {});
}
