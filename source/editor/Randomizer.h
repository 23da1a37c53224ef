// The value rules of the randomizer, apart from the window so they can be checked on their own.
// All values are computed in single precision, as the controls receive them.
#pragma once

#include <array>
#include <random>

namespace randomizer
{
/** The master gain for a draw r in [0, 1): in [0.45, 0.55). */
float gainValue (float r) noexcept;

/** The master mix for a draw r in [0, 1): in [0.5, 1.0). */
float mixValue (float r) noexcept;

/** A module knob's value for a draw r in [0, 1): one of 0.00, 0.01, ..., 0.99. */
float knobValue (float r) noexcept;

/** Shuffles the order in place, uniformly over all orders (forward Fisher-Yates). */
void shuffle (std::array<int, 6>& order, std::mt19937& generator);
} // namespace randomizer
