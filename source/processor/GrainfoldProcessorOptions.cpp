// The user options kept in the settings files: read once at start-up into the processor's fields,
// written back by saveProductOptions.
#include "GrainfoldProcessor.h"

#include "vellum/SharedData.h"

#include <cmath>

namespace
{
namespace key
{
const juce::Identifier leftHandedMouse ("MW-LHMouse");
const juce::Identifier accelerateGui ("MW-AccelerateGUI");
const juce::Identifier windowSize ("WindowSize");
const juce::Identifier brightness ("Brightness");
const juce::Identifier contrast ("Contrast");
const juce::Identifier vinylEnvelope ("VinylEnvelope");
const juce::Identifier allowModulesToMove ("AllowModulesToMove");
} // namespace key

constexpr double minWindowScale = 0.5, maxWindowScale = 2.0;
constexpr double minSkinAdjustment = -0.5, maxSkinAdjustment = 0.5;

// A stored value that is no finite number ("nan", "inf") means the default, before the clamp.
double clampedOrDefault (double value, double defaultValue, double low, double high)
{
    if (! std::isfinite (value))
        value = defaultValue;
    return value < low ? low : std::min (value, high);
}
} // namespace

void GrainfoldProcessor::loadGlobalOptions()
{
    identity.loadGlobalSettings();
    leftHandedMouse = identity.getGlobalBool (key::leftHandedMouse, false);
    accelerateGui = identity.getGlobalBool (key::accelerateGui, false);

    identity.loadProductSettings();
    windowScale = clampedOrDefault (identity.getProductDouble (key::windowSize, 1.0), 1.0, minWindowScale, maxWindowScale);
    brightness = (float) clampedOrDefault (identity.getProductDouble (key::brightness, 0.0), 0.0, minSkinAdjustment, maxSkinAdjustment);
    contrast = (float) clampedOrDefault (identity.getProductDouble (key::contrast, 0.0), 0.0, minSkinAdjustment, maxSkinAdjustment);

    if (brightness != 0.0f || contrast != 0.0f)
        renderSkinImages();

    setVinylEnvelope (identity.getProductBool (key::vinylEnvelope, false));
    allowModulesToMove = identity.getProductBool (key::allowModulesToMove, true);

    productOptionsAsRead = currentProductOptions();
}

// Asks for the shared skin images with this instance's adjustment. The render runs on the images'
// own thread, so construction never waits for it; an editor opened meanwhile shows its loading
// overlay until the set is ready.
void GrainfoldProcessor::renderSkinImages()
{
    if (sharedData != nullptr)
        sharedData->requestImages (brightness, contrast);
}

GrainfoldProcessor::ProductOptions GrainfoldProcessor::currentProductOptions() const
{
    return { windowScale, brightness, contrast, getVinylEnvelope(), allowModulesToMove };
}

bool GrainfoldProcessor::saveProductOptions()
{
    auto* document = identity.loadProductSettings();
    const auto now = currentProductOptions();
    const auto& asRead = productOptionsAsRead;

    // A key keeps what the file holds when this instance has not changed it since it last read or
    // wrote it; otherwise (or when the file lacks it) the field is written.
    auto keepsFileValue = [document] (const juce::Identifier& name, bool unchanged)
    {
        return unchanged && document->hasAttribute (name.toString());
    };

    if (! keepsFileValue (key::windowSize, now.windowScale == asRead.windowScale))
        identity.setProductDouble (key::windowSize, clampedOrDefault (now.windowScale, 1.0, minWindowScale, maxWindowScale));

    if (! keepsFileValue (key::brightness, now.brightness == asRead.brightness))
        identity.setProductDouble (key::brightness, (double) now.brightness);

    if (! keepsFileValue (key::contrast, now.contrast == asRead.contrast))
        identity.setProductDouble (key::contrast, (double) now.contrast);

    if (! keepsFileValue (key::vinylEnvelope, now.vinylEnvelope == asRead.vinylEnvelope))
        identity.setProductInt (key::vinylEnvelope, now.vinylEnvelope ? 1 : 0);

    if (! keepsFileValue (key::allowModulesToMove, now.allowModulesToMove == asRead.allowModulesToMove))
        identity.setProductInt (key::allowModulesToMove, now.allowModulesToMove ? 1 : 0);

    productOptionsAsRead = now;
    return identity.saveProductSettings();
}
