#include "PluginNotifications.h"

namespace vellum
{
PluginNotifications::PluginNotifications (const juce::String& word) : productWord (word) {}
PluginNotifications::~PluginNotifications() = default;
void PluginNotifications::refresh() {}
} // namespace vellum
