/*
 * A label shows the current preset, and a click opens a popup menu of the presets folder, with
 * sub-folders as nested submenus and preset files as numbered items. rebuildNow scans the disk and
 * hands out item IDs from 1 in menu order, filling presetPaths and presetFiles so that ID n maps
 * to entry n-1. currentItemId is the ticked item; 0 or -1 means none. setPresetName and
 * setPresetFile match a name or a file against those lists. menuItemChosen, nextPreset and
 * previousPreset move the choice and send a change message.
 */
#include "ComboboxSubmenu.h"

#include "PresetPaths.h"

#include <algorithm>
#include <filesystem>

namespace vellum
{
namespace
{
constexpr float labelFontHeight = 14.0f;
constexpr juce::uint32 labelTextColour = 0xffd2d2d2;
constexpr int menuItemHeight = 24;
constexpr int menuColumns = 2;

namespace fs = std::filesystem;
using PresetPaths::NativePath;

// The folder's real path, links resolved, so that two routes to one folder compare equal.
NativePath realPathOf (const NativePath& folder)
{
    // A folder that cannot be resolved, such as a missing one, is compared by the path as given.
    std::error_code error;
    auto real = fs::canonical (folder, error);
    return error ? folder : real;
}

// True when `path` is `folder` or lies below it.
bool liesWithin (const NativePath& path, const NativePath& folder)
{
    // Whole components are compared, so /a/bc does not lie within /a/b. For the folder /a/b/ the
    // empty last part is skipped, and /a/b/c lies within it.
    auto p = path.begin();
    for (const auto& part : folder)
    {
        if (part.empty())   // a trailing separator
            continue;
        if (p == path.end() || *p != part)
            return false;
        ++p;
    }
    return true;
}

struct Child
{
    NativePath path;
    juce::String text;
};

// A folder's sub-folders (links to folders included) or its preset files, hidden ones included, in
// menu order. Names are read as the file system holds them, never through JUCE's path parsing.
// A preset is a regular file (a link to one included): a dangling link, a pipe or a device under
// a preset's name is no preset that could be chosen.
std::vector<Child> sortedChildren (const NativePath& folder, bool folders)
{
    std::vector<Child> children;
    std::error_code error;
    // A listing error ends the walk with what was gathered so far; entries the user may not read
    // are skipped.
    for (fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, error), end;
         ! error && it != end; it.increment (error))
    {
        std::error_code typeError;
        // A type that cannot be read counts as false, so the entry is left out.
        const bool listed = folders ? it->is_directory (typeError)
                                    : it->is_regular_file (typeError) && PresetPaths::hasPresetExtension (it->path().filename());
        if (listed)
            children.push_back ({ it->path(), PresetPaths::textOf (it->path()) });
    }

    std::sort (children.begin(), children.end(), [] (const Child& a, const Child& b)
               {
                   // A tie in PresetPaths::compare falls back to the native path, so the order is
                   // total and the same for the same folder contents.
                   const auto order = PresetPaths::compare (a.text, b.text);
                   return order != 0 ? order < 0 : a.path < b.path;
               });
    return children;
}
} // namespace

ComboboxSubmenu::ComboboxSubmenu (std::function<juce::File()> presetsFolderSource, FolderRevealer* folderRevealer)
    : presetsFolder (std::move (presetsFolderSource)),
      revealer (folderRevealer != nullptr ? *folderRevealer : FolderRevealer::platformDefault())
{
    addAndMakeVisible (nameLabel);
    nameLabel.setFont (juce::Font (labelFontHeight, juce::Font::plain));
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (labelTextColour));
    // Clicks pass through the label to this component, whose mouseDown opens the menu.
    nameLabel.setInterceptsMouseClicks (false, false);

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The menu uses this component's look and feel, and lookAndFeelChanged keeps the two in step.
    presetMenu.setLookAndFeel (&getLookAndFeel());
}

ComboboxSubmenu::~ComboboxSubmenu() = default;

void ComboboxSubmenu::setLookAndFeelForAll (juce::LookAndFeel* lookAndFeel)
{
    nameLabel.setLookAndFeel (lookAndFeel);
    presetMenu.setLookAndFeel (lookAndFeel);
}

void ComboboxSubmenu::lookAndFeelChanged()
{
    presetMenu.setLookAndFeel (&getLookAndFeel());
}

void ComboboxSubmenu::resized()
{
    nameLabel.setBounds (getLocalBounds());
}

//==============================================================================
void ComboboxSubmenu::rebuildMenu (bool deferred)
{
    if (deferred)
    {
        // Until the timer's rebuild, no item counts as chosen: getPresetPath and getPresetFile
        // return empty for -1.
        currentItemId = -1;
        startTimer (deferredRebuildMs);
        return;
    }

    rebuildNow();
}

void ComboboxSubmenu::timerCallback()
{
    rebuildNow();
    // The timer fires once: it is stopped after one rebuild.
    stopTimer();
}

void ComboboxSubmenu::rebuildNow()
{
    presetMenu.clear();
    presetPaths.clear();
    presetFiles.clear();
    // IDs restart at 1, so an ID held from before this rebuild may now name another preset.
    nextItemId = 1;

    const auto root = presetsFolder != nullptr ? presetsFolder() : juce::File();
    if (root != juce::File())
    {
        const auto folder = PresetPaths::nativeOf (root.getFullPathName());
        listedFolders.clear();
        // The root is entered as listed, so a link back to it is skipped; the list lasts only for
        // this scan.
        listedFolders.push_back (realPathOf (folder));
        addFolder (presetMenu, folder, 0);
        // At each level, folders come before the presets beside them.
        addPresets (presetMenu, folder);
        listedFolders.clear();
    }

    presetMenu.addSeparator();
    presetMenu.addItem (openFolderItemId, TRANS ("Open presets folder"), true, false);
    menuBuilt = true;
}

void ComboboxSubmenu::addFolder (juce::PopupMenu& menu, const NativePath& folder, int depth)
{
    // Depth counts submenu levels below the root; a deeper folder is not shown, and neither are
    // its presets.
    if (depth >= maximumFolderDepth)
        return;

    const auto here = realPathOf (folder);

    for (const auto& child : sortedChildren (folder, true))
    {
        auto subFolder = child.path;
        std::error_code error;
        if (fs::is_symlink (subFolder, error))
        {
            // A link is followed to its real folder, and from then on the submenu is named after
            // and filled from that folder.
            const auto target = fs::canonical (subFolder, error);
            if (error || ! fs::is_directory (target, error))
                continue;

            // A link leads to a folder listed once at most, and never back up the tree.
            if (std::find (listedFolders.begin(), listedFolders.end(), target) != listedFolders.end()
                || liesWithin (here, target))
                continue;

            subFolder = target;
        }

        if (! fs::is_directory (subFolder, error))
            continue;

        // The folder is recorded before descending, so links inside it cannot lead back to it.
        listedFolders.push_back (realPathOf (subFolder));

        juce::PopupMenu subMenu;
        addFolder (subMenu, subFolder, depth + 1);
        addPresets (subMenu, subFolder);
        menu.addSubMenu (PresetPaths::textOf (subFolder.filename()), subMenu, true);
    }
}

void ComboboxSubmenu::addPresets (juce::PopupMenu& menu, const NativePath& folder)
{
    for (const auto& preset : sortedChildren (folder, false))
    {
        // No ID above lastPresetId is handed out; any further presets are left out of the menu.
        if (nextItemId > lastPresetId)
            return;

        // An item is ticked as it is built when its ID is the current one, since setPresetName or
        // setPresetFile may set the ID before the first build.
        menu.addItem (nextItemId, PresetPaths::presetNameOf (preset.text), true, nextItemId == currentItemId);
        presetPaths.add (preset.text);
        presetFiles.push_back (preset.path);
        ++nextItemId;
    }
}

void ComboboxSubmenu::updateTicks()
{
    for (juce::PopupMenu::MenuItemIterator it (presetMenu, true); it.next();)
    {
        auto& item = it.getItem();
        // Submenu headers, separators (ID 0) and the open-folder item keep their state; every
        // other item is ticked only when it is current.
        if (item.subMenu == nullptr && item.itemID > 0 && item.itemID != openFolderItemId)
            item.isTicked = (item.itemID == currentItemId);
    }
}

//==============================================================================
void ComboboxSubmenu::setPresetName (const juce::String& text, bool rebuildFirst)
{
    if (rebuildFirst)
        rebuildNow();

    // The Init name ticks item 1.
    if (text == initPresetName)
    {
        nameLabel.setText (initPresetName, juce::dontSendNotification);
        currentItemId = 1;
    }
    else
    {
        const auto path = PresetPaths::normalise (text);
        nameLabel.setText (PresetPaths::presetNameOf (path), juce::dontSendNotification);

        // The text may stand for a name the state could not hold as it is: it names the one listed
        // preset carried by it, and none when several are (one of them may be that very file).
        int found = 0, carriers = 0;
        // For example, two listed files whose names both carry to the same U+FFFD form give
        // carriers 2, so nothing is ticked.
        for (int i = 0; i < presetPaths.size(); ++i)
        {
            if (carriedFormOf (presetPaths[i]) == path)
            {
                found = i + 1;
                ++carriers;
            }
        }

        std::error_code error;
        // The single carrier is ticked only if it is still a regular file. Several carriers, or a
        // path naming an existing file that is not listed, clear the tick; otherwise the tick
        // stays as it was.
        if (carriers == 1 && fs::is_regular_file (presetFiles[(size_t) found - 1], error))
            currentItemId = found;
        else if (carriers > 1 || fs::is_regular_file (PresetPaths::nativeOf (path), error))
            currentItemId = 0;
    }

    // A first call builds the menu after the ID is set, so addPresets ticks that item.
    if (! menuBuilt)
        rebuildNow();

    updateTicks();
}

void ComboboxSubmenu::setPresetFile (const NativePath& file, bool rebuildFirst)
{
    if (rebuildFirst)
        rebuildNow();

    // An empty file leaves the current ID as it is; a file that is not listed clears it.
    if (! file.empty())
    {
        const auto listed = std::find (presetFiles.begin(), presetFiles.end(), file);
        currentItemId = listed == presetFiles.end() ? 0 : 1 + (int) (listed - presetFiles.begin());
    }
    // The label shows the name as a state would carry it.
    nameLabel.setText (PresetPaths::presetNameOf (carriedFormOf (PresetPaths::textOf (file))), juce::dontSendNotification);

    if (! menuBuilt)
        rebuildNow();

    updateTicks();
}

void ComboboxSubmenu::setCarriedForm (std::function<juce::String (const juce::String&)> form)
{
    carriedForm = std::move (form);
}

juce::String ComboboxSubmenu::carriedFormOf (const juce::String& path) const
{
    // With no form set, paths are compared as they are.
    return carriedForm != nullptr ? carriedForm (path) : path;
}

juce::String ComboboxSubmenu::getPresetPath() const
{
    // Only IDs from the latest build map to a path; 0, -1 and larger IDs give empty.
    if (currentItemId >= 1 && currentItemId < nextItemId)
        return presetPaths[currentItemId - 1];
    return {};
}

PresetPaths::NativePath ComboboxSubmenu::getPresetFile() const
{
    if (currentItemId >= 1 && currentItemId < nextItemId)
        return presetFiles[(size_t) currentItemId - 1];
    return {};
}

void ComboboxSubmenu::revealPresetsFolder()
{
    if (presetsFolder != nullptr)
        revealer.reveal (presetsFolder());
}

void ComboboxSubmenu::menuItemChosen (int id)
{
    if (id == openFolderItemId)
    {
        revealPresetsFolder();
        return;
    }

    currentItemId = id;
    // The rebuild rescans the disk, and the chosen file is then found again by path. The tick
    // follows the file even if it moved in the list, and clears if the file is gone.
    setPresetFile (getPresetFile(), true);
    sendChangeMessage();
}

void ComboboxSubmenu::nextPreset()
{
    const auto old = currentItemId;
    // With no presets, nextItemId is 1, so the else branch wraps to ID 1 with no file.
    currentItemId = old + 1;
    NativePath file;

    if (currentItemId < nextItemId)
    {
        if (old == lastPresetId)
        {
            revealPresetsFolder();
            return;
        }
        // After a deferred rebuild, old is -1, so the step lands on ID 0 with no file.
        if (old >= 0)
            file = presetFiles[(size_t) currentItemId - 1];
    }
    else
    {
        // Stepping past the last preset wraps to the first.
        currentItemId = 1;
        if (! presetFiles.empty())
            file = presetFiles[0];
    }

    setPresetFile (file, true);
    sendChangeMessage();
}

void ComboboxSubmenu::previousPreset()
{
    auto id = currentItemId - 1;
    // Stepping back before the first preset wraps to the last; with no presets it chooses ID 0,
    // which leaves nothing chosen.
    if (id <= 0)
        id = nextItemId - 1;
    menuItemChosen (id);
}

void ComboboxSubmenu::mouseDown (const juce::MouseEvent&)
{
    presetMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this)
                                                        .withMinimumWidth (getWidth())
                                                        .withMaximumNumColumns (menuColumns)
                                                        .withStandardItemHeight (menuItemHeight),
                              [safeThis = juce::Component::SafePointer<ComboboxSubmenu> (this)] (int result)
                              {
                                  // The SafePointer drops the result if this component is deleted
                                  // while the menu is open; a result of 0 means the menu was
                                  // dismissed.
                                  if (result != 0 && safeThis != nullptr)
                                      safeThis->menuItemChosen (result);
                              });
}
} // namespace vellum
