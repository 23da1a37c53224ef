// Close stand-ins for the maths library's tanh, exp, log and sin on floats: short fixed sequences
// with no library call, and for tanh a block form that works four samples at a time. Each works
// in double and stays within 1e-6 relative of the true value over its input range, so the units
// can swap them in without a change anyone could hear; EffectEngine::Maths picks the library
// functions instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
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

   #if GRAINFOLD_FASTMATH_SSE2
    namespace detail
    {
        /** c[0] + x (c[1] + x (... + x c[N - 1])) on two doubles, innermost first: the very
            operations, in the same order, of the nested scalar series. */
        template <std::size_t N>
        inline __m128d horner (__m128d x, const double (&c)[N]) noexcept
        {
            __m128d p = _mm_set1_pd (c[N - 1]);
            for (std::size_t k = N - 1; k-- > 0;)
                p = _mm_add_pd (_mm_set1_pd (c[k]), _mm_mul_pd (x, p));
            return p;
        }

        /** x = n c + r with n a whole number, the two-part constant c = cHi + cLo (n cHi exact)
            and 1 / c given: r, and shifted, which holds n in its low bits. */
        inline __m128d reduce (__m128d x, double inverse, double cHi, double cLo, __m128d& shifted) noexcept
        {
            const __m128d shift = _mm_set1_pd (roundingShift);
            shifted = _mm_add_pd (_mm_mul_pd (x, _mm_set1_pd (inverse)), shift);
            const __m128d n = _mm_sub_pd (shifted, shift);
            return _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (cHi))), _mm_mul_pd (n, _mm_set1_pd (cLo)));
        }
    }

    /** The close functions on two doubles at once, each holding a float: the scalar forms step for
        step, so every lane gives the same bits. The caller keeps each lane in the plain range:
        expCore within |y| < 700, log on normal positive floats, sin on |x| <= 8 pi. */
    namespace pairs
    {
        /** detail::expCore. */
        inline __m128d expCore (__m128d y) noexcept
        {
            __m128d shifted;
            const __m128d r = detail::reduce (y, detail::log2e, detail::ln2Hi, detail::ln2Lo, shifted);
            const __m128d p = detail::horner (r, { 1.0, 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720 });
            // 2^n from n's bits: the shifted value holds n in its low bits.
            const __m128i shiftBits = _mm_castpd_si128 (_mm_set1_pd (detail::roundingShift));
            const __m128i exponent = _mm_sub_epi64 (_mm_castpd_si128 (shifted), shiftBits);
            const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (exponent, _mm_set1_epi64x (1023)), 52));
            return _mm_mul_pd (p, scale);
        }

        /** log() of the floats in lanes 0 and 1 of x, in lanes 0 and 1 of the result. */
        inline __m128 log (__m128 x) noexcept
        {
            const __m128i bits = _mm_castps_si128 (x);
            const __m128i e = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
            const __m128 mf = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)),
                                                              _mm_set1_epi32 (0x3f800000)));
            __m128d m = _mm_cvtps_pd (mf);
            const __m128d high = _mm_cmpgt_pd (m, _mm_set1_pd (1.4142135623730951));
            m = _mm_or_pd (_mm_and_pd (high, _mm_mul_pd (m, _mm_set1_pd (0.5))), _mm_andnot_pd (high, m));
            // high is all ones (-1) in both halves of a lane that moves up an octave.
            const __m128d ed = _mm_sub_pd (_mm_cvtepi32_pd (e), _mm_and_pd (high, _mm_set1_pd (-1.0)));

            const __m128d one = _mm_set1_pd (1.0);
            const __m128d s = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
            const __m128d s2 = _mm_mul_pd (s, s);
            const __m128d p = detail::horner (s2, { 1.0, 1.0 / 3, 1.0 / 5, 1.0 / 7 });
            const __m128d lm = _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (2.0), s), p);
            const __m128d hi = _mm_mul_pd (ed, _mm_set1_pd (detail::ln2Hi));
            const __m128d lo = _mm_mul_pd (ed, _mm_set1_pd (detail::ln2Lo));
            return _mm_cvtpd_ps (_mm_add_pd (hi, _mm_add_pd (lo, lm)));
        }

        /** sin() before its rounding to float: the parity of k read from the low bit of the
            shifted value, which holds k exactly. */
        inline __m128d sin (__m128d d) noexcept
        {
            __m128d shifted;
            const __m128d r = detail::reduce (d, detail::invPi, detail::pi, detail::piLo, shifted);
            const __m128d r2 = _mm_mul_pd (r, r);
            const __m128d p = _mm_mul_pd (r, detail::horner (r2, { 1.0, -1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880,
                                                                   -1.0 / 39916800 }));
            const __m128i oddSign = _mm_slli_epi64 (_mm_castpd_si128 (shifted), 63);
            return _mm_xor_pd (p, _mm_castsi128_pd (oddSign));
        }
    }
   #endif

    /** tanh over a block: the same values as tanh() one by one, four at a time where SSE2 is
        there (every x86-64 processor has it). */
    inline void tanh (const float* in, float* out, int n) noexcept
    {
        int i = 0;
       #if GRAINFOLD_FASTMATH_SSE2
        const __m128d limit = _mm_set1_pd (9.1), seriesEnd = _mm_set1_pd (0.4);
        const __m128 signBit = _mm_set1_ps (-0.0f), onef = _mm_set1_ps (1.0f), twof = _mm_set1_ps (2.0f);

        // Two lanes of the scalar arithmetic: a, the series, and e^2a.
        auto half = [&] (__m128 x2, __m128& series, __m128& e)
        {
            const __m128d a = _mm_min_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), _mm_cvtps_pd (x2)), limit);
            const __m128d sq = _mm_mul_pd (a, a);
            const __m128d p = detail::horner (sq, { 1.0, -1.0 / 3, 2.0 / 15, -17.0 / 315, 62.0 / 2835, -1382.0 / 155925 });
            const __m128d ser = _mm_mul_pd (a, p);

            const __m128d useSeries = _mm_cmplt_pd (a, seriesEnd);

            series = _mm_cvtpd_ps (ser);
            e = _mm_cvtpd_ps (pairs::expCore (_mm_add_pd (a, a)));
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
        coefficients): within a few units in the last place of the true value, so that coefficients
        rounded to float almost always come out as the library's functions give them. Short fixed
        sequences with no library call in the ranges the engine uses. */
    namespace fine
    {
        namespace detail
        {
            using namespace fastmath::detail;

            constexpr double ln10 = 2.30258509299404568402;
            constexpr double halfPiHi = 1.57079632679489655800e+00; // pi / 2 in two parts
            constexpr double halfPiLo = 6.12323399573676603587e-17;
            constexpr double quarterPi = 0.78539816339744830962;

            /** e^r - 1 for |r| <= ln 2 / 2: the series to r^13 (truncation below 2e-17 relative). */
            inline double expm1Reduced (double r) noexcept
            {
                const double r2 = r * r;
                // Two interleaved chains halve the dependency on the multiplier.
                const double even = 1.0 / 2 + r2 * (1.0 / 24 + r2 * (1.0 / 720 + r2 * (1.0 / 40320 + r2 * (1.0 / 3628800
                                  + r2 * (1.0 / 479001600)))));
                const double odd = 1.0 / 6 + r2 * (1.0 / 120 + r2 * (1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (1.0 / 39916800
                                 + r2 * (1.0 / 6227020800.0)))));
                return r + r2 * (even + r * odd);
            }

            constexpr int tableBits = 6, tableSize = 1 << tableBits;
            // ln 2 / 64 in two parts: n times the first is exact for every n the range allows.
            constexpr double ln2By64Hi = ln2Hi / tableSize, ln2By64Lo = ln2Lo / tableSize;
            constexpr double log2eTimes64 = log2e * tableSize;

            /** 2^(j / 64) for j = 0 .. 63, correctly rounded. */
            constexpr double powersOfTwo[tableSize] = {
                0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
                0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
                0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
                0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
                0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
                0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
                0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
                0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
                0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
                0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
                0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
                0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
                0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
                0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
                0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
                0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
            };

            /** e^x for -708 < x < 709: x = (64 m + j) ln 2 / 64 + r with |r| <= ln 2 / 128, so
                e^x = 2^m 2^(j / 64) e^r, e^r - 1 by its series to r^6 (truncation below 2e-18). */
            inline double expInRange (double x) noexcept
            {
                const double shifted = x * log2eTimes64 + roundingShift;
                const double n = shifted - roundingShift;
                const double r = (x - n * ln2By64Hi) - n * ln2By64Lo;
                std::int64_t bits;
                std::memcpy (&bits, &shifted, sizeof (bits));
                const int k = (int) (std::int32_t) (std::uint32_t) bits; // n, from the low mantissa bits
                const double r2 = r * r;
                const double p = r + r2 * (0.5 + r * (1.0 / 6) + r2 * (1.0 / 24 + r * (1.0 / 120) + r2 * (1.0 / 720)));
                const double t = powersOfTwo[k & (tableSize - 1)];
                return (t + t * p) * exp2Int (k >> tableBits);
            }
        }

        /** e^x. */
        inline double exp (double x) noexcept
        {
            // Outside this range the result is subnormal, infinite or NaN: the library handles those.
            if (! (x > -708.0 && x < 709.0))
                return std::exp (x);
            return detail::expInRange (x);
        }

        /** 10^x. */
        inline double exp10 (double x) noexcept { return exp (x * detail::ln10); }

        /** tan x for 0 <= x <= 0.49 pi: a filter's prewarp. Above pi / 4, 1 / tan (pi / 2 - x);
            tan of the reduced angle as sin / cos, each by its series (truncation below 1e-16). */
        inline double tan (double x) noexcept
        {
            if (! (x >= 0.0 && x < detail::halfPiHi))
                return std::tan (x);

            const bool upper = x > detail::quarterPi;
            const double z = upper ? (detail::halfPiHi - x) + detail::halfPiLo : x;
            const double z2 = z * z;
            const double sinZ = z + z * z2 * (-1.0 / 6 + z2 * (1.0 / 120 + z2 * (-1.0 / 5040 + z2 * (1.0 / 362880
                              + z2 * (-1.0 / 39916800 + z2 * (1.0 / 6227020800.0 + z2 * (-1.0 / 1307674368000.0)))))));
            const double cosZ = 1.0 + z2 * (-1.0 / 2 + z2 * (1.0 / 24 + z2 * (-1.0 / 720 + z2 * (1.0 / 40320
                              + z2 * (-1.0 / 3628800 + z2 * (1.0 / 479001600 + z2 * (-1.0 / 87178291200.0
                              + z2 * (1.0 / 20922789888000.0))))))));
            return upper ? cosZ / sinZ : sinZ / cosZ;
        }

        /** tanh x: (e^2a - 1) / (e^2a + 1) with a = |x|, e^2a - 1 taken straight from the series
            while 2a is small, so nothing cancels. */
        inline double tanh (double x) noexcept
        {
            if (x != x)
                return x;

            // From 20 on, tanh is 1 to double precision.
            const double y = 2.0 * std::min (std::abs (x), 20.0);
            double em1;
            if (y <= 0.5 * detail::ln2Hi)
            {
                em1 = detail::expm1Reduced (y);
            }
            else
            {
                em1 = detail::expInRange (y) - 1.0;
            }

            const double t = em1 / (em1 + 2.0);
            return x < 0.0 ? -t : t;
        }

       #if GRAINFOLD_FASTMATH_SSE2
        /** The same functions on two doubles at once, giving the very bits of the one-at-a-time
            forms lane by lane, so a coefficient does not depend on which path computed it. */
        namespace lanes
        {
            namespace detail
            {
                using namespace fine::detail;

                inline __m128d splat (double v) noexcept { return _mm_set1_pd (v); }

                /** Lanes outside expInRange's range, or NaN. */
                inline int outsideExpRange (__m128d x) noexcept
                {
                    const __m128d inside = _mm_and_pd (_mm_cmpgt_pd (x, splat (-708.0)), _mm_cmplt_pd (x, splat (709.0)));
                    return _mm_movemask_pd (inside) ^ 3;
                }

                inline __m128d expm1Reduced (__m128d r) noexcept
                {
                    const __m128d r2 = _mm_mul_pd (r, r);
                    const __m128d even = horner (r2, { 1.0 / 2, 1.0 / 24, 1.0 / 720, 1.0 / 40320, 1.0 / 3628800, 1.0 / 479001600 });
                    const __m128d odd = horner (r2, { 1.0 / 6, 1.0 / 120, 1.0 / 5040, 1.0 / 362880, 1.0 / 39916800,
                                                      1.0 / 6227020800.0 });
                    return _mm_add_pd (r, _mm_mul_pd (r2, _mm_add_pd (even, _mm_mul_pd (r, odd))));
                }

                inline __m128d expInRange (__m128d x) noexcept
                {
                    __m128d shifted;
                    const __m128d r = reduce (x, log2eTimes64, ln2By64Hi, ln2By64Lo, shifted);
                    const __m128d r2 = _mm_mul_pd (r, r);
                    // r + r2 (0.5 + r / 6 + r2 (1 / 24 + r / 120 + r2 / 720)), in the scalar form's order.
                    const __m128d inner = _mm_add_pd (_mm_add_pd (splat (1.0 / 24), _mm_mul_pd (r, splat (1.0 / 120))),
                                                      _mm_mul_pd (r2, splat (1.0 / 720)));
                    const __m128d outer = _mm_add_pd (_mm_add_pd (splat (0.5), _mm_mul_pd (r, splat (1.0 / 6))), _mm_mul_pd (r2, inner));
                    const __m128d p = _mm_add_pd (r, _mm_mul_pd (r2, outer));

                    // n sits in the low bits of each lane: the table index and the power of two.
                    const __m128i bits = _mm_castpd_si128 (shifted);
                    const int k0 = _mm_cvtsi128_si32 (bits);
                    const int k1 = _mm_cvtsi128_si32 (_mm_srli_si128 (bits, 8));
                    const __m128d t = _mm_setr_pd (powersOfTwo[k0 & (tableSize - 1)], powersOfTwo[k1 & (tableSize - 1)]);
                    // 2^(n >> 6) built in the register: the biased exponent in each lane's low half, shifted up.
                    const __m128i biased = _mm_add_epi32 (_mm_srai_epi32 (bits, tableBits), _mm_set1_epi32 (1023));
                    const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_and_si128 (biased, _mm_set_epi32 (0, -1, 0, -1)), 52));
                    return _mm_mul_pd (_mm_add_pd (t, _mm_mul_pd (t, p)), scale);
                }

                template <typename Scalar>
                inline __m128d perLane (__m128d x, Scalar&& scalar) noexcept
                {
                    alignas (16) double v[2];
                    _mm_store_pd (v, x);
                    return _mm_setr_pd (scalar (v[0]), scalar (v[1]));
                }
            }

            inline __m128d exp (__m128d x) noexcept
            {
                if (detail::outsideExpRange (x) != 0)
                    return detail::perLane (x, [] (double v) { return fine::exp (v); });
                return detail::expInRange (x);
            }

            inline __m128d exp10 (__m128d x) noexcept { return exp (_mm_mul_pd (x, detail::splat (detail::ln10))); }

            inline __m128d tan (__m128d x) noexcept
            {
                const __m128d inRange = _mm_and_pd (_mm_cmpge_pd (x, _mm_setzero_pd()), _mm_cmplt_pd (x, detail::splat (detail::halfPiHi)));
                if (_mm_movemask_pd (inRange) != 3)
                    return detail::perLane (x, [] (double v) { return fine::tan (v); });

                using detail::splat;
                const __m128d upper = _mm_cmpgt_pd (x, splat (detail::quarterPi));
                const __m128d reflected = _mm_add_pd (_mm_sub_pd (splat (detail::halfPiHi), x), splat (detail::halfPiLo));
                const __m128d z = _mm_or_pd (_mm_and_pd (upper, reflected), _mm_andnot_pd (upper, x));
                const __m128d z2 = _mm_mul_pd (z, z);

                const __m128d s = detail::horner (z2, { -1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800,
                                                        1.0 / 6227020800.0, -1.0 / 1307674368000.0 });
                const __m128d sinZ = _mm_add_pd (z, _mm_mul_pd (_mm_mul_pd (z, z2), s));
                const __m128d cosZ = detail::horner (z2, { 1.0, -1.0 / 2, 1.0 / 24, -1.0 / 720, 1.0 / 40320, -1.0 / 3628800,
                                                           1.0 / 479001600, -1.0 / 87178291200.0, 1.0 / 20922789888000.0 });

                const __m128d num = _mm_or_pd (_mm_and_pd (upper, cosZ), _mm_andnot_pd (upper, sinZ));
                const __m128d den = _mm_or_pd (_mm_and_pd (upper, sinZ), _mm_andnot_pd (upper, cosZ));
                return _mm_div_pd (num, den);
            }

            inline __m128d tanh (__m128d x) noexcept
            {
                using detail::splat;
                if (_mm_movemask_pd (_mm_cmpunord_pd (x, x)) != 0)
                    return detail::perLane (x, [] (double v) { return fine::tanh (v); });

                const __m128d y = _mm_mul_pd (splat (2.0), _mm_min_pd (_mm_andnot_pd (splat (-0.0), x), splat (20.0)));
                const __m128d small = _mm_cmple_pd (y, splat (0.5 * detail::ln2Hi));
                const __m128d viaSeries = detail::expm1Reduced (y);
                const __m128d viaExp = _mm_sub_pd (detail::expInRange (y), splat (1.0));
                const __m128d em1 = _mm_or_pd (_mm_and_pd (small, viaSeries), _mm_andnot_pd (small, viaExp));
                const __m128d t = _mm_div_pd (em1, _mm_add_pd (em1, splat (2.0)));
                // The scalar form negates only for x < 0; a zero keeps its sign there too.
                const __m128d negative = _mm_cmplt_pd (x, _mm_setzero_pd());
                return _mm_or_pd (_mm_andnot_pd (negative, t), _mm_and_pd (negative, _mm_xor_pd (t, splat (-0.0))));
            }
        }
       #endif
    }
}
