// The editor's ways out to the desktop: opening a web page, the save dialog and the alert boxes.
// The defaults call JUCE; tests put recorders in their place, so no browser or dialog starts.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorplatform
{
class Browser
{
public:
    virtual ~Browser() = default;
    /** Opens the address in the default browser. */
    virtual void open (const juce::URL& address) { address.launchInDefaultBrowser(); }
};

/** The process-wide browser; a recorder replaces it in tests (nullptr restores the default). */
Browser& browser();
void setBrowser (Browser* replacement) noexcept;
} // namespace editorplatform
