/*
 * Finds the maker's settings folder and from it reads the notifications switch and the news cache
 * path.
 */
#include "NotificationSettings.h"

#include "NotificationXml.h"

// Reads the settings files directly, in the store's folder layout, until the settings store
// offers these reads itself.
namespace vellum::NotificationSettings
{
namespace
{
// An absolute path in the environment variable replaces the user's documents folder, and an empty
// or relative value falls back to it. An empty File comes back when no folder or no maker name is
// known.
juce::File makerRoot (const ProductIdentity& settings)
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("MORROWTONE_DOCUMENTS", {});

    const auto documents = juce::File::isAbsolutePath (fromEnvironment)
                               ? juce::File (fromEnvironment)
                               : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents == juce::File() || settings.makerName.isEmpty())
        return {};

    return documents.getChildFile (settings.makerName);
}
} // namespace

bool isSwitchedOn (ProductIdentity& settings)
{
    constexpr int maxSettingsBytes = 64 * 1024;

    const auto root = makerRoot (settings);
    if (root == juce::File())
        return true;

    const auto file = root.getChildFile ("Settings").getChildFile (settings.makerName + ".mws");
    if (! file.existsAsFile() || file.getSize() > maxSettingsBytes)
        return true;

    // Depth 1 admits only the root and self-closing children. Any refusal or parse failure leaves
    // the switch on, as a missing or oversized file does.
    const auto document = parseGuardedXml (file.loadFileAsString(), maxSettingsBytes, 1);
    return document == nullptr || document->getBoolAttribute ("MW-pn1", true);
}

juce::File getCacheFile (ProductIdentity& settings)
{
    const auto root = makerRoot (settings);
    if (root == juce::File() || settings.productName.isEmpty())
        return {};

    const auto news = root.getChildFile ("Temp").getChildFile ("News");
    news.createDirectory();
    return news.getChildFile (settings.productName + ".mwn");
}
} // namespace vellum::NotificationSettings
