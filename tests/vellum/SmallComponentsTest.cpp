// The bubble, the top-bar box and the loading overlay.
#include <gtest/gtest.h>

#include "MessagePump.h"
#include "vellum/LoadingOverlay.h"
#include "vellum/VellumBubble.h"
#include "vellum/VellumLookAndFeel.h"
#include "vellum/VellumTopBox.h"

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (VellumBubble, HideActsOnlyOnAVisibleBubble)
{
    vellum::VellumBubble bubble;
    ChangeCounter counter;
    bubble.addChangeListener (&counter);
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (bubble.getAlpha(), 0.0f);

    bubble.hide(); // transparent already: nothing at all
    vellumtest::pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (counter.count, 0);

    // Shown by its owner but not on screen (no parent): no animation, still hidden and reported.
    bubble.setAlpha (1.0f);
    bubble.setVisible (true);
    bubble.hide();
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_FALSE (bubble.animator.isAnimating());
    EXPECT_TRUE (vellumtest::pumpUntil ([&] { return counter.count == 1; }));

    bubble.removeChangeListener (&counter);
}

TEST (VellumBubble, HideClosesABubbleWhoseFadeInHasJustStarted)
{
    vellum::VellumBubble bubble;
    ChangeCounter counter;
    bubble.addChangeListener (&counter);

    bubble.animator.fadeIn (&bubble, 300); // still transparent at its first step
    ASSERT_TRUE (bubble.isVisible());
    bubble.hide();
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_TRUE (vellumtest::pumpUntil ([&] { return counter.count == 1; }));

    vellumtest::pumpUntil ([] { return false; }, 400);
    EXPECT_FALSE (bubble.isVisible()) << "the fade-in must not bring it back";
    EXPECT_EQ (bubble.getAlpha(), 0.0f);

    bubble.removeChangeListener (&counter);
}

TEST (VellumBubble, PaintsInTheBubbleColours)
{
    vellum::VellumLookAndFeel lf;
    vellum::VellumBubble bubble;
    bubble.setLookAndFeel (&lf);
    bubble.setBounds (0, 0, 120, 30);
    bubble.setAlpha (1.0f);
    bubble.setVisible (true);
    bubble.setFont (vellum::VellumLookAndFeel::regularFont (14.0f));
    bubble.setText ("You are curious");

    const auto image = render (bubble);
    const auto fill = image.getPixelAt (4, 15); // translucent: premultiplied storage rounds by one
    EXPECT_EQ (fill.getAlpha(), 0xf2);
    EXPECT_NEAR (fill.getRed(), 0xd2, 1);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    bubble.setLookAndFeel (nullptr);
}

TEST (VellumTopBox, ThreeRoundedRectanglesAndNoClicks)
{
    vellum::VellumTopBox box;
    box.setBounds (0, 0, 92, 29);
    box.fillColour = juce::Colour (0xff232323);
    box.lineColour = juce::Colour (0xff0a0a0b);
    box.outlineColour = juce::Colour (0xff336699);

    bool selfClicks = true, childClicks = true;
    box.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);

    const auto image = render (box);
    EXPECT_EQ (image.getPixelAt (46, 14).getARGB(), 0xff232323u);
    // The outer outline ends one pixel lower than the inner one: an edge of its own colour.
    const auto edge = image.getPixelAt (46, 28);
    EXPECT_GT (edge.getAlpha(), 60);
    EXPECT_GT (edge.getBlue(), edge.getRed() + 40) << edge.toString();
    EXPECT_LT (image.getPixelAt (46, 26).getBlue(), 0x40) << "above the edge: fill and inner line";
}

TEST (LoadingOverlay, DotsCycleOneStatePerTick)
{
    vellum::LoadingOverlay overlay;
    const char* expected[] = { ".", "..", "...", "", ".", ".." };
    for (const auto* dots : expected)
    {
        overlay.timerCallback();
        EXPECT_EQ (overlay.dots, dots);
    }
    EXPECT_TRUE (overlay.isAlwaysOnTop());
}

TEST (LoadingOverlay, VeilCaptionAndDashedFrame)
{
    vellum::LoadingOverlay overlay;
    overlay.setBounds (0, 0, 900, 445);
    const auto image = render (overlay);

    const auto veil = image.getPixelAt (200, 60);
    EXPECT_EQ (veil.getAlpha(), 140);
    EXPECT_NEAR (veil.getRed(), 0xc9, 1);

    // Dashes of 12 along the top edge, 5 thick around y = 7: the first dash, then a gap.
    const auto ink = juce::Colour (0xff202020).brighter (0.15f);
    EXPECT_EQ (image.getPixelAt (12, 7).getARGB(), ink.getARGB());
    EXPECT_EQ (image.getPixelAt (25, 7), veil);
    EXPECT_EQ (image.getPixelAt (36, 7).getARGB(), ink.getARGB());

    // The caption sits left of the centre line, right-aligned against w/2 + 50.
    bool captionInk = false;
    for (int x = 300; x < 500 && ! captionInk; ++x)
        captionInk = image.getPixelAt (x, 222).getRed() < 0x80;
    EXPECT_TRUE (captionInk);
}
