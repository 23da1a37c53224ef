#include "TiltEqUnit.h"

TiltEqUnit::TiltEqUnit (int sampleRate, int maxBlockSize)
    : UnitFrame (sampleRate, maxBlockSize)
{
}

void TiltEqUnit::setTilt (float) {}
void TiltEqUnit::setCutoff (float) {}

void TiltEqUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [] (float*, int) {});
}
