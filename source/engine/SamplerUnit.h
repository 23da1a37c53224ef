// Sample-rate and bit-depth reduction: low-pass at the new Nyquist, sample and hold, quantise,
// a light smoothing, and the same low-pass again.
#pragma once

#include "FixedOnePole.h"
#include "OnePoleFilter.h"
#include "UnitFrame.h"

#include <cmath>
#include <vector>

class SamplerUnit : public UnitFrame
{
public:
    SamplerUnit (int sampleRate, int maxBlockSize);

    /** Quantisation levels, 8 .. 2^23; levels and step change together. */
    void setLevels (double levels);
    /** Hold rate as a fraction of the sample rate, 0.05 .. 1; restarts the hold phase. */
    void setRate (double rate);

    /** The maths library's exp for the filters' poles instead of the close approximation. */
    void setExactMaths (bool exact) noexcept
    {
        preFilter.setExactMaths (exact);
        postFilter.setExactMaths (exact);
    }

    /** leader: a unit processed just before over the same block (the other channel), whose
        filter poles this one takes when its filters moved from the very same setting. */
    void process (const float* in, float* out, int n, const SamplerUnit* leader = nullptr);
    /** A left and a right unit over a block each, in place, stepped side by side while their
        filters stand still; the same as processing each on its own. */
    static void processPair (SamplerUnit& left, SamplerUnit& right, float* xl, float* xr, int n);

    /** Rounds half up on the level grid, toward zero below it: -1.7 steps give -1. */
    static float quantise (float x, float levels, float levelStep)
    {
        return (float) (std::trunc ((double) x * levels + 0.5) * levelStep);
    }

    float getLevels() const noexcept    { return levels; }
    float getLevelStep() const noexcept { return levelStep; }
    float getHoldRate() const noexcept  { return holdRate; }
    float getHeldValue() const noexcept { return heldValue; }
    const OnePoleFilter& getPreFilter() const noexcept  { return preFilter; }
    const OnePoleFilter& getPostFilter() const noexcept { return postFilter; }

    static constexpr double minLevels = 8.0, maxLevels = 8388608.0;
    static constexpr double minRate = 0.05, maxRate = 1.0;

protected:
    void clearSignalState() noexcept override;

private:
    struct Voice;
    /** The effect over a block in place, inside the unit's frame. */
    void runEffect (float* x, int count, const SamplerUnit* leader);
    /** While the cutoff moves: the poles both filters take over this block (the leader's where
        its filters moved from the same setting), with moving set to how many. Leaves both
        filters where their ramps end. */
    const float* movingPoles (int count, const SamplerUnit* leader, int& moving);
    bool filtersIdle() const noexcept { return ! preFilter.cutoffRamp.isRamping() && ! postFilter.cutoffRamp.isRamping(); }

    float levels = 32768.0f;
    float levelStep = 1.0f / 32768.0f;
    float holdRate = 1.0f;
    float holdPhase = 0.0f;
    float heldValue = 0.0f;
    FixedOnePole smoother;
    OnePoleFilter preFilter, postFilter;

    // While the hold rate moves, both filters (and the other channel's) follow one cutoff: its
    // poles for the block, the filter setting they started from and ended on.
    std::vector<float> poles;
    int poleCount = -1, poleBlock = 0;
    OnePoleFilter poleStart, poleEnd;
};
