// The About box: layout, the version line, what closes it, and the series of the logo bubble.
#include "EditorFixture.h"
#include "common/DisplaySupport.h"

#include <functional>

using editortest::EditorFixture;
using editortest::mouseEvent;
using editortest::pump;

namespace
{
using testdisplay::canShowWindows;

// Only a hang fails through this: the fades take 35 ms, however slowly the machine runs them.
constexpr int watchdogMs = 30000;

/** Runs the message loop until done() holds; false when the watchdog ran out first. */
bool pumpUntil (const std::function<bool()>& done)
{
    // The deadline is fixed once, before the first check, so the loop gives up about 30 s after it
    // starts, however long each pass takes.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) watchdogMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Each pass gives the message loop a short turn, so the animators' callbacks can advance
        // before done() is checked again.
        pump (5);
    }
    return true;
}

// Every test starts with the editor open, and about() reaches the About box that the editor's
// window holds.
struct AboutFixture : public EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    AboutWindow& about() { return window().aboutWindow; }

    void open()
    {
        window().showAboutWindow();
        // A failed ASSERT in a helper ends only open() and not the calling test, but the failure
        // is still recorded.
        ASSERT_TRUE (pumpUntil ([this] { return ! about().animator.isAnimating(); })) << "the fade-in never ends";
    }

    void click (juce::Point<float> p) { about().mouseDown (mouseEvent (about(), p)); }
    // (450, 80) lies inside the logo band that TheLogoBandIsTheOnlyPlaceThatDoesNotClose marks
    // out, from (330, 56) to (570, 104).
    void clickLogo() { click ({ 450.0f, 80.0f }); }

    /** A click on the bubble as JUCE delivers it: to the bubble, then to its mouse listener. */
    void clickBubble()
    {
        // One event goes first to the bubble and then to the About window, in that order, so both
        // handlers see the same click.
        const auto e = mouseEvent (about().bubble, { 20.0f, 10.0f });
        about().bubble.mouseDown (e);
        about().mouseDown (e);
    }
};
} // namespace

TEST_F (AboutFixture, ShowsTheBoxWithTheVersionLine)
{
    EXPECT_FALSE (about().isVisible());
    // Even before it is shown, the window spans 900 x 445 from the origin, and the box is drawn
    // inside it at boxX, boxY.
    EXPECT_EQ (about().getBounds(), juce::Rectangle<int> (0, 0, 900, 445));

    open();
    EXPECT_TRUE (about().isVisible());
    EXPECT_FLOAT_EQ (about().getAlpha(), 1.0f);
    EXPECT_EQ (about().boxX, 330);
    EXPECT_EQ (about().boxY, 45);
    EXPECT_TRUE (about().versionLabel.getText().startsWith ("Version 1.6.2 (build ")) << about().versionLabel.getText();
    EXPECT_TRUE (about().versionLabel.getText().endsWith (")"));
    EXPECT_EQ (about().nameLabel.getText(), "Grainfold");
    // Child bounds are in the window's coordinates: the box offset (330, 45) plus the row's place
    // in the box, so the version line sits 93 below the box top.
    EXPECT_EQ (about().versionLabel.getBounds(), juce::Rectangle<int> (330, 45 + 93, 240, 20));
    EXPECT_EQ (about().closingCreditLabel.getBounds(), juce::Rectangle<int> (330, 45 + 308, 240, 42));
    EXPECT_EQ (about().bubble.getBounds(), juce::Rectangle<int> (345, 45 + 78, 210, 38));
    EXPECT_FALSE (about().bubble.isVisible());

    // Light box, transparent around it.
    const auto image = about().createComponentSnapshot (about().getLocalBounds(), true, 1.0f);
    // Alpha 0xf2 (242 of 255) at x = 340, inside the box. At x = 100, left of the box's x = 330,
    // alpha is 0.
    EXPECT_EQ (image.getPixelAt (340, 300).getAlpha(), 0xf2);
    EXPECT_EQ (image.getPixelAt (100, 300).getAlpha(), 0);
}

TEST_F (AboutFixture, LogoClicksRunThroughTheBubbleTexts)
{
    open();
    const juce::String first = "You are uncommonly curious!";

    // After each click: whether the bubble is shown and its text.
    std::map<int, juce::String> textFrom {
        { 1, first },
        { 6, "Look behind you,\na Three-Headed Monkey!" },
        { 8, "Banana Hammock." },
        { 10, "What happens if you\nclick it 42 times?" },
        { 38, "The answer is..." },
        { 42, "42" },
    };

    for (int clicks = 1; clicks <= 45; ++clicks)
    {
        clickLogo();
        // The text changes from the first click, but the bubble is shown only from the fourth
        // click on.
        EXPECT_EQ (about().bubble.isVisible(), clicks >= 4) << clicks;
        // upper_bound finds the first key above clicks, and prev steps back to the last key at or
        // below it. After 7 clicks that is key 6's text, and after 45 clicks it is key 42's.
        EXPECT_EQ (about().bubble.getText(), std::prev (textFrom.upper_bound (clicks))->second) << clicks;
        EXPECT_TRUE (about().isVisible()) << "a logo click never closes";
    }
}

TEST_F (AboutFixture, TheLogoBandIsTheOnlyPlaceThatDoesNotClose)
{
    struct Case { const char* name; juce::Point<float> at; bool closes; };
    // The band's corners count as inside it. One pixel past them, at x = 329 or y = 105, the click
    // closes the window.
    const Case cases[] = {
        { "band, top left corner", { 330.0f, 56.0f }, false },
        { "band, bottom right corner", { 570.0f, 104.0f }, false },
        { "just left of the band", { 329.0f, 80.0f }, true },
        { "just below the band", { 450.0f, 105.0f }, true },
        { "the version line", { 450.0f, 148.0f }, true },
        { "an empty part of the box", { 335.0f, 390.0f }, true },
        { "outside the box", { 100.0f, 400.0f }, true },
    };

    for (const auto& c : cases)
    {
        // The window is reopened for each case, because a closing case leaves it hidden.
        open();
        click (c.at);
        EXPECT_EQ (! about().isVisible(), c.closes) << c.name;
        // Hiding it directly makes sure the next case's open() starts from a hidden window,
        // whatever this case did.
        about().setVisible (false);
    }
}

TEST_F (AboutFixture, ABubbleClickHidesOnlyTheBubble)
{
    open();
    for (int i = 0; i < 4; ++i)
        clickLogo();
    // Waits for the bubble's fade-in to finish, so the click lands on a bubble that is fully
    // shown.
    ASSERT_TRUE (pumpUntil ([this] { return ! about().bubble.animator.isAnimating(); }));
    ASSERT_TRUE (about().bubble.isVisible());

    clickBubble();
    EXPECT_FALSE (about().bubble.isVisible());
    EXPECT_TRUE (about().isVisible());
    // The click also reaches the About window, yet it is not counted as an outside click.
    EXPECT_EQ (about().outsideClicks, 0);

    // Later clicks change the text but do not bring the bubble back.
    clickLogo();
    clickLogo();
    // Four clicks plus two makes six, so the text is key 6's while the bubble stays hidden.
    EXPECT_EQ (about().bubble.getText(), "Look behind you,\na Three-Headed Monkey!");
    EXPECT_FALSE (about().bubble.isVisible());
}

TEST_F (AboutFixture, ReopeningStartsTheSeriesAgain)
{
    open();
    for (int i = 0; i < 8; ++i)
        clickLogo();
    ASSERT_TRUE (pumpUntil ([this] { return ! about().bubble.animator.isAnimating(); }));
    click ({ 100.0f, 400.0f });
    ASSERT_FALSE (about().isVisible());

    open();
    // Reopening resets both the text and the click count, so it again takes four clicks to show
    // the bubble.
    EXPECT_EQ (about().bubble.getText(), "You are uncommonly curious!");
    EXPECT_FALSE (about().bubble.isVisible());
    for (int i = 0; i < 3; ++i)
        clickLogo();
    EXPECT_FALSE (about().bubble.isVisible());
    clickLogo();
    EXPECT_TRUE (about().bubble.isVisible());
}

TEST_F (AboutFixture, AFullyFadedWindowIgnoresTheClosingClick)
{
    // Straight after show the fade-in has not started: alpha is still 0.
    window().showAboutWindow();
    // At alpha 0, a click outside the box, which would close a faded-in window, is ignored.
    ASSERT_EQ (about().getAlpha(), 0.0f);
    click ({ 100.0f, 400.0f });
    EXPECT_TRUE (about().isVisible());

    ASSERT_TRUE (pumpUntil ([this] { return ! about().animator.isAnimating(); }));
    click ({ 100.0f, 400.0f });
    EXPECT_FALSE (about().isVisible());
}

TEST_F (AboutFixture, OnScreenTheWindowFadesOutThroughAProxy)
{
    if (! canShowWindows())
        GTEST_SKIP() << "needs a display";

    editor->addToDesktop (0);
    editor->setVisible (true);
    open();
    ASSERT_TRUE (about().isShowing());

    auto& parent = *about().getParentComponent();
    // The child count before closing, so that the one extra child, the proxy, can be found.
    const int children = parent.getNumChildComponents();

    click ({ 100.0f, 400.0f });
    EXPECT_FALSE (about().isVisible());
    ASSERT_TRUE (about().animator.isAnimating());

    // A snapshot stands in for the hidden window, just behind it, and is what fades.
    ASSERT_EQ (parent.getNumChildComponents(), children + 1);
    const juce::Component::SafePointer<juce::Component> proxy (
        parent.getChildComponent (parent.getIndexOfChildComponent (&about()) - 1));
    ASSERT_NE (proxy, nullptr);
    EXPECT_TRUE (proxy->isVisible());
    EXPECT_EQ (proxy->getBounds(), about().getBounds());

    EXPECT_TRUE (pumpUntil ([this] { return ! about().animator.isAnimating(); })) << "the fade-out never ends";
    // The SafePointer turns null once the proxy is deleted, which is how its removal is seen.
    EXPECT_EQ (proxy, nullptr) << "the stand-in goes when the fade ends";
    EXPECT_EQ (parent.getNumChildComponents(), children);

    // Only this test put the editor on the desktop, so it takes the editor off again.
    editor->removeFromDesktop();
}
