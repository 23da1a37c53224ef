// Bit-depth and sample-rate reduction.
#pragma once

#include "UnitFrame.h"

class SamplerUnit : public UnitFrame
{
public:
    SamplerUnit (int sampleRate, int maxBlockSize);

    void setLevels (double levels);
    void setRate (double rate);

    void process (const float* in, float* out, int n);
};
