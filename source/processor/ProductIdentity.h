// The settings store: product and maker names, the folder layout under the settings root and the
// two settings documents.
#pragma once

#include <juce_core/juce_core.h>

struct ProductIdentity
{
    ProductIdentity (const juce::String& product, const juce::String& maker);

    juce::String productName;
    juce::String makerName;
};
