#include "VellumTopNotificationAmount.h"

namespace vellum
{
VellumTopNotificationAmount::VellumTopNotificationAmount()
{
    setInterceptsMouseClicks (false, false);
}

void VellumTopNotificationAmount::paint (juce::Graphics& g)
{
    if (count <= 0)
        return;

    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (fillColour);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0), (float) cornerSize);

    g.setColour (textColour);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
    g.drawFittedText (juce::String (count), 2, 2, juce::jmax (w - 4, 0), juce::jmax (h - 4, 0),
                      juce::Justification::centred, 1);
}
} // namespace vellum
