#include "ProcessorFixture.h"

#include "engine/LcgRandom.h"
#include "engine/UniformRandom.h"

#include <limits>
#include <random>

using namespace grainfold::test;
using P = FloatParameter;

namespace
{
/** A processor whose engine passes audio scaled by the master gain (every module off, mix 1). */
std::unique_ptr<GrainfoldProcessor> gainOnlyProcessor (double rate, int block, float gain = 0.5f)
{
    auto p = makeProcessor (rate, block);
    allModulesOff (*p);
    setParam (*p, P::masterGain, gain);
    render (*p, (int) (rate * 0.2), block); // mix and gain ramps and module fades settle
    return p;
}

int countSamplesDifferentFrom (const std::vector<float>& out, float value)
{
    int count = 0;
    for (float s : out)
        count += s != value ? 1 : 0;
    return count;
}

/** A processor whose vinyl noise and flutter start from the given seed, so that two runs compare. */
std::unique_ptr<GrainfoldProcessor> seededProcessor (std::uint32_t seed, double rate, int block)
{
    UniformRandom::setSeedBase (seed);
    LcgRandom::setSeedBase (seed);
    auto p = makeProcessor (rate, block);
    UniformRandom::setSeedBase (0);
    LcgRandom::setSeedBase (0);
    return p;
}

std::vector<float> noiseInput (int numSamples, std::uint32_t seed, float level)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> input ((size_t) numSamples);
    for (auto& s : input)
        s = dist (rng);
    return input;
}

/** Runs the input on both channels in blocks whose lengths cycle through the pattern; returns the
    second output channel. */
std::vector<float> renderInBlocks (GrainfoldProcessor& p, const std::vector<float>& input, const std::vector<int>& pattern)
{
    std::vector<float> out;
    juce::MidiBuffer midi;
    size_t pos = 0;
    for (size_t k = 0; pos < input.size(); ++k)
    {
        const int n = (int) std::min ((size_t) pattern[k % pattern.size()], input.size() - pos);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            std::copy (input.begin() + (long) pos, input.begin() + (long) pos + n, buffer.getWritePointer (c));
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        pos += (size_t) n;
    }
    return out;
}

constexpr int sinePeriod = 100; // a 441 Hz tone at 44.1 kHz

/** The peak of both outputs for a 0.25 sine of sinePeriod samples, run in blocks; infinity when
    any sample is not finite. */
float sinePeak (GrainfoldProcessor& p, int numSamples, int block)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int done = 0; done < numSamples; done += block)
    {
        const int n = std::min (block, numSamples - done);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (done + i) / sinePeriod));
        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float s = buffer.getSample (c, i);
                if (! std::isfinite (s))
                    return std::numeric_limits<float>::infinity();
                peak = std::max (peak, std::abs (s));
            }
    }
    return peak;
}
} // namespace

TEST (AudioPath, BypassCrossfadeLastsTwentyFiveMilliseconds)
{
    struct Case { double rate; int fadeSamples; };
    for (const auto c : { Case { 44100.0, 1103 }, Case { 48000.0, 1201 }, Case { 96000.0, 2400 } })
    {
        auto p = gainOnlyProcessor (c.rate, 256);
        ASSERT_EQ (render (*p, 256, 256).back(), 0.125f); // 0.25 in, gain 0.5

        setParam (*p, P::masterBypass, 0.0f);
        const auto out = render (*p, 4096, 256);
        EXPECT_EQ (countSamplesDifferentFrom (out, 0.25f), c.fadeSamples) << "at " << c.rate << " Hz";
        EXPECT_EQ (out.front(), 0.125f);
        for (size_t i = 1; i < (size_t) c.fadeSamples; ++i)
            ASSERT_GT (out[i], out[i - 1]) << "the fade rises steadily, sample " << i;
        EXPECT_TRUE (p->isFullyBypassed());
    }
}

TEST (AudioPath, FullyBypassedBlocksPassBitExact)
{
    auto p = gainOnlyProcessor (44100.0, 512);
    setParam (*p, P::masterBypass, 0.0f);
    render (*p, 4096, 512);
    ASSERT_TRUE (p->isFullyBypassed());

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512), copy (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, dist (rng));
    copy.makeCopyOf (buffer);

    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), copy.getSample (c, i));
}

TEST (AudioPath, ReleaseDuringTheFadeJumpsToDryThenFadesBack)
{
    auto p = gainOnlyProcessor (44100.0, 100);
    setParam (*p, P::masterBypass, 0.0f);
    render (*p, 500, 100); // halfway through the fade to dry
    setParam (*p, P::masterBypass, 1.0f);

    const auto out = render (*p, 2000, 100);
    EXPECT_EQ (out.front(), 0.25f);   // wetIn restarts at 0, dryOut at 1
    EXPECT_EQ (out.back(), 0.125f);   // back to the processed signal
    EXPECT_EQ (countSamplesDifferentFrom (out, 0.125f), 1103);
    EXPECT_FALSE (p->isFullyBypassed());
}

TEST (AudioPath, BypassedBeforeTheFirstBlockStartsDry)
{
    GrainfoldProcessor p;
    allModulesOff (p);
    setParam (p, P::masterBypass, 0.0f);
    p.prepareToPlay (44100.0, 256);
    const auto out = render (p, 256, 256);
    EXPECT_EQ (countSamplesDifferentFrom (out, 0.25f), 0);
    EXPECT_TRUE (p.isFullyBypassed());
}

TEST (AudioPath, LayoutsSupported)
{
    GrainfoldProcessor p;
    struct Case { int in, out; bool supported; };
    for (const auto c : { Case { 1, 1, true }, Case { 1, 2, true }, Case { 2, 2, true }, Case { 2, 1, false } })
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.supported) << c.in << "->" << c.out;

    juce::AudioProcessor::BusesLayout none;
    none.inputBuses.add (juce::AudioChannelSet::disabled());
    none.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (none));
}

TEST (AudioPath, MonoInputFeedsBothOutputs)
{
    for (int out : { 1, 2 })
    {
        auto p = makeProcessor (44100.0, 128, 1, out);
        allModulesOff (*p);
        setParam (*p, P::masterGain, 0.5f);
        render (*p, 8820, 128, 0.25f, out);

        juce::AudioBuffer<float> buffer (out, 128);
        for (int c = 0; c < out; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c == 0 ? 0.25f : 0.9f, 128);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        for (int c = 0; c < out; ++c)
            EXPECT_EQ (buffer.getSample (c, 127), 0.125f) << "output " << c << " of 1->" << out;
    }
}

TEST (AudioPath, OversizeBlocksRunInSlices)
{
    const auto input = noiseInput (20000, 3, 1.0f);

    auto run = [&] (const std::vector<int>& pattern)
    {
        auto p = seededProcessor (17, 44100.0, 64);
        setParam (*p, P::masterGain, 0.7f);
        setParam (*p, P::masterMix, 0.6f);
        return renderInBlocks (*p, input, pattern);
    };

    // 1000 = 15 x 64 + 40: the slices a 64-sample processor must cut a 1000-sample block into.
    std::vector<int> slices (15, 64);
    slices.push_back (40);
    EXPECT_EQ (run ({ 1000 }), run (slices));
}

TEST (AudioPath, PrepareKeepsOrRebuildsTheEngine)
{
    GrainfoldProcessor p;
    p.prepareToPlay (0.0, 0); // nonsense from a host: 44100 Hz, 256 samples
    const auto* first = p.getEngine();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getSampleRate(), 44100);
    EXPECT_EQ (first->getCapacity(), 512);

    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.getEngine(), first) << "a block within twice the first keeps the engine";

    p.prepareToPlay (44100.0, 513);
    EXPECT_NE (p.getEngine(), first);
    EXPECT_EQ (p.getEngine()->getCapacity(), 1026);

    const auto* second = p.getEngine();
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getEngine()->getSampleRate(), 48000) << "a new rate rebuilds the engine";
    (void) second;
}

TEST (AudioPath, NonPermutationOrdersAreRefused)
{
    GrainfoldProcessor p;
    EXPECT_TRUE (p.setModuleOrder ({ 5, 4, 3, 2, 1, 0 }));
    EXPECT_FALSE (p.setModuleOrder ({ 4, 4, 0, 1, 2, 3 }));
    EXPECT_FALSE (p.setModuleOrder ({ 0, 1, 2, 3, 4, 99 }));
    EXPECT_FALSE (p.setModuleOrder ({ -1, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (p.getModuleOrder(), (GrainfoldProcessor::ModuleOrder { 5, 4, 3, 2, 1, 0 }));

    p.prepareToPlay (44100.0, 64);
    EXPECT_EQ (p.getEngine()->moduleOrder, (std::array<int, 6> { 5, 4, 3, 2, 1, 0 }));
    EXPECT_TRUE (p.setModuleOrder ({ 1, 0, 2, 3, 4, 5 }));
    render (p, 64, 64);
    EXPECT_EQ (p.getEngine()->moduleOrder, (std::array<int, 6> { 1, 0, 2, 3, 4, 5 }));
}

TEST (AudioPath, HostAnswers)
{
    GrainfoldProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("Grainfold"));
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
}

TEST (AudioPath, FullBypassFreezesTheEngineUntilReleased)
{
    auto p = makeProcessor (44100.0, 256);
    allModulesOff (*p);
    setParam (*p, P::reverbBypass, 1.0f);
    setParam (*p, P::reverbAmount, 1.0f);
    setParam (*p, P::reverbSize, 1.0f);
    render (*p, 44100, 256, 0.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto runSilence = [&] (int blocks)
    {
        float peak = 0.0f;
        for (int k = 0; k < blocks; ++k)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 256));
        }
        return peak;
    };

    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    p->processBlock (buffer, midi);
    runSilence (15);
    const float ringing = runSilence (5);
    EXPECT_GT (ringing, 0.0f) << "the reverb rings";

    setParam (*p, P::masterBypass, 0.0f);
    runSilence (10);
    ASSERT_TRUE (p->isFullyBypassed());
    EXPECT_EQ (runSilence (200), 0.0f) << "fully bypassed: silence in, silence out";

    setParam (*p, P::masterBypass, 1.0f);
    // A second of reverb decay would leave far less than this: the tail resumes where it stopped.
    EXPECT_GT (runSilence (10), 0.3f * ringing) << "released: the frozen tail resumes";
}

// -- what a host may hand prepareToPlay beyond what the units are built for ---------------------

TEST (HostLimits, UsableSampleRates)
{
    const double floor = GrainfoldProcessor::lowestUsableSampleRate;
    const double ceiling = GrainfoldProcessor::highestUsableSampleRate;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (double rate : { floor, 8000.0, 44100.0, 96000.0, 384000.0, 768000.0, ceiling })
        EXPECT_TRUE (GrainfoldProcessor::isUsableSampleRate (rate)) << rate;

    for (double rate : { 0.0, -44100.0, 0.5, 1e-300, 1.0, std::nextafter (floor, 0.0), std::nextafter (ceiling, inf),
                         3e9, nan, inf, -inf })
        EXPECT_FALSE (GrainfoldProcessor::isUsableSampleRate (rate)) << rate;
}

// A rate the wrappers refuse can still arrive from a format that cannot refuse: the processor runs
// its units at the nearest rate they are stable at, and a rate of 0 or less, NaN or infinity as
// 44.1 kHz. Bounded: no louder than a fresh instance at 44.1 kHz gives the same audio, +6 dB.
TEST (HostLimits, AnyRateGivesFiniteBoundedOutput)
{
    constexpr int numSamples = 44100;
    const float bound = 2.0f * sinePeak (*makeProcessor (44100.0, 512), numSamples, 512); // +6 dB

    const double floor = GrainfoldProcessor::lowestUsableSampleRate;
    const double ceiling = GrainfoldProcessor::highestUsableSampleRate;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // The rates that blow up come before those that crash, so a fault shows as figures first.
    for (double rate : { 1.0, 10.0, 100.0, floor - 1.0, floor, floor + 1.0, 8000.0, 768000.0, ceiling,
                         ceiling + 1.0, 0.0, -1.0, nan, inf, -inf, 0.5, 1e-300, 3e9, 1e300 })
    {
        auto p = makeProcessor (rate, 512);
        const float peak = sinePeak (*p, numSamples, 512);
        EXPECT_LE (peak, bound) << "a 0.25 sine at " << rate << " Hz peaks at " << peak;
    }
}

TEST (HostLimits, EngineIsBuiltForABoundedBlock)
{
    const int cap = GrainfoldProcessor::largestEngineBlock;
    auto p = makeProcessor (48000.0, 1 << 20);
    EXPECT_LE (p->getEngine()->getCapacity(), 2 * cap);

    // Up to the cap the engine keeps its room for twice the prepared block.
    p->prepareToPlay (48000.0, cap);
    EXPECT_EQ (p->getEngine()->getCapacity(), 2 * cap);
}

// Beyond the cap a block runs exactly as the same audio in blocks of the cap.
TEST (HostLimits, BlocksBeyondTheCapEqualBlocksOfTheCap)
{
    const int cap = GrainfoldProcessor::largestEngineBlock;
    const int longBlock = 3 * cap + 1000;
    const auto input = noiseInput (longBlock, 5, 0.5f);

    auto run = [&] (int maximumBlock, int block)
    {
        auto p = seededProcessor (23, 48000.0, maximumBlock);
        setParam (*p, P::vinylWow, 0.6f);
        setParam (*p, P::reverbAmount, 0.5f);
        return renderInBlocks (*p, input, { block });
    };

    const auto inOneBlock = run (1 << 20, longBlock);
    const auto inBlocksOfTheCap = run (cap, cap);
    const auto firstDifference = std::mismatch (inOneBlock.begin(), inOneBlock.end(), inBlocksOfTheCap.begin()).first;
    EXPECT_EQ (firstDifference, inOneBlock.end())
        << "first differs at sample " << (firstDifference - inOneBlock.begin()) << " of " << longBlock;
}
