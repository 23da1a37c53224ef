/*
 * Holds the three process-wide services as function-local defaults, each with an optional
 * replacement pointer; each accessor returns the replacement while one is set. Replacements are
 * not owned, so a caller must reset to nullptr before its object dies. The dialog calls wrap
 * JUCE's asynchronous boxes and pass each completion on unchanged.
 */
#include "PlatformActions.h"

namespace
{
editorplatform::Browser* browserReplacement = nullptr;
editorplatform::Dialogs* dialogsReplacement = nullptr;
editorplatform::Display* displayReplacement = nullptr;
} // namespace

void editorplatform::Dialogs::chooseFileToSave (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                                                const juce::File& start, const juce::String& pattern,
                                                std::function<void (const juce::File&)> onChosen)
{
    constexpr int flags = juce::FileBrowserComponent::saveMode
                        | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting;

    // The chooser must stay alive while it is open. Assigning to holder deletes any earlier
    // chooser, and true asks for the native dialog.
    holder = std::make_unique<juce::FileChooser> (title, start, pattern, true);
    holder->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                         {
                             onChosen (chooser.getResult());
                         });
}

void editorplatform::Dialogs::showMessage (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message);
}

void editorplatform::Dialogs::askOkCancel (const juce::String& title, const juce::String& question,
                                           std::function<void (int)> onResult)
{
    // Empty button texts leave the labels to JUCE. With a callback given, the box runs
    // asynchronously and the call returns at once.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, question, {}, {}, nullptr,
                                        juce::ModalCallbackFunction::create (
                                            [onResult = std::move (onResult)] (int result) { onResult (result); }));
}

editorplatform::Browser& editorplatform::browser()
{
    // Built on the first call, even when a replacement is already set.
    static Browser platformDefault;
    return browserReplacement != nullptr ? *browserReplacement : platformDefault;
}

void editorplatform::setBrowser (Browser* replacement) noexcept
{
    browserReplacement = replacement;
}

editorplatform::Dialogs& editorplatform::dialogs()
{
    static Dialogs platformDefault;
    return dialogsReplacement != nullptr ? *dialogsReplacement : platformDefault;
}

void editorplatform::setDialogs (Dialogs* replacement) noexcept
{
    dialogsReplacement = replacement;
}

editorplatform::Display& editorplatform::display()
{
    static Display platformDefault;
    return displayReplacement != nullptr ? *displayReplacement : platformDefault;
}

void editorplatform::setDisplay (Display* replacement) noexcept
{
    displayReplacement = replacement;
}
