// The preset actions of the top bar: previous and next, save as, and delete. The dialogs are
// asynchronous; their completions find the window through a SafePointer and do nothing once it
// has gone.
#include "GrainfoldPluginWindow.h"

#include "PlatformActions.h"
#include "processor/GrainfoldProcessor.h"
#include "processor/SafeFile.h"
#include "vellum/PresetPaths.h"

#include <filesystem>

namespace
{
const char* const saveDialogTitle = "Save Preset";
const char* const presetPattern = "*.mwp";
const char* const saveErrorTitle = "Preset Not Saved";
const char* const replaceQuestion = "A preset of this name exists. Replace ";
const char* const deleteTitle = "Delete Preset";
const char* const deleteQuestion = "Do you want to delete the preset ";
const char* const deleteErrorTitle = "Preset Not Deleted";
const char* const deleteFailure = "The preset was not deleted";
const char* const deleteFailedOtherwise = "the file could not be removed";

using SafeWindow = juce::Component::SafePointer<GrainfoldPluginWindow>;
} // namespace

void GrainfoldPluginWindow::selectPreviousPreset()
{
    presetBox.previousPreset();
}

void GrainfoldPluginWindow::selectNextPreset()
{
    presetBox.nextPreset();
}

void GrainfoldPluginWindow::savePresetAs()
{
    const auto current = presetBox.getPresetPath();
    const auto currentFile = vellum::PresetPaths::fileOf (current); // none unless the path is absolute
    const auto name = currentFile.getFileName();

    const auto folder = settings.getPresetsFolder();
    SaveOffer offer { folder == juce::File() ? juce::File() : folder.getChildFile (name), {} };

    // A preset of the user's own is offered to be saved over; a factory preset is not.
    const auto exact = presetBox.getPresetFile();
    std::error_code error;
    if (! current.toLowerCase().contains (factoryFolderFragment) && std::filesystem::is_regular_file (exact, error))
        offer = { currentFile, exact };

    editorplatform::dialogs().chooseFileToSave (fileChooser, saveDialogTitle, offer.shown, presetPattern,
                                                [safeThis = SafeWindow (this), offer] (const juce::File& chosen)
                                                {
                                                    if (safeThis != nullptr)
                                                        safeThis->onSavePresetChosen (chosen, offer);
                                                });
}

void GrainfoldPluginWindow::onSavePresetChosen (const juce::File& chosen, const SaveOffer& offer)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    // The dialog answered with the very file it was opened on: the current preset, whose text may
    // name another file; it is saved over by the name the menu listed.
    const auto savesOver = ! offer.exact.empty() && chosen.getFullPathName() == offer.shown.getFullPathName();
    auto file = savesOver ? offer.exact : vellum::PresetPaths::nativeOf (chosen.getFullPathName());

    if (vellum::PresetPaths::hasPresetExtension (file))
    {
        savePresetTo (file);
        return;
    }

    // Without the extension the preset menu would not list the file. The dialog asked about the
    // name as typed, so a preset under the completed name is not replaced without asking again.
    file += presetExtension;
    std::error_code error;
    if (! std::filesystem::exists (std::filesystem::symlink_status (file, error)))
    {
        savePresetTo (file);
        return;
    }

    const auto shownName = vellum::PresetPaths::presetNameOf (vellum::PresetPaths::textOf (file));
    editorplatform::dialogs().askOkCancel (saveDialogTitle, replaceQuestion + shownName + "?",
                                           [safeThis = SafeWindow (this), file] (int result)
                                           {
                                               if (result != 0 && safeThis != nullptr)
                                                   safeThis->savePresetTo (file);
                                           });
}

void GrainfoldPluginWindow::savePresetTo (const vellum::PresetPaths::NativePath& file)
{
    const auto result = processor.saveExactPresetFile (file);
    if (result.failed())
    {
        editorplatform::dialogs().showMessage (saveErrorTitle, result.getErrorMessage());
        return;
    }

    // The file saved is the current preset, by its exact name; the label shows the name the state
    // carries, which holds only what XML can.
    presetBox.setPresetFile (file, true);
    processor.setPresetFile (file);
}

void GrainfoldPluginWindow::deleteCurrentPreset()
{
    // The file asked about is the one deleted, even if the user steps to another preset meanwhile.
    const auto file = presetBox.getPresetFile();
    const auto name = vellum::PresetPaths::presetNameOf (vellum::PresetPaths::textOf (file.filename()));

    editorplatform::dialogs().askOkCancel (deleteTitle, deleteQuestion + name + "?",
                                           [safeThis = SafeWindow (this), file] (int result)
                                           {
                                               if (safeThis != nullptr)
                                                   safeThis->onDeletePresetConfirmed (result, file);
                                           });
}

void GrainfoldPluginWindow::onDeletePresetConfirmed (int result, const vellum::PresetPaths::NativePath& askedFile)
{
    if (result == 0)
        return;

    // Only a preset file goes: never a folder, device or anything that took the file's place. A
    // confirmed delete that removes nothing says why, as a failed save does.
    if (askedFile.is_absolute())
    {
        using Failure = SafeFile::Failure;
        const auto failure = vellum::PresetPaths::hasPresetExtension (askedFile) ? SafeFile::removeFile (askedFile)
                                                                                 : Failure::other;
        if (failure != Failure::none)
        {
            const auto reason = failure == Failure::other ? juce::String (TRANS (deleteFailedOtherwise))
                                                          : SafeFile::describe (failure);
            editorplatform::dialogs().showMessage (deleteErrorTitle, juce::String (deleteFailure) + ": " + reason + ".");
        }
    }

    presetBox.rebuildMenu (true);
}
