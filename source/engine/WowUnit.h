// Wow and flutter: a pitch-modulating delay line with a flutter gain.
#pragma once

#include "UnitFrame.h"

class WowUnit : public UnitFrame
{
public:
    WowUnit (int sampleRate, int maxBlockSize, double lfoRateHz, double depthSemitones);

    void setDepth (float depth);

    void process (const float* in, float* out, int n);
};
