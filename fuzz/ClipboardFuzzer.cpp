// Clipboard text: a paste of whatever text another program left on the clipboard.
#include "FuzzSupport.h"
#include "processor/Platform.h"

namespace
{
struct FuzzClipboard final : platform::Clipboard
{
    // The clipboard is only a string, so a paste reads exactly the text the current input left
    // there.
    void copyText (const juce::String& t) override { text = t; }
    juce::String getText() override                { return text; }
    juce::String text;
};

FuzzClipboard clipboard;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    // Installed before the processor is made, so the processor uses this clipboard from its first
    // paste on.
    platform::setClipboard (&clipboard);
    fuzzsupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    clipboard.text = fuzzsupport::textOf (data, size);
    fuzzsupport::processor().pasteSettingsFromClipboard();
    // Messages queued by the paste are delivered before the next input arrives.
    fuzzsupport::dispatchPendingMessages();
    return 0;
}
