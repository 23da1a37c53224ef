// A random oscillator: each cycle holds two random levels for half a cycle each, smoothed by a
// 100 Hz one-pole, scaled into 0..depth.
#pragma once

#include "LcgRandom.h"
#include "LinearSmoother.h"

#include <algorithm>
#include <array>

namespace twolanes { struct Lfos; }

class WavetableLfo
{
public:
    WavetableLfo();

    void prepare (double sampleRate);
    void setRate (float hz);
    void setDepth (float depth)         { depthRamp.setTarget (depth); }
    float next()
    {
        if (restartPending)
        {
            phase = 0.0f;
            restartPending = false;
        }

        if (phase >= (float) tableSize)
        {
            phase -= (float) tableSize;
            fillTable();
        }

        const int i = std::min ((int) phase, tableSize);
        phase += increment;

        state = c * state + b * table[(size_t) i];
        return (float) ((state + 1.0) * 0.5 * depthRamp.next());
    }

    void fillTable();

    /** Tests fix the sequence; the table is refilled from the new seed. */
    void setSeed (std::int64_t seed)    { random.setSeed (seed); fillTable(); }

    float getRate() const noexcept      { return rate; }
    float getIncrement() const noexcept { return increment; }
    const LinearSmoother<float>& getDepthRamp() const noexcept { return depthRamp; }

    static constexpr int tableSize = 1024;
    static constexpr double smoothingHz = 100.0;

private:
    friend struct twolanes::Lfos; // steps two of these in the lanes of one register

    std::array<float, tableSize + 1> table {};
    float phase = 0.0f;
    float rate = 1.0f;
    double sampleRate = 44100.0;
    float increment = (float) (1.0 / 44100.0 * tableSize);
    double c, b, state = 0.0;
    LinearSmoother<float> depthRamp;
    LcgRandom random;
    bool restartPending = true;
};
