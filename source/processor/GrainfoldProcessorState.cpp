#include "GrainfoldProcessor.h"

void GrainfoldProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml ("Grainfold_SETTINGS");
    for (auto* p : parameters)
        xml.setAttribute (p->getName (64).removeCharacters (" "), p->getValue());
    copyXmlToBinary (xml, destData);
}

void GrainfoldProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("Grainfold_SETTINGS"))
        return;

    for (auto* p : parameters)
    {
        const auto v = xml->getDoubleAttribute (p->getName (64).removeCharacters (" "), p->getDefaultValue());
        p->setValueNotifyingHost (std::isfinite (v) ? (float) v : p->getDefaultValue());
    }
}
