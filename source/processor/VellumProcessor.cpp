/*
 * Shared processor behaviour: the bus-layout rule, a master bypass that the audio thread takes
 * over from an atomic request and crossfades with four gain ramps, nested processing suspension,
 * and the preset name, preset file and lock list. Those last three are guarded by
 * presetAndLockGuard and returned as copies. Text is converted or split before the lock is taken,
 * so the guard is held only while fields are assigned.
 */
#include "VellumProcessor.h"

#include "SafeXml.h"
#include "vellum/PresetPaths.h"

VellumProcessor::VellumProcessor()
    : identity ("Grainfold", "Morrowtone")
{
    // Gives the ramps a step before any sample rate is known.
    resetBypassRamps (44100.0, 10.0);
}

VellumProcessor::~VellumProcessor() = default;

const juce::String VellumProcessor::getName() const { return "Grainfold"; }
bool VellumProcessor::hasEditor() const             { return true; }

bool VellumProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    // Mono in may feed mono or stereo out, and stereo in may feed only stereo out; every other
    // layout, including one with no input, is refused.
    return (in == 1 && (out == 1 || out == 2)) || (in == 2 && out == 2);
}

void VellumProcessor::setBypass (bool shouldBypass)
{
    bypassRequest.store (shouldBypass);
}

juce::String VellumProcessor::getPresetName() const
{
    const juce::ScopedLock sl (presetAndLockGuard);
    return presetName;
}

void VellumProcessor::setPresetName (const juce::String& name)
{
    auto carriable = SafeXml::carriableText (name);

    const juce::ScopedLock sl (presetAndLockGuard);
    presetName = std::move (carriable);
    // A name set this way no longer belongs to a file, so the file is forgotten.
    presetFile.clear();
}

std::filesystem::path VellumProcessor::getPresetFile() const
{
    const juce::ScopedLock sl (presetAndLockGuard);
    return presetFile;
}

void VellumProcessor::setPresetFile (const std::filesystem::path& file)
{
    auto carriable = SafeXml::carriableText (vellum::PresetPaths::textOf (file));

    const juce::ScopedLock sl (presetAndLockGuard);
    presetName = std::move (carriable);
    presetFile = file;
}

juce::StringArray VellumProcessor::getParameterLockList() const
{
    const juce::ScopedLock sl (presetAndLockGuard);
    return parameterLockList;
}

juce::String VellumProcessor::getParameterLockText() const
{
    const juce::ScopedLock sl (presetAndLockGuard);
    return parameterLockText;
}

void VellumProcessor::setParameterLockText (const juce::String& text)
{
    juce::StringArray list;
    // No quote characters, so every "|" splits: "a||b" gives three entries, the middle one empty.
    list.addTokens (text, "|", "");

    const juce::ScopedLock sl (presetAndLockGuard);
    parameterLockList = std::move (list);
    parameterLockText = text;
}

bool VellumProcessor::isParameterLocked (const juce::String& parameterName) const
{
    const juce::ScopedLock sl (presetAndLockGuard);
    return parameterLockList.contains (parameterName);
}

void VellumProcessor::beginSuspension()
{
    const juce::ScopedLock sl (suspensionGuard);
    // Only the first holder suspends and only the last to leave resumes: with two nested holders
    // the depth goes 0, 1, 2, 1, 0.
    if (suspensionDepth++ == 0)
        suspendProcessing (true);
}

void VellumProcessor::endSuspension()
{
    const juce::ScopedLock sl (suspensionGuard);
    if (--suspensionDepth == 0)
        suspendProcessing (false);
}

void VellumProcessor::resetBypassRamps (double rate, double ms)
{
    // Samples per fade are ms/1000 × rate: 10 ms at 44100 Hz is 441 samples, a step of about
    // 0.00227 per sample.
    const float step = 1.0f / ((float) ms / 1000.0f * (float) rate);

    for (auto* ramp : { &wetIn, &dryIn, &wetOut, &dryOut })
    {
        ramp->step = step;
        ramp->floor = 0.0f;
    }

    // The in ramps rise and the out ramps fall, all with floor 0; each is then finished, so no
    // fade is left running.
    wetIn.falling = dryIn.falling = false;
    wetOut.falling = dryOut.falling = true;

    for (auto* ramp : { &wetIn, &dryIn, &wetOut, &dryOut })
        ramp->finish();
}

void VellumProcessor::takeBypassRequest (bool restartRamps)
{
    const bool requested = bypassRequest.load();

    // An unchanged request restarts nothing, so this can be called every block.
    if (requested == bypassed)
        return;

    bypassed = requested;
    // A new direction means crossfadeWithDry must reach the dry-only state again before the flag
    // is set.
    fullyBypassed = false;

    if (! restartRamps)
        return;

    // Bypassing fades the processed signal out and the dry one in; un-bypassing does the reverse.
    if (requested)
    {
        wetOut.restart();
        dryIn.restart();
    }
    else
    {
        wetIn.restart();
        dryOut.restart();
    }
}

void VellumProcessor::crossfadeWithDry (float* const* wet, int n)
{
    float* const* dry = dryBuffer.getArrayOfWritePointers();

    // Both paths are taken as two channels of n samples, and dry is summed into wet in place.
    auto mixIn = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::add (wet[c], dry[c], n);
    };

    if (bypassed)
    {
        // While either bypass ramp runs, both buffers are scaled in place (dryBuffer included) and
        // then summed.
        if (wetOut.isRunning() || dryIn.isRunning())
        {
            wetOut.apply (wet, 2, n);
            dryIn.apply (dry, 2, n);
            mixIn();
        }
        else
        {
            // Once the fade has ended, the output is the dry signal alone, and fullyBypassed
            // records that.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::copy (wet[c], dry[c], n);
            fullyBypassed = true;
        }
    }
    else if (wetIn.isRunning() || dryOut.isRunning())
    {
        // Un-bypassing fades back in; with no bypass and no ramp running, the wet channels pass
        // through untouched.
        wetIn.apply (wet, 2, n);
        dryOut.apply (dry, 2, n);
        mixIn();
    }
}
