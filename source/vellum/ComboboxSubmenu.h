// The preset box of the top bar: a label with the current preset's name and, on a click, a menu
// of every preset in the presets folder, one sub-menu per sub-folder, and a last item that shows
// the folder in the file manager. Presets are numbered 1, 2, 3... in menu order, depth first.
// It loads nothing itself: a choice is reported by a change message, and the listener asks
// getPresetFile for the file. Message thread only.
#pragma once

#include "FolderRevealer.h"
#include "PresetPaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vellum
{
class ComboboxSubmenu : public juce::Component,
                        public juce::ChangeBroadcaster,
                        private juce::Timer
{
public:
    static constexpr int openFolderItemId = 99999;
    /** The last id a preset can have: the one below "Open presets folder". */
    static constexpr int lastPresetId = openFolderItemId - 1;
    static constexpr int deferredRebuildMs = 1000;
    /** How many folder levels below the presets folder the menu lists. */
    static constexpr int maximumFolderDepth = 16;
    static constexpr const char* presetWildcard = "*.mwp";
    static constexpr const char* initPresetName = "Init";

    /** `presetsFolder` is asked for the folder at every rebuild (the settings store decides it);
        `revealer` shows that folder (the platform's file manager when null). */
    explicit ComboboxSubmenu (std::function<juce::File()> presetsFolder, FolderRevealer* revealer = nullptr);
    ~ComboboxSubmenu() override;

    void setLookAndFeelForAll (juce::LookAndFeel* lookAndFeel);

    /** Deferred: nothing is current and the menu is rebuilt in a second; otherwise rebuilt now. */
    void rebuildMenu (bool deferred);
    /** Shows the name of `text` (a path as a state carries it, or "Init") and makes the listed
        preset it names current: the one listed preset a state carries by that text; when several
        are carried so (a name the state could not hold as it is), none. */
    void setPresetName (const juce::String& text, bool rebuildFirst);
    /** Makes the listed preset of exactly this file current and shows its name (none is current
        when the file is not listed). */
    void setPresetFile (const PresetPaths::NativePath& file, bool rebuildFirst);
    /** How a state carries a path (the plug-in window gives the processor's XML-safe form); the
        text as it stands until set. */
    void setCarriedForm (std::function<juce::String (const juce::String&)> form);
    /** The current preset's path as text, or the empty text when none is current. */
    juce::String getPresetPath() const;
    /** The current preset's file exactly as the folder listed it; empty when none is current. */
    PresetPaths::NativePath getPresetFile() const;

    void menuItemChosen (int id);
    void nextPreset();
    void previousPreset();

    const juce::PopupMenu& getMenu() const noexcept         { return presetMenu; }
    const juce::StringArray& getPresetPaths() const noexcept { return presetPaths; }
    const std::vector<PresetPaths::NativePath>& getPresetFiles() const noexcept { return presetFiles; }
    int getCurrentItemId() const noexcept                    { return currentItemId; }
    int getNextItemId() const noexcept                       { return nextItemId; }
    bool isMenuBuilt() const noexcept                        { return menuBuilt; }
    juce::String getShownName() const                        { return nameLabel.getText(); }

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void resized() override;

private:
    void timerCallback() override;
    void rebuildNow();
    void addFolder (juce::PopupMenu& menu, const PresetPaths::NativePath& folder, int depth);
    void addPresets (juce::PopupMenu& menu, const PresetPaths::NativePath& folder);
    juce::String carriedFormOf (const juce::String& path) const;
    void revealPresetsFolder();
    /** Ticks the current preset's item, so the menu shows what is current now. */
    void updateTicks();

    std::function<juce::File()> presetsFolder;
    FolderRevealer& revealer;

    juce::Label nameLabel;
    juce::PopupMenu presetMenu;
    juce::StringArray presetPaths;
    // The file of each listed preset, as the file system names it (the same index as presetPaths,
    // whose text may name another file); every action on a listed preset uses this.
    std::vector<PresetPaths::NativePath> presetFiles;
    std::function<juce::String (const juce::String&)> carriedForm;
    int nextItemId = 1;
    int currentItemId = 0;
    bool menuBuilt = false;

    // Real folders listed during the current rebuild; a folder link is followed only to a folder
    // not listed yet, so links to an ancestor or to each other cannot recurse without end.
    std::vector<PresetPaths::NativePath> listedFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboboxSubmenu)
};
} // namespace vellum
