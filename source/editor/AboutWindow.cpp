/*
 * Draws the About box centred inside a transparent component that fills the plug-in window, and
 * turns clicks into either the logo easter egg or closing. show re-centres and rebuilds the box
 * through resized and layoutContents, fades in and clears the click counts. mouseDown counts
 * clicks in the logo band to drive the bubble, hides the bubble when it is clicked, and calls hide
 * for other clicks once outsideClicksToClose is reached.
 */
#include "AboutWindow.h"

#include "vellum/VellumLookAndFeel.h"

#include <BinaryData.h>

namespace
{
constexpr int fadeMs = 35;
constexpr int bubbleFadeInMs = 300;
// The logo band's offset from the top of the box and its height, used both to fit the logo and to
// hit-test logo clicks.
constexpr int logoBandTop = 11, logoBandHeight = 48;
constexpr float cornerSize = 7.0f;
const juce::Colour boxFill { 0xf2d2d2d2 };
const juce::Colour boxOutline { 0x73969696 };

// Fixed when the product is built: the version code as the build system gives it.
constexpr int buildIdentifier = JucePlugin_VersionCode;

const char* const firstBubbleText = "You are uncommonly curious!";

// What the logo band says at a given count of clicks.
const char* bubbleTextAt (int clicks)
{
    switch (clicks)
    {
        case 6:  return "Look behind you,\na Three-Headed Monkey!";
        case 8:  return "Banana Hammock.";
        case 10: return "What happens if you\nclick it 42 times?";
        case 38: return "The answer is...";
        case 42: return "42";
        default: return nullptr;
    }
}

struct Credit
{
    const char* heading;
    const char* line;
};

const Credit credits[] = {
    { "DSP & Code", "The Morrowtone audio team" },
    { "Additional DSP", "Morrowtone research" },
    { "Design", "The Morrowtone design studio" },
    { "QA", "Our beta testers" },
};
const char* const closingCredit = "Thank you for making music\nwith our tools.";
} // namespace

juce::String AboutWindow::versionText()
{
    return juce::String ("Version ") + productVersion + " (build " + juce::String::toHexString (buildIdentifier) + ")";
}

AboutWindow::AboutWindow()
{
    setAlwaysOnTop (true);
}

AboutWindow::~AboutWindow()
{
    bubble.removeMouseListener (this);
}

void AboutWindow::resized()
{
    // Centres the box: a window 600 pixels wide gives boxX = (600 - 240) / 2 = 180.
    boxX = (getWidth() - boxWidth) / 2;
    boxY = (getHeight() - boxHeight) / 2;
    layoutContents();
}

void AboutWindow::paint (juce::Graphics& g)
{
    // Inset by one pixel so the 1-pixel outline is drawn inside the box.
    const juce::Rectangle<float> box ((float) boxX + 1.0f, (float) boxY + 1.0f, (float) boxWidth - 2.0f,
                                      (float) boxHeight - 2.0f);
    g.setColour (boxFill);
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (boxOutline);
    g.drawRoundedRectangle (box, cornerSize, 1.0f);
}

void AboutWindow::layoutContents()
{
    // Runs on every resize, so the previous logo leaves the child list before the assignment below
    // deletes it.
    if (logo != nullptr)
        removeChildComponent (logo.get());
    logo = juce::Drawable::createFromImageData (BinaryData::morrowtonelogo_svg,
                                                (size_t) BinaryData::morrowtonelogo_svgSize);
    if (logo != nullptr)
    {
        logo->setVisible (true);
        addChildComponent (*logo);
        if (boxWidth > 0)
            logo->setTransformToFit ({ (float) boxX, (float) (boxY + logoBandTop), (float) boxWidth,
                                       (float) logoBandHeight },
                                     juce::RectanglePlacement::centred);
        // Black in the logo is repainted in the label text colour, so the logo follows the
        // look-and-feel.
        logo->replaceColour (juce::Colours::black, findColour (juce::Label::textColourId));
    }

    const auto textColour = findColour (juce::Label::textColourId);
    const auto place = [this, textColour] (juce::Label& label, int y, int height, juce::Font font,
                                           const juce::String& text)
    {
        addAndMakeVisible (label);
        label.setJustificationType (juce::Justification::centred);
        label.setBounds (boxX, boxY + y, boxWidth, height);
        // Labels let clicks through, so a click on text reaches mouseDown and is counted there.
        label.setInterceptsMouseClicks (false, false);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, textColour);
        label.setText (text, juce::dontSendNotification);
    };

    using LookAndFeel = vellum::VellumLookAndFeel;
    place (nameLabel, 73, 20, LookAndFeel::boldFont (16.0f), "Grainfold");
    place (versionLabel, 93, 20, LookAndFeel::regularFont (12.0f), versionText());

    const int headingY[] = { 125, 170, 215, 260 };
    for (std::size_t i = 0; i < headingLabels.size(); ++i)
    {
        place (headingLabels[i], headingY[i], 22, LookAndFeel::boldFont (14.0f), credits[i].heading);
        place (creditLabels[i], headingY[i] + 16, 22, LookAndFeel::regularFont (14.0f), credits[i].line);
    }
    place (closingCreditLabel, 308, 42, LookAndFeel::regularFont (14.0f), closingCredit);

    addChildComponent (bubble);
    bubble.setBounds (boxX + 15, boxY + 78, 210, 38);
    bubble.setText (firstBubbleText);
    bubble.setFont (LookAndFeel::regularFont (14.0f));
    // Clicks on the bubble come here too; addMouseListener ignores a listener already registered.
    bubble.addMouseListener (this, true);
}

void AboutWindow::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.x;
    const auto y = e.y;

    if (boxX <= x && x <= boxX + boxWidth && boxY + logoBandTop <= y && y <= boxY + logoBandTop + logoBandHeight)
    {
        ++logoClicks;
        // The fourth click fades the bubble in with its first text. Counts 6, 8, 10, 38 and 42
        // swap the text, and all other counts change nothing.
        if (logoClicks == 4)
        {
            bubble.animator.fadeIn (&bubble, bubbleFadeInMs);
            bubble.sendChangeMessage();
        }
        else if (auto* text = bubbleTextAt (logoClicks))
        {
            bubble.setText (text);
        }
        return;
    }

    if (e.eventComponent == &bubble)
    {
        // The bubble may already have faded itself out on the same click.
        if (bubble.isVisible())
            bubble.hide();
        return;
    }

    // With outsideClicksToClose at 1, the first click outside the logo band and the bubble closes
    // the window.
    if (++outsideClicks >= outsideClicksToClose)
        hide();
}

void AboutWindow::hide()
{
    if (getAlpha() <= 0.0f)
        return;

    // The animator fades a proxy image while the component itself is hidden at once below. When it
    // is not showing, there is nothing to fade.
    if (isShowing())
        animator.animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

    setVisible (false);
}

void AboutWindow::show()
{
    // resized re-centres the box and rebuilds the contents before the fade-in.
    resized();
    animator.fadeIn (this, fadeMs);
    outsideClicksToClose = 1;
    logoClicks = 0;
    outsideClicks = 0;
    bubble.hide();
}
