// Close stand-ins for the maths library's tanh, exp, log and sin on floats: short fixed sequences
// with no library call, and for tanh a block form that works four samples at a time. Each works
// in double and stays within 1e-6 relative of the true value over its input range, so the units
// can swap them in without a change anyone could hear; EffectEngine::Maths picks the library
// functions instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define GRAINFOLD_FASTMATH_SSE2 1
#else
 #define GRAINFOLD_FASTMATH_SSE2 0
#endif

namespace fastmath
{
    namespace detail
    {
        constexpr double ln2Hi = 6.93147180369123816490e-01; // ln 2 in two parts: n ln2Hi is exact
        constexpr double ln2Lo = 1.90821492927058770002e-10;
        constexpr double log2e = 1.44269504088896338700;
        constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
        constexpr double pi = 3.14159265358979311600e+00;
        constexpr double piLo = 1.22464679914735317723e-16;
        constexpr double invPi = 0.31830988618379067154;

        /** 2^n for -1022 <= n <= 1023. */
        inline double exp2Int (int n) noexcept
        {
            const std::uint64_t bits = (std::uint64_t) (n + 1023) << 52;
            double d;
            std::memcpy (&d, &bits, sizeof (d));
            return d;
        }

        /** e^y for |y| < 700: y = n ln 2 + r with |r| <= ln 2 / 2, e^r by its series to r^6
            (relative error below 1.3e-7). */
        inline double expCore (double y) noexcept
        {
            const double n = (y * log2e + roundingShift) - roundingShift;
            const double r = (y - n * ln2Hi) - n * ln2Lo;
            const double p = 1.0 + r * (1.0 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120
                           + r * (1.0 / 720))))));
            return p * exp2Int ((int) n);
        }
    }

    /** tanh over every float. Both branches are worked out and one is picked, so a loop of these
        has no data-dependent jump. */
    inline float tanh (float x) noexcept
    {
        if (x != x)
            return x;

        // Beyond 9.1, tanh rounds to 1 in float, as it does at 9.1 itself.
        const double a = std::min (std::abs ((double) x), 9.1);

        // Below 0.4 the odd series to x^11 (relative error below 1e-7), above it 1 - 2 / (e^2a + 1).
        const double s = a * a;
        const double series = a * (1.0 + s * (-1.0 / 3 + s * (2.0 / 15 + s * (-17.0 / 315 + s * (62.0 / 2835
                                    + s * (-1382.0 / 155925))))));
        // The quotient in float: a float division costs a fraction of a double one, and its
        // rounding stays within the bound.
        const double viaExp = 1.0f - 2.0f / ((float) detail::expCore (2.0 * a) + 1.0f);
        const double t = a < 0.4 ? series : viaExp;
        return (float) (x < 0.0f ? -t : t);
    }

    /** e^x over every float. */
    inline float exp (float x) noexcept
    {
        if (x > 88.73f)
            return std::numeric_limits<float>::infinity();
        if (x < -104.0f)
            return 0.0f;
        if (! (x == x))
            return x;
        return (float) detail::expCore ((double) x);
    }

    /** Natural log over every float (0 gives -inf; negatives and NaN give NaN). */
    inline float log (float x) noexcept
    {
        if (! (x > 0.0f) || x == std::numeric_limits<float>::infinity())
            return std::log (x);

        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        int e = 0;
        if (bits < 0x00800000u) // subnormal: scale into the normal range first
        {
            const float scaled = x * 8388608.0f;
            std::memcpy (&bits, &scaled, sizeof (bits));
            e = -23;
        }

        e += (int) (bits >> 23) - 127;
        const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
        float mf;
        std::memcpy (&mf, &mantissaBits, sizeof (mf));
        double m = mf;
        if (m > 1.4142135623730951)
        {
            m *= 0.5;
            ++e;
        }

        // log m = 2 atanh s with |s| <= 0.172: the series to s^7 (relative error below 1e-7).
        const double s = (m - 1.0) / (m + 1.0);
        const double s2 = s * s;
        const double lm = 2.0 * s * (1.0 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7))));
        return (float) ((double) e * detail::ln2Hi + ((double) e * detail::ln2Lo + lm));
    }

    /** sin for |x| <= 8 pi (an oscillator's wrapped phase): x = k pi + r with |r| <= pi / 2, the
        series for sin r to r^11. */
    inline float sin (float x) noexcept
    {
        const double d = x;
        const double k = (d * detail::invPi + detail::roundingShift) - detail::roundingShift;
        const double r = (d - k * detail::pi) - k * detail::piLo;
        const double r2 = r * r;
        const double p = r * (1.0 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880
                       + r2 * (-1.0 / 39916800))))));
        return (float) (((std::int64_t) k & 1) != 0 ? -p : p);
    }

    /** tanh over a block: the same values as tanh() one by one, four at a time where SSE2 is
        there (every x86-64 processor has it). */
    inline void tanh (const float* in, float* out, int n) noexcept
    {
        int i = 0;
       #if GRAINFOLD_FASTMATH_SSE2
        const __m128d limit = _mm_set1_pd (9.1), seriesEnd = _mm_set1_pd (0.4), one = _mm_set1_pd (1.0);
        const __m128d log2e = _mm_set1_pd (detail::log2e), shift = _mm_set1_pd (detail::roundingShift);
        const __m128d ln2Hi = _mm_set1_pd (detail::ln2Hi), ln2Lo = _mm_set1_pd (detail::ln2Lo);
        const __m128i shiftBits = _mm_castpd_si128 (shift), bias = _mm_set1_epi64x (1023);
        const __m128 signBit = _mm_set1_ps (-0.0f), onef = _mm_set1_ps (1.0f), twof = _mm_set1_ps (2.0f);

        // Two lanes of the scalar arithmetic: a, the series, and e^2a.
        auto half = [&] (__m128 x2, __m128& series, __m128& e)
        {
            const __m128d a = _mm_min_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), _mm_cvtps_pd (x2)), limit);
            const __m128d sq = _mm_mul_pd (a, a);
            __m128d p = _mm_set1_pd (-1382.0 / 155925);
            p = _mm_add_pd (_mm_set1_pd (62.0 / 2835), _mm_mul_pd (sq, p));
            p = _mm_add_pd (_mm_set1_pd (-17.0 / 315), _mm_mul_pd (sq, p));
            p = _mm_add_pd (_mm_set1_pd (2.0 / 15), _mm_mul_pd (sq, p));
            p = _mm_add_pd (_mm_set1_pd (-1.0 / 3), _mm_mul_pd (sq, p));
            p = _mm_add_pd (one, _mm_mul_pd (sq, p));
            const __m128d ser = _mm_mul_pd (a, p);

            const __m128d y = _mm_add_pd (a, a);
            const __m128d shifted = _mm_add_pd (_mm_mul_pd (y, log2e), shift);
            const __m128d nd = _mm_sub_pd (shifted, shift);
            const __m128d r = _mm_sub_pd (_mm_sub_pd (y, _mm_mul_pd (nd, ln2Hi)), _mm_mul_pd (nd, ln2Lo));
            __m128d q = _mm_set1_pd (1.0 / 720);
            q = _mm_add_pd (_mm_set1_pd (1.0 / 120), _mm_mul_pd (r, q));
            q = _mm_add_pd (_mm_set1_pd (1.0 / 24), _mm_mul_pd (r, q));
            q = _mm_add_pd (_mm_set1_pd (1.0 / 6), _mm_mul_pd (r, q));
            q = _mm_add_pd (_mm_set1_pd (1.0 / 2), _mm_mul_pd (r, q));
            q = _mm_add_pd (one, _mm_mul_pd (r, q));
            q = _mm_add_pd (one, _mm_mul_pd (r, q));
            const __m128i exponent = _mm_sub_epi64 (_mm_castpd_si128 (shifted), shiftBits);
            const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (exponent, bias), 52));
            const __m128d useSeries = _mm_cmplt_pd (a, seriesEnd);

            series = _mm_cvtpd_ps (ser);
            e = _mm_cvtpd_ps (_mm_mul_pd (q, scale));
            return _mm_cvtpd_ps (useSeries);
        };

        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps (in + i);
            __m128 serLo, eLo, serHi, eHi;
            const __m128 maskLo = half (x, serLo, eLo);
            const __m128 maskHi = half (_mm_movehl_ps (x, x), serHi, eHi);

            const __m128 series = _mm_movelh_ps (serLo, serHi);
            const __m128 e = _mm_movelh_ps (eLo, eHi);
            // The double compare masks narrowed to floats are NaN (all ones) or zero.
            const __m128 useSeries = _mm_cmpunord_ps (_mm_movelh_ps (maskLo, maskHi), _mm_movelh_ps (maskLo, maskHi));

            const __m128 viaExp = _mm_sub_ps (onef, _mm_div_ps (twof, _mm_add_ps (e, onef)));
            const __m128 t = _mm_or_ps (_mm_and_ps (useSeries, series), _mm_andnot_ps (useSeries, viaExp));
            __m128 result = _mm_or_ps (t, _mm_and_ps (_mm_cmplt_ps (x, _mm_setzero_ps()), signBit));
            const __m128 isNan = _mm_cmpunord_ps (x, x);
            result = _mm_or_ps (_mm_and_ps (isNan, x), _mm_andnot_ps (isNan, result));
            _mm_storeu_ps (out + i, result);
        }
       #endif
        for (; i < n; ++i)
            out[i] = tanh (in[i]);
    }

    /** Double-precision stand-ins for coefficient maths (filter prewarps, shaper gains, smoothing
        coefficients): close to the library's own results, so that coefficients rounded to float
        almost always come out the same. */
    namespace fine
    {
        /** e^x. */
        inline double exp (double x) noexcept { return std::exp (x); }

        /** 10^x. */
        inline double exp10 (double x) noexcept { return std::pow (10.0, x); }

        /** tan x for 0 <= x <= 0.49 pi: a filter's prewarp. */
        inline double tan (double x) noexcept { return std::tan (x); }

        /** tanh x. */
        inline double tanh (double x) noexcept { return std::tanh (x); }
    }
}
