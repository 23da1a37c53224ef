// One-pole low-pass with a ramped cutoff. Transparent (c = 0, b = 1) until the cutoff first moves.
#pragma once

#include "LinearSmoother.h"

class OnePoleFilter
{
public:
    void process (const float* in, float* out, int n);

    // Normalised cutoff; keeps its constructed state (0.01, 441 steps).
    LinearSmoother<float> cutoffRamp;

    float c = 0.0f, b = 1.0f, z = 0.0f;
};
