// Renders the editor at 1x and 2x. The images land in the build tree, or
// in the folder GRAINFOLD_SCREENSHOT_DIR names (the README's pictures are made that way).
#include "EditorFixture.h"

using editortest::EditorFixture;
using editortest::pump;

TEST_F (EditorFixture, RendersAt1xAnd2x)
{
    juce::File folder (juce::SystemStats::getEnvironmentVariable ("GRAINFOLD_SCREENSHOT_DIR",
                                                                  GRAINFOLD_BUILD_DIR "/screenshots"));
    folder.createDirectory();

    processor->getParameterAt (22)->setValueNotifyingHost (0.0f); // one module switched off, as in use
    for (double scale : { 1.0, 2.0 })
    {
        processor->windowScale = scale;
        auto& e = openEditor();

        e.setVisible (true);
        pump (400);

        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), (int) (900 * scale));

        const auto file = folder.getChildFile (scale == 1.0 ? "editor-1x.png" : "editor-2x.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);

        closeEditor();
    }
}
