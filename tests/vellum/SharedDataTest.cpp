// The shared skin images: the brightness/contrast filter, the process-wide instance, and the
// threaded re-render with its hand-over to the message thread.
#include <gtest/gtest.h>

#include "MessagePump.h"
#include "common/SkinReady.h"
#include "vellum/SharedData.h"

#include <atomic>
#include <thread>

namespace
{
juce::Image solid (juce::uint8 value, juce::uint8 alpha = 255, int size = 2)
{
    // Builds a size by size ARGB software image filled with one grey (opaque unless alpha is
    // given), so red, green and blue all equal value and grey() below can read that value back
    // from any pixel.
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colour (value, value, value, alpha));
    return image;
}

/** A tiny image source: every role is a 2x2 grey of value 100. It can hold each decode at a gate,
    slow it down, and counts its calls. */
struct FakeSource
{
    // Counts decodes across all threads; the tests compare it with multiples of
    // SharedData::numRoles to tell how many full sets were decoded.
    std::atomic<int> calls { 0 };
    std::atomic<int> delayMs { 0 };
    // Manual-reset event built signalled, so ungated decodes pass straight through; a test resets
    // it to hold a decode until signal() is called.
    juce::WaitableEvent gate { true };
    std::atomic<bool> gated { false };
    // Auto-reset event signalled as each decode starts, so a test can wait until a render has
    // really begun.
    juce::WaitableEvent entered;

    // The lambda captures this, so the FakeSource must outlive every SharedData built from it; the
    // role is ignored and each call returns a fresh 2x2 grey-100 image.
    SharedData::ImageSource get()
    {
        return [this] (SharedData::Role)
        {
            ++calls;
            entered.signal();
            // gated is read before waiting, so clearing it and then signalling the gate releases
            // the held decode, and later decodes do not block.
            if (gated)
                gate.wait (-1);
            if (delayMs > 0)
                juce::Thread::sleep (delayMs);
            return solid (100);
        };
    }
};

juce::uint8 grey (const juce::Image& image)
{
    // Only red at (0, 0) is read, which is enough because solid() and the fake source only ever
    // make uniform greys.
    return image.getPixelAt (0, 0).getRed();
}
} // namespace

TEST (BrightnessContrast, FilterTable)
{
    struct Row
    {
        float brightness, contrast;
        juce::uint8 in, out;
    };
    // Each row is brightness, contrast, input grey, expected grey: (0, 0) leaves 37 at 37,
    // contrast alone keeps 128 at 128, brightness 0.5 lifts 100 to 164 and pins 200 at 255, and
    // -0.5 pins 10 at 0.
    const Row rows[] = {
        { 0.0f, 0.5f, 200, 234 },  { 0.0f, 0.5f, 50, 12 },   { 0.0f, 0.5f, 128, 128 },
        { 0.0f, -0.5f, 200, 176 }, { 0.0f, -0.5f, 50, 75 },  { 0.0f, 0.1f, 200, 205 },
        { 0.0f, 0.1f, 50, 43 },    { 0.0f, 0.1f, 128, 128 }, { 0.5f, 0.0f, 200, 255 },
        { 0.5f, 0.0f, 100, 164 },  { -0.5f, 0.0f, 10, 0 },   { -0.5f, 0.0f, 200, 136 },
        { 0.5f, 0.5f, 50, 76 },    { 0.0f, 0.0f, 37, 37 },   { -0.5f, -0.5f, 255, 149 },
    };
    for (const auto& row : rows)
    {
        const auto out = SharedData::applyBrightnessContrast (solid (row.in), row.brightness, row.contrast);
        EXPECT_EQ (grey (out), row.out) << "b " << row.brightness << " c " << row.contrast << " in " << (int) row.in;
        // An opaque input must stay opaque whatever the filter does to the colour channels.
        EXPECT_EQ (out.getPixelAt (1, 1).getAlpha(), 255);
    }
}

TEST (BrightnessContrast, KeepsAlphaAndLeavesTheInputAlone)
{
    auto input = solid (200, 255, 4);
    input.setPixelAt (0, 0, juce::Colours::transparentBlack);
    input.setPixelAt (1, 0, juce::Colour ((juce::uint8) 200, 40, 10, (juce::uint8) 128));
    // createCopy gives a separate pixel buffer, so comparing against it afterwards catches any
    // write the filter makes into its input.
    const auto before = input.createCopy();

    const auto out = SharedData::applyBrightnessContrast (input, 0.3f, 0.4f);
    EXPECT_EQ (out.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (out.getPixelAt (1, 0).getAlpha(), 128);
    EXPECT_EQ (out.getPixelAt (2, 2).getAlpha(), 255);
    // Shows the filter really changed an opaque pixel, so the alpha checks above cannot pass just
    // because nothing was processed.
    EXPECT_NE (out.getPixelAt (2, 2), input.getPixelAt (2, 2));

    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ (input.getPixelAt (x, y), before.getPixelAt (x, y)) << "input changed at " << x << "," << y;

    // (0, 0) is the identity, also for a real skin image with every kind of pixel.
    const auto skin = SharedData::acquire();
    // ASSERT stops the test if waitForSkin reports failure, so the knob image is only read from a
    // ready instance.
    ASSERT_TRUE (testenv::waitForSkin (*skin));
    const auto knob = skin->getImage (SharedData::knobGrey);
    const auto same = SharedData::applyBrightnessContrast (knob, 0.0f, 0.0f);
    // Samples every third pixel in columns 0 to 147 and rows 0 to 447 of the knob strip rather
    // than all of its rows.
    for (int y = 0; y < 150 * 3; y += 3)
        for (int x = 0; x < 150; x += 3)
            ASSERT_EQ (same.getPixelAt (x, y), knob.getPixelAt (x, y)) << x << "," << y;
}

TEST (SharedDataInstance, EveryRoleHoldsItsOwnImageOfTheRightSize)
{
    const auto shared = SharedData::acquire();
    ASSERT_TRUE (testenv::waitForSkin (*shared));
    // The set is indexed by role number, which the loop walks from 0 to numRoles - 1.
    const auto set = shared->getImages();
    for (int r = 0; r < SharedData::numRoles; ++r)
    {
        const auto role = (SharedData::Role) r;
        const juce::String name (SharedData::resourceNameFor (role));
        const auto& image = set[(size_t) r];
        ASSERT_TRUE (image.isValid()) << name;
        // The expected size follows the resource name: a role mapped to "knob_blue_png" expects
        // 150x19350, and any name matched by none of the first four tests expects 208x794.
        const auto expected = name == "background_png"        ? juce::Rectangle<int> (1800, 890)
                            : name.startsWith ("knob_")        ? juce::Rectangle<int> (150, 19350)
                            : name.startsWith ("switch_")      ? juce::Rectangle<int> (65, 33)
                            : name == "module6knobs_png"       ? juce::Rectangle<int> (420, 794)
                                                               : juce::Rectangle<int> (208, 794);
        EXPECT_EQ (image.getBounds(), expected) << name;
    }
    // Roles that share a resource still hold separate images.
    EXPECT_NE (set[SharedData::compressorPanel].getPixelData(), set[SharedData::tiltPanel].getPixelData());
    // samplerPanel is mapped to the second two-knob panel resource, not the first.
    EXPECT_STREQ (SharedData::resourceNameFor (SharedData::samplerPanel), "module2knobs2_png");
    EXPECT_EQ (shared->getThreadName(), "GrainfoldGraphicUpdate");
}

TEST (SharedDataInstance, ConcurrentProcessorsShareOneAndTheLastReleaseEndsIt)
{
    std::weak_ptr<SharedData> first;
    {
        // Four threads call acquire() together; each writes only its own slot, and join() makes
        // those writes visible before the checks read them.
        std::shared_ptr<SharedData> taken[4];
        std::vector<std::thread> threads;
        for (auto& slot : taken)
            threads.emplace_back ([&slot] { slot = SharedData::acquire(); });
        for (auto& t : threads)
            t.join();

        for (const auto& s : taken)
            EXPECT_EQ (s, taken[0]);
        // A weak_ptr observes without owning, so its expiry after the block proves no hidden owner
        // keeps the instance alive.
        first = taken[0];
        ASSERT_TRUE (testenv::waitForSkin (*taken[0]));
        EXPECT_TRUE (taken[0]->getImage (SharedData::background).isValid());
    }
    EXPECT_TRUE (first.expired());

    // An acquire() after the last release must give a working instance again: non-null, ready and
    // with valid images.
    const auto next = SharedData::acquire();
    ASSERT_NE (next, nullptr);
    ASSERT_TRUE (testenv::waitForSkin (*next));
    EXPECT_TRUE (next->getImage (SharedData::samplerKnob).isValid());
}

TEST (SharedDataRender, SynchronousRenderPublishesAtOnceAndSkipsAnUnchangedSet)
{
    FakeSource source;
    // Built directly on the fake source rather than through acquire(), so the decode counts belong
    // to this test alone.
    SharedData shared (source.get());
    shared.loadImages();
    // loadImages decodes each role once.
    EXPECT_EQ (source.calls, SharedData::numRoles);

    // With an empty callback the update renders at once; the count doubles because every role is
    // decoded from the source again before filtering.
    shared.updateImages (0.5f, 0.0f, {});
    EXPECT_EQ (grey (shared.getImage (SharedData::vinylKnob)), 164);
    EXPECT_EQ (shared.getPublishedBrightness(), 0.5f);
    EXPECT_EQ (source.calls, 2 * SharedData::numRoles);

    shared.updateImages (0.5f, 0.0f, {});
    // Same brightness and contrast as the published set: no decode happens.
    EXPECT_EQ (source.calls, 2 * SharedData::numRoles) << "an unchanged set is not rendered again";

    shared.updateImages (0.0f, 0.0f, {});
    // Brightness and contrast of zero give the decoded grey 100 unchanged.
    EXPECT_EQ (grey (shared.getImage (SharedData::vinylKnob)), 100) << "back to the unfiltered skin";
}

TEST (SharedDataRender, ThreadedRenderPublishesThenCallsBackOnTheMessageThread)
{
    FakeSource source;
    SharedData shared (source.get());
    shared.loadImages();

    std::atomic<bool> done { false };
    std::atomic<bool> onMessageThread { false };
    juce::uint8 seen = 0;
    // A non-empty callback takes the threaded path; the callback records which thread it runs on
    // and the grey it sees at that moment.
    shared.updateImages (0.0f, 0.5f, [&]
    {
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        seen = grey (shared.getImage (SharedData::background));
        done = true;
    });

    // Dispatches messages until done is set; the test stops here if pumpUntil reports failure.
    ASSERT_TRUE (vellumtest::pumpUntil ([&] { return done.load(); }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (seen, 86) << "the callback sees the new set"; // (100-128)*1.4822+128
    EXPECT_EQ (shared.getPublishedContrast(), 0.5f);
}

TEST (SharedDataRender, RequestDuringARenderIsRenderedAgainAndEveryCallbackRuns)
{
    FakeSource source;
    SharedData shared (source.get());
    shared.loadImages();
    source.gated = true;
    // The gate is closed before the first request so its first decode blocks in the worker;
    // entered is reset because the decodes in loadImages left it signalled.
    source.gate.reset();
    source.entered.reset();

    int firstDone = 0, secondDone = 0, thirdDone = 0;
    shared.updateImages (0.1f, 0.0f, [&] { ++firstDone; });
    // Waiting for the worker to enter a decode makes the next two requests surely arrive
    // mid-render.
    ASSERT_TRUE (source.entered.wait (5000)) << "render did not start";

    // Two more requests while the first render is held: both wait for one more render.
    shared.updateImages (0.2f, 0.0f, [&] { ++secondDone; });
    // Only the newest request is rendered after the held one: -0.25 turns grey 100 into 68, yet
    // each of the three callbacks still runs exactly once.
    shared.updateImages (-0.25f, 0.0f, [&] { ++thirdDone; });
    source.gated = false;
    source.gate.signal();

    ASSERT_TRUE (vellumtest::pumpUntil ([&] { return firstDone && secondDone && thirdDone; }));
    EXPECT_EQ (firstDone, 1);
    EXPECT_EQ (secondDone, 1);
    EXPECT_EQ (thirdDone, 1);
    // The published value is the latest request's, not the one that was held at the gate.
    EXPECT_EQ (shared.getPublishedBrightness(), -0.25f);
    EXPECT_EQ (grey (shared.getImage (SharedData::switchOn)), 68); // 100 - 32

    // The worker has ended; a later request starts it again.
    bool again = false;
    // A request after every callback has run must start a new render, shown by the grey returning
    // to 100.
    shared.updateImages (0.0f, 0.0f, [&] { again = true; });
    ASSERT_TRUE (vellumtest::pumpUntil ([&] { return again; }));
    EXPECT_EQ (grey (shared.getImage (SharedData::switchOn)), 100);
}

TEST (SharedDataRender, ReadersNeverSeeAHalfPublishedSet)
{
    FakeSource source;
    SharedData shared (source.get());
    shared.loadImages();
    // stop ends the reader loop; mixed records any snapshot whose images disagree.
    std::atomic<bool> stop { false }, mixed { false };

    std::thread reader ([&]
    {
        while (! stop)
        {
            // Within one snapshot every role must carry the same grey, since each render filters
            // identical grey-100 images with one setting.
            const auto set = shared.getImages();
            for (const auto& image : set)
                if (grey (image) != grey (set[0]))
                    mixed = true;
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        bool done = false;
        // Alternating +0.25 and -0.25 changes every image on each render, so a set mixing two
        // renders would show two greys.
        shared.updateImages ((i % 2) ? 0.25f : -0.25f, 0.0f, [&] { done = true; });
        ASSERT_TRUE (vellumtest::pumpUntil ([&] { return done; }));
    }
    stop = true;
    reader.join();
    EXPECT_FALSE (mixed);
}

TEST (SharedDataRender, ReleasingTheLastOwnerOnTheMessageThreadDuringARenderEndsPromptly)
{
    FakeSource source;
    auto shared = std::make_shared<SharedData> (source.get());
    shared->loadImages();
    source.delayMs = 40; // 15 roles: a render takes about 0.6 s
    source.entered.reset();

    // What a window's completion does: lock the message thread before touching components. With
    // a blocking lock on the worker this would deadlock against the release below.
    std::atomic<bool> called { false };
    shared->updateImages (0.3f, 0.0f, [&]
    {
        const juce::MessageManagerLock mml;
        called = true;
    });
    // Waiting for the first decode makes the release below fall inside the render.
    ASSERT_TRUE (source.entered.wait (5000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    shared.reset(); // the last owner goes, on the message thread, while the render runs
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    // The release must return in under 1000 ms.
    EXPECT_LT (elapsed, 1000.0) << "release took " << elapsed << " ms";

    // Pumps for 100 ms with a predicate that never holds, giving any queued callback its chance to
    // run before the check below.
    vellumtest::pumpUntil ([] { return false; }, 100);
    EXPECT_FALSE (called) << "an abandoned render calls nobody";
}
