#include "ProductIdentity.h"

ProductIdentity::ProductIdentity (const juce::String& product, const juce::String& maker)
    : productName (product.removeCharacters (" ")),
      makerName (maker.removeCharacters (" "))
{
}
