// The block loops of units that step a Voice: the unit's running state copied into locals for the
// block and stored back at its end. A pair steps two voices (left and right) in one loop body, so
// their per-sample chains overlap; each gives what it gives on its own.
#pragma once

template <typename Voice, typename Unit>
inline void runVoice (Unit& unit, float* x, int n)
{
    Voice v (unit);
    for (int i = 0; i < n; ++i)
        x[i] = v.step (x[i]);
    v.store();
}

template <typename Voice, typename Unit>
inline void runVoicePair (Unit& left, Unit& right, float* xl, float* xr, int n)
{
    Voice l (left), r (right);
    for (int i = 0; i < n; ++i)
    {
        xl[i] = l.step (xl[i]);
        xr[i] = r.step (xr[i]);
    }
    l.store();
    r.store();
}
