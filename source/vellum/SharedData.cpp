/*
 * Keeps one process-wide set of skin images, decoded from the embedded PNGs or from a source set
 * beforehand, and recoloured by brightness and contrast. acquire returns the live instance or
 * makes one whose worker starts decoding at once. requestImages, and updateImages with a callback,
 * hand the latest values to the worker thread, which renders until no request is pending,
 * publishes each finished set and posts completions to the message thread; updateImages without a
 * callback renders on the caller's thread. Each set carries a generation so an older render never
 * replaces a newer one. Locks nest as renderLock, then requestLock, then imageLock.
 */
#include "SharedData.h"

#include "StoppablePngDecoder.h"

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
        // Two panels reuse another role's artwork: tiltPanel draws the compressor's panel and
        // samplerPanel the distortion's.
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
    // numRoles, or any value outside the enum, ends here with an empty name, null data and size 0.
    jassertfalse;
    return { "", nullptr, 0 };
}

void postToMessageThread (std::vector<std::function<void()>>&& calls)
{
    // Nothing is posted for an empty list; otherwise one message runs every call in order and
    // skips empty functions.
    if (calls.empty())
        return;
    juce::MessageManager::callAsync ([calls = std::move (calls)]
                                     {
                                         for (const auto& call : calls)
                                             if (call)
                                                 call();
                                     });
}

struct ProcessWide
{
    juce::SpinLock lock; // guards both members
    // Weak, so the instance dies with its last owner and the next acquire creates a fresh one.
    std::weak_ptr<SharedData> current;
    SharedData::ImageSource sourceForNew;
};

ProcessWide& processWide()
{
    static ProcessWide instance;
    return instance;
}
} // namespace

// --- the process-wide instance -------------------------------------------------------------------

std::shared_ptr<SharedData> SharedData::acquire()
{
    auto& shared = processWide();
    const juce::SpinLock::ScopedLockType sl (shared.lock);
    // The check and the creation share one hold of the spin lock, so two racing callers get the
    // same instance.
    if (auto live = shared.current.lock())
        return live;

    // Only the thread is started here: the decode itself runs on it, so this returns at once.
    auto created = shared.sourceForNew ? std::make_shared<SharedData> (shared.sourceForNew)
                                       : std::make_shared<SharedData>();
    created->startLoading();
    shared.current = created;
    return created;
}

void SharedData::useImageSourceForNewInstances (ImageSource newSource)
{
    auto& shared = processWide();
    const juce::SpinLock::ScopedLockType sl (shared.lock);
    // Only instances created afterwards use it; a live instance keeps the source it was built
    // with.
    shared.sourceForNew = std::move (newSource);
}

// --- construction --------------------------------------------------------------------------------

SharedData::SharedData() : SharedData (decodeEmbedded) {}

SharedData::SharedData (ImageSource imageSource)
    : juce::Thread (juce::String (JucePlugin_Name) + "GraphicUpdate"), source (std::move (imageSource))
{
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

juce::Image SharedData::decodeEmbedded (Role role)
{
    // On the worker, a stop request ends even a filmstrip's decode within a few milliseconds.
    const auto r = resourceOf (role);
    // jmax stops a negative size from wrapping into a huge size_t.
    return vellum::StoppablePngDecoder::decode (r.data, (size_t) juce::jmax (0, r.size),
                                                [] { return juce::Thread::currentThreadShouldExit(); });
}

// --- readers -------------------------------------------------------------------------------------

juce::Image SharedData::getImage (Role role) const
{
    jassert (role >= 0 && role < numRoles);
    // The whole set is copied out under imageLock, so a reader never sees it while publish
    // replaces it.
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

bool SharedData::isReadyLocked() const
{
    const juce::ScopedLock sl (imageLock);
    // Ready means a set has been published and no worker is running or about to run; every caller
    // here holds requestLock, keeping the lock order.
    return publishedGeneration > 0 && ! workerBusy;
}

bool SharedData::isReady() const
{
    const juce::ScopedLock sl (requestLock);
    return isReadyLocked();
}

bool SharedData::callWhenReady (std::function<void()> done)
{
    const juce::ScopedLock sl (requestLock);
    // Already ready: true is returned and done is neither stored nor called; otherwise it waits in
    // onReady until announceIfReady posts it.
    if (isReadyLocked())
        return true;
    onReady.push_back (std::move (done));
    return false;
}

bool SharedData::waitUntilReady (int timeoutMs) const
{
    // readyEvent is reset whenever work goes to the worker and signalled by announceIfReady; false
    // means the timeout passed first.
    return readyEvent.wait (timeoutMs);
}

void SharedData::announceIfReady()
{
    std::vector<std::function<void()>> waiting;
    {
        const juce::ScopedLock sl (requestLock);
        if (! isReadyLocked())
            return;
        // Signalling and taking the callbacks under requestLock means a racing callWhenReady
        // either sees ready or lands in the list taken here; they are posted once the lock is
        // released.
        readyEvent.signal();
        waiting.swap (onReady);
    }
    postToMessageThread (std::move (waiting));
}

// --- rendering -----------------------------------------------------------------------------------

void SharedData::loadImages()
{
    // renderLock is held through the whole decode, so no render runs alongside it.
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
    announceIfReady();
}

bool SharedData::render (const Request& request, ImageSet& out)
{
    // Filtering is skipped only when both values are exactly zero; then each role is the source
    // image as it comes.
    const bool filter = request.brightness != 0.0f || request.contrast != 0.0f;
    for (int r = 0; r < numRoles; ++r)
    {
        // Checked before each role and once more at the end, so a stop abandons the set and false
        // tells the caller not to publish it.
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
    // An equal generation is accepted; only a strictly older one is dropped.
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
            // The new values also become the requested ones, so a later requestImages with the
            // same values finds nothing to do.
            request = { brightness, contrast, ++requestedGeneration };
        }
        {
            const juce::ScopedLock sl (imageLock);
            // When the published set already has these values nothing is rendered; raising the
            // generation makes a worker render numbered earlier be dropped when it publishes.
            if (publishedBrightness == request.brightness && publishedContrast == request.contrast)
            {
                publishedGeneration = juce::jmax (publishedGeneration, request.generation);
                return; // this very set is already published
            }
        }
        ImageSet set;
        // A stopped render publishes nothing, and waiters are still announced if an earlier set is
        // ready.
        if (render (request, set))
            publish (request, std::move (set));
        announceIfReady();
        return;
    }

    startWorkerWith (newBrightness, newContrast, std::move (newOnDone));
}

void SharedData::requestImages (float newBrightness, float newContrast)
{
    {
        const juce::ScopedLock sl (requestLock);
        // Skips only repeats: the values last requested while the worker is busy, or values
        // already published with no worker running.
        if (newBrightness == brightness && newContrast == contrast)
        {
            if (workerBusy)
                return; // on their way
            const juce::ScopedLock il (imageLock);
            if (publishedGeneration > 0 && publishedBrightness == newBrightness && publishedContrast == newContrast)
                return;
        }
    }
    startWorkerWith (newBrightness, newContrast, {});
}

void SharedData::startLoading()
{
    startWorkerWith (0.0f, 0.0f, {});
}

void SharedData::startWorkerWith (float newBrightness, float newContrast, std::function<void()> newOnDone)
{
    bool start = false;
    {
        const juce::ScopedLock sl (requestLock);
        brightness = newBrightness;
        contrast = newContrast;
        if (newOnDone)
            onDone.push_back (std::move (newOnDone));
        // Values are overwritten, not queued, so of several quick requests only the latest is
        // rendered, while every callback is kept.
        renderPending = true;
        // Resetting here makes waitUntilReady block until this work is announced.
        readyEvent.reset();
        // Only the caller that sets workerBusy starts the thread; a running worker picks up
        // renderPending on its next pass.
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
            // Checked under requestLock before taking work, so a stop request ends the loop
            // without rendering.
            if (threadShouldExit())
            {
                workerBusy = false;
                return; // being destroyed: whoever waited is gone too
            }
            if (! renderPending)
            {
                workerBusy = false;
                break;
            }
            renderPending = false;
            // Each pass numbers its request and takes the callbacks queued so far; any queued
            // during this render wait for the next pass.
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
        postToMessageThread (std::move (completions));
    }
    // Reached only when nothing is pending and workerBusy is already false, so the instance can
    // count as ready.
    announceIfReady();
}

juce::Image SharedData::applyBrightnessContrast (const juce::Image& image, float b, float c)
{
    // An invalid image gives an invalid one back.
    if (! image.isValid())
        return {};

    auto copy = image.createCopy();
    if (b == 0.0f && c == 0.0f)
        return copy; // the identity; re-writing translucent pixels would round them

    // c = 0 gives factor 1; c = 1 gives 355 * 259 / (159 * 255), about 2.27, pushing channels away
    // from 128. b shifts every channel by 128 * b, so b = 0.5 adds 64.
    const float factor = (100.0f * c + 255.0f) * 259.0f / ((259.0f - 100.0f * c) * 255.0f);
    const float offset = 128.0f * b;

    const auto channel = [factor, offset] (juce::uint8 v)
    {
        float out = ((float) v - 128.0f) * factor + 128.0f + offset;
        // Written as ! (out > 0) so a NaN also becomes 0; then clamped and truncated: v = 200 with
        // factor 1 and offset 64 gives 264, stored as 255.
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
            // Alpha is kept as it stands; only red, green and blue pass through the curve.
            pixels.setPixelColour (x, y, juce::Colour (channel (colour.getRed()), channel (colour.getGreen()),
                                                       channel (colour.getBlue()), colour.getAlpha()));
        }
    return copy;
}
