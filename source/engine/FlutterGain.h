// Slow random amplitude flutter: a random oscillator at 2..5 Hz plus a little per-sample noise,
// smoothed over about 0.57..0.77 s into a gain that dips by at most about 0.11.
#pragma once

#include "LcgRandom.h"
#include "LinearSmoother.h"
#include "WavetableLfo.h"

class FlutterGain
{
public:
    FlutterGain()                       { amountRamp.setTarget (1.0f); }

    void prepare (double sampleRate);
    void process (float& sample);
    /** process() over a block. */
    void process (float* x, int n);
    /** Two gains (a left and a right channel) over a block each, stepped side by side; the same
        as running each on its own. */
    static void processPair (FlutterGain& left, FlutterGain& right, float* xl, float* xr, int n);

    /** Tests fix the sequences of the gain and of its oscillator; call before prepare. */
    void setSeed (std::int64_t seed)    { random.setSeed (seed); lfo.setSeed (seed + 1); }

    const WavetableLfo& getLfo() const noexcept { return lfo; }
    const LinearSmoother<float>& getGainRamp() const noexcept { return gainRamp; }

    static constexpr float lfoDepth = 0.0996f;
    static constexpr float noiseDepth = 0.0096f;

private:
    struct Voice;

    /** processPair() with the two channels in the two lanes of SSE2 registers, while both
        amounts stand idle; false, having done nothing, where they do not. */
    static bool processPairInLanes (FlutterGain& left, FlutterGain& right, float* xl, float* xr, int n);

    float outputGain = 1.0f;
    LcgRandom random;
    WavetableLfo lfo;
    LinearSmoother<float> gainRamp, amountRamp;
};
