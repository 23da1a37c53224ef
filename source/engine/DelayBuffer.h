// Circular delay line used as a feedback comb or a Schroeder allpass.
#pragma once

#include "LinearSmoother.h"

#include <vector>

class DelayBuffer
{
public:
    /** Lengths below one sample are raised to one. */
    explicit DelayBuffer (int lengthInSamples);

    void processComb (const float* in, float* out, int n);
    /** The comb with a feedback gain given per sample; the gain ramp is left alone. */
    void processComb (const float* in, float* out, int n, const float* gains);
    void processAllpass (const float* in, float* out, int n);

    int getLength() const noexcept { return length; }
    /** Silence in the whole line; the write position stays. */
    void clear() noexcept;

    // Feedback gain; keeps its constructed state (0.01, 441 steps).
    LinearSmoother<float> gainRamp;

private:
    std::vector<float> data;
    int length;
    int index = 0;
};
