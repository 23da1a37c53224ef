// One panel of the module row: artwork, knobs, on-switch, printed labels and decorations. It turns
// its controls' input into host gestures, pulls host automation in every 60 ms, forwards its
// controls' lock messages to the plug-in window, and can be dragged to another place in the row.
// The six panel types differ only in their layout table. Message thread only.
#pragma once

#include "HostGestureForwarder.h"
#include "ModuleDecorations.h"
#include "vellum/SharedData.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace vellum { class VellumKnob; class VellumButton; }
class GrainfoldProcessor;
class GrainfoldPluginWindow;

class Module : public juce::Component,
               public HostGestureForwarder,
               public juce::ChangeBroadcaster,
               public juce::ActionListener,
               public juce::ActionBroadcaster,
               private juce::Timer
{
public:
    static constexpr int pollMs = 60;
    static constexpr int knobPoolSize = 19;
    static constexpr int buttonPoolSize = 7;
    static constexpr int titleStripHeight = 35;
    static constexpr int filmstripFrames = 129;

    /** One knob of a panel's layout: a scale label pair, or an icon pair (tilt, stereo). */
    struct KnobRow
    {
        int parameter, x, y;
        const char* name;
        const char* left;  int leftInset;
        const char* right; int rightInset;
        int scaleWidth;
        enum Icons { noIcons, tiltIcons, stereoIcons } icons = noIcons;
    };

    /** Everything that tells one panel type from another. */
    struct Layout
    {
        const char* title;
        SharedData::Role panel, knob;
        int firstPoolKnob;
        int onSwitchParameter;
        int switchX, switchY;
        std::vector<KnobRow> knobs;
    };

    /** The dimming overlay of a switched-off panel; it takes no clicks. */
    class ModuleDisabled : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        void resized() override { repaint(); }
    };

    Module (GrainfoldProcessor&, GrainfoldPluginWindow&, int moduleId);
    ~Module() override;

    /** Builds (or rebuilds, after a skin re-render) the panel at its current size. */
    virtual void setup() = 0;

    int getModuleId() const noexcept { return moduleId; }
    int getOnSwitchParameter() const noexcept { return onSwitchParameter; }

    // juce::Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Listeners
    void actionListenerCallback (const juce::String& message) override;

    /** Derives the drop slot from the panel's x (through the window's slot model). */
    void updateDropSlot();

    juce::ComponentAnimator animator;
    GrainfoldProcessor& processor;
    GrainfoldPluginWindow& pluginWindow;

    juce::ImageComponent background;
    juce::Array<vellum::VellumKnob*> knobs;
    juce::Array<vellum::VellumButton*> buttons;

    juce::OwnedArray<juce::Label> scaleLabels, switchLabels, knobLabels, titleLabels;

    DustBrackets dustBrackets;
    std::array<TiltIcon, 2> tiltIcons;
    std::array<Stereo, 2> stereoIcons;
    ModuleDisabled disabledOverlay;

    bool doubleWidth = false;
    bool movable = true;
    bool dragging = false;
    juce::ComponentDragger dragger;

protected:
    void setupFromLayout (const Layout&);
    void setupControls();
    void styleLabels();

private:
    void timerCallback() override;
    vellum::VellumKnob& poolKnob (int index);
    vellum::VellumButton& poolButton (int index);
    juce::Label& addLabel (juce::OwnedArray<juce::Label>& list, const juce::String& text, juce::Rectangle<int> bounds);

    const int moduleId;
    int onSwitchParameter = -1;
    std::array<std::unique_ptr<vellum::VellumKnob>, knobPoolSize> knobPool;
    std::array<std::unique_ptr<vellum::VellumButton>, buttonPoolSize> buttonPool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Module)
};

#define GRAINFOLD_MODULE_TYPE(Name, id)                                                          \
    class Name : public Module                                                                 \
    {                                                                                          \
    public:                                                                                    \
        Name (GrainfoldProcessor& p, GrainfoldPluginWindow& w) : Module (p, w, id) {}          \
        void setup() override;                                                                 \
    };

GRAINFOLD_MODULE_TYPE (CompressorModule, 0)
GRAINFOLD_MODULE_TYPE (DistortionModule, 1)
GRAINFOLD_MODULE_TYPE (ReverbModule, 2)
GRAINFOLD_MODULE_TYPE (TiltModule, 3)
GRAINFOLD_MODULE_TYPE (VinylModule, 4)
GRAINFOLD_MODULE_TYPE (SamplerModule, 5)

#undef GRAINFOLD_MODULE_TYPE
