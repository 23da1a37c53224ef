// The notification feed: fetches the maker's notice document in the background and caches it.
#pragma once

#include <juce_core/juce_core.h>

namespace vellum
{
class PluginNotifications
{
public:
    explicit PluginNotifications (const juce::String& productWord);
    ~PluginNotifications();

    /** Parses a fresh cache and starts the fetch when notifications are switched on. */
    void refresh();

private:
    juce::String productWord;
};
} // namespace vellum
