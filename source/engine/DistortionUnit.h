// Waveshaping distortion with drive and colour (even harmonics).
#pragma once

#include "UnitFrame.h"

class DistortionUnit : public UnitFrame
{
public:
    DistortionUnit (int sampleRate, int maxBlockSize);

    void setDrive (float drive);
    void setColor (float color);

    void process (const float* in, float* out, int n);
};
