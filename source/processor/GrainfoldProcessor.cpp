/*
 * Builds the processor with its 26 parameters, options and Init preset, and runs the audio path
 * through an EffectEngine. Parameter setters only set a bit in changedParameters; at the start of
 * each block applyPendingChanges sends the flagged values, a changed module order and a changed
 * vinyl envelope switch to the engine. prepareToPlay clamps the rate and block size, rebuilds the
 * engine when it no longer fits, then sends every value. processBlock cuts a block into slices of
 * blockSize, and processAudio keeps a dry copy of each slice, runs the engine and crossfades
 * against that copy for bypass.
 */
#include "GrainfoldProcessor.h"

#include "Scrambled.h"

#include "engine/NonFinite.h"

#include "notifications/PluginNotifications.h"
#include "vellum/SharedData.h"
#include "vellum/VellumLookAndFeel.h"

namespace
{
// The identity order: the initial packed word, and the order ensureEngine assumes a newly built
// engine has.
const GrainfoldProcessor::ModuleOrder defaultOrder { 0, 1, 2, 3, 4, 5 };
} // namespace

GrainfoldProcessor::GrainfoldProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput (scrambled::reveal ("Lkupq"), juce::AudioChannelSet::stereo(), true)
                                .withOutput (scrambled::reveal ("Jpqupq"), juce::AudioChannelSet::stereo(), true)),
      moduleOrderWord (packOrder (defaultOrder))
{
    notifications = std::make_unique<vellum::PluginNotifications> (scrambled::reveal ("bwdlkcjia4"));
    sharedData = SharedData::acquire();
    {
        const juce::ScopedLock sl (presetAndLockGuard);
        presetName = scrambled::reveal ("Lklq");
    }
    setBypass (false);
    lookAndFeel = std::make_unique<vellum::VellumLookAndFeel>();
    loadGlobalOptions();

    for (int i = 0; i < FloatParameter::numParameters; ++i)
    {
        // addParameter gives ownership to juce::AudioProcessor, so the array holds non-owning
        // pointers.
        auto* p = new FloatParameter (FloatParameter::builtInDefaultOf (i), FloatParameter::nameOf (i), i, this);
        parameters[(size_t) i] = p;
        addParameter (p);
    }

    // Must follow the loop, because it reads and writes every entry of parameters, and a null
    // entry would be dereferenced.
    loadInitPresetOrDefaults();

    notifications->refresh();
}

GrainfoldProcessor::~GrainfoldProcessor()
{
    sharedData.reset();
    lookAndFeel.reset();
    notifications.reset();
    engine.reset();
}

// -- parameters and module order -----------------------------------------------------------------

void GrainfoldProcessor::parameterChanged (int index, float newValue)
{
    // setBypass gets true for values below 0.5 and false from 0.5 up.
    if (index == FloatParameter::masterBypass)
        setBypass (newValue < 0.5f);

    // One bit per index, and 26 parameters fit in 32 bits; fetch_or keeps bits that other threads
    // set at the same moment, and the audio thread takes them all with one exchange.
    changedParameters.fetch_or (1u << (juce::uint32) index);
}

// Four bits per slot, slot i at bits 4i to 4i+3: {1,0,2,3,4,5} packs to 0x543201 and the default
// to 0x543210. Each id is masked to four bits, so an id of 17 would pack as 1; setModuleOrder
// rejects such orders first.
juce::uint32 GrainfoldProcessor::packOrder (const ModuleOrder& order) noexcept
{
    juce::uint32 word = 0;
    for (size_t i = 0; i < order.size(); ++i)
        word |= ((juce::uint32) order[i] & 0xfu) << (4 * i);
    return word;
}

GrainfoldProcessor::ModuleOrder GrainfoldProcessor::unpackOrder (juce::uint32 word) noexcept
{
    ModuleOrder order {};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) ((word >> (4 * i)) & 0xfu);
    return order;
}

bool GrainfoldProcessor::isPermutation (const ModuleOrder& order) noexcept
{
    // Bitmask of ids met so far: {0,0,2,3,4,5} fails at the second 0, and six distinct ids in
    // range must be each of 0..5 once.
    unsigned seen = 0;
    for (int id : order)
    {
        if (id < 0 || id >= EffectEngine::numModules || (seen & (1u << id)) != 0)
            return false;
        seen |= 1u << id;
    }
    return true;
}

GrainfoldProcessor::ModuleOrder GrainfoldProcessor::getModuleOrder() const noexcept
{
    return unpackOrder (moduleOrderWord.load());
}

bool GrainfoldProcessor::setModuleOrder (const ModuleOrder& order) noexcept
{
    if (! isPermutation (order))
        return false;

    // One atomic store, so the audio thread reads either the old order or the new one, never a mix
    // of the two.
    moduleOrderWord.store (packOrder (order));
    return true;
}

juce::int32 GrainfoldProcessor::getPluginIDForMainBusConfig (const juce::AudioChannelSet& in,
                                                            const juce::AudioChannelSet& out,
                                                            bool idForAudioSuite) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const juce::int32 base = idForAudioSuite ? 0x6A796161 /* jyaa */ : 0x6A636161 /* jcaa */;

    int offset = 0;
    // Any other layout falls through with offset 0 and gets the stereo id.
    if (in == stereo && out == stereo)      offset = 0;
    else if (in == mono && out == stereo)   offset = 1;
    else if (in == mono && out == mono)     offset = 2;

    return base + offset;
}

// -- audio path --------------------------------------------------------------------------------

bool GrainfoldProcessor::isUsableSampleRate (double rate) noexcept
{
    return rate >= lowestUsableSampleRate && rate <= highestUsableSampleRate; // false for NaN
}

void GrainfoldProcessor::ensureEngine (int n)
{
    workBuffer.setSize (2, n, false, false, true);
    dryBuffer.setSize (2, n, false, false, true);

    // Truncated, so 44100.5 runs the engine at 44100.
    const int rate = (int) sampleRate;
    const int channels = juce::jlimit (1, 2, getTotalNumInputChannels());

    // Rebuilt also for a new rate or channel count: the units are tuned to both.
    if (engine != nullptr && n <= engine->getCapacity() && engine->getSampleRate() == rate
        && engine->getNumChannels() == channels)
        return;

    // Built with room for twice the block, so a later prepare with a longer block can still reuse
    // it. The tracked order and envelope state are reset to match the new engine, and
    // prepareToPlay then overwrites them.
    engine = std::make_unique<EffectEngine> (rate, 2 * n, channels);
    engineOrder = defaultOrder;
    engineVinylEnvelope = false;
}

void GrainfoldProcessor::pushAllValuesToEngine()
{
    // Cleared before the values are read: a setter that runs during the loop sets its bit again
    // and is applied next block. Clearing afterwards would lose that bit.
    changedParameters.store (0);

    for (auto* p : parameters)
        FloatParameter::applyToEngine (*engine, p->getIndex(), p->getValue());
}

void GrainfoldProcessor::prepareToPlay (double rate, int samplesPerBlock)
{
    // The engine and buffers are replaced only while no block can run; parameter setters never
    // touch them.
    const ScopedSuspension suspension (*this);

    // A rate of 0 or less, NaN or infinity is taken as 44.1 kHz. Any other rate the wrappers would
    // have refused (it comes from a format that cannot refuse) runs the units at the nearest rate
    // they are stable at.
    sampleRate = rate > 0.0 && std::isfinite (rate)
                   ? juce::jlimit (lowestUsableSampleRate, highestUsableSampleRate, rate)
                   : 44100.0;
    // A block size of 0 or less becomes 256, and 16384 becomes 8192.
    blockSize = samplesPerBlock >= 1 ? juce::jmin (samplesPerBlock, largestEngineBlock) : 256;

    ensureEngine (blockSize);
    resetBypassRamps (sampleRate, bypassFadeMs);
    takeBypassRequest (false);

    engineOrder = getModuleOrder();
    engine->moduleOrder = engineOrder;
    engineVinylEnvelope = vinylEnvelope.load();
    engine->vinylL.setEnvelopeFollow (engineVinylEnvelope);
    // vinylR is only switched when the engine is stereo.
    if (engine->isStereo())
        engine->vinylR.setEnvelopeFollow (engineVinylEnvelope);

    // Last step, so every value reaches the engine whatever the change bits held.
    pushAllValuesToEngine();
}

void GrainfoldProcessor::applyPendingChanges()
{
    // Each set bit resends the parameter's current value, not the value it had when the bit was
    // set.
    if (const auto changed = changedParameters.exchange (0); changed != 0)
        for (int i = 0; i < FloatParameter::numParameters; ++i)
            if ((changed & (1u << (juce::uint32) i)) != 0)
                FloatParameter::applyToEngine (*engine, i, parameters[(size_t) i]->getValue());

    if (const auto order = getModuleOrder(); order != engineOrder)
    {
        engineOrder = order;
        engine->moduleOrder = order;
    }

    if (const bool follow = vinylEnvelope.load(); follow != engineVinylEnvelope)
    {
        engineVinylEnvelope = follow;
        engine->vinylL.setEnvelopeFollow (follow);
        if (engine->isStereo())
            engine->vinylR.setEnvelopeFollow (follow);
    }
}

void GrainfoldProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int in = getTotalNumInputChannels();
    const int out = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();

    // Clears outputs that have no input channel: mono in with stereo out clears channel 1, and
    // stereo in to stereo out clears nothing.
    for (int c = juce::jmin (in, 2); c < juce::jmin (out, buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, n);

    const bool supported = (in == 2 && out == 2) || (in == 1 && (out == 1 || out == 2));
    // Unsupported layouts return here, so the input channels pass through unchanged.
    if (engine == nullptr || ! supported || buffer.getNumChannels() < out)
        return;

    applyPendingChanges();

    // A block longer than prepared (or than the engine is built for) runs in slices that fit the
    // work and dry buffers.
    for (int start = 0; start < n; start += blockSize)
    {
        // For example, 20000 samples with a blockSize of 8192 run as 8192, 8192 and 3616.
        const int len = juce::jmin (blockSize, n - start);

        if (in == 2)
        {
            processAudio (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), len);
            continue;
        }

        float* work0 = workBuffer.getWritePointer (0);
        float* work1 = workBuffer.getWritePointer (1);
        // processAudio always takes two channels, so the mono input fills both work channels and
        // the dry copy of the right channel equals the left.
        juce::FloatVectorOperations::copy (work0, buffer.getReadPointer (0, start), len);
        juce::FloatVectorOperations::copy (work1, buffer.getReadPointer (0, start), len);

        processAudio (work0, work1, len);

        // Mono in: the processed channel feeds every output.
        for (int c = 0; c < out; ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c, start), work0, len);
    }
}

void GrainfoldProcessor::processAudio (float* left, float* right, int n)
{
    takeBypassRequest (true);

    // A full bypass leaves the buffer as it is, input passing straight to output, and takes no dry
    // copy.
    if (fullyBypassed || n < 1)
        return;

    // The bypass crossfade's dry copy takes a NaN or infinity from the host as silence, as the
    // engine does with its input.
    nonfinite::copyCleaned (left, dryBuffer.getWritePointer (0), n);
    nonfinite::copyCleaned (right, dryBuffer.getWritePointer (1), n);

    // A mono engine processes the left channel only; the right channel stays as input until the
    // crossfade.
    if (engine->isStereo())
        engine->processStereo (left, right, left, right, n);
    else
        engine->processMono (left, left, n);

    float* wet[] = { left, right };
    // Blends the processed channels with the dry copy taken above.
    crossfadeWithDry (wet, n);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The factory JUCE's plug-in wrappers call to create each instance.
    return new GrainfoldProcessor();
}
