// Four floats processed together. Each lane does exactly the arithmetic the scalar code does, in
// the same order, so a loop written with these gives the same result bit for bit as one sample at
// a time; it only spares the compiler from proving that the buffers do not overlap.
#pragma once

#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
 #define GRAINFOLD_HAS_FLOAT4 1

typedef float Float4 __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, Float4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

inline Float4 splat4 (float x) noexcept
{
    return Float4 { x, x, x, x };
}
#else
 #define GRAINFOLD_HAS_FLOAT4 0
#endif
