// One-pole high-pass: the input minus a fixed one-pole low-pass of it.
#pragma once

#include "FixedOnePole.h"

class OnePoleHighPass
{
public:
    /** maxBlockSize is not needed any more: the high-pass keeps no buffer. */
    OnePoleHighPass (double normalisedCutoff, int maxBlockSize);

    void process (const float* in, float* out, int n);

    float processSample (float x) noexcept  { return x - lowPass.processSample (x); }

    FixedOnePole lowPass;
};
