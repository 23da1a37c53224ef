/*
 * Sets up the random LFO: the smoothing one-pole's coefficients and the table step follow the
 * sample rate, and each fill writes one random level over the first half of the table and another
 * over the rest.
 */
#include "WavetableLfo.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double unpreparedCutoff = 0.45; // normalised, until the real rate is known
}

WavetableLfo::WavetableLfo()
    : c (std::exp (-twoPi * unpreparedCutoff)), b (1.0 - c)
{
    fillTable();
    depthRamp.setTarget (1.0f);
}

void WavetableLfo::prepare (double sr)
{
    sampleRate = sr;
    // Table slots per sample, e.g. 1 Hz at 44100 Hz gives 1024 / 44100 ≈ 0.0232.
    increment = (float) (rate / sr * tableSize);
    depthRamp.reset (sr, 0.01);
    c = std::exp (-twoPi * smoothingHz / sr);
    b = 1.0 - c;
}

void WavetableLfo::setRate (float hz)
{
    if (hz == rate)
        return;

    // Zero and negative rates become 0.01 Hz, so the phase keeps moving.
    rate = std::max (hz, 0.01f);
    increment = (float) (rate / sampleRate * tableSize);
}

void WavetableLfo::fillTable()
{
    const float r1 = random.nextFloat();
    const float r2 = random.nextFloat();
    std::fill (table.begin(), table.begin() + tableSize / 2, 2.0f * r1 - 1.0f);
    std::fill (table.begin() + tableSize / 2, table.end(), 2.0f * r2 - 1.0f);
}
