// Fixtures shared by the knob and button tests: a parameter whose text is a percentage, synthetic
// mouse events, modifier keys held for one scope, and recorders for the controls' listeners.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/DisplaySupport.h"

namespace juce
{
// JUCE's own message pump step (the plug-in builds without modal loops, so runDispatchLoopUntil
// is not there): dispatches one pending message, or returns false when none is waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace widgettest
{
/** A plain parameter: its text is the value in percent with one decimal ("62.5%"). */
class TestParameter : public juce::AudioProcessorParameter
{
public:
    explicit TestParameter (float initial = 0.5f, float defaultValue = 0.25f)
        : value (initial), defaultVal (defaultValue) {}

    float getValue() const override                  { return value; }
    void setValue (float v) override                 { value = v; }
    float getDefaultValue() const override           { return defaultVal; }
    juce::String getName (int maximumLength) const override { return juce::String ("Test Amount").substring (0, maximumLength); }
    juce::String getLabel() const override           { return {}; }
    juce::String getText (float v, int maximumLength) const override
    {
        return (juce::String (v * 100.0f, 1) + "%").substring (0, maximumLength);
    }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue() / 100.0f; }

    float value, defaultVal;
};

/** Counts host notifications (setValueNotifyingHost) of a parameter. */
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
};

/** Counts a slider's change notifications and drag brackets. */
struct SliderRecorder : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { values.push_back (s->getValue()); }
    void sliderDragStarted (juce::Slider*) override    { ++starts; events.push_back ('['); }
    void sliderDragEnded (juce::Slider*) override      { ++ends; events.push_back (']'); }
    std::vector<double> values;
    std::string events;
    int starts = 0, ends = 0;
};

struct ActionRecorder : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

struct ClickRecorder : juce::Button::Listener
{
    void buttonClicked (juce::Button* b) override { ++clicks; lastState = b->getToggleState(); }
    int clicks = 0;
    bool lastState = false;
};

/** A parent that records the wheel events its children pass on. */
struct WheelParent : juce::Component
{
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};

/** Holds keyboard modifiers for one scope. The controls read them as "now", not from the event. */
struct HeldKeys
{
    explicit HeldKeys (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~HeldKeys() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, int buttonFlags = juce::ModifierKeys::leftButtonModifier,
                                 juce::Point<float> downPos = {}, int clicks = 1)
{
    static juce::int64 tick = 0;   // distinct event times: the slider ignores a repeated wheel time
    const auto now = juce::Time (juce::Time::currentTimeMillis() + (++tick));
    return { juce::Desktop::getInstance().getMainMouseSource(), pos,
             juce::ModifierKeys (buttonFlags).withFlags (juce::ModifierKeys::currentModifiers.withoutMouseButtons().getRawFlags()),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
             downPos, now, clicks, pos != downPos };
}

inline bool interceptsClicks (juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self || children;
}

inline juce::MouseWheelDetails wheelOf (float dx, float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

/** Runs the message loop (timers, animations, async messages) for about `ms` milliseconds. */
inline void runFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop until `done()` holds or `limitMs` passed; returns the milliseconds it took. */
template <typename Predicate>
int runUntil (Predicate done, int limitMs = 3000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! done() && juce::Time::getMillisecondCounter() - start < (juce::uint32) limitMs)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return (int) (juce::Time::getMillisecondCounter() - start);
}

inline bool canShowMenus() { return testdisplay::canShowWindows(); }

/** Closes any menu a test opened and lets it go away. Returns whether one was open. */
inline bool dismissMenus()
{
    canShowMenus();
    const auto wasOpen = juce::PopupMenu::dismissAllActiveMenus();
    runFor (50);
    return wasOpen;
}

/** The menu's items, depth first, as "id:text" (ticked "*", with an icon " (icon)"; sub-menus as
    ">text", separators as "-"). */
inline juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            out.add ("-");
        else if (item.subMenu != nullptr)
        {
            out.add (">" + item.text);
            for (auto& line : describeMenu (*item.subMenu))
                out.add ("  " + line);
        }
        else
            out.add (juce::String (item.itemID) + ":" + item.text + (item.isTicked ? "*" : "")
                     + (item.image != nullptr ? " (icon)" : ""));
    }
    return out;
}

} // namespace widgettest
