// Record simulation: dust and crackle, surface noise, rumble and record age.
#pragma once

#include "UnitFrame.h"

class VinylUnit : public UnitFrame
{
public:
    VinylUnit (int sampleRate, int maxBlockSize);

    void setDust (float level);
    void setDustRate (float rate);
    void setNoise (float level);
    void setRecordAge (float age);
    void setEnvelopeFollow (bool on);

    void process (const float* in, float* out, int n);
};
