// Tilt equaliser: opposite shelves around one cutoff.
#pragma once

#include "UnitFrame.h"

class TiltEqUnit : public UnitFrame
{
public:
    TiltEqUnit (int sampleRate, int maxBlockSize);

    void setTilt (float decibels);
    void setCutoff (float hertz);

    void process (const float* in, float* out, int n);
};
