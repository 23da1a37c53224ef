// The randomizer: a new value for every control the user has not locked and, when the modules may
// move, a new processing order.
#include "GrainfoldPluginWindow.h"
#include "Randomizer.h"

#include "processor/GrainfoldProcessor.h"
#include "vellum/VellumButton.h"
#include "vellum/VellumKnob.h"

#include <algorithm>
#include <cmath>

namespace
{
// The ranges are half-open, but at the largest draw the single-precision sums round up onto their
// upper ends; such a draw is kept just below the end instead.
float belowEnd (float v, float end) noexcept { return std::min (v, std::nextafter (end, 0.0f)); }
} // namespace

float randomizer::gainValue (float r) noexcept { return belowEnd (r * (0.55f - 0.45f) + 0.45f, 0.55f); }
float randomizer::mixValue (float r) noexcept  { return belowEnd (r * 0.5f + 0.5f, 1.0f); }
float randomizer::knobValue (float r) noexcept { return std::floor (100.0f * r) / 100.0f; }

void randomizer::shuffle (std::array<int, 6>& order, std::mt19937& generator)
{
    for (int i = 1; i < (int) order.size(); ++i)
    {
        const int j = std::uniform_int_distribution<int> (0, i) (generator);
        if (j != i)
            std::swap (order[(std::size_t) i], order[(std::size_t) j]);
    }
}

void GrainfoldPluginWindow::randomize()
{
    // Every change reaches the control's listener, and so the host, before this returns: a poll of
    // the parameters in between would otherwise put the old value back into the control.
    constexpr auto notify = juce::sendNotificationSync;

    if (! gainKnob.randomLocked)
        gainKnob.setValue (randomizer::gainValue (random.nextFloat()), notify);
    if (! mixKnob.randomLocked)
        mixKnob.setValue (randomizer::mixValue (random.nextFloat()), notify);

    for (auto* button : windowButtons)
        if (! button->locked)
            button->setToggleState (random.nextBool(), notify);

    for (auto* panel : modules)
    {
        for (auto* knob : panel->knobs)
            if (! knob->randomLocked)
                knob->setValue (randomizer::knobValue (random.nextFloat()), notify);

        for (auto* button : panel->buttons)
            if (! button->locked)
                button->setToggleState (random.nextBool(), notify);
    }

    if (! processor.allowModulesToMove)
        return;

    // The processor hands the order to the engine as one word; the panels follow at the next tick.
    auto order = processor.getModuleOrder();
    std::random_device seedSource;
    std::mt19937 generator (seedSource());
    randomizer::shuffle (order, generator);
    processor.setModuleOrder (order);
}
