#include "SharedData.h"

#include <juce_events/juce_events.h>

#include <BinaryData.h>

namespace
{
struct RoleResource
{
    const char* name;
    const char* data;
    int size;
};

RoleResource resourceOf (SharedData::Role role)
{
    using namespace BinaryData;
    switch (role)
    {
        case SharedData::background:      return { "background_png", background_png, background_pngSize };
        case SharedData::knobGrey:        return { "knob_grey_png", knob_grey_png, knob_grey_pngSize };
        case SharedData::switchOn:        return { "switch_on_png", switch_on_png, switch_on_pngSize };
        case SharedData::switchOff:       return { "switch_off_png", switch_off_png, switch_off_pngSize };
        case SharedData::compressorPanel: return { "module2knobs_png", module2knobs_png, module2knobs_pngSize };
        case SharedData::compressorKnob:  return { "knob_green_png", knob_green_png, knob_green_pngSize };
        case SharedData::distortionPanel: return { "module2knobs2_png", module2knobs2_png, module2knobs2_pngSize };
        case SharedData::distortionKnob:  return { "knob_orange_png", knob_orange_png, knob_orange_pngSize };
        case SharedData::reverbPanel:     return { "module3knobs_png", module3knobs_png, module3knobs_pngSize };
        case SharedData::reverbKnob:      return { "knob_blue_png", knob_blue_png, knob_blue_pngSize };
        case SharedData::tiltPanel:       return { "module2knobs_png", module2knobs_png, module2knobs_pngSize };
        case SharedData::samplerPanel:    return { "module2knobs2_png", module2knobs2_png, module2knobs2_pngSize };
        case SharedData::samplerKnob:     return { "knob_red_png", knob_red_png, knob_red_pngSize };
        case SharedData::vinylPanel:      return { "module6knobs_png", module6knobs_png, module6knobs_pngSize };
        case SharedData::vinylKnob:       return { "knob_yellow_png", knob_yellow_png, knob_yellow_pngSize };
        case SharedData::numRoles:        break;
    }
    jassertfalse;
    return { "", nullptr, 0 };
}

juce::Image decodeEmbedded (SharedData::Role role)
{
    const auto r = resourceOf (role);
    return r.data != nullptr ? juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size) : juce::Image();
}
} // namespace

// --- the process-wide instance -------------------------------------------------------------------

std::shared_ptr<SharedData> SharedData::acquire()
{
    static juce::SpinLock lock;
    static std::weak_ptr<SharedData> current;

    const juce::SpinLock::ScopedLockType sl (lock);
    if (auto live = current.lock())
        return live;

    auto created = std::make_shared<SharedData>();
    current = created;
    return created;
}

// --- construction --------------------------------------------------------------------------------

SharedData::SharedData() : SharedData (decodeEmbedded) {}

SharedData::SharedData (ImageSource imageSource)
    : juce::Thread (juce::String (JucePlugin_Name) + "GraphicUpdate"), source (std::move (imageSource))
{
    loadImages();
}

SharedData::~SharedData()
{
    // Waits for a running render; the render checks threadShouldExit between images, so this ends
    // soon. Its completions are posted, never waited for, so the message thread may be the caller.
    stopThread (-1);
}

const char* SharedData::resourceNameFor (Role role)
{
    return resourceOf (role).name;
}

// --- readers -------------------------------------------------------------------------------------

juce::Image SharedData::getImage (Role role) const
{
    jassert (role >= 0 && role < numRoles);
    const juce::ScopedLock sl (imageLock);
    return images[(size_t) role];
}

SharedData::ImageSet SharedData::getImages() const
{
    const juce::ScopedLock sl (imageLock);
    return images;
}

float SharedData::getPublishedBrightness() const
{
    const juce::ScopedLock sl (imageLock);
    return publishedBrightness;
}

float SharedData::getPublishedContrast() const
{
    const juce::ScopedLock sl (imageLock);
    return publishedContrast;
}

// --- rendering -----------------------------------------------------------------------------------

void SharedData::loadImages()
{
    const juce::ScopedLock rl (renderLock);
    ImageSet set;
    for (int r = 0; r < numRoles; ++r)
        set[(size_t) r] = source ((Role) r);

    Request unfiltered;
    {
        const juce::ScopedLock sl (requestLock);
        unfiltered.generation = ++requestedGeneration;
    }
    publish (unfiltered, std::move (set));
}

bool SharedData::render (const Request& request, ImageSet& out)
{
    const bool filter = request.brightness != 0.0f || request.contrast != 0.0f;
    for (int r = 0; r < numRoles; ++r)
    {
        if (threadShouldExit())
            return false;
        auto image = source ((Role) r);
        out[(size_t) r] = filter ? applyBrightnessContrast (image, request.brightness, request.contrast) : image;
    }
    return ! threadShouldExit();
}

void SharedData::publish (const Request& request, ImageSet&& set)
{
    const juce::ScopedLock sl (imageLock);
    if (request.generation < publishedGeneration)
        return; // a newer request was published meanwhile
    images = std::move (set);
    publishedBrightness = request.brightness;
    publishedContrast = request.contrast;
    publishedGeneration = request.generation;
}

void SharedData::updateImages (float newBrightness, float newContrast, std::function<void()> newOnDone)
{
    if (! newOnDone)
    {
        // Synchronous: the caller (a processor being constructed) waits for the finished set.
        const juce::ScopedLock rl (renderLock);
        Request request;
        {
            const juce::ScopedLock sl (requestLock);
            brightness = newBrightness;
            contrast = newContrast;
            request = { brightness, contrast, ++requestedGeneration };
        }
        {
            const juce::ScopedLock sl (imageLock);
            if (publishedBrightness == request.brightness && publishedContrast == request.contrast)
            {
                publishedGeneration = juce::jmax (publishedGeneration, request.generation);
                return; // this very set is already published
            }
        }
        ImageSet set;
        if (render (request, set))
            publish (request, std::move (set));
        return;
    }

    bool start = false;
    {
        const juce::ScopedLock sl (requestLock);
        brightness = newBrightness;
        contrast = newContrast;
        onDone.push_back (std::move (newOnDone));
        renderPending = true;
        if (! workerBusy)
            start = workerBusy = true;
    }

    if (start)
    {
        // A worker that has just cleared workerBusy may still be returning from run().
        waitForThreadToExit (-1);
        startThread (juce::Thread::Priority::normal);
    }
}

void SharedData::run()
{
    for (;;)
    {
        Request request;
        std::vector<std::function<void()>> completions;
        {
            const juce::ScopedLock sl (requestLock);
            if (! renderPending || threadShouldExit())
            {
                workerBusy = false;
                return;
            }
            renderPending = false;
            request = { brightness, contrast, ++requestedGeneration };
            completions.swap (onDone);
        }

        ImageSet set;
        bool finished = false;
        {
            const juce::ScopedLock rl (renderLock);
            finished = render (request, set);
            if (finished)
                publish (request, std::move (set));
        }

        if (! finished)
        {
            const juce::ScopedLock sl (requestLock);
            workerBusy = false;
            return; // being destroyed: whoever waited for this render is gone too
        }

        // Posted, not called: the worker never waits for the message thread.
        juce::MessageManager::callAsync ([completions = std::move (completions)]
                                         {
                                             for (const auto& done : completions)
                                                 if (done)
                                                     done();
                                         });
    }
}

juce::Image SharedData::applyBrightnessContrast (const juce::Image& image, float b, float c)
{
    if (! image.isValid())
        return {};

    auto copy = image.createCopy();
    if (b == 0.0f && c == 0.0f)
        return copy; // the identity; re-writing translucent pixels would round them

    const float factor = (100.0f * c + 255.0f) * 259.0f / ((259.0f - 100.0f * c) * 255.0f);
    const float offset = 128.0f * b;

    const auto channel = [factor, offset] (juce::uint8 v)
    {
        float out = ((float) v - 128.0f) * factor + 128.0f + offset;
        if (! (out > 0.0f))
            out = 0.0f;
        if (out > 255.0f)
            out = 255.0f;
        return (juce::uint8) out;
    };

    juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            pixels.setPixelColour (x, y, juce::Colour (channel (colour.getRed()), channel (colour.getGreen()),
                                                       channel (colour.getBlue()), colour.getAlpha()));
        }
    return copy;
}
