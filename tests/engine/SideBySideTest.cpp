// Units that run a left and a right channel side by side (processPair) must give exactly what each
// gives on its own: while their settings stand still (the paired path), while they move, with
// blocks of many lengths and with one of the two switched off now and then.
#include "engine/DistortionUnit.h"
#include "engine/EffectEngine.h"
#include "engine/LcgRandom.h"
#include "engine/ReverbUnit.h"
#include "engine/SamplerUnit.h"
#include "engine/TiltEqUnit.h"
#include "engine/UniformRandom.h"
#include "engine/VinylUnit.h"
#include "engine/WowUnit.h"

#include "DspTestHelpers.h"

#include <gtest/gtest.h>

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

/** A wow unit built as the engine builds it. */
struct EngineWow : WowUnit
{
    EngineWow (int rate, int capacity) : WowUnit (rate, capacity, EffectEngine::wowLfoRateHz, EffectEngine::wowDepthSemitones) {}
};

template <typename Unit, typename Set>
void checkSideBySide (int rate, Set&& set)
{
    ScopedFlushDenormals ftz;

    // Two identical pairs (their random sources seeded alike).
    auto build = [rate]
    {
        UniformRandom::setSeedBase (41);
        LcgRandom::setSeedBase (41);
        std::array<std::unique_ptr<Unit>, 2> pair { std::make_unique<Unit> (rate, capacity),
                                                    std::make_unique<Unit> (rate, capacity) };
        for (auto& u : pair)
            u->setEnabled (true);
        return pair;
    };
    auto paired = build();
    auto alone = build();
    UniformRandom::setSeedBase (0);
    LcgRandom::setSeedBase (0);

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> l1 (capacity), r1 (capacity), l2 (capacity), r2 (capacity);
    const int lengths[] = { 512, 17, 1, 256, 600, 100, 333 };

    for (int b = 0; b < 300; ++b)
    {
        const int n = lengths[b % 7];

        // New settings on some blocks; their ramps then settle and the pair runs side by side.
        if (b % 9 == 0)
        {
            const Values v { unit (rng), unit (rng), unit (rng) };
            for (auto* p : { &paired, &alone })
                for (auto& u : *p)
                    set (*u, v);
        }

        // Now and then one channel is switched off (and on again).
        if (b % 40 == 20)
            for (auto* p : { &paired, &alone })
                (*p)[(size_t) (b / 40) % 2]->setEnabled ((b / 80) % 2 == 1);

        for (int i = 0; i < n; ++i)
        {
            l1[(size_t) i] = l2[(size_t) i] = unit (rng) - 0.5f;
            r1[(size_t) i] = r2[(size_t) i] = 0.8f * (float) std::sin (0.013 * (b * capacity + i));
        }

        Unit::processPair (*paired[0], *paired[1], l1.data(), r1.data(), n);
        alone[0]->process (l2.data(), l2.data(), n);
        alone[1]->process (r2.data(), r2.data(), n);

        ASSERT_EQ (std::memcmp (l1.data(), l2.data(), sizeof (float) * (size_t) n), 0) << "left, block " << b << " at " << rate << " Hz";
        ASSERT_EQ (std::memcmp (r1.data(), r2.data(), sizeof (float) * (size_t) n), 0) << "right, block " << b << " at " << rate << " Hz";
    }
}
} // namespace

TEST (SideBySide, PairedUnitsMatchUnitsOnTheirOwn)
{
    for (int rate : { 8000, 44100, 192000 })
    {
        checkSideBySide<DistortionUnit> (rate, [] (DistortionUnit& u, const Values& v)
        {
            u.setDrive (v[0]);
            u.setColor (v[1]);
        });

        checkSideBySide<TiltEqUnit> (rate, [] (TiltEqUnit& u, const Values& v)
        {
            u.setTilt (24.0f * v[0] - 12.0f);
            u.setCutoff (100.0f * std::pow (100.0f, v[1]));
        });

        checkSideBySide<VinylUnit> (rate, [] (VinylUnit& u, const Values& v)
        {
            u.setRecordAge (v[0]);
            u.setDust (v[1] * 0.2f);
            u.setNoise (v[2] * 0.1f);
            u.setEnvelopeFollow (v[2] > 0.5f);
        });

        checkSideBySide<ReverbUnit> (rate, [] (ReverbUnit& u, const Values& v)
        {
            u.setAmount (1.7f * v[0]);
            u.setSize (v[1]);
            u.setColor (v[2]);
        });

        checkSideBySide<EngineWow> (rate, [] (WowUnit& u, const Values& v)
        {
            u.setDepth (v[0] < 0.25f ? 0.0f : v[0]); // depth zero now and then: the still path
        });

        checkSideBySide<SamplerUnit> (rate, [] (SamplerUnit& u, const Values& v)
        {
            u.setLevels (std::pow (2.0, 20.0 * v[0] + 3.0));
            u.setRate (std::max (0.05, (double) v[1]));
        });
    }
}
