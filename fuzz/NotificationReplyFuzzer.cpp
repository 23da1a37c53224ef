// A notification server's reply: its status and body, as a completed request hands them over.
// Only a reply the feed accepts may reach the cache.
#include "FuzzSupport.h"
#include "notifications/PluginNotifications.h"
#include "processor/SafeXml.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The first byte picks the status.
constexpr int statuses[] = { 200, 200, 200, 200, 201, 204, 299, 300, 304, 404, 500 };

// The feed's own nesting limit for the notice document.
constexpr int noticeDepth = 8;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    fuzzsupport::feed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const int status = statuses[data[0] % std::size (statuses)];
    const auto cache = fuzzsupport::notificationCacheFile();
    cache.deleteFile();

    // Replies are handed in directly, as a completed request hands them over.
    fuzzsupport::feed().takeReply (status, fuzzsupport::blockOf (data + 1, size - 1));

    if (cache.existsAsFile())
    {
        juce::String text;
        // A blank reply may clear the cache: it holds nothing a parse could trip on.
        if (! SafeXml::readText (cache, SafeXml::replySizeLimit, text)
            || SafeXml::check (text, { SafeXml::replySizeLimit, noticeDepth }) == SafeXml::Verdict::refused)
        {
            std::fprintf (stderr, "a reply the feed refuses reached the cache\n");
            std::abort();
        }
    }

    return 0;
}
