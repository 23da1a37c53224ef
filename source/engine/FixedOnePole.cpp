/*
 * Sets the one-pole coefficients from a normalised cutoff: 0.01 gives c ≈ 0.939 and b ≈ 0.061.
 */
#include "FixedOnePole.h"

#include <cmath>

void FixedOnePole::setCutoff (double normalisedCutoff)
{
    constexpr double twoPi = 6.28318530717958647692;
    c = (float) std::exp (-twoPi * normalisedCutoff);
    b = 1.0f - c;
}
