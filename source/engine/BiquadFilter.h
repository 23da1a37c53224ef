// Second-order filter in transposed direct form II with seven response types. Frequency and gain
// move through smoothers; the coefficients are recomputed (in double, stored as float) on every
// sample on which one of them moves, and never otherwise.
#pragma once

#include "LinearSmoother.h"

class BiquadFilter
{
public:
    enum Type { lowPass = 0, highPass, bandPass, notch, peak, lowShelf, highShelf };

    /** frequency is normalised (hertz / sample rate); q is unused by the shelves. */
    BiquadFilter (int type, float frequency, float q, float gainDb);

    void process (const float* in, float* out, int n);
    void updateCoefficients();

    float processSample (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x + z2 - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** Above this normalised frequency the bilinear transform's prewarp folds over and the
        filter turns unstable, so the frequency is held below it. */
    static constexpr double maxFrequency = 0.49;

    // Owners change the filter through these; they keep their constructed state (0.01, 441 steps).
    LinearSmoother<float> frequencyRamp, gainRamp;

    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float frequency, q, gainDb;
    float z1 = 0, z2 = 0;
    int type;
};
