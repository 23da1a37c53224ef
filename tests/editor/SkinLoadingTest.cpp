// The first instance of a process decodes the skin on the images' own thread: an editor opened
// meanwhile shows the loading overlay and then the skin, and a processor destroyed mid-decode ends
// the decode at the next image.
#include "EditorFixture.h"

#include <atomic>
#include <thread>

using editortest::pump;

namespace
{
/** Decodes the embedded images, but holds the decode of image number holdAt at a gate until the
    test opens it or the worker is told to stop. Counts the images the decode started. */
struct HeldDecode
{
    std::atomic<int> started { 0 };
    int holdAt = 0;
    juce::WaitableEvent gate { true };
    juce::WaitableEvent reached { true };

    SharedData::ImageSource source()
    {
        return [this] (SharedData::Role role)
        {
            if (started++ == holdAt)
            {
                reached.signal();
                while (! gate.wait (1))
                    if (juce::Thread::currentThreadShouldExit())
                        break;
            }
            return SharedData::decodeEmbedded (role);
        };
    }
};

class SkinLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::resetSettingsRoot();
        SharedData::useImageSourceForNewInstances (decode.source());
    }

    void TearDown() override
    {
        decode.gate.signal();
        SharedData::useImageSourceForNewInstances ({});
    }

    HeldDecode decode;
};
} // namespace

TEST_F (SkinLoading, AnEditorOpenedDuringTheDecodeShowsTheOverlayThenTheSkin)
{
    decode.holdAt = 1; // the background is in, the first filmstrip is not
    auto processor = std::make_unique<GrainfoldProcessor>();
    ASSERT_TRUE (decode.reached.wait (10000)) << "the decode did not start";

    std::unique_ptr<GrainfoldEditor> editor (dynamic_cast<GrainfoldEditor*> (processor->createEditor()));
    auto& window = *editor->getPluginWindow();
    EXPECT_TRUE (window.loadingOverlay.isVisible());
    EXPECT_TRUE (window.loadingOverlay.isTimerRunning());
    EXPECT_FALSE (window.background.getImage().isValid()) << "nothing is published before the whole set";
    EXPECT_EQ (window.gainKnob.getWidth(), 0);

    decode.gate.signal();
    ASSERT_TRUE (testenv::waitForSkin (processor->getSharedData()));
    for (int i = 0; i < 500 && window.loadingOverlay.isVisible(); ++i)
        pump (10);

    EXPECT_FALSE (window.loadingOverlay.isVisible());
    EXPECT_FALSE (window.loadingOverlay.isTimerRunning());
    EXPECT_TRUE (window.background.getImage().isValid());
    EXPECT_EQ (window.gainKnob.getWidth(), SharedData::filmstripFrameSize / 2);
    EXPECT_EQ (decode.started, SharedData::numRoles);

    // A second window, opened once the set is ready, never shows the overlay.
    std::unique_ptr<GrainfoldEditor> second (dynamic_cast<GrainfoldEditor*> (processor->createEditor()));
    EXPECT_FALSE (second->getPluginWindow()->loadingOverlay.isVisible());
    EXPECT_TRUE (second->getPluginWindow()->background.getImage().isValid());

    for (auto* e : { second.get(), editor.get() })
        processor->editorBeingDeleted (e);
    second.reset();
    editor.reset();
}

TEST_F (SkinLoading, AProcessorDestroyedMidDecodeStopsItAtTheNextImage)
{
    decode.holdAt = 3;
    auto processor = std::make_unique<GrainfoldProcessor>();
    ASSERT_TRUE (decode.reached.wait (10000)) << "the decode did not start";
    EXPECT_FALSE (processor->getSharedData().isReady());

    processor.reset(); // the last owner: the held image is left and no further one is begun
    EXPECT_EQ (decode.started, decode.holdAt + 1);
}

TEST_F (SkinLoading, AStoredSkinAdjustmentIsRenderedWithoutHoldingUpConstruction)
{
    auto first = std::make_unique<GrainfoldProcessor>();
    ASSERT_TRUE (decode.reached.wait (10000)) << "the decode did not start";

    // While the worker is held, a second instance with a brightness of its own is built: it asks
    // for the filtered set and returns, where a render on its own thread would wait for the worker.
    juce::File (first->identity.getProductSettingsFile())
        .replaceWithText ("<Grainfold_GLOBAL_SETTINGS Brightness=\"0.25\"/>");
    std::unique_ptr<GrainfoldProcessor> second;
    juce::WaitableEvent built;
    std::thread maker ([&] { second = std::make_unique<GrainfoldProcessor>(); built.signal(); });
    const bool returned = built.wait (10000);
    decode.gate.signal();
    maker.join();
    ASSERT_TRUE (returned) << "construction waited for the skin";

    ASSERT_TRUE (testenv::waitForSkin (second->getSharedData()));
    EXPECT_EQ (second->getSharedData().getPublishedBrightness(), 0.25f);
    EXPECT_EQ (&second->getSharedData(), &first->getSharedData());
}
