// The options menu of the top bar. It is built afresh before every showing, so its ticks show the
// options as they are now; every item carries its action, and each action writes its option to
// the settings file at once. The actions reach the window through a SafePointer: a menu still
// open when the editor closes does nothing.
#include "GrainfoldPluginWindow.h"

#include "GrainfoldEditor.h"
#include "PlatformActions.h"
#include "processor/GrainfoldProcessor.h"

#include <BinaryData.h>

namespace
{
namespace key
{
// Keys in the global settings file; the constructor reads the acceleration key by the same text.
const juce::Identifier notifications ("MW-pn1");
const juce::Identifier leftHandedMouse ("MW-LHMouse");
const juce::Identifier accelerateGui ("MW-AccelerateGUI");
} // namespace key

// The three scales that the Window Size items set.
constexpr double smallScale = 0.75, normalScale = 1.0, largeScale = 1.25;

/** An item action that runs on the window while it exists. */
std::function<void()> onWindow (GrainfoldPluginWindow* window, std::function<void (GrainfoldPluginWindow&)> action)
{
    // The action is moved into the closure, and the SafePointer turns a call after the window has
    // gone into a no-op.
    return [safeWindow = juce::Component::SafePointer<GrainfoldPluginWindow> (window), action = std::move (action)]
    {
        if (auto* w = safeWindow.getComponent())
            action (*w);
    };
}
} // namespace

const std::array<std::pair<const char*, float>, GrainfoldPluginWindow::numSkinSteps>& GrainfoldPluginWindow::skinSteps()
{
    // Built once on first use; each label names its value as a percentage.
    static const std::array<std::pair<const char*, float>, numSkinSteps> steps { {
        { "-30%", -0.30f }, { "-25%", -0.25f }, { "-20%", -0.20f }, { "-15%", -0.15f }, { "-10%", -0.10f },
        { "-5%", -0.05f }, { "0%", 0.0f }, { "+5%", 0.05f }, { "+10%", 0.10f }, { "+15%", 0.15f },
        { "+20%", 0.20f }, { "+25%", 0.25f }, { "+30%", 0.30f },
    } };
    return steps;
}

void GrainfoldPluginWindow::buildOptionsMenu()
{
    // showOptionsMenu rebuilds the menu before every showing, so it is cleared first to avoid
    // stacking duplicate items.
    optionsMenu.clear();

    auto gear = juce::Drawable::createFromImageData (BinaryData::gear_svg, BinaryData::gear_svgSize);
    // If the SVG cannot be read, the submenu is added without an icon.
    if (gear != nullptr)
        gear->replaceColour (juce::Colours::black, findColour (juce::Label::textColourId));

    juce::PopupMenu global;
    global.addItem ("Allow Modules to Move", true, processor.allowModulesToMove,
                    onWindow (this, [] (GrainfoldPluginWindow& w) { w.toggleAllowModulesToMove(); }));
    global.addSeparator();
    global.addItem ("Dust/Noise Envelope", true, processor.getVinylEnvelope(),
                    onWindow (this, [] (GrainfoldPluginWindow& w) { w.toggleVinylEnvelope(); }));
    global.addSeparator();
    optionsMenu.addSubMenu ("Global Settings", global, true, std::move (gear));
    optionsMenu.addSeparator();

    juce::PopupMenu clipboard;
    clipboard.addItem ("Copy Settings", onWindow (this, [] (GrainfoldPluginWindow& w) { w.onCopySettings(); }));
    clipboard.addItem ("Paste Settings", onWindow (this, [] (GrainfoldPluginWindow& w) { w.onPasteSettings(); }));
    optionsMenu.addSubMenu ("Clipboard", clipboard);
    optionsMenu.addSeparator();

    // The file is reloaded so that a change made by another instance shows in the tick.
    settings.loadGlobalSettings();
    const bool notificationsOn = settings.getGlobalBool (key::notifications.toString(), true);
    // The shown state is captured: an item shown ticked (true) writes 0 when chosen.
    optionsMenu.addItem ("Notifications", true, notificationsOn,
                         onWindow (this, [notificationsOn] (GrainfoldPluginWindow& w) { w.toggleNotifications (notificationsOn); }));
    optionsMenu.addItem ("Left-Handed Mouse", true, processor.leftHandedMouse,
                         onWindow (this, [] (GrainfoldPluginWindow& w) { w.toggleLeftHandedMouse(); }));
    optionsMenu.addSeparator();

    // Another instance may have switched it; where the display cannot draw with OpenGL it stays off.
    processor.accelerateGui = settings.getGlobalBool (key::accelerateGui.toString(), false)
                           && editorplatform::display().offersOpenGL();
    optionsMenu.addItem ("OpenGL Acceleration", true, processor.accelerateGui,
                         onWindow (this, [] (GrainfoldPluginWindow& w) { w.toggleAccelerateGui(); }));

    juce::PopupMenu brightness, contrast;
    for (const auto& [label, value] : skinSteps())
    {
        const float v = value;
        // An exact float match works because these values are stored only from this table or reset
        // to 0, which matches "0%"; any other value ticks no step.
        brightness.addItem (label, true, v == processor.brightness,
                            onWindow (this, [v] (GrainfoldPluginWindow& w) { w.setBrightnessStep (v); }));
        contrast.addItem (label, true, v == processor.contrast,
                          onWindow (this, [v] (GrainfoldPluginWindow& w) { w.setContrastStep (v); }));
    }

    juce::PopupMenu skin;
    skin.addSubMenu ("Brightness", brightness);
    skin.addSubMenu ("Contrast", contrast);
    skin.addSeparator();
    skin.addItem ("Reset", onWindow (this, [] (GrainfoldPluginWindow& w) { w.resetBrightnessContrast(); }));
    optionsMenu.addSubMenu ("Skin", skin);

    const double scale = processor.windowScale;
    juce::PopupMenu size;
    // Ticks go by range, so a corner-dragged scale of 1.1 ticks Large, and a scale below 0.5 ticks
    // none.
    size.addItem ("Small (75%)", true, scale >= 0.5 && scale < 0.99,
                  onWindow (this, [] (GrainfoldPluginWindow& w) { w.setWindowScale (smallScale); }));
    size.addItem ("Normal (100%)", true, scale >= 0.99 && scale <= 1.01,
                  onWindow (this, [] (GrainfoldPluginWindow& w) { w.setWindowScale (normalScale); }));
    size.addItem ("Large (125%)", true, scale > 1.01 && scale <= 2.0,
                  onWindow (this, [] (GrainfoldPluginWindow& w) { w.setWindowScale (largeScale); }));
    optionsMenu.addSubMenu ("Window Size", size);
    optionsMenu.addSeparator();

    optionsMenu.addItem ("Visit Website", onWindow (this, [] (GrainfoldPluginWindow& w) { w.openWebPage(); }));
    optionsMenu.addItem ("About", onWindow (this, [] (GrainfoldPluginWindow& w) { w.showAboutWindow(); }));
}

void GrainfoldPluginWindow::showOptionsMenu()
{
    buildOptionsMenu();
    // The menu is shown asynchronously and the chosen item runs its own action.
    optionsMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton));
}

void GrainfoldPluginWindow::toggleAllowModulesToMove()
{
    const bool movable = ! processor.allowModulesToMove;
    processor.allowModulesToMove = movable;
    // The panels take the new setting at once, and saveProductOptions then writes it.
    for (auto* panel : modules)
        panel->movable = movable;
    processor.saveProductOptions();
}

void GrainfoldPluginWindow::toggleVinylEnvelope()
{
    // The audio thread hands the switch to both vinyl units at its next block (or the engine
    // takes it when it is built).
    processor.setVinylEnvelope (! processor.getVinylEnvelope());
    processor.saveProductOptions();
}

void GrainfoldPluginWindow::onCopySettings()
{
    processor.copySettingsToClipboard();
}

void GrainfoldPluginWindow::onPasteSettings()
{
    processor.pasteSettingsFromClipboard();
}

void GrainfoldPluginWindow::toggleNotifications (bool shownValue)
{
    // Reloaded before writing so the save keeps keys that other instances have written; the flag
    // is stored as 0 or 1.
    settings.loadGlobalSettings();
    settings.setGlobalInt (key::notifications, shownValue ? 0 : 1);
    settings.saveGlobalSettings();
}

void GrainfoldPluginWindow::toggleLeftHandedMouse()
{
    settings.loadGlobalSettings();
    processor.leftHandedMouse = ! processor.leftHandedMouse;
    settings.setGlobalInt (key::leftHandedMouse, processor.leftHandedMouse ? 1 : 0);
    settings.saveGlobalSettings();

    // The panels' controls take it when their setup next runs.
    for (auto* knob : windowKnobs)
        knob->leftHandedMouse = processor.leftHandedMouse;
    for (auto* button : windowButtons)
        button->leftHandedMouse = processor.leftHandedMouse;
}

void GrainfoldPluginWindow::toggleAccelerateGui()
{
    const bool accelerate = ! processor.accelerateGui;
    // Turning acceleration on is refused without OpenGL on the display, while turning it off
    // always goes through.
    if (accelerate && ! editorplatform::display().offersOpenGL())
        return;

    processor.accelerateGui = accelerate;
    settings.loadGlobalSettings();
    settings.setGlobalInt (key::accelerateGui, accelerate ? 1 : 0);
    settings.saveGlobalSettings();

    if (accelerate)
        openGLContext.attachTo (*getTopLevelComponent());
    else
        openGLContext.detach();
}

void GrainfoldPluginWindow::setBrightnessStep (float value)
{
    processor.brightness = value;
    // The option is saved before the images are re-rendered, which shows the loading overlay.
    processor.saveProductOptions();
    applySkinAdjustments();
}

void GrainfoldPluginWindow::setContrastStep (float value)
{
    processor.contrast = value;
    processor.saveProductOptions();
    applySkinAdjustments();
}

void GrainfoldPluginWindow::resetBrightnessContrast()
{
    // Zero for both is the "0%" step in each submenu.
    processor.brightness = 0.0f;
    processor.contrast = 0.0f;
    processor.saveProductOptions();
    applySkinAdjustments();
}

void GrainfoldPluginWindow::setWindowScale (double scale)
{
    // The editor resizes to the new scale before the options are saved.
    editor.setWindowScale (scale);
    processor.saveProductOptions();
}

void GrainfoldPluginWindow::openWebPage()
{
    // The web page is the first of the link addresses.
    editorplatform::browser().open (juce::URL (linkAddresses()[0]));
}
