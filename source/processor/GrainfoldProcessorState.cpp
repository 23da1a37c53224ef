// The settings element: one XML element carrying the 26 parameter values, the module order and the
// version. The host state adds the preset name and the lock list; presets and the clipboard carry
// the element as it is.
#include "GrainfoldProcessor.h"

#include "SafeXml.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const settingsVersion = "1.6.2";
const juce::Identifier presetKey ("Preset");
const juce::Identifier lockKey ("ParameterLock");

// Framing of AudioProcessor::copyXmlToBinary: magic, UTF-8 length, the text, a trailing NUL.
constexpr juce::uint32 stateMagic = 0x21324356;

// A save writes the preset name and the lock list with every character but plain ones as a
// reference, and a character grows at most six times that way ('"', which a single-quoted
// attribute holds as it is, becomes "&quot;"). So a host state is read up to six times the size of
// any other document, plus room for the settings, and so is whatever a save wrote from a state that
// loaded while states had the general limit. A state whose save could pass this size is refused as
// it loads, so whatever we take we save as a state we take again. A preset load or save after the
// state replaces its preset name with a path, so that size is measured with the state's own name or
// the longest path, whichever takes more: a lock list of over 130 kB as saved (the window writes a
// few hundred bytes) no longer fits beside that path, and nothing else refused before is taken.
constexpr size_t stateSizeLimit = 6 * SafeXml::documentSizeLimit + 4096;

// A UTF-16 unit of a path takes at most 8 bytes in a save: a character up to U+FFFF is written as
// "&#65533;" at the longest, one beyond it (two units) as "&#1114111;".
constexpr size_t widestUnitBytes = 8;
constexpr size_t presetPathRoom = (size_t) VellumProcessor::longestPresetPath * widestUnitBytes;

// Written with the most digits a value of 0 to 1 takes as a double's text, so a size measured with
// it holds whatever the parameters are.
const juce::String widestValueText = juce::String::repeatedString ("0", 24);

juce::String attributeNameOf (const juce::AudioProcessorParameter& p)
{
    return p.getName (50).removeCharacters (" ");
}

juce::Identifier moduleKey (int slot)
{
    return juce::Identifier ("Module" + juce::String (slot));
}

// The host state's text, read as getXmlFromBinary reads it but through the shared guard; a state
// whose length claims more bytes than it carries is cut short and refused.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0 || length > sizeInBytes - 8 || (size_t) length > stateSizeLimit)
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, length);
    return SafeXml::parse (text, { stateSizeLimit, 1 });
}

// The size of an element's text as copyXmlToBinary writes it.
size_t savedSizeOf (const juce::XmlElement& element)
{
    juce::MemoryOutputStream saved;
    element.writeTo (saved, juce::XmlElement::TextFormat().singleLine());
    return saved.getDataSize();
}

// Whether a save after taking this state stays within the size a state is read up to, whatever
// the parameters are then and whichever preset has been loaded or saved since.
bool savesWithinLimit (GrainfoldProcessor& processor, const juce::XmlElement& state)
{
    auto element = processor.createSettingsXml();
    for (const auto* p : processor.getParameters())
        element.setAttribute (attributeNameOf (*p), widestValueText);
    element.setAttribute (presetKey, juce::String());
    element.setAttribute (lockKey, state.getStringAttribute (lockKey));

    juce::XmlElement name ("n");
    name.setAttribute (presetKey, juce::String());
    const auto withoutName = savedSizeOf (name);
    name.setAttribute (presetKey, SafeXml::carriableText (state.getStringAttribute (presetKey)));
    const auto nameBytes = savedSizeOf (name) - withoutName;

    return savedSizeOf (element) + std::max (nameBytes, presetPathRoom) <= stateSizeLimit;
}
} // namespace

juce::XmlElement GrainfoldProcessor::createSettingsXml()
{
    // Values are taken as one snapshot under the callback lock; the element is built after it.
    std::array<float, FloatParameter::numParameters> values {};
    ModuleOrder order {};
    {
        const juce::ScopedLock sl (getCallbackLock());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = parameters[i]->getValue();
        order = getModuleOrder();
    }

    juce::XmlElement element (identity.productName + "_SETTINGS");

    for (size_t i = 0; i < values.size(); ++i)
        element.setAttribute (attributeNameOf (*parameters[i]), (double) values[i]);

    for (int slot = 0; slot < EffectEngine::numModules; ++slot)
        element.setAttribute (moduleKey (slot), order[(size_t) slot]);

    element.setAttribute ("Version", settingsVersion);
    return element;
}

void GrainfoldProcessor::applySettingsXml (const juce::XmlElement* element, bool isPreset)
{
    const ScopedSuspension suspension (*this);

    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (identity.productName + "_SETTINGS"))
        return;

    const auto locks = isPreset ? getParameterLockList() : juce::StringArray();
    std::array<float, FloatParameter::numParameters> applied {};
    std::array<bool, FloatParameter::numParameters> skipped {};
    {
        const juce::ScopedLock sl (getCallbackLock());

        if (allowModulesToMove)
        {
            ModuleOrder order {};
            for (int slot = 0; slot < EffectEngine::numModules; ++slot)
                order[(size_t) slot] = element->getIntAttribute (moduleKey (slot), slot);

            // Anything but a permutation of the six ids keeps the order in effect.
            setModuleOrder (order);
        }

        for (size_t i = 0; i < applied.size(); ++i)
        {
            auto* p = parameters[i];
            skipped[i] = locks.contains (p->getName (50));
            if (skipped[i])
                continue;

            const auto defaultValue = p->getDefaultValue();
            auto v = (float) element->getDoubleAttribute (attributeNameOf (*p), (double) defaultValue);
            v = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : defaultValue;

            p->setValue (v);
            applied[i] = v;
        }
    }

    // The host hears of the changes after the callback lock is released: a host that takes its own
    // locks in the notification must not wait on a thread that waits for ours.
    for (size_t i = 0; i < applied.size(); ++i)
    {
        if (skipped[i])
            continue;

        auto* p = parameters[i];
        p->beginChangeGesture();
        p->sendValueChangedMessageToListeners (applied[i]);
        p->endChangeGesture();
    }
}

void GrainfoldProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto element = createSettingsXml();

    {
        const juce::ScopedLock sl (presetAndLockGuard);
        element.setAttribute (presetKey, presetName);
        element.setAttribute (lockKey, parameterLockText);
    }

    copyXmlToBinary (element, destData);
}

void GrainfoldProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto element = readStateXml (data, sizeInBytes))
        if (savesWithinLimit (*this, *element))
            applyStateXml (*element);
}

bool GrainfoldProcessor::loadOwnState (const void* data, int sizeInBytes)
{
    const auto element = readStateXml (data, sizeInBytes);
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (identity.productName + "_SETTINGS")
        || ! savesWithinLimit (*this, *element))
        return false;

    applyStateXml (*element);
    return true;
}

void GrainfoldProcessor::applyStateXml (const juce::XmlElement& element)
{
    // Taken whatever the tag: a state of another product still names its preset and locks.
    setPresetName (element.getStringAttribute (presetKey));
    setParameterLockText (element.getStringAttribute (lockKey));

    applySettingsXml (&element, false);
}
