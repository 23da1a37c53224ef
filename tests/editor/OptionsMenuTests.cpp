// The options menu: its entries and ticks as one table, and what each item's action does to the
// settings files, the processor, the engine and the window.
#include "EditorFixture.h"
#include "PlatformRecorders.h"
#include "processor/SettingsTestSupport.h"

using namespace editortest;

namespace
{
// Index of the parameter that the clipboard test changes between copy and paste.
constexpr int gainParameter = 24;

/** One line per entry, sub-menu entries after their parent as "Parent/Entry"; " >" marks a
    sub-menu, " [x]" a tick, "---" a separator. */
void listEntries (const juce::PopupMenu& menu, const juce::String& prefix, juce::StringArray& lines)
{
    // Sub-menus are listed right after their parent line, with the parent's text and "/" as
    // prefix.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add (prefix + "---");
            continue;
        }

        juce::String line = prefix + item.text;
        if (item.subMenu != nullptr)
            line << " >";
        if (item.isTicked)
            line << " [x]";
        if (! item.isEnabled)
            line << " (disabled)";
        // A leaf with no action is marked, so a menu entry that does nothing shows up as a
        // difference in the expected lines.
        if (item.subMenu == nullptr && ! item.action)
            line << " (no action)";
        lines.add (line);

        if (item.subMenu != nullptr)
            listEntries (*item.subMenu, prefix + item.text + "/", lines);
    }
}

juce::String makerSetting (const char* key)
{
    // The file is parsed again on each call, so a value written by another instance is seen; a
    // missing or unreadable file gives an empty string.
    auto xml = juce::parseXML (testenv::makerSettingsFile());
    return xml != nullptr ? xml->getStringAttribute (key) : juce::String();
}

void setMakerSetting (const char* key, int value)
{
    auto xml = juce::parseXML (testenv::makerSettingsFile());
    // ASSERT in a void helper returns only from the helper, so the calling test goes on after a
    // failure.
    ASSERT_NE (xml, nullptr);
    xml->setAttribute (juce::Identifier (key), value);
    ASSERT_TRUE (xml->writeTo (testenv::makerSettingsFile(), {}));
}

struct OptionsMenu : EditorFixture
{
    juce::StringArray entries()
    {
        // The menu is rebuilt on each call, so ticks reflect the processor values at that moment;
        // tests call this before choose so the menu holds current state.
        window().buildOptionsMenu();
        juce::StringArray lines;
        listEntries (window().optionsMenu, {}, lines);
        return lines;
    }

    /** Runs the action of the entry at `path` ("Skin/Brightness/+10%"), as a click on it would. */
    void choose (const juce::String& path)
    {
        const juce::PopupMenu* menu = &window().optionsMenu;
        // Splitting on "/" breaks "Dust/Noise Envelope" in two, hence the special case below.
        auto names = juce::StringArray::fromTokens (path, "/", {});
        // "Dust/Noise Envelope" holds the separator itself.
        if (path.endsWith ("Dust/Noise Envelope"))
            names = { "Global Settings", "Dust/Noise Envelope" };

        for (int depth = 0; depth < names.size(); ++depth)
        {
            const juce::PopupMenu::Item* found = nullptr;
            // Every item at this level is checked and the last match wins, so two items with the
            // same text resolve to the later one.
            for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
                if (it.getItem().text == names[depth])
                    found = &it.getItem();

            ASSERT_NE (found, nullptr) << path;
            // Every name but the last must open a sub-menu, and the last must carry an action,
            // which is then called directly.
            if (depth + 1 < names.size())
            {
                ASSERT_NE (found->subMenu, nullptr) << path;
                menu = found->subMenu.get();
            }
            else
            {
                ASSERT_TRUE (found->action) << path;
                found->action();
            }
        }
    }

    void waitForSkin()
    {
        // Waits up to 500 × 20 ms, about 10 s, for the loading overlay to go.
        for (int i = 0; i < 500 && window().loadingOverlay.isVisible(); ++i)
            pump (20);
        ASSERT_FALSE (window().loadingOverlay.isVisible());
    }

    double productNumber (const char* key) { return productSetting (*processor, key).getDoubleValue(); }

    // Built with true for every test of this fixture, which the acceleration test treats as a
    // display that offers OpenGL.
    FixedDisplay display { true };
};
} // namespace

TEST_F (OptionsMenu, EntriesAndTicks)
{
    // Notifications and OpenGL are stored in the maker file, so they are set there before the
    // editor opens.
    setMakerSetting ("MW-pn1", 1);
    setMakerSetting ("MW-AccelerateGUI", 1);
    openEditor();
    processor->allowModulesToMove = false;
    processor->setVinylEnvelope (true);
    processor->leftHandedMouse = true;
    processor->brightness = 0.05f;
    processor->contrast = -0.3f;
    processor->windowScale = 1.0;

    juce::StringArray expected { "Global Settings >",
                                 "Global Settings/Allow Modules to Move",
                                 "Global Settings/---",
                                 "Global Settings/Dust/Noise Envelope [x]",
                                 "Global Settings/---",
                                 "---",
                                 "Clipboard >", "Clipboard/Copy Settings", "Clipboard/Paste Settings",
                                 "---",
                                 "Notifications [x]",
                                 "Left-Handed Mouse [x]",
                                 "---",
                                 "OpenGL Acceleration [x]",
                                 "Skin >" };
    for (const auto* sub : { "Brightness", "Contrast" })
    {
        expected.add (juce::String ("Skin/") + sub + " >");
        // A step is ticked only when its value equals the stored value exactly: 0.05 for
        // brightness, -0.3 for contrast.
        for (const auto& [label, value] : GrainfoldPluginWindow::skinSteps())
        {
            const bool ticked = juce::String (sub) == "Brightness" ? value == 0.05f : value == -0.3f;
            expected.add (juce::String ("Skin/") + sub + "/" + label + (ticked ? " [x]" : ""));
        }
    }
    expected.addArray ({ "Skin/---", "Skin/Reset",
                         "Window Size >", "Window Size/Small (75%)", "Window Size/Normal (100%) [x]",
                         "Window Size/Large (125%)",
                         "---",
                         "Visit Website", "About" });

    EXPECT_EQ (entries().joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // Only "Global Settings" carries an icon.
    juce::StringArray withIcon;
    // The true argument makes the iterator enter sub-menus, so no nested item may carry an icon
    // either.
    for (juce::PopupMenu::MenuItemIterator it (window().optionsMenu, true); it.next();)
        if (it.getItem().image != nullptr)
            withIcon.add (it.getItem().text);
    EXPECT_EQ (withIcon, juce::StringArray ("Global Settings"));
}

TEST_F (OptionsMenu, TicksFollowTheOptionValues)
{
    openEditor();

    struct SizeCase { double scale; const char* ticked; };
    // Scales up to 0.98 tick Small, 0.99 to 1.01 tick Normal and 1.02 and above tick Large, so 0.5
    // and 2.0 still tick one item.
    const SizeCase sizes[] = {
        { 0.5, "Small (75%)" }, { 0.98, "Small (75%)" }, { 0.99, "Normal (100%)" }, { 1.0, "Normal (100%)" },
        { 1.01, "Normal (100%)" }, { 1.02, "Large (125%)" }, { 2.0, "Large (125%)" },
    };
    for (const auto& c : sizes)
    {
        processor->windowScale = c.scale;
        juce::StringArray ticked;
        for (const auto& line : entries())
            if (line.startsWith ("Window Size/") && line.endsWith (" [x]"))
                ticked.add (line.fromFirstOccurrenceOf ("/", false, false).dropLastCharacters (4));
        EXPECT_EQ (ticked, juce::StringArray (c.ticked)) << c.scale;
    }

    struct StepCase { float brightness, contrast; const char* brightnessTick; const char* contrastTick; };
    const StepCase steps[] = {
        { 0.0f, 0.0f, "0%", "0%" },
        { -0.25f, 0.3f, "-25%", "+30%" },
        { 0.12f, -0.05f, nullptr, "-5%" },   // a value from an older file matches no step
    };
    for (const auto& c : steps)
    {
        processor->brightness = c.brightness;
        processor->contrast = c.contrast;
        processor->windowScale = 1.0;
        juce::StringArray ticked;
        for (const auto& line : entries())
            if (line.startsWith ("Skin/") && line.endsWith (" [x]"))
                ticked.add (line.dropLastCharacters (4));

        juce::StringArray expected;
        if (c.brightnessTick != nullptr)
            expected.add (juce::String ("Skin/Brightness/") + c.brightnessTick);
        expected.add (juce::String ("Skin/Contrast/") + c.contrastTick);
        EXPECT_EQ (ticked, expected) << c.brightness << " " << c.contrast;
    }
}

TEST_F (OptionsMenu, ModuleMovingAndTheEnvelopeReachSettingsAndEngine)
{
    openEditor();
    entries();

    // The option is on by default, so one choice turns it off, writes "0" and makes every panel
    // unmovable.
    choose ("Global Settings/Allow Modules to Move");
    EXPECT_FALSE (processor->allowModulesToMove);
    EXPECT_EQ (productSetting (*processor, "AllowModulesToMove"), "0");
    for (auto* panel : window().getModules())
        EXPECT_FALSE (panel->movable);

    // The envelope starts off, so the first choice turns it on and the second off; one block
    // passes each change to both vinyl channels of the engine.
    for (bool expected : { true, false })
    {
        entries();
        choose ("Global Settings/Dust/Noise Envelope");
        processOneBlock();
        EXPECT_EQ (productSetting (*processor, "VinylEnvelope"), expected ? "1" : "0");
        ASSERT_NE (processor->getEngine(), nullptr);
        EXPECT_EQ (processor->getEngine()->vinylL.getEnvelopeFollow(), expected);
        EXPECT_EQ (processor->getEngine()->vinylR.getEnvelopeFollow(), expected);
    }
}

TEST_F (OptionsMenu, TheEnvelopeBeforeTheFirstPrepareOnlySaves)
{
    // Replaces the fixture's prepared processor with one never prepared, so there is no engine yet
    // when the item is chosen.
    processor = std::make_unique<GrainfoldProcessor>();
    openEditor();
    entries();

    choose ("Global Settings/Dust/Noise Envelope");
    EXPECT_EQ (processor->getEngine(), nullptr);
    EXPECT_EQ (productSetting (*processor, "VinylEnvelope"), "1");

    // An engine made by the first prepare takes up the saved setting.
    processor->prepareToPlay (44100.0, 128);
    EXPECT_TRUE (processor->getEngine()->vinylL.getEnvelopeFollow());
}

TEST_F (OptionsMenu, NotificationsWriteTheOppositeOfWhatTheItemShowed)
{
    setMakerSetting ("MW-pn1", 1);
    openEditor();
    ASSERT_TRUE (entries().contains ("Notifications [x]"));

    // Another instance switches it off meanwhile, and sets an option of its own.
    setMakerSetting ("MW-pn1", 0);
    setMakerSetting ("MW-LHMouse", 1);
    choose ("Notifications");

    EXPECT_EQ (makerSetting ("MW-pn1"), "0");
    EXPECT_EQ (makerSetting ("MW-LHMouse"), "1");
    EXPECT_FALSE (entries().contains ("Notifications [x]"));
}

TEST_F (OptionsMenu, LeftHandedMouseReachesTheWindowsOwnControls)
{
    openEditor();
    entries();
    choose ("Left-Handed Mouse");

    EXPECT_TRUE (processor->leftHandedMouse);
    EXPECT_EQ (makerSetting ("MW-LHMouse"), "1");
    // The window's own controls take the new value at once, while the panels' knobs keep theirs
    // until their next setup.
    EXPECT_TRUE (window().gainKnob.leftHandedMouse);
    EXPECT_TRUE (window().mixKnob.leftHandedMouse);
    EXPECT_TRUE (window().bypassButton.leftHandedMouse);
    // The panels take it at their next setup.
    EXPECT_FALSE (window().getModule (0).knobs[0]->leftHandedMouse);
}

TEST_F (OptionsMenu, AcceleratedDrawingAttachesOnlyWhereTheDisplayOffersOpenGL)
{
    openEditor();

    // Offered: on attaches to the outermost component and writes 1; off detaches and writes 0.
    choose ("OpenGL Acceleration");
    EXPECT_TRUE (processor->accelerateGui);
    // The OpenGL target is the editor itself, the outermost component.
    EXPECT_EQ (window().getOpenGLTarget(), editor.get());
    EXPECT_EQ (makerSetting ("MW-AccelerateGUI"), "1");
    ASSERT_TRUE (entries().contains ("OpenGL Acceleration [x]"));
    choose ("OpenGL Acceleration");
    EXPECT_FALSE (processor->accelerateGui);
    EXPECT_EQ (window().getOpenGLTarget(), nullptr);
    EXPECT_EQ (makerSetting ("MW-AccelerateGUI"), "0");

    // Not offered: a stored "on" shows off, and choosing it leaves it off and the file as it was.
    FixedDisplay noOpenGL { false };
    setMakerSetting ("MW-AccelerateGUI", 1);
    // The plain line without " [x]" means the stored 1 shows as off.
    EXPECT_TRUE (entries().contains ("OpenGL Acceleration"));
    choose ("OpenGL Acceleration");
    EXPECT_FALSE (processor->accelerateGui);
    EXPECT_EQ (window().getOpenGLTarget(), nullptr);
    // The file keeps the 1 written before, since the choice changes nothing when OpenGL is not
    // offered.
    EXPECT_EQ (makerSetting ("MW-AccelerateGUI"), "1");

    // Nor does a new window attach for the stored "on".
    closeEditor();
    openEditor();
    EXPECT_EQ (window().getOpenGLTarget(), nullptr);
}

TEST_F (OptionsMenu, WindowSizesScaleTheEditorAndSave)
{
    openEditor();
    struct Case { const char* item; int width, height; double scale; };
    const Case cases[] = {
        { "Window Size/Large (125%)", 1125, 556, 1.25 },
        { "Window Size/Small (75%)", 675, 333, 0.75 },
        { "Window Size/Normal (100%)", 900, 445, 1.0 },
    };

    for (const auto& c : cases)
    {
        entries();
        // Sizes and WindowSize are checked right after the choice with no pump, so a menu choice
        // saves at once rather than after the resize delay.
        choose (c.item);
        EXPECT_EQ (editor->getWidth(), c.width) << c.item;
        EXPECT_EQ (editor->getHeight(), c.height) << c.item;
        EXPECT_DOUBLE_EQ (processor->windowScale, c.scale) << c.item;
        EXPECT_DOUBLE_EQ (productNumber ("WindowSize"), c.scale) << c.item;
    }
}

TEST_F (OptionsMenu, SkinStepsSaveAndReRender)
{
    openEditor();

    struct Case { const char* item; float brightness, contrast; };
    const Case cases[] = {
        { "Skin/Brightness/+10%", 0.1f, 0.0f },
        { "Skin/Contrast/-5%", 0.1f, -0.05f },
        { "Skin/Contrast/-5%", 0.1f, -0.05f },   // the ticked step again: saved and rendered anyway
        { "Skin/Reset", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        entries();
        choose (c.item);
        // The overlay shows after every choice, including a repeat of the ticked step; waitForSkin
        // below lets the render finish before the next one.
        EXPECT_TRUE (window().loadingOverlay.isVisible()) << c.item;
        EXPECT_EQ (processor->brightness, c.brightness) << c.item;
        EXPECT_EQ (processor->contrast, c.contrast) << c.item;
        EXPECT_NEAR (productNumber ("Brightness"), c.brightness, 1e-6) << c.item;
        EXPECT_NEAR (productNumber ("Contrast"), c.contrast, 1e-6) << c.item;
        waitForSkin();
    }
}

TEST_F (OptionsMenu, ClipboardWebPageAndAbout)
{
    // The recorders stand in for the clipboard and browser, so copies and opened links can be
    // counted.
    settingstest::RecordingClipboard clipboard;
    RecordingBrowser browser;
    openEditor();
    auto* gain = processor->getParameterAt (gainParameter);
    gain->setValue (0.2f);

    entries();
    choose ("Clipboard/Copy Settings");
    EXPECT_EQ (clipboard.copies, 1);
    gain->setValue (0.7f);
    // The gain changes to 0.7 after copying, so reading 0.2 again shows the paste came from the
    // copied state.
    choose ("Clipboard/Paste Settings");
    EXPECT_FLOAT_EQ (gain->getValue(), 0.2f);

    choose ("Visit Website");
    EXPECT_EQ (browser.opened, juce::StringArray (GrainfoldPluginWindow::linkAddresses()[0]));

    auto& about = window().aboutWindow;
    ASSERT_FALSE (about.isVisible());
    choose ("About");
    EXPECT_TRUE (about.isVisible());
    EXPECT_EQ (about.getBounds(), window().getLocalBounds()) << "it covers the whole window";
    // Right after opening, the alpha is still below 1; the pump below gives the fade time to
    // finish.
    EXPECT_LT (about.getAlpha(), 1.0f) << "it fades in";
    pump (120);
    EXPECT_EQ (about.getAlpha(), 1.0f) << "faded in after 35 ms";

    // One click outside the box closes it.
    about.mouseDown (mouseEvent (about, { 20.0f, 20.0f }));
    EXPECT_FALSE (about.isVisible());
}

TEST_F (OptionsMenu, ItemsDoNothingOnceTheEditorIsGone)
{
    openEditor();
    entries();
    // A copy of the menu outlives the editor, so its actions can still be run after the editor is
    // closed.
    const juce::PopupMenu menu = window().optionsMenu;
    closeEditor();

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().action)
            it.getItem().action();

    // Running every action after closing must neither write the setting nor clear the processor
    // flag.
    EXPECT_EQ (productSetting (*processor, "AllowModulesToMove"), "");
    EXPECT_TRUE (processor->allowModulesToMove);
}

TEST_F (OptionsMenu, TheDisplaysOwnAnswerDecides)
{
    // Whatever this machine's display offers (a test server may run without GLX), the option
    // follows it; the editor is not on screen, so no context is created either way.
    editorplatform::setDisplay (nullptr);
    const bool offered = editorplatform::display().offersOpenGL();

    openEditor();
    entries();
    choose ("OpenGL Acceleration");
    EXPECT_EQ (processor->accelerateGui, offered);
    EXPECT_EQ (window().getOpenGLTarget() != nullptr, offered);

    // Puts back the fixture's display in place of the machine's own, for the tests that follow.
    editorplatform::setDisplay (&display);
}
