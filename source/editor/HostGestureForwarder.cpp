/*
 * Forwards knob and switch changes to the host. A knob's value changes arrive between its
 * drag-start and drag-end gestures, while a switch click sends begin, value and end together.
 * Controls that are not vellum knobs or buttons, or that have no parameter, are ignored.
 */
#include "HostGestureForwarder.h"

namespace
{
juce::AudioProcessorParameter* parameterOf (juce::Slider* slider)
{
    // A plain slider casts to null and is skipped.
    auto* knob = dynamic_cast<vellum::VellumKnob*> (slider);
    return knob != nullptr ? knob->getParameter() : nullptr;
}
} // namespace

void HostGestureForwarder::sliderValueChanged (juce::Slider* slider)
{
    if (auto* parameter = parameterOf (slider))
        parameter->setValueNotifyingHost ((float) slider->getValue());
}

void HostGestureForwarder::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = parameterOf (slider))
        parameter->beginChangeGesture();
}

void HostGestureForwarder::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = parameterOf (slider))
        parameter->endChangeGesture();
}

void HostGestureForwarder::buttonClicked (juce::Button* b)
{
    auto* button = dynamic_cast<vellum::VellumButton*> (b);
    if (auto* parameter = button != nullptr ? button->getParameter() : nullptr)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (button->getToggleState() ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}
