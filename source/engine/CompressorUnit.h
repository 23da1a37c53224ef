// Stereo-linked compressor: one gain computed from both channels.
#pragma once

#include "UnitFrame.h"

class CompressorUnit : public UnitFrame
{
public:
    CompressorUnit (int sampleRate, int maxBlockSize);

    void setAmount (float amount);
    void setEnvelope (float envelope);

    void processStereo (const float* inL, const float* inR, float* outL, float* outR, int n);
    void processMono (const float* in, float* out, int n);
};
