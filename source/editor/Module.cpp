/*
 * Builds a module panel from a layout. Knobs come from a pool by consecutive index and the on
 * switch from a pool keyed by module id; all are wired to the panel as listener, labelled, and
 * covered by a dimming overlay. A timer copies parameter values into the controls every pollMs.
 * While the panel is movable, a drag slides it along its row: the window's slots pick a drop slot
 * and reorderAfterDrag places the panel, with the indicator shown until the mouse is released.
 */
#include "Module.h"

#include "GrainfoldPluginWindow.h"
#include "processor/GrainfoldProcessor.h"
#include "vellum/VellumButton.h"
#include "vellum/VellumKnob.h"
#include "vellum/VellumLookAndFeel.h"

namespace
{
const juce::Colour panelFill { 0xffcbced4 };
// Translucent, so the controls show through dimmed when the overlay is visible.
const juce::Colour overlayColour = juce::Colour (0xff66686b).withAlpha (0.22f);

struct LabelStyle
{
    float height;
    bool bold;
    juce::uint32 colour;
};

// Shared by the panels and the master section of the window.
const LabelStyle titleStyle { 18.0f, true, 0xff2b2d30 };
const LabelStyle knobStyle { 14.0f, false, 0xff252629 };
const LabelStyle switchStyle { 11.0f, false, 0xff28292c };
const LabelStyle scaleStyle { 10.0f, false, 0xff2b2d30 };

// Builds one font per group. Each label is made a visible child of parent and ignores the mouse,
// so clicks reach the controls beneath.
void applyStyle (juce::Component& parent, juce::OwnedArray<juce::Label>& list, const LabelStyle& style)
{
    const auto font = style.bold ? vellum::VellumLookAndFeel::boldFont (style.height)
                                 : vellum::VellumLookAndFeel::regularFont (style.height);
    for (auto* label : list)
    {
        parent.addAndMakeVisible (label);
        label->setJustificationType (juce::Justification::centred);
        label->setFont (font);
        label->setColour (juce::Label::textColourId, juce::Colour (style.colour));
        label->setInterceptsMouseClicks (false, false);
    }
}
} // namespace

// Styles the four label groups, each with its own look.
void styleModuleLabels (juce::Component& parent, juce::OwnedArray<juce::Label>& titles,
                        juce::OwnedArray<juce::Label>& knobNames, juce::OwnedArray<juce::Label>& switches,
                        juce::OwnedArray<juce::Label>& scales)
{
    applyStyle (parent, titles, titleStyle);
    applyStyle (parent, knobNames, knobStyle);
    applyStyle (parent, switches, switchStyle);
    applyStyle (parent, scales, scaleStyle);
}

// -- panel ---------------------------------------------------------------------------------------

void Module::ModuleDisabled::paint (juce::Graphics& g)
{
    g.fillAll (overlayColour);
}

// The decorations never change, so each is cached as an image and ignores the mouse. The timer
// starts at once, but ticks do nothing until setupFromLayout has filled the control lists.
Module::Module (GrainfoldProcessor& p, GrainfoldPluginWindow& w, int id)
    : processor (p), pluginWindow (w), moduleId (id)
{
    for (juce::Component* decoration : { (juce::Component*) &dustBrackets, (juce::Component*) &tiltIcons[0],
                                         (juce::Component*) &tiltIcons[1], (juce::Component*) &stereoIcons[0],
                                         (juce::Component*) &stereoIcons[1] })
    {
        decoration->setBufferedToImage (true);
        decoration->setInterceptsMouseClicks (false, false);
    }
    disabledOverlay.setBufferedToImage (true);

    setOpaque (true);
    startTimer (pollMs);
}

Module::~Module()
{
    // Stopping first means no tick can sync controls while the panel is being torn down.
    stopTimer();
    // Labels first: they are children, and the knobs' bubbles live in this panel.
    titleLabels.clear();
    knobLabels.clear();
    switchLabels.clear();
    scaleLabels.clear();
}

// Creates the knob at an index on first use; later rebuilds get the same knob back, so a control
// keeps its identity. The index must lie within the pool.
vellum::VellumKnob& Module::poolKnob (int index)
{
    auto& knob = knobPool[(std::size_t) index];
    if (knob == nullptr)
        knob = std::make_unique<vellum::VellumKnob> (juce::String());
    return *knob;
}

// Keyed by module id, so each module reuses its own on switch across rebuilds.
vellum::VellumButton& Module::poolButton (int index)
{
    auto& button = buttonPool[(std::size_t) index];
    if (button == nullptr)
        button = std::make_unique<vellum::VellumButton>();
    return *button;
}

// The list owns the label, which is not yet a child; styleLabels adds it to the panel.
juce::Label& Module::addLabel (juce::OwnedArray<juce::Label>& list, const juce::String& text,
                               juce::Rectangle<int> bounds)
{
    auto* label = list.add (new juce::Label (juce::String(), text));
    label->setBounds (bounds);
    return *label;
}

// Reads the panel's current size, so bounds must be set before calling. addIfNotAlreadyThere lets
// a rebuild reuse pooled controls without listing them twice.
void Module::setupFromLayout (const Layout& layout)
{
    const int w = getWidth();
    const int h = getHeight();
    auto& images = processor.getSharedData();

    onSwitchParameter = layout.onSwitchParameter;

    addAndMakeVisible (background);
    background.setImage (images.getImage (layout.panel));
    background.setBounds (0, 0, w, h);
    background.setInterceptsMouseClicks (false, false);

    if (doubleWidth)
    {
        addAndMakeVisible (dustBrackets);
        dustBrackets.setBounds (0, 3, w, 21);
    }

    const auto filmstrip = images.getImage (layout.knob);
    // Knobs take consecutive pool slots: with firstPoolKnob 4 and three rows, knobs 4, 5 and 6 are
    // used.
    int pool = layout.firstPoolKnob;
    for (const auto& row : layout.knobs)
    {
        auto& knob = poolKnob (pool++);
        knobs.addIfNotAlreadyThere (&knob);
        addAndMakeVisible (knob);
        knob.setup (processor.getParameterAt (row.parameter), filmstrip, filmstripFrames, row.x, row.y);
    }

    auto& onSwitch = poolButton (moduleId);
    buttons.addIfNotAlreadyThere (&onSwitch);
    addAndMakeVisible (onSwitch);
    onSwitch.setup (processor.getParameterAt (layout.onSwitchParameter), images.getImage (SharedData::switchOff),
                    images.getImage (SharedData::switchOn), layout.switchX, layout.switchY);

    // Runs after every knob and the switch are in the lists, so all of them get wired.
    setupControls();

    // The labels are rebuilt from scratch on each call.
    titleLabels.clear();
    knobLabels.clear();
    switchLabels.clear();
    scaleLabels.clear();

    // The title sits 35 pixels above the bottom edge; a panel 300 high puts it at y 265.
    addLabel (titleLabels, layout.title, { 0, h - 35, w, 22 });
    if (doubleWidth)
        addLabel (knobLabels, "DUST", { 0, -1, w, 18 });

    for (const auto& row : layout.knobs)
    {
        addLabel (knobLabels, row.name, { row.x - 10, row.y - 14, 95, 22 });

        // A row shows tilt icons, stereo icons, or left and right scale text under its knob, never
        // more than one of these.
        if (row.icons == KnobRow::tiltIcons)
        {
            addAndMakeVisible (tiltIcons[0]);
            tiltIcons[0].setBounds (row.x + 5, row.y + 69, 15, 12);
            tiltIcons[0].setTilt (-1);
            addAndMakeVisible (tiltIcons[1]);
            tiltIcons[1].setBounds (row.x + 56, row.y + 69, 15, 12);
            tiltIcons[1].setTilt (1);
        }
        else if (row.icons == KnobRow::stereoIcons)
        {
            addAndMakeVisible (stereoIcons[0]);
            stereoIcons[0].setBounds (row.x + 5, row.y + 71, 15, 12);
            stereoIcons[0].stereo = 0;
            stereoIcons[0].repaint();
            addAndMakeVisible (stereoIcons[1]);
            stereoIcons[1].setBounds (row.x + 53, row.y + 71, 15, 12);
            stereoIcons[1].stereo = 1;
            stereoIcons[1].repaint();
        }
        else
        {
            addLabel (scaleLabels, row.left, { row.x - row.leftInset, row.y + 65, row.scaleWidth, 20 });
            // The right scale label starts 75 pixels right of the knob's x, less rightInset.
            addLabel (scaleLabels, row.right, { row.x + 75 - row.rightInset, row.y + 65, row.scaleWidth, 20 });
        }
    }

    addLabel (switchLabels, "OFF", { layout.switchX - 30, layout.switchY - 3, 32, 20 });
    addLabel (switchLabels, "ON", { layout.switchX + 28, layout.switchY - 3, 32, 20 });

    styleLabels();
}

// Listening goes through remove-then-add, so calling this on every rebuild does not double the
// callbacks.
void Module::setupControls()
{
    for (auto* knob : knobs)
    {
        listenToKnob (*knob, *this);
        knob->bubbleOffsetX = 1.0f;
        knob->bubbleOffsetY = 2.0f;
        knob->updateLayout();
    }

    for (auto* button : buttons)
        listenToButton (*button, *this);

    // The left-handed setting is copied in on each setup.
    for (auto* knob : knobs)
        knob->leftHandedMouse = processor.leftHandedMouse;
    for (auto* button : buttons)
        button->leftHandedMouse = processor.leftHandedMouse;
}

void Module::styleLabels()
{
    styleModuleLabels (*this, titleLabels, knobLabels, switchLabels, scaleLabels);

    // A rebuild adds its labels last: the overlay must come back above them to dim them.
    addChildComponent (disabledOverlay);
    // Raised without taking focus. The overlay stays hidden until shown elsewhere, and it ignores
    // the mouse.
    disabledOverlay.toFront (false);
    disabledOverlay.setBounds (0, 0, getWidth(), getHeight());
    disabledOverlay.setInterceptsMouseClicks (false, false);
}

void Module::paint (juce::Graphics& g)
{
    g.fillAll (panelFill);
}

// -- controls ------------------------------------------------------------------------------------

void Module::actionListenerCallback (const juce::String& message)
{
    // Passes each control's action message on to this panel's own action listeners.
    sendActionMessage (message);
}

// Pulls the current parameter values into every knob and switch on each tick.
void Module::timerCallback()
{
    for (auto* knob : knobs)
        knob->syncFromParameter();
    for (auto* button : buttons)
        button->syncFromParameter();
}

// -- dragging ------------------------------------------------------------------------------------

void Module::mouseMove (const juce::MouseEvent& e)
{
    // The cursor marks the bottom title strip as the place to grab.
    setMouseCursor (e.y > getHeight() - titleStripHeight ? juce::MouseCursor::DraggingHandCursor
                                                        : juce::MouseCursor::NormalCursor);
}

void Module::updateDropSlot()
{
    // The drop slot is chosen from the panel's current x.
    pluginWindow.getSlots().updateDropSlot (moduleId, getX());
}

void Module::mouseDown (const juce::MouseEvent& e)
{
    if (! movable)
        return;

    dragger.startDraggingComponent (this, e);
    // The indicator is raised first and then the panel, so the dragged panel ends up above the
    // indicator.
    pluginWindow.getIndicator().toFront (false);
    toFront (true);
    dragging = true;
}

void Module::mouseDrag (const juce::MouseEvent& e)
{
    if (! movable || ! dragging)
        return;

    dragger.dragComponent (this, e, nullptr);
    // Pins the panel to the row's y and height, so a drag can only move it sideways.
    setBounds (getX(), ModuleSlots::rowY, getWidth(), ModuleSlots::panelHeight);
    updateDropSlot();
    // false while the drag is in progress; mouseUp passes true for the final placement.
    pluginWindow.reorderAfterDrag (this, false);

    auto& indicator = pluginWindow.getIndicator();
    indicator.setBounds (getBounds());
    indicator.setVisible (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void Module::mouseUp (const juce::MouseEvent&)
{
    if (! movable || ! dragging)
        return;

    // Cleared before the final reorder, so late drag events are ignored.
    dragging = false;
    updateDropSlot();
    pluginWindow.reorderAfterDrag (this, true);
    pluginWindow.getIndicator().setVisible (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}
