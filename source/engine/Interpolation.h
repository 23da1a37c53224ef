// Interpolation helpers. Note lerp takes the fraction first, unlike std::lerp.
#pragma once

inline float lerp (float t, float a, float b) noexcept
{
    return a + (b - a) * t;
}

inline float mapRange (float x0, float x1, float y0, float y1, float x) noexcept
{
    return y0 + (y1 - y0) / (x1 - x0) * (x - x0);
}
