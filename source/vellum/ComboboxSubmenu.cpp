#include "ComboboxSubmenu.h"

#include "PresetPaths.h"

#include <filesystem>

namespace vellum
{
namespace
{
constexpr float labelFontHeight = 14.0f;
constexpr juce::uint32 labelTextColour = 0xffd2d2d2;
constexpr int menuItemHeight = 24;
constexpr int menuColumns = 2;

// The folder's real path, links resolved, so that two routes to one folder compare equal.
juce::String realPathOf (const juce::File& folder)
{
    std::error_code error;
    const auto real = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    return error ? folder.getFullPathName() : juce::String (real.string());
}

juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind, const juce::String& wildcard)
{
    auto children = folder.findChildFiles (whatToFind, false, wildcard);
    PresetPaths::sort (children);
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
    nameLabel.setInterceptsMouseClicks (false, false);

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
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
        currentItemId = -1;
        startTimer (deferredRebuildMs);
        return;
    }

    rebuildNow();
}

void ComboboxSubmenu::timerCallback()
{
    rebuildNow();
    stopTimer();
}

void ComboboxSubmenu::rebuildNow()
{
    presetMenu.clear();
    presetPaths.clear();
    nextItemId = 1;

    const auto root = presetsFolder != nullptr ? presetsFolder() : juce::File();
    if (root != juce::File())
    {
        listedFolders.clear();
        listedFolders.add (realPathOf (root));
        addFolder (presetMenu, root, 0);
        addPresets (presetMenu, root);
        listedFolders.clear();
    }

    presetMenu.addSeparator();
    presetMenu.addItem (openFolderItemId, TRANS ("Open presets folder"), true, false);
    menuBuilt = true;
}

void ComboboxSubmenu::addFolder (juce::PopupMenu& menu, const juce::File& folder, int depth)
{
    if (depth >= maximumFolderDepth)
        return;

    const auto here = realPathOf (folder);

    for (auto subFolder : sortedChildren (folder, juce::File::findDirectories, "*"))
    {
        if (subFolder.isSymbolicLink())
        {
            const auto target = subFolder.getLinkedTarget();
            if (! target.isDirectory())
                continue;

            // A link leads to a folder listed once at most, and never back up the tree.
            const auto targetPath = realPathOf (target);
            if (listedFolders.contains (targetPath) || juce::File (here).isAChildOf (juce::File (targetPath)))
                continue;

            subFolder = target;
        }

        if (! subFolder.isDirectory())
            continue;

        listedFolders.addIfNotAlreadyThere (realPathOf (subFolder));

        juce::PopupMenu subMenu;
        addFolder (subMenu, subFolder, depth + 1);
        addPresets (subMenu, subFolder);
        menu.addSubMenu (subFolder.getFileName(), subMenu, true);
    }
}

void ComboboxSubmenu::addPresets (juce::PopupMenu& menu, const juce::File& folder)
{
    for (const auto& preset : sortedChildren (folder, juce::File::findFiles, presetWildcard))
    {
        if (nextItemId > lastPresetId)
            return;

        const auto path = preset.getFullPathName();
        menu.addItem (nextItemId, PresetPaths::presetNameOf (path), true, nextItemId == currentItemId);
        presetPaths.add (path);
        ++nextItemId;
    }
}

void ComboboxSubmenu::updateTicks()
{
    for (juce::PopupMenu::MenuItemIterator it (presetMenu, true); it.next();)
    {
        auto& item = it.getItem();
        if (item.subMenu == nullptr && item.itemID > 0 && item.itemID != openFolderItemId)
            item.isTicked = (item.itemID == currentItemId);
    }
}

//==============================================================================
void ComboboxSubmenu::setPresetName (const juce::String& text, bool rebuildFirst)
{
    if (rebuildFirst)
        rebuildNow();

    if (text == initPresetName)
    {
        nameLabel.setText (initPresetName, juce::dontSendNotification);
        currentItemId = 1;
    }
    else
    {
        const auto path = PresetPaths::normalise (text);
        const auto file = PresetPaths::fileOf (path);
        nameLabel.setText (PresetPaths::presetNameOf (file != juce::File() ? file.getFullPathName() : path),
                           juce::dontSendNotification);

        if (file.existsAsFile())
            currentItemId = 1 + presetPaths.indexOf (path);
    }

    if (! menuBuilt)
        rebuildNow();

    updateTicks();
}

juce::String ComboboxSubmenu::getPresetPath() const
{
    if (currentItemId >= 1 && currentItemId < nextItemId)
        return presetPaths[currentItemId - 1];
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
    setPresetName (getPresetPath(), true);
    sendChangeMessage();
}

void ComboboxSubmenu::nextPreset()
{
    const auto old = currentItemId;
    currentItemId = old + 1;
    juce::String text;

    if (currentItemId < nextItemId)
    {
        if (old == lastPresetId)
        {
            revealPresetsFolder();
            return;
        }
        text = old < 0 ? juce::String() : presetPaths[currentItemId - 1];
    }
    else
    {
        currentItemId = 1;
        text = presetPaths.isEmpty() ? juce::String() : presetPaths[0];
    }

    setPresetName (text, true);
    sendChangeMessage();
}

void ComboboxSubmenu::previousPreset()
{
    auto id = currentItemId - 1;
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
                                  if (result != 0 && safeThis != nullptr)
                                      safeThis->menuItemChosen (result);
                              });
}
} // namespace vellum
