// Wow: the slow, deep pitch drift of a warped record. A delay line read behind the write position
// by a parabolic wave (period 2 / rate), linear interpolation. Depth 1 swings the delay over the
// whole line, which is sized for the given pitch deviation in semitones.
#pragma once

#include "LinearSmoother.h"
#include "UnitFrame.h"

#include <vector>

class WowUnit : public UnitFrame
{
public:
    WowUnit (int sampleRate, int maxBlockSize, double lfoRateHz, double depthSemitones);

    /** Depth 0..1 (the square of Vinyl WOW); out-of-range values are clamped, NaN ignored. */
    void setDepth (float depth);

    void process (const float* in, float* out, int n);
    /** A left and a right unit over a block each, in place. While their waves, depths and write
        positions are the same (they are set alike), the read position is worked out once for
        both; the same as processing each on its own. */
    static void processPair (WowUnit& left, WowUnit& right, float* xl, float* xr, int n);

    int getLength() const noexcept      { return length; }
    const LinearSmoother<double>& getDepthRamp() const noexcept { return depthRamp; }

    static int lineLength (int sampleRate, double lfoRateHz, double depthSemitones);

protected:
    void clearSignalState() noexcept override;

private:
    /** Where a sample is read: between slots i and j, a fraction f of the way. */
    struct Read
    {
        int i, j;
        double f;
        float from (const float* line) const noexcept { return (float) ((line[j] - line[i]) * f + line[i]); }
    };

    /** One step of the wave and the depth: where the sample just written at w is read; w moves on. */
    Read advance (float& wavePhase, int& w) noexcept;

    /** process() at depth zero. */
    void runStill (float* x, int count);

    LinearSmoother<double> depthRamp;
    double rate, semitones;
    int sampleRate;
    int writeIndex = 0;
    float increment;
    float phase = 0.0f;
    int length;
    std::vector<float> line;
};
