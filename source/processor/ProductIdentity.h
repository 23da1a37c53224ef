// The settings store: product and maker names, the folder layout under the settings root and the
// two settings documents (maker-wide and this product's), read and written as small XML files.
//
// There is no shared store: every owner keeps its own copy of both documents, and changes pass
// between owners only through the files. Whoever changes a setting reloads the document first,
// then sets, then saves. No lock: each instance is used from its owner's threads only.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

struct ProductIdentity
{
    ProductIdentity (const juce::String& product, const juce::String& maker);
    ~ProductIdentity();

    // Folders are computed and ensured (created, links followed) on every call; an invalid File
    // when no settings root exists.
    juce::File getSettingsRoot() const;
    juce::File getSettingsFolder() const;
    juce::File getNewsFolder() const;
    juce::File getPresetsFolder() const;
    juce::String getProductSettingsFile() const;
    juce::String getNotificationCacheFile() const;
    juce::File getGlobalSettingsFile() const;

    /** Re-read the document from disk, always, and return the held element. */
    juce::XmlElement* loadGlobalSettings();
    juce::XmlElement* loadProductSettings();

    /** Write the held document; false when nothing could be written, or when the file was refused
        at the last load or the document would no longer pass the guard (the file is then left as
        it is, and changes stay in memory). */
    bool saveGlobalSettings();
    bool saveProductSettings();

    // Getters and setters load a document only when none is held yet.
    bool getGlobalBool (juce::StringRef key, bool defaultValue);
    void setGlobalInt (const juce::Identifier& key, int value);
    double getProductDouble (juce::StringRef key, double defaultValue);
    bool getProductBool (juce::StringRef key, bool defaultValue);
    void setProductInt (const juce::Identifier& key, int value);
    void setProductDouble (const juce::Identifier& key, double value);

    /** The element's tag and attributes, the attributes in code-point order of their names;
        children and text are left behind. */
    static std::unique_ptr<juce::XmlElement> copyWithSortedAttributes (const juce::XmlElement& source);

    /** Creates a missing folder (with its parents) and swaps a linked folder for its target. */
    static juce::File ensureFolder (const juce::File& folder);

    juce::String productName;
    juce::String makerName;
    std::unique_ptr<juce::XmlElement> productSettings;
    std::unique_ptr<juce::XmlElement> globalSettings;

private:
    juce::XmlElement* heldGlobal();
    juce::XmlElement* heldProduct();

    bool globalFileRefused = false;
    bool productFileRefused = false;
};
