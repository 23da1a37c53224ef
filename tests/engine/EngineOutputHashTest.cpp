// Prints a hash of the whole engine's output over rates, channel counts, block sizes, automation,
// module orders and switches, once with the exact maths and once with the fast maths. A change
// meant to keep the output bit for bit must leave both as they were. Off by default (they check
// nothing by themselves); run with
//   engine_tests --gtest_also_run_disabled_tests --gtest_filter='*OutputHash*'
#include "AutomatedRender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace
{
    std::uint64_t fnv1a (const std::vector<float>& x, std::uint64_t h = 0xcbf29ce484222325ull)
    {
        for (float v : x)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof (bits));
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 0x100000001b3ull;
            }
        }
        return h;
    }

    void printHashes (EffectEngine::Maths maths)
    {
        std::uint64_t all = 0xcbf29ce484222325ull;

        for (int rate : { 8000, 22050, 44100, 48000, 96000, 192000, 384000 })
            for (int channels : { 2, 1 })
                for (int capacity : { 64, 1024 })
                {
                    AutomatedRender run;
                    run.sampleRate = rate;
                    run.numChannels = channels;
                    run.capacity = capacity;
                    run.seed = (std::uint32_t) (rate + 10 * channels + capacity);
                    run.seconds = 1.5;
                    run.maths = maths;
                    const auto out = run.render();
                    const std::uint64_t h = fnv1a (out);
                    all = fnv1a (std::vector<float> { (float) (h & 0xffffff), (float) (h >> 40) }, all);
                    std::printf ("  %6d Hz, %d ch, capacity %4d: %016llx\n", rate, channels, capacity, (unsigned long long) h);
                }

        std::printf ("  all: %016llx\n", (unsigned long long) all);
    }
}

TEST (EngineOutput, DISABLED_OutputHash)
{
    printHashes (EffectEngine::Maths::exact);
}

TEST (EngineOutput, DISABLED_FastOutputHash)
{
    printHashes (EffectEngine::Maths::fast);
}
