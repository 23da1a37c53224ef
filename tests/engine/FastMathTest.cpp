// The approximations against the true function in double, swept over their whole input range:
// every 251st float bit pattern (both signs where the range has them), so each octave of inputs
// is visited densely.
#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr std::uint32_t stride = 251;
    constexpr double tolerance = 1e-6;

    float fromBits (std::uint32_t b)
    {
        float f;
        std::memcpy (&f, &b, sizeof (f));
        return f;
    }

    struct Sweep
    {
        double worst = 0.0;
        float worstAt = 0.0f;
        long count = 0;
    };

    /** Relative error of approx against exact at every sampled float in [lo, hi] (lo >= 0) and at
        its negatives when negatives is set. */
    template <typename Approx, typename Exact>
    Sweep sweep (Approx&& approx, Exact&& exact, float lo, float hi, bool negatives)
    {
        Sweep s;
        std::uint32_t first, last;
        std::memcpy (&first, &lo, sizeof (first));
        std::memcpy (&last, &hi, sizeof (last));

        for (std::uint64_t b = first; b <= last; b += stride)
            for (float x : { fromBits ((std::uint32_t) b), -fromBits ((std::uint32_t) b) })
            {
                if (x < 0.0f && ! negatives)
                    continue;
                const double want = exact ((double) x);
                const double got = approx (x);
                const double err = want != 0.0 ? std::abs (got - want) / std::abs (want) : std::abs (got);
                if (! (err <= s.worst))
                {
                    s.worst = err;
                    s.worstAt = x;
                }
                ++s.count;
            }
        return s;
    }
}

TEST (FastMath, EachStaysWithinOnePartPerMillionOverItsWholeRange)
{
    struct Case { const char* name; float (*approx) (float); double (*exact) (double); float lo, hi; bool negatives; };
    const Case cases[] = {
        // Every finite float, subnormals included.
        { "tanh", fastmath::tanh, [] (double x) { return std::tanh (x); }, 0.0f, std::numeric_limits<float>::max(), true },
        // Every float whose e^x is a normal float.
        { "exp",  fastmath::exp,  [] (double x) { return std::exp (x); }, 0.0f, 87.33f, true },
        { "exp",  fastmath::exp,  [] (double x) { return std::exp (x); }, 87.33f, 88.72f, false },
        // Every positive finite float.
        { "log",  fastmath::log,  [] (double x) { return std::log (x); }, fromBits (1), std::numeric_limits<float>::max(), false },
        // The oscillator's phase range and beyond.
        { "sin",  fastmath::sin,  [] (double x) { return std::sin (x); }, 0.0f, 8.0f * 3.14159265f, true },
    };

    for (const Case& c : cases)
    {
        const Sweep s = sweep (c.approx, c.exact, c.lo, c.hi, c.negatives);
        EXPECT_LT (s.worst, tolerance) << c.name << ": worst relative error at " << s.worstAt;
        EXPECT_GT (s.count, 500) << c.name;
        std::printf ("  %s: worst %.3g at %g over %ld inputs\n", c.name, s.worst, (double) s.worstAt, s.count);
    }
}

TEST (FastMath, EdgesMatchTheLibrary)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    EXPECT_EQ (fastmath::tanh (inf), 1.0f);
    EXPECT_EQ (fastmath::tanh (-inf), -1.0f);
    EXPECT_EQ (fastmath::tanh (20.0f), 1.0f);
    EXPECT_TRUE (std::isnan (fastmath::tanh (nan)));
    EXPECT_EQ (fastmath::exp (100.0f), inf);
    EXPECT_EQ (fastmath::exp (-inf), 0.0f);
    EXPECT_EQ (fastmath::exp (0.0f), 1.0f);
    EXPECT_TRUE (std::isnan (fastmath::exp (nan)));
    EXPECT_EQ (fastmath::log (0.0f), -inf);
    EXPECT_EQ (fastmath::log (1.0f), 0.0f);
    EXPECT_EQ (fastmath::log (inf), inf);
    EXPECT_TRUE (std::isnan (fastmath::log (-1.0f)));
}

TEST (FastMath, BlockTanhGivesTheSameBitsAsOneByOne)
{
    // The block form works four at a time; a unit's output must not depend on where a block
    // starts, so both forms must agree to the bit, edges included.
    std::vector<float> x { 0.0f, -0.0f, 0.4f, -0.4f, std::nextafter (0.4f, 0.0f), 9.1f, -9.1f, 9.2f, 1e-30f, -1e-45f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max() };
    for (std::uint32_t b = 0; b < 0x7f800000u; b += 4099)
        for (float s : { 1.0f, -1.0f })
            x.push_back (s * fromBits (b));

    std::vector<float> block (x.size());
    fastmath::tanh (x.data(), block.data(), (int) x.size());

    long differ = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float one = fastmath::tanh (x[i]);
        if (std::memcmp (&one, &block[i], sizeof (float)) != 0 && ++differ < 5)
            ADD_FAILURE() << "tanh (" << x[i] << "): " << one << " one by one, " << block[i] << " in a block";
    }
    EXPECT_EQ (differ, 0);
}

TEST (FastMath, FineFunctionsStayNearDoublePrecision)
{
    // Against the long double library over each function's range, every so many double bit
    // patterns. Near double precision, so coefficients rounded to float nearly always come out
    // as the library gives them; 10^x loses a little with the size of x (its product x ln 10 is
    // rounded once). The one-part-per-million bound of the other approximations holds with a
    // wide margin everywhere.
    struct Case
    {
        const char* name;
        double (*fine) (double);
        long double (*exact) (long double);
        double lo, hi;    // lo >= 0: the range's magnitudes
        bool negatives;
        double bound, boundPerUnitX;
    };
    const Case cases[] = {
        { "exp",   fastmath::fine::exp,   [] (long double x) { return std::exp (x); },            0.0, 709.7, false, 4e-16, 0.0 },
        { "exp",   fastmath::fine::exp,   [] (long double x) { return std::exp (x); },            0.0, 708.3, true,  4e-16, 0.0 },
        { "exp10", fastmath::fine::exp10, [] (long double x) { return std::pow (10.0L, x); },     0.0, 307.0, true,  3e-16, 5e-16 },
        { "tan",   fastmath::fine::tan,   [] (long double x) { return std::tan (x); },            0.0, 0.49 * 3.141592653589793, false, 8e-16, 0.0 },
        { "tanh",  fastmath::fine::tanh,  [] (long double x) { return std::tanh (x); },           0.0, 1e300, true,  1e-15, 0.0 },
    };

    for (const Case& c : cases)
    {
        std::uint64_t first, last;
        std::memcpy (&first, &c.lo, sizeof (first));
        std::memcpy (&last, &c.hi, sizeof (last));
        const std::uint64_t step = std::max<std::uint64_t> (1, (last - first) / 400000);

        double worst = 0.0, worstAt = 0.0;
        for (std::uint64_t b = first; b <= last; b += step)
        {
            double m;
            std::memcpy (&m, &b, sizeof (m));
            for (double x : { m, -m })
            {
                if (x < 0.0 && ! c.negatives)
                    continue;
                const long double want = c.exact (x);
                const double got = c.fine (x);
                const double err = want != 0.0L ? (double) std::abs ((got - want) / want) : std::abs (got);
                EXPECT_LE (err, c.bound + c.boundPerUnitX * std::abs (x)) << c.name << " (" << x << ")";
                if (! (err <= worst))
                {
                    worst = err;
                    worstAt = x;
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        EXPECT_LT (worst, tolerance) << c.name;
        std::printf ("  fine %s: worst %.3g at %.17g\n", c.name, worst, worstAt);
    }

    // Edges: where the library takes over, and the limits.
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (fastmath::fine::exp (0.0), 1.0);
    EXPECT_EQ (fastmath::fine::exp (-inf), 0.0);
    EXPECT_EQ (fastmath::fine::exp (710.0), inf);
    EXPECT_EQ (fastmath::fine::exp (-720.0), std::exp (-720.0));
    EXPECT_TRUE (std::isnan (fastmath::fine::exp (std::nan (""))));
    EXPECT_EQ (fastmath::fine::exp10 (0.0), 1.0);
    EXPECT_EQ (fastmath::fine::tan (0.0), 0.0);
    EXPECT_EQ (fastmath::fine::tanh (inf), 1.0);
    EXPECT_EQ (fastmath::fine::tanh (-inf), -1.0);
    EXPECT_TRUE (std::isnan (fastmath::fine::tanh (std::nan (""))));
}

#if GRAINFOLD_FASTMATH_SSE2
TEST (FastMath, FineLanesGiveTheSameBitsAsOneByOne)
{
    // A unit may compute a run of coefficients two at a time and single ones alone: both must
    // agree to the bit, the library's ranges and the edges included.
    std::vector<double> x { 0.0, -0.0, 1e-300, -1e-300, 0.17, 0.5 * 0.6931471805599453, 0.78539816339744830962,
                            std::nextafter (0.78539816339744830962, 1.0), 1.5393804002589986, 1.5707963267948966,
                            20.0, -20.0, 25.0, -707.9, -708.0, -745.0, 708.9, 709.0, 710.0, 1e308, -1e308,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN() };
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 200000; ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double u = (double) (state >> 11) * 0x1.0p-53;
        x.push_back (i % 4 == 0 ? (u - 0.5) * 1500.0 : i % 4 == 1 ? u * 1.5393804 : i % 4 == 2 ? (u - 0.5) * 60.0 : (u - 0.5) * 4.0);
    }

    struct Case { const char* name; double (*one) (double); __m128d (*two) (__m128d); };
    const Case cases[] = { { "exp", fastmath::fine::exp, fastmath::fine::lanes::exp },
                           { "exp10", fastmath::fine::exp10, fastmath::fine::lanes::exp10 },
                           { "tan", fastmath::fine::tan, fastmath::fine::lanes::tan },
                           { "tanh", fastmath::fine::tanh, fastmath::fine::lanes::tanh } };

    for (const Case& c : cases)
    {
        long differ = 0;
        for (size_t i = 0; i + 1 < x.size(); ++i)
        {
            alignas (16) double got[2];
            _mm_store_pd (got, c.two (_mm_setr_pd (x[i], x[i + 1])));
            for (int lane = 0; lane < 2; ++lane)
            {
                const double want = c.one (x[i + (size_t) lane]);
                if (std::memcmp (&want, &got[lane], sizeof (double)) != 0 && ++differ < 5)
                    ADD_FAILURE() << c.name << " (" << x[i + (size_t) lane] << "): " << want << " alone, " << got[lane] << " in lanes";
            }
        }
        EXPECT_EQ (differ, 0) << c.name;
    }
}
#endif
