// A sine oscillator scaled to 0..1.
#pragma once

#include "FastMath.h"

#include <cmath>

class SineLfo
{
public:
    void setFrequency (float f) noexcept { frequency = f > 0.0f ? f : 0.0001f; }

    float next() noexcept
    {
        const float s = exact ? std::sin (phase) : fastmath::sin (phase);
        phase += frequency * twoPi / sampleRate;
        while (phase > twoPi)
            phase -= twoPi;
        return (s + 1.0f) * 0.5f;
    }

    static constexpr float twoPi = 6.283185307179586f;

    float sampleRate = 44100.0f;
    float frequency = 2.0f;
    float phase = 0.0f;
    bool exact = false; // the library's sin instead of the close approximation
};
