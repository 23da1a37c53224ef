// A very small pitch flutter: a 400-sample line read 3 to 3 + depth * 2 ms behind the write
// position, moved by a sine whose rate wanders with a random oscillator. Cubic Hermite read.
#pragma once

#include "LinearSmoother.h"
#include "SineLfo.h"
#include "WavetableLfo.h"

#include <array>

class FlutterDelay
{
public:
    FlutterDelay();

    void prepare (double sampleRate);
    void setRate (float hz);
    void setDepth (float depth);
    void process (float& sample);
    /** process() over a block. */
    void process (float* x, int n);
    /** Two delays (a left and a right channel) over a block each, stepped side by side so that
        their per-sample chains overlap; the same as running each on its own. */
    static void processPair (FlutterDelay& left, FlutterDelay& right, float* xl, float* xr, int n);

    void setSeed (std::int64_t seed)    { lfo.setSeed (seed); }
    void setExactMaths (bool exact)     { sineLfo.exact = exact; }

    int getMaxModulation() const noexcept { return maxModulation; }
    /** Silence in the line; the write position and the oscillators stay. */
    void clear() noexcept               { line.fill (0.0f); }

    static constexpr int length = 400;
    static constexpr int guard = 3;
    static constexpr float baseDelay = 3.0f;
    static constexpr float depthPerAmount = 0.05f;
    static constexpr float rateOffsetHz = 0.2f;

private:
    struct Voice;

    /** processPair() with the two channels in the two lanes of SSE2 registers, while both stand in
        the usual state (amount and depths idle); false, having done nothing, where they do not. */
    static bool processPairInLanes (FlutterDelay& left, FlutterDelay& right, float* xl, float* xr, int n);

    SineLfo sineLfo;
    std::array<float, length + guard> line {};
    int writeIndex = 0;
    LinearSmoother<float> rateRamp, depthRamp;
    float rateValue = 0.0f, depthValue = 0.0f;
    int maxModulation = 88;
    WavetableLfo lfo;
    LinearSmoother<float> amountRamp;
};
