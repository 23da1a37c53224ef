// The preset actions of the top bar: previous and next, save as, and delete. The dialogs are
// asynchronous; their completions find the window through a SafePointer and do nothing once it
// has gone.
#include "GrainfoldPluginWindow.h"

#include "PlatformActions.h"
#include "processor/GrainfoldProcessor.h"
#include "processor/Platform.h"
#include "vellum/PresetPaths.h"

namespace
{
const char* const saveDialogTitle = "Save Preset";
const char* const presetPattern = "*.mwp";
const char* const saveErrorTitle = "Preset Not Saved";
const char* const replaceQuestion = "A preset of this name exists. Replace ";
const char* const deleteTitle = "Delete Preset";
const char* const deleteQuestion = "Do you want to delete the preset ";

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
    auto start = folder == juce::File() ? juce::File() : folder.getChildFile (name);

    // A preset of the user's own is offered to be saved over; a factory preset is not.
    if (! current.toLowerCase().contains (factoryFolderFragment) && currentFile.existsAsFile())
        start = currentFile;

    editorplatform::dialogs().chooseFileToSave (fileChooser, saveDialogTitle, start, presetPattern,
                                                [safeThis = SafeWindow (this)] (const juce::File& chosen)
                                                {
                                                    if (safeThis != nullptr)
                                                        safeThis->onSavePresetChosen (chosen);
                                                });
}

void GrainfoldPluginWindow::onSavePresetChosen (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    if (chosen.hasFileExtension (presetExtension))
    {
        savePresetTo (chosen);
        return;
    }

    // Without the extension the preset menu would not list the file. The dialog asked about the
    // name as typed, so a preset under the completed name is not replaced without asking again.
    const juce::File file (chosen.getFullPathName() + presetExtension);
    if (! platform::pathExists (file))
    {
        savePresetTo (file);
        return;
    }

    editorplatform::dialogs().askOkCancel (saveDialogTitle, replaceQuestion + file.getFileNameWithoutExtension() + "?",
                                           [safeThis = SafeWindow (this), file] (int result)
                                           {
                                               if (result != 0 && safeThis != nullptr)
                                                   safeThis->savePresetTo (file);
                                           });
}

void GrainfoldPluginWindow::savePresetTo (const juce::File& file)
{
    const auto result = processor.savePresetFile (file);
    if (result.failed())
    {
        editorplatform::dialogs().showMessage (saveErrorTitle, result.getErrorMessage());
        return;
    }

    presetBox.setPresetName (file.getFullPathName(), true);
    processor.setPresetName (file.getFullPathName());

    // The label shows the name the state carries, which holds only what XML can.
    presetBox.setPresetName (processor.getPresetName(), false);
}

void GrainfoldPluginWindow::deleteCurrentPreset()
{
    // The path asked about is the one deleted, even if the user steps to another preset meanwhile.
    const auto path = presetBox.getPresetPath();
    const auto name = vellum::PresetPaths::fileOf (path).getFileNameWithoutExtension();

    editorplatform::dialogs().askOkCancel (deleteTitle, deleteQuestion + name + "?",
                                           [safeThis = SafeWindow (this), path] (int result)
                                           {
                                               if (safeThis != nullptr)
                                                   safeThis->onDeletePresetConfirmed (result, path);
                                           });
}

void GrainfoldPluginWindow::onDeletePresetConfirmed (int result, const juce::String& askedPath)
{
    if (result == 0)
        return;

    // Only a preset file goes: never a folder, device or anything that took the file's place.
    if (juce::File::isAbsolutePath (askedPath))
    {
        const auto file = vellum::PresetPaths::fileOf (askedPath);
        if (platform::isRegularFile (file) && file.hasFileExtension (presetExtension))
            file.deleteFile();
    }

    presetBox.rebuildMenu (true);
}
