// This product's settings file: read for the options at start-up, then written back by an options
// change. A file the read path refuses must stay as it is on disk; one that is written must read
// back with the change.
//
// The options are read here the way the processor reads them at start-up, but without the skin
// images it renders for a brightness or contrast: seconds of drawing per input that has one, and
// no part of reading the file.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const juce::Identifier windowSize ("WindowSize");
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    fuzzsupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzsupport::processor();
    const auto file = fuzzsupport::productSettingsFile();

    if (! file.replaceWithData (data, size))
        return 0;

    ProductIdentity settings (JucePlugin_Name, JucePlugin_Manufacturer);
    settings.loadGlobalSettings();
    settings.loadProductSettings();
    for (const auto* key : { "WindowSize", "Brightness", "Contrast" })
        settings.getProductDouble (key, 0.0);
    for (const auto* key : { "VinylEnvelope", "AllowModulesToMove" })
        settings.getProductBool (key, false);

    // Always a change against what the processor last read or wrote, so the save writes it.
    const double changedScale = processor.windowScale == 1.5 ? 0.75 : 1.5;
    processor.windowScale = changedScale;
    processor.saveProductOptions();

    if (fuzzsupport::contentsOf (file) != fuzzsupport::blockOf (data, size))
    {
        ProductIdentity again (JucePlugin_Name, JucePlugin_Manufacturer);
        again.loadProductSettings();
        if (again.getProductDouble (windowSize, 0.0) != changedScale)
        {
            std::fprintf (stderr, "the product settings file was written and no longer reads back\n");
            std::abort();
        }
    }

    fuzzsupport::dispatchPendingMessages();
    return 0;
}
