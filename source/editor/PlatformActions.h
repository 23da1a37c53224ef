// The editor's ways out to the desktop: opening a web page, the save dialog, the alert boxes and
// the question whether the display can draw with OpenGL. The defaults call JUCE; tests put
// recorders in their place, so no browser or dialog starts.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace editorplatform
{
class Browser
{
public:
    virtual ~Browser() = default;
    /** Opens the address in the default browser. Only program constants are passed here: on Linux
        JUCE hands the address to a shell unescaped. */
    virtual void open (const juce::URL& address) { address.launchInDefaultBrowser(); }
};

/** The save dialog and the alert boxes. Every call returns at once; the completion runs later on
    the message thread (or never, when the dialog goes away with its holder). */
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    /** Opens the native save dialog on `start`, asking before an existing file is replaced, and
        keeps it in `holder` (which replaces and deletes any earlier dialog). `onChosen` gets the
        chosen file, or an empty File when the user cancelled. */
    virtual void chooseFileToSave (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                                   const juce::File& start, const juce::String& pattern,
                                   std::function<void (const juce::File&)> onChosen);

    /** A message box without an icon and with one OK button. */
    virtual void showMessage (const juce::String& title, const juce::String& message);

    /** A question with OK and Cancel; `onResult` gets 1 for OK, 0 for Cancel or a dismissed box. */
    virtual void askOkCancel (const juce::String& title, const juce::String& question,
                              std::function<void (int)> onResult);
};

class Display
{
public:
    virtual ~Display() = default;
    /** True when an OpenGL context can be attached to a window on this display. On Linux this
        needs GLX and a frame-buffer configuration: JUCE 7.0.5 crashes attaching without them. */
    virtual bool offersOpenGL();
};

/** The process-wide services; a recorder replaces one in tests (nullptr restores the default). */
Browser& browser();
void setBrowser (Browser* replacement) noexcept;
Dialogs& dialogs();
void setDialogs (Dialogs* replacement) noexcept;
Display& display();
void setDisplay (Display* replacement) noexcept;
} // namespace editorplatform
