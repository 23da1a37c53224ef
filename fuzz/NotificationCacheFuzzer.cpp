// The notification cache: a file on disk that the feed reads at start-up.
#include "FuzzSupport.h"
#include "notifications/PluginNotifications.h"

#include <memory>

namespace
{
std::unique_ptr<vellum::PluginNotifications> feed;
juce::File cache;

void dropFeed() { feed.reset(); }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    // Never started: only the cache is read, no request is made.
    feed = std::make_unique<vellum::PluginNotifications> ("grainfold");
    std::atexit (dropFeed);
    cache = juce::File (ProductIdentity (JucePlugin_Name, JucePlugin_Manufacturer).getNotificationCacheFile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! cache.replaceWithData (data, size))
        return 0;

    feed->parseNotificationCache();
    feed->getRecords();
    return 0;
}
