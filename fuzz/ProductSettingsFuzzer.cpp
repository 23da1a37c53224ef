// This product's settings file: read for the options at start-up, then written back by an options
// change. A file the read path refuses must stay as it is on disk; one that is written must read
// back with the change.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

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

    processor.loadGlobalOptions();

    const double changedScale = processor.windowScale == 1.5 ? 0.75 : 1.5;
    processor.windowScale = changedScale;
    processor.saveProductOptions();

    if (fuzzsupport::contentsOf (file) != fuzzsupport::blockOf (data, size))
    {
        processor.loadGlobalOptions();
        if (processor.windowScale != changedScale)
        {
            std::fprintf (stderr, "the product settings file was written and no longer reads back\n");
            std::abort();
        }
    }

    fuzzsupport::dispatchPendingMessages();
    return 0;
}
