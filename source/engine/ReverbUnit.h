// Comb and allpass reverb: eight parallel feedback combs, four allpasses in series, a colour
// low-pass and a 300 Hz high-pass; the tail is added to the dry input. One instance per channel.
#pragma once

#include "DelayBuffer.h"
#include "LinearSmoother.h"
#include "OnePoleFilter.h"
#include "OnePoleHighPass.h"
#include "UnitFrame.h"

#include <array>
#include <vector>

class ReverbUnit : public UnitFrame
{
public:
    ReverbUnit (int sampleRate, int maxBlockSize);

    /** a = 1.7 x Reverb Amount, 0..1.7. */
    void setAmount (float amount);
    /** Reverb Size, 0..1: comb feedback 0.64 .. 0.88. */
    void setSize (float size);
    /** Reverb Color, 0..1: colour low-pass 1 kHz .. 10 kHz. */
    void setColor (float color);

    /** The maths library's exp for the colour filter's pole instead of the close approximation. */
    void setExactMaths (bool exact) noexcept { colorFilter.setExactMaths (exact); }

    void process (const float* in, float* out, int n) { process (in, out, n, nullptr); }

    /** The same, for the right channel of a pair: while this unit's colour filter moves exactly
        as leader's did in its call just before (same block length, same setting), the poles
        leader worked out are taken over instead of being worked out again. */
    void process (const float* in, float* out, int n, const ReverbUnit* leader);

    /** A left and a right unit over a block each, in place: the same as left.process() followed
        by right.process() with left as its leader, the two high-passes stepped side by side. */
    static void processPair (ReverbUnit& left, ReverbUnit& right, float* xl, float* xr, int n);

    static constexpr int numCombs = 8, numAllpasses = 4;
    static constexpr double combSeconds[numCombs] = { 0.02531, 0.02694, 0.02896, 0.03075,
                                                      0.03224, 0.03381, 0.03531, 0.03667 };
    static constexpr double allpassSeconds[numAllpasses] = { 0.01261, 0.01, 0.00773, 0.0051 };

    const DelayBuffer& getComb (int k) const         { return combs[(size_t) k]; }
    const DelayBuffer& getAllpass (int k) const      { return allpasses[(size_t) k]; }
    const OnePoleFilter& getColorFilter() const      { return colorFilter; }

protected:
    void clearSignalState() noexcept override;

private:
    /** The tail of x up to the high-pass, in a buffer of this unit's. */
    float* wet (const float* x, int len, const ReverbUnit* leader);
    /** The high-passed tail y added to x by the amount. */
    void addWet (float* x, const float* y, int len);

    /** The four comb outputs summed in a fixed order and scaled by 1/8, into or onto sum. */
    static void addCombs (const float* c0, const float* c1, const float* c2, const float* c3,
                          float* sum, int n, bool accumulate) noexcept;

    int sampleRate;
    std::vector<DelayBuffer> combs, allpasses;
    OnePoleFilter colorFilter;
    OnePoleHighPass highPass;
    LinearSmoother<float> amountRamp;
    std::array<std::vector<float>, 4> combOut;
    std::vector<float> combSum, chain, combGains;

    // The colour filter's poles of the last call while its cutoff moved (-1: none kept), the
    // block length and the filter it started from and ended with.
    std::vector<float> colorTrack;
    int colorTrackLength = -1, colorTrackBlock = 0;
    OnePoleFilter colorTrackStart, colorTrackEnd;
};
