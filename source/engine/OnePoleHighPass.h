// One-pole high-pass: the input minus a fixed one-pole low-pass of it.
#pragma once

#include "FixedOnePole.h"

class OnePoleHighPass
{
public:
    /** maxBlockSize is not needed any more: the high-pass keeps no buffer. */
    OnePoleHighPass (double normalisedCutoff, int maxBlockSize);

    void process (const float* in, float* out, int n);
    /** Two high-passes (a left and a right channel) over a block each, in place, stepped side by
        side so that their recursions overlap; the same as each on its own. */
    static void processPair (OnePoleHighPass& left, OnePoleHighPass& right, float* xl, float* xr, int n);

    float processSample (float x) noexcept  { return x - lowPass.processSample (x); }

    FixedOnePole lowPass;
};
