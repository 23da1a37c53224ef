// The editor shell: its size for each scale, the delayed settings write, the corner double click.
#include "EditorFixture.h"

using editortest::EditorFixture;
using editortest::mouseEvent;
using editortest::productSetting;
using editortest::pump;

TEST_F (EditorFixture, ProcessorHasAnEditor)
{
    EXPECT_TRUE (processor->hasEditor());
    auto& e = openEditor();
    EXPECT_NE (e.getPluginWindow(), nullptr);
}

TEST_F (EditorFixture, ScaleTableGivesSizesAndBack)
{
    // Width is 900 times the scale, and height is 445 times the scale with the fraction dropped:
    // 0.5 gives 222.5 and so 222, and 0.75 gives 333.75 and so 333.
    struct Case { double scale; int width, height; };
    const Case cases[] = { { 0.5, 450, 222 }, { 0.75, 675, 333 }, { 1.0, 900, 445 },
                           { 1.25, 1125, 556 }, { 2.0, 1800, 890 } };

    for (const auto& c : cases)
    {
        processor->windowScale = c.scale;
        auto& e = openEditor();
        EXPECT_EQ (e.getWidth(), c.width) << c.scale;
        EXPECT_EQ (e.getHeight(), c.height) << c.scale;
        EXPECT_DOUBLE_EQ (processor->windowScale, c.scale);
        // Only the editor takes the scaled size; the plugin window inside stays 900 wide and is
        // scaled by its transform.
        EXPECT_EQ (window().getTransform(), juce::AffineTransform::scale ((float) c.scale));
        EXPECT_EQ (window().getWidth(), 900);
        closeEditor();
    }
}

TEST_F (EditorFixture, HostSizeOutsideTheLimitsClampsTheScale)
{
    auto& e = openEditor();
    // 2000 is past 2.0 × 900 = 1800, so the scale stops at 2.0 and the strip from 1800 to 2000
    // lies outside the scaled window.
    e.setSize (2000, 989);
    EXPECT_DOUBLE_EQ (processor->windowScale, 2.0);

    // Beyond the scaled window the editor shows its own background.
    const auto image = e.createComponentSnapshot ({ 1800, 0, 200, 989 }, true, 1.0f);
    EXPECT_EQ (image.getPixelAt (100, 400).getARGB(), GrainfoldEditor::backgroundColour);

    // 300 is below 0.5 × 900 = 450, so the scale stops at the lower limit 0.5.
    e.setSize (300, 148);
    EXPECT_DOUBLE_EQ (processor->windowScale, 0.5);
}

TEST_F (EditorFixture, OptionsAreWrittenOnceAfterOneAndAHalfSeconds)
{
    processor->windowScale = 1.25;
    openEditor();
    // The key is still missing after 1.2 s but present after 1.8 s, so the write comes between the
    // two.
    pump (1200);
    EXPECT_EQ (productSetting (*processor, "WindowSize"), "") << "written too early";
    pump (600);
    EXPECT_EQ (productSetting (*processor, "WindowSize").getDoubleValue(), 1.25);

    // A resize series writes once more, 1.5 s after its first change.
    editor->setSize (675, 333);
    // Both calls belong to one series, so only the final scale 1.0 is checked after the 1.7 s
    // wait.
    editor->setSize (900, 445);
    pump (1700);
    EXPECT_EQ (productSetting (*processor, "WindowSize").getDoubleValue(), 1.0);
}

TEST_F (EditorFixture, ClosingWithinTheDelayWritesNothing)
{
    openEditor();
    pump (500);
    closeEditor();
    // Another 1.5 s after closing at 0.5 s would pass the delay if the pending write had outlived
    // the editor.
    pump (1500);
    EXPECT_EQ (productSetting (*processor, "WindowSize"), "");
}

TEST_F (EditorFixture, CornerDoubleClickResetsTheScale)
{
    processor->windowScale = 1.5;
    auto& e = openEditor();
    auto* corner = e.getResizeCorner();
    ASSERT_NE (corner, nullptr);

    // The event is sent to the editor's own mouseDown but comes from the corner; one click leaves
    // the width at 1.5 × 900 = 1350.
    e.mouseDown (mouseEvent (*corner, { 3.0f, 3.0f }, 1));
    pump (300);
    EXPECT_EQ (e.getWidth(), 1350) << "a single click changes nothing";

    e.mouseDown (mouseEvent (*corner, { 3.0f, 3.0f }, 2));
    // The double click does not resize at once; the 900 × 445 size and the saved 1.0 show only
    // after a short pump, with no 1.5 s wait for the write.
    EXPECT_EQ (e.getWidth(), 1350);
    pump (250);
    EXPECT_EQ (e.getWidth(), 900);
    EXPECT_EQ (e.getHeight(), 445);
    EXPECT_DOUBLE_EQ (processor->windowScale, 1.0);
    EXPECT_EQ (productSetting (*processor, "WindowSize").getDoubleValue(), 1.0);

    // The reset's own resize schedules nothing more.
    juce::File (processor->identity.getProductSettingsFile()).deleteFile();
    // The settings file is deleted first, so any delayed write from the reset's resize would make
    // the key appear again.
    pump (1700);
    EXPECT_EQ (productSetting (*processor, "WindowSize"), "");
}
