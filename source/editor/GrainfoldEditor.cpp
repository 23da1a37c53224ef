/*
 * Sizes the editor by scaling one fixed-size plug-in window with a transform. The scale comes from
 * the editor's width and is stored in the processor, so the next editor opens at the same size.
 * One timer does two jobs, told apart by its interval: after a resize it saves the product
 * options, and after a double-click on the resize corner it first resets the scale to 1.
 */
#include "GrainfoldEditor.h"

#include "GrainfoldPluginWindow.h"
#include "processor/GrainfoldProcessor.h"
#include "vellum/VellumLookAndFeel.h"

GrainfoldEditor::GrainfoldEditor (GrainfoldProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&processor.getVellumLookAndFeel());
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // A fixed aspect ratio lets the width alone decide the scale.
    getConstrainer()->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);

    const auto size = sizeForScale (processor.windowScale);
    setSize (size.x, size.y);
    setOpaque (true);

    window = std::make_unique<GrainfoldPluginWindow> (processor, *this);
    addAndMakeVisible (*window);

    // Applies the scale and starts the timer: the options are written 1.5 s after opening.
    resized();

    if (resizableCorner != nullptr)
        resizableCorner->addMouseListener (this, true);
}

GrainfoldEditor::~GrainfoldEditor()
{
    setLookAndFeel (nullptr);
    stopTimer();
    window.reset();
}

juce::Point<int> GrainfoldEditor::sizeForScale (double scale) noexcept
{
    // The casts truncate toward zero, so a size can fall a pixel short of the exact product.
    return { (int) (scale * baseWidth), (int) (scale * baseHeight) };
}

double GrainfoldEditor::scaleForWidth (int width) noexcept
{
    return juce::jlimit (minScale, maxScale, (double) width / (double) baseWidth);
}

void GrainfoldEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void GrainfoldEditor::resized()
{
    if (window == nullptr)
        return;

    const double scale = scaleForWidth (getWidth());
    processor.windowScale = scale;

    window->setTransform (juce::AffineTransform::scale ((float) scale));
    window->setTopLeftPosition (0, 0);

    // A running timer keeps its due time, so a continuous resize writes once.
    if (! isTimerRunning())
        startTimer (settingsWriteDelayMs);
}

void GrainfoldEditor::setWindowScale (double scale)
{
    processor.windowScale = juce::jlimit (minScale, maxScale, scale);
    const auto size = sizeForScale (processor.windowScale);
    setSize (size.x, size.y);
}

void GrainfoldEditor::mouseDown (const juce::MouseEvent& e)
{
    if (resizableCorner != nullptr && e.eventComponent == resizableCorner.get() && e.getNumberOfClicks() >= 2)
        startTimer (scaleResetDelayMs);
}

void GrainfoldEditor::timerCallback()
{
    // The reset calls setSize, whose resized sees the timer still running and starts no new one.
    // The save and stopTimer below then serve both cases.
    if (getTimerInterval() == scaleResetDelayMs)
    {
        processor.windowScale = 1.0;
        setSize (baseWidth, baseHeight);
        repaint();
        if (window != nullptr)
            window->repaint();
    }

    processor.saveProductOptions();
    stopTimer();
}

// The processor's editor is defined here, so the processor never includes editor code.
juce::AudioProcessorEditor* GrainfoldProcessor::createEditor() { return new GrainfoldEditor (*this); }
