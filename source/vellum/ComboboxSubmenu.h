// The preset box of the top bar: a label with the current preset's name and, on a click, a menu
// of every preset in the presets folder, one sub-menu per sub-folder, and a last item that shows
// the folder in the file manager. Presets are numbered 1, 2, 3... in menu order, depth first.
// It loads nothing itself: a choice is reported by a change message, and the listener asks
// getPresetPath for the file. Message thread only.
#pragma once

#include "FolderRevealer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
    /** Shows the name of `text` (a path, or "Init") and makes its listed preset current. */
    void setPresetName (const juce::String& text, bool rebuildFirst);
    /** The current preset's path, or the empty text when none is current. */
    juce::String getPresetPath() const;

    void menuItemChosen (int id);
    void nextPreset();
    void previousPreset();

    const juce::PopupMenu& getMenu() const noexcept         { return presetMenu; }
    const juce::StringArray& getPresetPaths() const noexcept { return presetPaths; }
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
    void addFolder (juce::PopupMenu& menu, const juce::File& folder, int depth);
    void addPresets (juce::PopupMenu& menu, const juce::File& folder);
    void revealPresetsFolder();
    /** Ticks the current preset's item, so the menu shows what is current now. */
    void updateTicks();

    std::function<juce::File()> presetsFolder;
    FolderRevealer& revealer;

    juce::Label nameLabel;
    juce::PopupMenu presetMenu;
    juce::StringArray presetPaths;
    int nextItemId = 1;
    int currentItemId = 0;
    bool menuBuilt = false;

    // Real folders listed during the current rebuild; a folder link is followed only to a folder
    // not listed yet, so links to an ancestor or to each other cannot recurse without end.
    juce::StringArray listedFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboboxSubmenu)
};
} // namespace vellum
