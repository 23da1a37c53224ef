// One-pole high-pass: the input minus a fixed one-pole low-pass of it. The low-pass runs over the
// block into a scratch buffer sized at construction, so processing never allocates.
#pragma once

#include "FixedOnePole.h"

#include <vector>

class OnePoleHighPass
{
public:
    OnePoleHighPass (double normalisedCutoff, int maxBlockSize);

    void process (const float* in, float* out, int n);

    FixedOnePole lowPass;

private:
    std::vector<float> scratch;
};
