// Comb and allpass reverb, one instance per channel.
#pragma once

#include "UnitFrame.h"

class ReverbUnit : public UnitFrame
{
public:
    ReverbUnit (int sampleRate, int maxBlockSize);

    void setAmount (float amount);
    void setSize (float size);
    void setColor (float color);

    void process (const float* in, float* out, int n);
};
