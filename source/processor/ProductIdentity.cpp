#include "ProductIdentity.h"

#include "Platform.h"
#include "SafeFile.h"
#include "SafeXml.h"
#include "Scrambled.h"

namespace
{
// A settings document is one element without children; one level more is let through so that a
// file someone edited by hand keeps its attributes (the children are dropped on load).
const SafeXml::Limits settingsLimits { SafeXml::documentSizeLimit, 2 };

juce::String globalRootTag() { return "MORROWTONE_GLOBAL_SETTINGS"; }

// Reads the file into held. A file that is there but cannot be read, is too big or fails the guard
// is refused: the document starts empty and the file is left as it is on disk, so another product's
// keys in the maker-wide file are never lost to an options change made meanwhile (that change
// stays in memory). An empty file, or one with no element in it, is no loss and is written over.
juce::XmlElement* loadDocument (std::unique_ptr<juce::XmlElement>& held, bool& refused,
                                const juce::File& file, const juce::String& rootTag)
{
    held.reset();
    refused = false;

    if (file != juce::File())
    {
        if (! file.existsAsFile())
            file.create();

        if (file.existsAsFile())
        {
            juce::String text;
            auto verdict = SafeXml::Verdict::refused;

            if (SafeXml::readText (file, settingsLimits.maxBytes, text))
                held = SafeXml::parse (text, settingsLimits, verdict);

            refused = verdict == SafeXml::Verdict::refused
                        || (verdict == SafeXml::Verdict::accepted && held == nullptr);
        }
    }

    if (held == nullptr)
        held = std::make_unique<juce::XmlElement> (rootTag);

    held = ProductIdentity::copyWithSortedAttributes (*held);
    return held.get();
}

// Writes only what the next load accepts: a document that has grown past the size cap (the
// writer wraps long lines and escapes characters a hand-written file may hold raw) is not written,
// and the file keeps what it had. So does a file that cannot be written whole (a full disk); in
// either case the change stays in memory.
bool saveDocument (const juce::XmlElement* held, bool refused, const juce::File& file)
{
    if (held == nullptr || refused || file == juce::File())
        return false;

    const auto text = held->toString ({});
    if (! SafeXml::isAcceptable (text, settingsLimits))
        return false;

    return SafeFile::replaceWithText (file, text);
}
} // namespace

ProductIdentity::ProductIdentity (const juce::String& product, const juce::String& maker)
    : productName (product.removeCharacters (" ")),
      makerName (maker.removeCharacters (" "))
{
}

ProductIdentity::~ProductIdentity() = default;

// -- folders -------------------------------------------------------------------------------------

juce::File ProductIdentity::ensureFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return {};

    auto result = folder;

    if (platform::isLink (result))
        result = platform::linkTargetOf (result);

    if (! platform::pathExists (result))
        result.createDirectory();

    return result;
}

juce::File ProductIdentity::getSettingsRoot() const
{
    const auto documents = platform::getCommonDocumentsFolder();
    if (documents == juce::File())
        return {};

    return ensureFolder (documents.getChildFile (makerName));
}

juce::File ProductIdentity::getSettingsFolder() const
{
    const auto root = getSettingsRoot();
    return root == juce::File() ? juce::File() : ensureFolder (root.getChildFile ("Settings"));
}

juce::File ProductIdentity::getNewsFolder() const
{
    const auto root = getSettingsRoot();
    if (root == juce::File())
        return {};

    return ensureFolder (ensureFolder (root.getChildFile ("Temp")).getChildFile ("News"));
}

juce::File ProductIdentity::getPresetsFolder() const
{
    const auto root = getSettingsRoot();
    if (root == juce::File())
        return {};

    // The fixed part between the root and the product name ("/Presets/").
    const auto part = scrambled::reveal ("*Uw`v`qv*").removeCharacters ("/\\");
    return ensureFolder (root.getChildFile (part).getChildFile (productName));
}

juce::String ProductIdentity::getProductSettingsFile() const
{
    const auto folder = getSettingsFolder();
    return folder == juce::File() ? juce::String() : folder.getChildFile (productName + ".mws").getFullPathName();
}

juce::String ProductIdentity::getNotificationCacheFile() const
{
    const auto folder = getNewsFolder();
    return folder == juce::File() ? juce::String() : folder.getChildFile (productName + ".mwn").getFullPathName();
}

juce::File ProductIdentity::getGlobalSettingsFile() const
{
    const auto folder = getSettingsFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Morrowtone.mws");
}

// -- documents -----------------------------------------------------------------------------------

std::unique_ptr<juce::XmlElement> ProductIdentity::copyWithSortedAttributes (const juce::XmlElement& source)
{
    juce::StringArray names;
    for (int i = 0; i < source.getNumAttributes(); ++i)
        names.add (source.getAttributeName (i));

    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
    {
        return a.compare (b) < 0;
    });

    auto sorted = std::make_unique<juce::XmlElement> (source.getTagName());
    for (const auto& name : names)
        sorted->setAttribute (juce::Identifier (name), source.getStringAttribute (name));

    return sorted;
}

juce::XmlElement* ProductIdentity::loadGlobalSettings()
{
    return loadDocument (globalSettings, globalFileRefused, getGlobalSettingsFile(), globalRootTag());
}

juce::XmlElement* ProductIdentity::loadProductSettings()
{
    const auto path = getProductSettingsFile();
    return loadDocument (productSettings, productFileRefused, path.isEmpty() ? juce::File() : juce::File (path),
                         productName + "_GLOBAL_SETTINGS");
}

juce::XmlElement* ProductIdentity::heldGlobal()
{
    return globalSettings != nullptr ? globalSettings.get() : loadGlobalSettings();
}

juce::XmlElement* ProductIdentity::heldProduct()
{
    return productSettings != nullptr ? productSettings.get() : loadProductSettings();
}

bool ProductIdentity::saveGlobalSettings()
{
    auto* held = heldGlobal();
    return saveDocument (held, globalFileRefused, getGlobalSettingsFile());
}

bool ProductIdentity::saveProductSettings()
{
    auto* held = heldProduct();
    const auto path = getProductSettingsFile();
    return path.isNotEmpty() && saveDocument (held, productFileRefused, juce::File (path));
}

bool ProductIdentity::getGlobalBool (juce::StringRef key, bool defaultValue)
{
    return heldGlobal()->getBoolAttribute (key, defaultValue);
}

void ProductIdentity::setGlobalInt (const juce::Identifier& key, int value)
{
    heldGlobal()->setAttribute (key, value);
}

double ProductIdentity::getProductDouble (juce::StringRef key, double defaultValue)
{
    return heldProduct()->getDoubleAttribute (key, defaultValue);
}

bool ProductIdentity::getProductBool (juce::StringRef key, bool defaultValue)
{
    return heldProduct()->getBoolAttribute (key, defaultValue);
}

void ProductIdentity::setProductInt (const juce::Identifier& key, int value)
{
    heldProduct()->setAttribute (key, value);
}

void ProductIdentity::setProductDouble (const juce::Identifier& key, double value)
{
    heldProduct()->setAttribute (key, value);
}
