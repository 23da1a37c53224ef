// The skin images shared by every instance in the process: decoded from the embedded PNGs on this
// object's worker thread, re-rendered with the user's brightness and contrast, published whole under
// a lock.
//
// Thread rules: readers copy image handles out with getImage/getImages (never paint from here);
// until the first set is published those handles are empty, and an editor waits with
// callWhenReady. Threaded renders hand their completions to the message thread with
// MessageManager::callAsync, so the worker never waits for the message thread and releasing the last
// reference there during a render cannot deadlock. Destruction stops a render between images, and
// within a filmstrip between bands of rows.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SharedData : public juce::Thread
{
public:
    /** The image roles. Two roles may share a resource; each still holds its own image. */
    enum Role
    {
        background,      // "background_png", 1800 x 890
        knobGrey,        // "knob_grey_png": tilt and master knobs
        switchOn,        // "switch_on_png", 65 x 33: down image of a module switch
        switchOff,       // "switch_off_png": normal image of a module switch
        compressorPanel, // "module2knobs_png", 208 x 794
        compressorKnob,  // "knob_green_png"
        distortionPanel, // "module2knobs2_png"
        distortionKnob,  // "knob_orange_png"
        reverbPanel,     // "module3knobs_png"
        reverbKnob,      // "knob_blue_png"
        tiltPanel,       // "module2knobs_png"
        samplerPanel,    // "module2knobs2_png"
        samplerKnob,     // "knob_red_png"
        vinylPanel,      // "module6knobs_png", 420 x 794
        vinylKnob,       // "knob_yellow_png"
        numRoles
    };

    using ImageSet = std::array<juce::Image, numRoles>;

    /** Gives the unfiltered image of a role; the default decodes the embedded resource. */
    using ImageSource = std::function<juce::Image (Role)>;

    /** Every knob filmstrip holds this many frames of frameSize x frameSize, frame 0 on top. */
    static constexpr int filmstripFrames = 129;
    static constexpr int filmstripFrameSize = 150;

    /** The process-wide instance: the live one when there is one, otherwise a new one that starts
        decoding the unfiltered set on its worker thread and returns at once. */
    static std::shared_ptr<SharedData> acquire();

    /** The source that instances made by acquire() from now on decode from; empty restores the
        embedded images. For tests that hold or count the decode. */
    static void useImageSourceForNewInstances (ImageSource source);

    /** An instance with no images yet: loadImages, updateImages or startLoading fills it. */
    SharedData();
    explicit SharedData (ImageSource source);
    ~SharedData() override;

    /** The binary-data resource name a role is decoded from, e.g. "knob_grey_png". */
    static const char* resourceNameFor (Role role);

    /** The default image source: the role's embedded PNG, decoded. */
    static juce::Image decodeEmbedded (Role role);

    /** Copies of the current handles, taken under the publishing lock. */
    juce::Image getImage (Role role) const;
    ImageSet getImages() const;

    /** Brightness and contrast of the set now published. */
    float getPublishedBrightness() const;
    float getPublishedContrast() const;

    /** Replaces every role with its unfiltered image, on the calling thread. */
    void loadImages();

    /** Starts decoding the unfiltered set on the worker thread, with no completion. */
    void startLoading();

    /** True once a set is published and no threaded render is waiting or running. */
    bool isReady() const;

    /** When ready, returns true and keeps nothing. Otherwise keeps done and posts it to the message
        thread once the worker has published and has nothing left to render; it is dropped when the
        render is abandoned because this object is being destroyed. */
    bool callWhenReady (std::function<void()> done);

    /** Blocks until ready; false when timeoutMs ran out first (-1: no limit). */
    bool waitUntilReady (int timeoutMs) const;

    /** Re-renders the set with these values (each clamped to -0.5..0.5 by the callers).
        With an empty onDone the render runs at once on the calling thread (and is skipped when the
        published set already has these values). Otherwise it runs on the worker thread and onDone
        is posted to the message thread after the new set is published; a request made while a
        render runs is rendered again with the newest values, and every waiting onDone is called.
        onDone must capture a Component::SafePointer (or similar) for anything it touches. */
    void updateImages (float brightness, float contrast, std::function<void()> onDone);

    /** A threaded render with no completion, skipped when these are the values already published or
        on their way (a processor's start-up asks for its stored skin adjustment this way). */
    void requestImages (float brightness, float contrast);

    /** A filtered copy of image; the input is left as it is. */
    static juce::Image applyBrightnessContrast (const juce::Image& image, float brightness, float contrast);

private:
    void run() override;

    struct Request
    {
        float brightness = 0.0f, contrast = 0.0f;
        juce::uint64 generation = 0;
    };

    /** Decodes and filters a whole set; false when the thread was asked to stop meanwhile. */
    bool render (const Request& request, ImageSet& out);
    void publish (const Request& request, ImageSet&& set);
    void startWorkerWith (float brightness, float contrast, std::function<void()> onDone);
    bool isReadyLocked() const;
    void announceIfReady();

    ImageSource source;

    mutable juce::CriticalSection imageLock; // guards images and the published values
    ImageSet images;
    float publishedBrightness = 0.0f, publishedContrast = 0.0f;
    juce::uint64 publishedGeneration = 0;

    juce::CriticalSection requestLock; // guards everything below
    float brightness = 0.0f, contrast = 0.0f;
    juce::uint64 requestedGeneration = 0;
    std::vector<std::function<void()>> onDone; // completions waiting for the next threaded render
    std::vector<std::function<void()>> onReady; // waiting for the worker to finish with nothing left
    bool renderPending = false, workerBusy = false;
    juce::WaitableEvent readyEvent { true }; // signalled while isReady

    juce::CriticalSection renderLock; // one render at a time (a synchronous one may meet a threaded one)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedData)
};
