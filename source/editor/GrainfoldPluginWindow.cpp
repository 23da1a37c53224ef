/*
 * Builds and runs the plug-in's whole interface at its base size. The constructor styles the fixed
 * parts and builds the top bar and the module row; when the shared skin images are not ready, it
 * shows a loading overlay until onSkinImagesReady builds both again. A repeating refresh timer
 * keeps the master controls, module order, on-switch overlays and lock text in step with the
 * processor, and a one-shot timer restores the stored locks to every control a second after the
 * row is built. Module drags, host order changes and preset loads all end in layoutModules or
 * placeModulesFromOrder, which move panels to the bounds the slots give. Lock menu messages gather
 * every control's lock into the processor's "|"-joined lock text.
 */
#include "GrainfoldPluginWindow.h"

#include "GrainfoldEditor.h"
#include "PlatformActions.h"
#include "processor/GrainfoldProcessor.h"
#include "processor/SafeXml.h"
#include "vellum/ParameterLock.h"
#include "vellum/SharedData.h"
#include "vellum/VellumKnobBubbles.h"
#include "vellum/VellumLookAndFeel.h"

void styleModuleLabels (juce::Component& parent, juce::OwnedArray<juce::Label>& titles,
                        juce::OwnedArray<juce::Label>& knobNames, juce::OwnedArray<juce::Label>& switches,
                        juce::OwnedArray<juce::Label>& scales);

namespace
{
// Indexes passed to processor.getParameterAt for the two master knobs.
constexpr int gainParameter = 24;
constexpr int mixParameter = 23;
// Base-size positions: both master knobs share one x, with gain 105 px above mix.
constexpr int masterKnobX = 777, gainKnobY = 67, mixKnobY = 172;
// Names are cut to this length both when locks are stored and when they are matched, so the two
// sides compare equal.
constexpr int maxNameLength = 50;
constexpr int loadingDotsMs = 350;

juce::String nameOf (juce::AudioProcessorParameter* parameter)
{
    // A null parameter gives an empty name instead of a crash.
    return parameter != nullptr ? parameter->getName (maxNameLength) : juce::String();
}
} // namespace

GrainfoldPluginWindow::GrainfoldPluginWindow (GrainfoldProcessor& p, GrainfoldEditor& e)
    : compressorModule (p, *this), distortionModule (p, *this), reverbModule (p, *this),
      tiltModule (p, *this), vinylModule (p, *this), samplerModule (p, *this),
      presetBox ([&p] { return p.identity.getPresetsFolder(); }),
      modules { &compressorModule, &distortionModule, &reverbModule, &tiltModule, &vinylModule, &samplerModule },
      settings (p.identity.productName, p.identity.makerName),
      processor (p), editor (e)
{
    // Cached as an image and transparent to clicks, so drags over the drop indicator still reach
    // the panels beneath it.
    indicator.setBufferedToImage (true);
    indicator.setInterceptsMouseClicks (false, false);
    loadingOverlay.setAlwaysOnTop (true);
    random.setSeedRandomly();
    presetBox.setCarriedForm (&SafeXml::carriableText);
    // The renderer callbacks are empty; attaching the context only moves the component drawing
    // onto OpenGL.
    openGLContext.setRenderer (this);
    openGLContext.setMultisamplingEnabled (true);

    // Both top-bar group boxes share one style and let clicks through to the buttons drawn over
    // them.
    for (auto* box : { &presetGroupBox, &globalGroupBox })
    {
        box->cornerSize = 3;
        box->fillColour = juce::Colour (0xff1f2020);
        box->lineColour = juce::Colour (0xff000000);
        box->outlineColour = juce::Colour (0xff1f2122);
        box->setInterceptsMouseClicks (false, false);
    }
    badge.setInterceptsMouseClicks (false, false);

    // Without OpenGL on the display the option stays off (attaching there would crash).
    if (settings.getGlobalBool ("MW-AccelerateGUI", false) && editorplatform::display().offersOpenGL())
        openGLContext.attachTo (*this);

    // Every child bound below is at this base size; the editor scales the whole component.
    setSize (GrainfoldEditor::baseWidth, GrainfoldEditor::baseHeight);
    setOpaque (true);

    // Icons come before the top bar that uses them, and the module row comes last because it lays
    // out its labels from the knobs' finished bounds.
    loadIcons();
    buildTopBar();
    buildModuleStrip();

    auto& vellumLook = processor.getVellumLookAndFeel();
    linksMenu.setLookAndFeel (&vellumLook);
    optionsMenu.setLookAndFeel (&vellumLook);

    // The refresh period comes from the processor; timerCallback tells this timer from the lock
    // timer by id.
    startTimer (refreshTimer, processor.guiRefreshMs);

    // The three overlays are hidden children covering the whole window, added after the panels so
    // they stack above them.
    addChildComponent (aboutWindow);
    aboutWindow.setBounds (getLocalBounds());
    addChildComponent (notificationWindow);
    notificationWindow.setBounds (getLocalBounds());
    addChildComponent (loadingOverlay);
    loadingOverlay.setBounds (getLocalBounds());

    // The look and feel must be set before buildOptionsMenu, which takes the gear icon's colour
    // from findColour.
    setLookAndFeel (&vellumLook);
    buildOptionsMenu();

    // The first window of a session may open while the skin is still being decoded: the controls
    // above were built without images, and are built again once the set is ready.
    if (! processor.getSharedData().callWhenReady (whenSkinReady()))
        showLoadingOverlay();
}

GrainfoldPluginWindow::~GrainfoldPluginWindow()
{
    // Both timers stop first so that no callback can run against members that are being destroyed.
    stopTimer (refreshTimer);
    stopTimer (lockRestoreTimer);
    // Look-and-feel pointers are cleared before the look and feel, owned by the processor, can go
    // away.
    setLookAndFeel (nullptr);
    linksMenu.setLookAndFeel (nullptr);
    optionsMenu.setLookAndFeel (nullptr);
    // Detached while the component and its children still exist.
    openGLContext.detach();

    // Labels go before the panels and knobs they sit beside.
    switchLabels.clear();
    knobLabels.clear();
    titleLabels.clear();
    scaleLabels.clear();
}

// -- module row ------------------------------------------------------------------------------------

void GrainfoldPluginWindow::buildModuleStrip()
{
    // The slot x positions by module id; the gap before the last slot is about twice the others,
    // to leave room for the double-width panel.
    const int xs[] = { 25, 129, 233, 337, 441, 651 };

    for (int id = 0; id < ModuleSlots::numModules; ++id)
    {
        auto& panel = getModule (id);
        addAndMakeVisible (panel);
        panel.setBounds (xs[id], ModuleSlots::rowY,
                         id == ModuleSlots::vinylId ? ModuleSlots::vinylWidth : ModuleSlots::panelWidth,
                         ModuleSlots::panelHeight);
        // The window removes itself before adding itself again, so a rebuild after the skin is
        // ready does not register a second listener.
        panel.removeChangeListener (this);
        panel.addChangeListener (this);
        panel.removeActionListener (this);
        panel.addActionListener (this);
        panel.doubleWidth = id == ModuleSlots::vinylId;
        panel.setup();
    }
    // The identity order is laid down first, and placeModulesFromOrder below then applies the
    // processor's order.
    slots.placeFromOrder ({ 0, 1, 2, 3, 4, 5 });

    for (auto* panel : modules)
        panel->movable = processor.allowModulesToMove;

    addChildComponent (indicator);
    indicator.setAlwaysOnTop (true);

    placeModulesFromOrder();
    refreshOverlays();

    auto& images = processor.getSharedData();
    // The grey knob image is fetched on each build, so a rebuild after skin rendering picks up the
    // new image.
    const auto grey = images.getImage (SharedData::knobGrey);
    for (auto [knob, parameter, y] : { std::tuple { &gainKnob, gainParameter, gainKnobY },
                                       std::tuple { &mixKnob, mixParameter, mixKnobY } })
    {
        // Added only once, so rebuilding does not list a knob twice.
        windowKnobs.addIfNotAlreadyThere (knob);
        addAndMakeVisible (knob);
        knob->setup (processor.getParameterAt (parameter), grey, Module::filmstripFrames, masterKnobX, y);
    }

    for (auto* knob : windowKnobs)
    {
        listenToKnob (*knob, *this);
        knob->updateLayout();
        knob->bubbleOffsetX = 1.0f;
        // Places the value bubble above the knob: for a 60 px knob the offset is -(32 + 60) = -92.
        knob->bubbleOffsetY = -(32.0f + (float) knob->getHeight());
    }

    for (auto* button : windowButtons)
        listenToButton (*button, *this);

    // Only the master controls are locked at once; the panels' locks follow when lockRestoreTimer
    // fires one second later.
    restoreLocks (true);
    startTimer (lockRestoreTimer, lockRestoreDelayMs);

    for (auto* knob : windowKnobs)
        knob->leftHandedMouse = processor.leftHandedMouse;
    for (auto* button : windowButtons)
        button->leftHandedMouse = processor.leftHandedMouse;

    // Labels are recreated on every build, so clearing first stops a rebuild from stacking a
    // second copy.
    switchLabels.clear();
    knobLabels.clear();
    titleLabels.clear();
    scaleLabels.clear();

    const auto addLabel = [] (juce::OwnedArray<juce::Label>& list, const char* text, juce::Rectangle<int> bounds)
    {
        // The list owns the new label; its bounds are set through the pointer that add returns.
        list.add (new juce::Label (juce::String(), text))->setBounds (bounds);
    };

    // Placed 37 px above the bottom edge, which is y = 408 at the base height of 445.
    addLabel (titleLabels, "MASTER", { 753, getHeight() - 37, 122, 22 });
    for (auto [knob, name, low, high] : { std::tuple { &gainKnob, "GAIN", "-inf", "0dB" },
                                          std::tuple { &mixKnob, "MIX", "0%", "100%" } })
    {
        const auto k = knob->getBounds();
        // The name label is 20 px wider than the knob and starts 14 px above it; the range labels
        // below sit at its lower corners.
        addLabel (knobLabels, name, { k.getX() - 10, k.getY() - 14, k.getWidth() + 20, 22 });
        addLabel (scaleLabels, low, { k.getX() - 12, k.getBottom() - 10, 40, 20 });
        addLabel (scaleLabels, high, { k.getRight() - 25, k.getBottom() - 10, 40, 20 });
    }

    styleModuleLabels (*this, titleLabels, knobLabels, switchLabels, scaleLabels);
}

void GrainfoldPluginWindow::reorderAfterDrag (Module* moved, bool commit)
{
    // Running slides are cancelled and jump to their ends (true) so the panels stand where the
    // slots last put them before the new order is worked out.
    for (auto* panel : modules)
        if (panel->animator.isAnimating())
            panel->animator.cancelAllAnimations (true);

    // A null panel is passed on as id -1.
    slots.reorderAfterDrag (moved != nullptr ? moved->getModuleId() : -1);
    layoutModules (commit, dragSlideMs);
}

void GrainfoldPluginWindow::layoutModules (bool commit, int ms)
{
    for (int id : { 4, 0, 1, 2, 3, 5 })
    {
        auto& panel = getModule (id);
        // The panel being dragged is skipped so it keeps following the mouse.
        if (panel.dragging)
            continue;

        const auto b = slots.targetBounds (id);
        const juce::Rectangle<int> target { b.x, b.y, b.width, b.height };

        // A panel already standing at its place is left alone; a proxy would look the same.
        if (panel.getBounds() == target && ! panel.animator.isAnimating())
            continue;

        panel.animator.cancelAllAnimations (true);
        // Slides the panel to its slot at full opacity over ms milliseconds, through a proxy, at
        // constant speed.
        panel.animator.animateComponent (&panel, target, 1.0f, ms, true, 1.0, 1.0);
    }

    slots.rebuildTable();

    // Only a committed layout writes the displayed order back to the processor.
    if (commit)
        processor.setModuleOrder (slots.getDisplayedOrder());
}

void GrainfoldPluginWindow::followProcessorOrder()
{
    // A host change waits while any panel is being dragged, and is picked up on a later refresh.
    for (auto* panel : modules)
        if (panel->dragging)
            return;

    const auto order = processor.getModuleOrder();
    if (order == slots.getDisplayedOrder())
        return;

    // Only a change that the slots accept starts the 400 ms slide.
    if (slots.followOrder (order))
        layoutModules (true, followSlideMs);
}

void GrainfoldPluginWindow::placeModulesFromOrder()
{
    slots.placeFromOrder (processor.getModuleOrder());

    for (auto* panel : modules)
    {
        // Unlike layoutModules, every panel jumps to its slot without animation.
        panel->animator.cancelAllAnimations (true);
        const auto b = slots.targetBounds (panel->getModuleId());
        panel->setBounds (b.x, b.y, b.width, b.height);
    }
}

void GrainfoldPluginWindow::refreshOverlays()
{
    for (auto* panel : modules)
        if (auto* parameter = processor.getParameterAt (panel->getOnSwitchParameter()))
            panel->disabledOverlay.setVisible (parameter->getValue() <= 0.5f);
}

// -- polling -------------------------------------------------------------------------------------

void GrainfoldPluginWindow::syncWindowControls()
{
    for (auto* knob : windowKnobs)
        knob->syncFromParameter();
    for (auto* button : windowButtons)
        button->syncFromParameter();
}

void GrainfoldPluginWindow::timerCallback (int timerId)
{
    if (timerId == refreshTimer)
    {
        // On each refresh tick the controls, order, overlays and notification button are brought
        // into line with the processor.
        syncWindowControls();
        followProcessorOrder();
        refreshOverlays();
        notificationsButton.setToggleState (notificationWindow.isVisible(), juce::dontSendNotification);

        // A host state load replaced the lock list while the window was open: show it.
        if (! isTimerRunning (lockRestoreTimer) && processor.getParameterLockText() != shownLockText)
        {
            // Everything is unlocked first so that names dropped from the list lose their lock;
            // restoreLocks only ever locks.
            setAllLocks (false);
            restoreLocks (false);
            shownLockText = processor.getParameterLockText();
        }
    }
    else if (timerId == lockRestoreTimer)
    {
        // Stopped at once, so the delayed restore runs only one time.
        stopTimer (lockRestoreTimer);
        restoreLocks (false);
        shownLockText = processor.getParameterLockText();
    }
}

// -- controls ------------------------------------------------------------------------------------

void GrainfoldPluginWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &presetBox)
        return;

    // The file listed, by its exact name: its text may name another file. None names no preset.
    processor.loadExactPresetFile (presetBox.getPresetFile());

    syncWindowControls();
    followProcessorOrder();
}

void GrainfoldPluginWindow::mouseDown (const juce::MouseEvent&)
{
    // Any click on the window closes the master knobs' value bubbles after 100 ms.
    for (auto* knob : windowKnobs)
        if (auto* bubble = knob->getValueBubble())
            bubble->closeAfter (100);
}

// -- locks ---------------------------------------------------------------------------------------

void GrainfoldPluginWindow::forEachControl (const std::function<void (vellum::VellumKnob&)>& onKnob,
                                            const std::function<void (vellum::VellumButton&)>& onButton)
{
    for (auto* knob : windowKnobs)
        onKnob (*knob);
    for (auto* button : windowButtons)
        onButton (*button);

    for (auto* panel : modules)
    {
        for (auto* knob : panel->knobs)
            onKnob (*knob);
        for (auto* button : panel->buttons)
            onButton (*button);
    }
}

void GrainfoldPluginWindow::restoreLocks (bool windowControlsOnly)
{
    // A copy of the stored names; controls whose parameter name is in it are locked.
    const auto stored = processor.getParameterLockList();

    const auto lockKnob = [&stored] (vellum::VellumKnob& knob)
    {
        if (knob.getParameter() != nullptr && stored.contains (nameOf (knob.getParameter())))
            knob.setLocked (true);
    };
    const auto lockButton = [&stored] (vellum::VellumButton& button)
    {
        if (button.getParameter() != nullptr && stored.contains (nameOf (button.getParameter())))
        {
            button.locked = true;
            // The lock icon is shown only on buttons that have a lock menu.
            if (button.lockMenuEnabled)
                button.getLockIcon().setVisible (true);
        }
    };

    if (windowControlsOnly)
    {
        for (auto* knob : windowKnobs)
            lockKnob (*knob);
        for (auto* button : windowButtons)
            lockButton (*button);
        return;
    }

    forEachControl (lockKnob, lockButton);
}

void GrainfoldPluginWindow::setAllLocks (bool lock)
{
    forEachControl ([lock] (vellum::VellumKnob& knob) { knob.setLocked (lock); },
                    [lock] (vellum::VellumButton& button)
                    {
                        // A button without a lock menu (the master bypass) stays locked.
                        button.locked = lock || ! button.lockMenuEnabled;
                        if (button.lockMenuEnabled)
                            button.getLockIcon().setVisible (lock);
                    });
}

void GrainfoldPluginWindow::actionListenerCallback (const juce::String& message)
{
    // Each lock message ends in storeParameterLocks, so the processor's text always follows what
    // the controls show.
    if (message == vellum::ParameterLock::updateMessage)
        storeParameterLocks();
    else if (message == vellum::ParameterLock::lockAllMessage)
    {
        setAllLocks (true);
        storeParameterLocks();
    }
    else if (message == vellum::ParameterLock::unlockAllMessage)
    {
        setAllLocks (false);
        storeParameterLocks();
    }
}

void GrainfoldPluginWindow::storeParameterLocks()
{
    // The stored locks reach the panels only at the delayed restore: run it now, or a change made
    // before it would drop them.
    if (isTimerRunning (lockRestoreTimer))
        timerCallback (lockRestoreTimer);

    // For example, two locked controls named A and B give the text "A|B".
    juce::StringArray list;
    forEachControl ([&list] (vellum::VellumKnob& knob)
                    {
                        if (knob.getParameter() != nullptr && knob.locked)
                            list.add (nameOf (knob.getParameter()));
                    },
                    [&list] (vellum::VellumButton& button)
                    {
                        if (button.getParameter() != nullptr && button.locked)
                            list.add (nameOf (button.getParameter()));
                    });

    // Storing the same text here stops the refresh tick from taking this window's own change for a
    // host state load.
    shownLockText = list.joinIntoString ("|");
    processor.setParameterLockText (shownLockText);
}

// -- skin ----------------------------------------------------------------------------------------

void GrainfoldPluginWindow::applySkinAdjustments()
{
    // The overlay is shown before rendering starts and is hidden again by onSkinImagesReady.
    showLoadingOverlay();
    processor.getSharedData().updateImages (processor.brightness, processor.contrast, whenSkinReady());
}

void GrainfoldPluginWindow::showLoadingOverlay()
{
    loadingOverlay.setVisible (true);
    // The overlay's timer animates its dots every 350 ms.
    loadingOverlay.startTimer (loadingDotsMs);
}

// The completion arrives on the message thread; a closed editor is simply skipped.
std::function<void()> GrainfoldPluginWindow::whenSkinReady()
{
    return [safeThis = juce::Component::SafePointer<GrainfoldPluginWindow> (this)]
    {
        if (safeThis != nullptr)
            safeThis->onSkinImagesReady();
    };
}

void GrainfoldPluginWindow::onSkinImagesReady()
{
    JUCE_ASSERT_MESSAGE_THREAD
    buildTopBar();
    buildModuleStrip();
    loadingOverlay.stopTimer();
    loadingOverlay.setVisible (false);
}
