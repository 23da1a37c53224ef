// One-pole low-pass with a ramped cutoff. Transparent (c = 0, b = 1) until the cutoff first moves.
#pragma once

#include "FastMath.h"
#include "LinearSmoother.h"

#include <cmath>

class OnePoleFilter
{
public:
    void process (const float* in, float* out, int n);

    /** process(), keeping the pole c of each sample on which the cutoff moves (they come first
        in the block); returns how many it kept. */
    int processKeeping (const float* in, float* out, int n, float* poles);
    /** process() for a filter whose cutoff and poles are bit for bit those another filter had
        when it kept count poles over a block this long: takes those poles over, then the
        other's cutoff and poles as they ended. */
    void processTaking (const float* in, float* out, int n, const float* poles, int count, const OnePoleFilter& other);

    /** Exact: the maths library's exp for the pole, bit for bit the filter's original arithmetic;
        otherwise (the default) a close stand-in. */
    void setExactMaths (bool exact) noexcept { exactMaths = exact; }
    bool usesExactMaths() const noexcept { return exactMaths; }

    /** The same cutoff ramp and poles bit for bit (the signal state may differ). */
    bool hasSameSettingAs (const OnePoleFilter& other) const noexcept;

    // Normalised cutoff; keeps its constructed state (0.01, 441 steps).
    LinearSmoother<float> cutoffRamp;

    float c = 0.0f, b = 1.0f, z = 0.0f;

private:
    /** The samples on which the cutoff moves (they come first), each pole kept in poles unless it
        is null; returns how many. */
    int processRamp (const float* in, float* out, int n, float* poles);

    /** The pole exp (-2 pi cutoff). */
    float poleFor (float cutoff) const noexcept
    {
        constexpr double twoPi = 6.28318530717958647692;
        const double x = -twoPi * (double) cutoff;
        return (float) (exactMaths ? std::exp (x) : fastmath::fine::exp (x));
    }

    bool exactMaths = false;
};
