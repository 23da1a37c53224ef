// The whole user interface at its base size of 900 x 445 (the editor scales it): the top bar, the
// row of six module panels, the master section, and the hidden overlays. It keeps the controls in
// step with the host by polling, turns lock messages into the processor's lock list, and rebuilds
// its controls when the shared skin images have been re-rendered. Message thread only.
#pragma once

#include "AboutWindow.h"
#include "Module.h"
#include "ModuleDecorations.h"
#include "ModuleSlots.h"
#include "notifications/NotificationWindow.h"
#include "notifications/VellumTopNotificationAmount.h"
#include "processor/ProductIdentity.h"
#include "vellum/ComboboxSubmenu.h"
#include "vellum/LoadingOverlay.h"
#include "vellum/VellumButton.h"
#include "vellum/VellumKnob.h"
#include "vellum/VellumTopBox.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

class GrainfoldProcessor;
class GrainfoldEditor;

class GrainfoldPluginWindow : public juce::Component,
                              public HostGestureForwarder,
                              public juce::ChangeListener,
                              public juce::ActionListener,
                              public juce::MultiTimer,
                              public juce::OpenGLRenderer
{
public:
    enum TimerId { refreshTimer = 0, lockRestoreTimer = 1 };
    static constexpr int lockRestoreDelayMs = 1000;
    static constexpr int dragSlideMs = 90;
    static constexpr int followSlideMs = 400;

    GrainfoldPluginWindow (GrainfoldProcessor&, GrainfoldEditor&);
    ~GrainfoldPluginWindow() override;

    // juce::Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}

    // Listeners
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerId) override;

    // juce::OpenGLRenderer: the context only accelerates the components' drawing.
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    // Module row (the slot rules live in ModuleSlots) ------------------------------------------
    void buildModuleStrip();
    void reorderAfterDrag (Module* moved, bool commit);
    void layoutModules (bool commit, int ms);
    void followProcessorOrder();
    void placeModulesFromOrder();
    ModuleSlots& getSlots() noexcept { return slots; }
    Indicator& getIndicator() noexcept { return indicator; }
    const std::array<Module*, ModuleSlots::numModules>& getModules() const noexcept { return modules; }
    Module& getModule (int id) const noexcept { return *modules[(std::size_t) id]; }

    // Top bar ------------------------------------------------------------------------------------
    void loadIcons();
    void buildTopBar();

    // Actions ------------------------------------------------------------------------------------
    /** Fades the About box in. */
    void showAboutWindow();
    /** Gives every control that is not locked a random value and, when the modules may move, the
        modules a random order. */
    void randomize();

    // Locks --------------------------------------------------------------------------------------
    void storeParameterLocks();

    // Skin ---------------------------------------------------------------------------------------
    /** Re-renders the shared skin images with the processor's brightness and contrast. */
    void applySkinAdjustments();
    void showLoadingOverlay();
    std::function<void()> whenSkinReady();
    void onSkinImagesReady();

    /** The links menu's web addresses, in menu order (program constants). */
    static const juce::StringArray& linkAddresses();

    // Preset actions of the top bar ----------------------------------------------------------------
    void selectPreviousPreset();
    void selectNextPreset();
    /** Opens the save dialog; its completion is onSavePresetChosen. */
    void savePresetAs();
    /** The file the save dialog opens on: `shown` to the dialog, `exact` as the file system names
        it (empty when the dialog opens on no preset file). */
    struct SaveOffer
    {
        juce::File shown;
        vellum::PresetPaths::NativePath exact;
    };
    /** Saves to the chosen file (".mwp" added when missing); an empty file is a cancelled dialog.
        The very file offered is the offered preset, saved over by its exact name. */
    void onSavePresetChosen (const juce::File& chosen, const SaveOffer& offer);
    /** Asks before deleting the current preset; its completion is onDeletePresetConfirmed. */
    void deleteCurrentPreset();
    /** Deletes the preset the user was asked about, when confirmed and still a preset file, says
        why when that file cannot be removed, and rebuilds the preset menu a second later. */
    void onDeletePresetConfirmed (int result, const vellum::PresetPaths::NativePath& askedFile);

    /** The folder text looked for in the current preset's path: a preset outside such a folder is
        offered as the file to save over. */
    static constexpr const char* factoryFolderFragment = "factory";
    static constexpr const char* presetExtension = ".mwp";

    // Options menu ----------------------------------------------------------------------------------
    /** The 13 brightness and contrast steps of the skin sub-menus, -30 % to +30 %. */
    static constexpr int numSkinSteps = 13;
    static const std::array<std::pair<const char*, float>, numSkinSteps>& skinSteps();

    void buildOptionsMenu();
    void showOptionsMenu();
    void toggleAllowModulesToMove();
    void toggleVinylEnvelope();
    void onCopySettings();
    void onPasteSettings();
    /** Writes the opposite of `shownValue`, the state the menu item showed when it was built. */
    void toggleNotifications (bool shownValue);
    void toggleLeftHandedMouse();
    void toggleAccelerateGui();
    void setBrightnessStep (float value);
    void setContrastStep (float value);
    void resetBrightnessContrast();
    void setWindowScale (double scale);
    void openWebPage();
    /** The component the OpenGL context is attached to, or null. */
    juce::Component* getOpenGLTarget() const noexcept { return openGLContext.getTargetComponent(); }

    juce::PopupMenu linksMenu;
    juce::PopupMenu optionsMenu;
    vellum::LoadingOverlay loadingOverlay;

    CompressorModule compressorModule;
    DistortionModule distortionModule;
    ReverbModule reverbModule;
    TiltModule tiltModule;
    VinylModule vinylModule;
    SamplerModule samplerModule;
    Indicator indicator;
    vellum::NotificationWindow notificationWindow;
    AboutWindow aboutWindow;

    // Top bar
    juce::ImageComponent background;
    juce::Image prevOn, prevOff, nextOn, nextOff, saveOn, saveOff, deleteOn, deleteOff,
                randomOn, randomOff, bellOn, bellOff, moreOn, moreOff, bypassOn, bypassOff;
    juce::Label pluginName;
    std::unique_ptr<juce::Drawable> logo;
    vellum::VellumTopBox presetGroupBox, globalGroupBox;
    vellum::VellumTopNotificationAmount badge;
    vellum::ComboboxSubmenu presetBox;
    vellum::VellumButton linksButton, prevButton, nextButton, saveButton, deleteButton, randomizerButton,
                         notificationsButton, optionsButton, bypassButton;

    // Master section
    juce::Array<vellum::VellumKnob*> windowKnobs;
    vellum::VellumKnob gainKnob { "gainKnob" }, mixKnob { "mixKnob" };
    juce::Array<vellum::VellumButton*> windowButtons;
    juce::OwnedArray<juce::Label> switchLabels, knobLabels, titleLabels, scaleLabels;

    juce::Random random;

    /** The save dialog while it is open (and the last one until the next save). */
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    void restoreLocks (bool windowControlsOnly);
    void setAllLocks (bool lock);
    void refreshOverlays();
    void syncWindowControls();
    void showLinksMenu();
    void savePresetTo (const vellum::PresetPaths::NativePath& file);

    /** Calls the functions for every control in lock order: window knobs, window buttons, then each
        panel's knobs and buttons from compressor to sampler. */
    void forEachControl (const std::function<void (vellum::VellumKnob&)>& onKnob,
                         const std::function<void (vellum::VellumButton&)>& onButton);

    ModuleSlots slots;
    std::array<Module*, ModuleSlots::numModules> modules;

    ProductIdentity settings;
    GrainfoldProcessor& processor;
    GrainfoldEditor& editor;

    /** The lock text the controls show: what this window last stored or restored. A different text
        in the processor means a host state load; the controls then take it over. */
    juce::String shownLockText;

    juce::OpenGLContext openGLContext;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GrainfoldPluginWindow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainfoldPluginWindow)
};
