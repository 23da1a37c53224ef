// Keeping NaN and infinity out of the signal path. Samples from outside are cleaned before any
// unit sees them (a bad sample is taken as silence), and each unit checks its output once per
// block, starting again from silence when something non-finite came through. Both are plain
// loops over a block with no branch per sample; a finite sample passes bit for bit.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define GRAINFOLD_NONFINITE_SSE2 1
#else
 #define GRAINFOLD_NONFINITE_SSE2 0
#endif

namespace nonfinite
{
    /** out = in where in is finite, 0 where it is NaN or infinite; in may be out. x - x is 0
        for every finite x (subnormals under DAZ included) and NaN otherwise. */
    inline void copyCleaned (const float* in, float* out, int n) noexcept
    {
        int i = 0;
       #if GRAINFOLD_NONFINITE_SSE2
        const __m128 zero = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps (in + i);
            _mm_storeu_ps (out + i, _mm_and_ps (x, _mm_cmpeq_ps (_mm_sub_ps (x, x), zero)));
        }
       #endif
        for (; i < n; ++i)
            out[i] = in[i] - in[i] == 0.0f ? in[i] : 0.0f;
    }

    /** copyCleaned() into two places at once. */
    inline void copyCleaned (const float* in, float* out, float* alsoTo, int n) noexcept
    {
        int i = 0;
       #if GRAINFOLD_NONFINITE_SSE2
        const __m128 zero = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps (in + i);
            const __m128 y = _mm_and_ps (x, _mm_cmpeq_ps (_mm_sub_ps (x, x), zero));
            _mm_storeu_ps (out + i, y);
            _mm_storeu_ps (alsoTo + i, y);
        }
       #endif
        for (; i < n; ++i)
            out[i] = alsoTo[i] = in[i] - in[i] == 0.0f ? in[i] : 0.0f;
    }

    /** out = (out - dry) r + dry over n samples; true when every sample written is finite. The
        check rides along with the crossfade every unit runs anyway. */
    inline bool crossfade (float* out, const float* dry, float r, int n) noexcept
    {
        int i = 0;
       #if GRAINFOLD_NONFINITE_SSE2
        const __m128 rv = _mm_set1_ps (r);
        __m128 bad = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
        {
            const __m128 d = _mm_loadu_ps (dry + i);
            const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (out + i), d), rv), d);
            _mm_storeu_ps (out + i, y);
            bad = _mm_or_ps (bad, _mm_sub_ps (y, y));
        }
        const bool lanesFinite = _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (bad), _mm_setzero_si128())) == 0xffff;
       #else
        const bool lanesFinite = true;
       #endif
        float s = 0.0f;
        for (; i < n; ++i)
        {
            out[i] = (out[i] - dry[i]) * r + dry[i];
            s += out[i] - out[i];
        }
        return lanesFinite && s == 0.0f;
    }

    /** True when all n samples are finite. */
    inline bool allFinite (const float* x, int n) noexcept
    {
        int i = 0;
       #if GRAINFOLD_NONFINITE_SSE2
        // x - x is +0 (all bits clear) or NaN (some set): or-ing them keeps any NaN's bits.
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (; i + 8 <= n; i += 8)
        {
            const __m128 u = _mm_loadu_ps (x + i), v = _mm_loadu_ps (x + i + 4);
            a = _mm_or_ps (a, _mm_sub_ps (u, u));
            b = _mm_or_ps (b, _mm_sub_ps (v, v));
        }
        const bool lanesFinite = _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (_mm_or_ps (a, b)),
                                                                     _mm_setzero_si128())) == 0xffff;
       #else
        const bool lanesFinite = true;
       #endif
        float s = 0.0f;
        for (; i < n; ++i)
            s += x[i] - x[i];
        return lanesFinite && s == 0.0f;
    }
}
