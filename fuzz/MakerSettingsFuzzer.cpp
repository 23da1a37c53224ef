// The maker-wide settings file, shared by every product: read for the options at start-up, then
// written by an options-menu toggle. A file the read path refuses must stay as it is on disk; one
// that is written must read back with the change.
#include "FuzzSupport.h"
#include "processor/SafeXml.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const juce::Identifier leftHandedMouse ("MW-LHMouse");

// Deep enough to see the attributes of a document the settings store itself refuses for its nesting.
constexpr int anyDepth = 64;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    fuzzsupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzsupport::makerSettingsFile();

    if (! file.replaceWithData (data, size))
        return 0;

    fuzzsupport::processor().loadGlobalOptions();

    ProductIdentity settings (JucePlugin_Name, JucePlugin_Manufacturer);
    settings.loadGlobalSettings();
    const bool changed = ! settings.getGlobalBool (leftHandedMouse, false);
    settings.setGlobalInt (leftHandedMouse, changed ? 1 : 0);
    settings.saveGlobalSettings();

    if (fuzzsupport::contentsOf (file) != fuzzsupport::blockOf (data, size))
    {
        ProductIdentity again (JucePlugin_Name, JucePlugin_Manufacturer);
        const auto* written = again.loadGlobalSettings();
        if (written == nullptr || again.getGlobalBool (leftHandedMouse, ! changed) != changed)
        {
            std::fprintf (stderr, "the maker-wide settings file was written and no longer reads back\n");
            std::abort();
        }

        // Whatever else the file held, other products' keys above all, is still there.
        const auto before = SafeXml::parse (fuzzsupport::textOf (data, size), { SafeXml::documentSizeLimit, anyDepth });
        for (int i = 0; before != nullptr && i < before->getNumAttributes(); ++i)
        {
            const auto name = before->getAttributeName (i);
            if (name != leftHandedMouse.toString() && written->getStringAttribute (name) != before->getAttributeValue (i))
            {
                std::fprintf (stderr, "writing the maker-wide settings file lost %s\n", name.toRawUTF8());
                std::abort();
            }
        }
    }

    fuzzsupport::writeQuietMakerSettings();
    fuzzsupport::dispatchPendingMessages();
    return 0;
}
