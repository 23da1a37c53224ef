// Tilt equaliser: a low shelf and a high shelf at one corner with opposite gains, so the spectrum
// tilts around the corner. Changes ramp through the shelves' own smoothers (441 samples).
#pragma once

#include "BiquadFilter.h"
#include "UnitFrame.h"

#include <vector>

class TiltEqUnit : public UnitFrame
{
public:
    TiltEqUnit (int sampleRate, int maxBlockSize);

    /** dB, clamped to -12..+12: positive cuts the lows and boosts the highs. NaN is ignored. */
    void setTilt (float decibels);
    /** Hz, clamped to 100..10000. NaN is ignored. */
    void setCutoff (float hertz);

    /** The maths library's functions for the shelves' coefficients instead of the close
        approximations. */
    void setExactMaths (bool exact)
    {
        lowShelf.setExactMaths (exact);
        highShelf.setExactMaths (exact);
    }

    void process (const float* in, float* out, int n) { process (in, out, n, nullptr); }

    /** The same, for the right channel of a pair: while this unit's shelves move exactly as
        leader's did in its call just before (same block length, same setting), the coefficients
        leader worked out are taken over instead of being worked out again. */
    void process (const float* in, float* out, int n, const TiltEqUnit* leader);

    /** A left and a right unit over a block each, in place: while both shelves of both stand
        idle, the two cascades run side by side; otherwise left.process() then right.process()
        with left as its leader. The same output either way. */
    static void processPair (TiltEqUnit& left, TiltEqUnit& right, float* xl, float* xr, int n);

    const BiquadFilter& getLowShelf() const noexcept  { return lowShelf; }
    const BiquadFilter& getHighShelf() const noexcept { return highShelf; }

    static constexpr float maxTiltDb = 12.0f;
    static constexpr float minCutoffHz = 100.0f, maxCutoffHz = 10000.0f;

protected:
    void clearSignalState() noexcept override;

private:
    /** The shelves in double, ramps stepped sample by sample, where preciseShelves holds. */
    void processPrecise (float* x, int n);

    int sampleRate;
    BiquadFilter lowShelf, highShelf;

    // What the last call worked out while a shelf moved: both shelves' coefficients for its first
    // trackLength samples (-1: none kept), the block length and the shelves it started from and
    // ended with.
    std::vector<float> track;
    int trackLength = -1, trackBlock = 0;
    BiquadFilter trackLow, trackHigh, trackLowEnd, trackHighEnd;

    // Above BiquadFilter::preciseAboveRate the lowest corner (100 Hz) is too low for float
    // coefficients: both shelves run in double from the same maths.
    bool preciseShelves;
    BiquadFilter::PreciseStage preciseLow, preciseHigh;
};
