#include "VellumProcessor.h"

VellumProcessor::VellumProcessor()
    : identity ("Grainfold", "Morrowtone")
{
    resetBypassRamps (44100.0, 10.0);
}

VellumProcessor::~VellumProcessor() = default;

const juce::String VellumProcessor::getName() const { return "Grainfold"; }
bool VellumProcessor::hasEditor() const             { return false; }

bool VellumProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    return (in == 1 && (out == 1 || out == 2)) || (in == 2 && out == 2);
}

void VellumProcessor::setBypass (bool shouldBypass)
{
    bypassRequest.store (shouldBypass);
}

void VellumProcessor::resetBypassRamps (double rate, double ms)
{
    const float step = 1.0f / ((float) ms / 1000.0f * (float) rate);

    for (auto* ramp : { &wetIn, &dryIn, &wetOut, &dryOut })
    {
        ramp->step = step;
        ramp->floor = 0.0f;
    }

    wetIn.falling = dryIn.falling = false;
    wetOut.falling = dryOut.falling = true;

    for (auto* ramp : { &wetIn, &dryIn, &wetOut, &dryOut })
        ramp->finish();
}

void VellumProcessor::takeBypassRequest (bool restartRamps)
{
    const bool requested = bypassRequest.load();

    if (requested == bypassed)
        return;

    bypassed = requested;
    fullyBypassed = false;

    if (! restartRamps)
        return;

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

    auto mixIn = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::add (wet[c], dry[c], n);
    };

    if (bypassed)
    {
        if (wetOut.isRunning() || dryIn.isRunning())
        {
            wetOut.apply (wet, 2, n);
            dryIn.apply (dry, 2, n);
            mixIn();
        }
        else
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::copy (wet[c], dry[c], n);
            fullyBypassed = true;
        }
    }
    else if (wetIn.isRunning() || dryOut.isRunning())
    {
        wetIn.apply (wet, 2, n);
        dryOut.apply (dry, 2, n);
        mixIn();
    }
}
