#include "CrackleGenerator.h"

#include <algorithm>
#include <cmath>

CrackleGenerator::CrackleGenerator (double thresholdCutoff, int sampleRate, int /*maxBlockSize*/)
    : thresholdFilter (thresholdCutoff),
      source (sourceCutoffHz / sampleRate)
{
}

void CrackleGenerator::setRate (float v)
{
    if (std::isnan (v))
        return;

    v = std::clamp (v, 0.0f, 1.0f);
    levelGain = (float) std::pow (10.0, (4.0 - 4.0 * v) / 20.0); // +4 dB at 0, 0 dB at 1
    rateGain = (float) std::pow (10.0, (2.0 * v - 2.0) / 20.0);  // -2 dB at 0, 0 dB at 1
}

void CrackleGenerator::process (float* out, int n)
{
    CrackleGenerator g = *this; // a local copy: its state stays in registers
    for (int i = 0; i < n; ++i)
        out[i] = g.next();
    *this = g;
}
