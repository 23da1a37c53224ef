// The drawn decorations of the panels.
#include "editor/ModuleDecorations.h"

#include <gtest/gtest.h>

// With tilt 1 the curve falls from about 9.3 at x 0 through 6.0 at x 15 to 2.7 at x 29; tilt -1
// swaps the two end heights.
TEST (TiltIcon, CurveRunsBetweenItsEnds)
{
    TiltIcon icon;
    icon.setBounds (0, 0, 15, 12);

    icon.setTilt (1);
    EXPECT_NEAR (icon.curvePoint (0), 9.3f, 0.05f);
    EXPECT_NEAR (icon.curvePoint (15), 6.0f, 0.05f);
    EXPECT_NEAR (icon.curvePoint (29), 2.7f, 0.05f);

    icon.setTilt (-1);
    EXPECT_NEAR (icon.curvePoint (0), 2.7f, 0.05f);
    EXPECT_NEAR (icon.curvePoint (29), 9.3f, 0.05f);
}

TEST (DustBrackets, HooksSitAroundTheHeading)
{
    DustBrackets brackets;
    brackets.setBounds (0, 0, 210, 21);
    juce::Image image (juce::Image::ARGB, 210, 21, true);
    {
        juce::Graphics g (image);
        brackets.paint (g);
    }

    // A pixel on row 5 counts as inked above alpha 100, so the hooks must cover 60 to 80 and 130
    // to 155 and leave 48, 105 and 162 clear.
    const auto inked = [&image] (int x) { return image.getPixelAt (x, 5).getAlpha() > 100; };
    EXPECT_FALSE (inked (48));
    EXPECT_TRUE (inked (60));
    EXPECT_TRUE (inked (80));
    EXPECT_FALSE (inked (105));
    EXPECT_TRUE (inked (130));
    EXPECT_TRUE (inked (155));
    EXPECT_FALSE (inked (162));
}
