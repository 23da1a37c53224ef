// Stand-ins for the editor's desktop services: they record what the editor asked for and keep the
// completions, so a test plays the user's answer. Each one is in place while it exists.
#pragma once

#include "editor/PlatformActions.h"

#include <functional>
#include <vector>

namespace editortest
{
struct RecordingDialogs final : editorplatform::Dialogs
{
    RecordingDialogs()           { editorplatform::setDialogs (this); }
    ~RecordingDialogs() override { editorplatform::setDialogs (nullptr); }

    void chooseFileToSave (std::unique_ptr<juce::FileChooser>&, const juce::String& title, const juce::File& start,
                           const juce::String& pattern, std::function<void (const juce::File&)> onChosen) override
    {
        saveTitle = title;
        saveStart = start;
        savePattern = pattern;
        chosen = std::move (onChosen);
    }

    void showMessage (const juce::String& title, const juce::String& message) override
    {
        messages.push_back ({ title, message });
    }

    void askOkCancel (const juce::String& title, const juce::String& question, std::function<void (int)> onResult) override
    {
        questions.push_back ({ title, question });
        answer = std::move (onResult);
    }

    juce::String saveTitle, savePattern;
    juce::File saveStart;
    std::function<void (const juce::File&)> chosen;
    std::vector<std::pair<juce::String, juce::String>> messages, questions;
    std::function<void (int)> answer;
};

struct RecordingBrowser final : editorplatform::Browser
{
    RecordingBrowser()           { editorplatform::setBrowser (this); }
    ~RecordingBrowser() override { editorplatform::setBrowser (nullptr); }

    void open (const juce::URL& address) override { opened.add (address.toString (false)); }

    juce::StringArray opened;
};

/** A display that does or does not offer OpenGL, whatever the test machine's does. */
struct FixedDisplay final : editorplatform::Display
{
    explicit FixedDisplay (bool offers) : openGL (offers) { editorplatform::setDisplay (this); }
    ~FixedDisplay() override { editorplatform::setDisplay (nullptr); }

    bool offersOpenGL() override { return openGL; }

    bool openGL;
};
} // namespace editortest
