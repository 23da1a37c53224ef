// The notification cache: a file on disk that the feed reads at start-up.
#include "FuzzSupport.h"
#include "notifications/PluginNotifications.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    fuzzsupport::feed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! fuzzsupport::notificationCacheFile().replaceWithData (data, size))
        return 0;

    auto& feed = fuzzsupport::feed();
    feed.parseNotificationCache();
    feed.getRecords();
    return 0;
}
