// Close stand-ins for the maths library's tanh, exp, log and sin on floats, several times cheaper
// per call. Each works in double and stays within 1e-6 relative of the true value over its input
// range, so the units can swap them in without a change anyone could hear; EffectEngine::Maths
// picks the library functions instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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
}
