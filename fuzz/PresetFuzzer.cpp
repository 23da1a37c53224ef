// A preset file: loaded from the preset menu, and as the Init preset whose values become the
// defaults.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    fuzzsupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzsupport::processor();
    const auto preset = fuzzsupport::presetsFolder().getChildFile ("Init.mwp");
    preset.getParentDirectory().createDirectory();

    if (! preset.replaceWithData (data, size))
        return 0;

    processor.loadPresetFile (preset.getFullPathName());
    processor.loadInitPresetOrDefaults();
    fuzzsupport::dispatchPendingMessages();
    return 0;
}
