// A right-channel unit that follows its left one (taking over ramp work the left did) must give
// exactly what it gives on its own: with the same settings, with settings that differ, with the
// left one switched off or changed after its call, and with blocks of another length.
#include "engine/DistortionUnit.h"
#include "engine/LcgRandom.h"
#include "engine/ReverbUnit.h"
#include "engine/TiltEqUnit.h"
#include "engine/UniformRandom.h"
#include "engine/VinylUnit.h"

#include "DspTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int capacity = 600;

using Values = std::array<float, 3>;

template <typename Unit>
struct PairedRun
{
    // set (unit, values) applies three normalised values to a unit.
    template <typename Set>
    static void check (int rate, Set&& set)
    {
        ScopedFlushDenormals ftz;

        // Two identical pairs (the random sources seeded alike): one runs its right unit after
        // the left, the other runs each on its own.
        auto build = [rate]
        {
            UniformRandom::setSeedBase (31);
            LcgRandom::setSeedBase (31);
            auto left = std::make_unique<Unit> (rate, capacity);
            auto right = std::make_unique<Unit> (rate, capacity);
            return std::make_pair (std::move (left), std::move (right));
        };
        auto following = build();
        auto alone = build();
        for (auto* p : { &following, &alone })
        {
            p->first->setEnabled (true);
            p->second->setEnabled (true);
        }
        UniformRandom::setSeedBase (0);
        LcgRandom::setSeedBase (0);

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::vector<float> l1 (capacity), r1 (capacity), l2 (capacity), r2 (capacity);
        const int lengths[] = { 512, 17, 1, 256, 600, 100, 333 };
        bool same = true;

        for (int b = 0; b < 400; ++b)
        {
            const int n = lengths[b % 7];

            if (b % 3 == 0)
            {
                const Values v { unit (rng), unit (rng), unit (rng) };
                Values w = v;
                // Now and then the right channel gets values of its own, or one of its own.
                const int kind = (int) (unit (rng) * 5.0f);
                if (kind == 1)
                    w = { unit (rng), unit (rng), unit (rng) };
                else if (kind == 2)
                    w[(size_t) (b % 3)] = unit (rng);

                for (auto* p : { &following, &alone })
                {
                    set (*p->first, v);
                    set (*p->second, w);
                }
            }

            if (b % 50 == 25)
                for (auto* p : { &following, &alone })
                    p->first->setEnabled ((b / 50) % 3 != 1); // sometimes the left is off

            for (int i = 0; i < n; ++i)
            {
                l1[(size_t) i] = l2[(size_t) i] = unit (rng) - 0.5f;
                r1[(size_t) i] = r2[(size_t) i] = 0.8f * (float) std::sin (0.013 * (b * capacity + i));
            }

            // Now and then the right unit is handed a block of another length.
            const int nr = b % 11 == 5 ? std::max (1, n - 1) : n;

            following.first->process (l1.data(), l1.data(), n);
            alone.first->process (l2.data(), l2.data(), n);

            // The left unit's settings may change before the right one runs.
            if (b % 13 == 6)
            {
                const Values v { unit (rng), unit (rng), unit (rng) };
                set (*following.first, v);
                set (*alone.first, v);
            }

            following.second->process (r1.data(), r1.data(), nr, following.first.get());
            alone.second->process (r2.data(), r2.data(), nr);

            same = same && std::memcmp (l1.data(), l2.data(), sizeof (float) * (size_t) n) == 0
                        && std::memcmp (r1.data(), r2.data(), sizeof (float) * (size_t) nr) == 0;
            ASSERT_TRUE (same) << "block " << b << " at " << rate << " Hz";
        }
    }
};
} // namespace

TEST (PairedChannels, FollowingUnitsMatchUnitsOnTheirOwn)
{
    for (int rate : { 8000, 44100, 96000 })
    {
        PairedRun<DistortionUnit>::check (rate, [] (DistortionUnit& u, const Values& v)
        {
            u.setDrive (v[0]);
            u.setColor (v[1]);
        });

        PairedRun<TiltEqUnit>::check (rate, [] (TiltEqUnit& u, const Values& v)
        {
            u.setTilt (24.0f * v[0] - 12.0f);
            u.setCutoff (100.0f * std::pow (100.0f, v[1]));
        });

        PairedRun<VinylUnit>::check (rate, [] (VinylUnit& u, const Values& v)
        {
            u.setRecordAge (v[0]);
            u.setDust (v[1] * 0.2f);
            u.setEnvelopeFollow (v[2] > 0.5f);
        });

        PairedRun<ReverbUnit>::check (rate, [] (ReverbUnit& u, const Values& v)
        {
            u.setColor (v[0]);
            u.setSize (v[1]);
            u.setAmount (1.7f * v[2]);
        });
    }
}
