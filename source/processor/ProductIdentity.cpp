#include "ProductIdentity.h"

#include "Platform.h"
#include "SafeXml.h"
#include "Scrambled.h"

namespace
{
// A settings document is one element without children; one level more is let through so that a
// file someone edited by hand keeps its attributes (the children are dropped on load).
const SafeXml::Limits settingsLimits { SafeXml::documentSizeLimit, 2 };

juce::String globalRootTag() { return "MORROWTONE_GLOBAL_SETTINGS"; }

juce::XmlElement* loadDocument (std::unique_ptr<juce::XmlElement>& held, const juce::File& file,
                                const juce::String& rootTag)
{
    held.reset();

    if (file != juce::File())
    {
        if (! file.existsAsFile())
            file.create();

        held = SafeXml::parseFile (file, settingsLimits);
    }

    if (held == nullptr)
        held = std::make_unique<juce::XmlElement> (rootTag);

    held = ProductIdentity::copyWithSortedAttributes (*held);
    return held.get();
}

bool saveDocument (const juce::XmlElement* held, const juce::File& file)
{
    return held != nullptr && file != juce::File() && held->writeTo (file, {});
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
        result = result.getLinkedTarget();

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
    return loadDocument (globalSettings, getGlobalSettingsFile(), globalRootTag());
}

juce::XmlElement* ProductIdentity::loadProductSettings()
{
    const auto path = getProductSettingsFile();
    return loadDocument (productSettings, path.isEmpty() ? juce::File() : juce::File (path),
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
    return saveDocument (heldGlobal(), getGlobalSettingsFile());
}

bool ProductIdentity::saveProductSettings()
{
    auto* held = heldProduct();
    const auto path = getProductSettingsFile();
    return path.isNotEmpty() && saveDocument (held, juce::File (path));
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
