// The notification feed: at construction of the processor it shows the cached notice document
// when that is fresh, then fetches a new copy on its own worker thread, stores it in the cache and
// parses it again. Parsing yields at most one record (a newer version) and may raise the unread
// count that the editor's badge shows.
#pragma once

#include "processor/ProductIdentity.h"

#include <juce_core/juce_core.h>

namespace vellum
{
struct NotificationRecord
{
    juce::String title;
    juce::String text;
    juce::String link; // empty or "#": no link
    juce::String kind; // keywords that mark the notice and choose its icon
};

class PluginNotifications : public juce::Thread
{
public:
    /** Fetches from the server address built into the program. */
    explicit PluginNotifications (const juce::String& productWord);

    /** Fetches from another server (tests use one on 127.0.0.1). Only an address this build's
        rule allows is ever contacted (see isAllowedAddress). Tests may shorten the whole fetch's
        time limit to match a server that keeps a faster pace. */
    PluginNotifications (const juce::String& productWord, const juce::String& serverAddress,
                         int fetchLimitMs = defaultFetchLimitMs);

    /** Cancels a fetch in progress and waits for the worker, which then ends promptly. */
    ~PluginNotifications() override;

    /** Runs once, on the thread that constructs the processor: parses a cache younger than 36 hours
        and starts the fetch, when notifications are switched on. */
    void refreshNotifications();
    void refresh() { refreshNotifications(); }

    /** What the worker does with a request that completed: only a 2xx reply within the size cap,
        and no error report, reaches the cache. Also the way in for replies made up elsewhere. */
    void takeReply (int statusCode, const juce::MemoryBlock& body);

    /** Reads the cache file and replaces the records with what it holds. */
    void parseNotificationCache();

    int getUnreadCount() const;
    void resetUnreadCount();
    int getNumRecords() const;
    juce::Array<NotificationRecord> getRecords() const;

    /** Where a request of the feed may go, the first one and each redirect alike: a product build
        asks https addresses only; every other build asks only a test server on this machine, plain
        http to 127.0.0.1. */
    enum class AddressRule { productServer, localTestServer };
    static bool isAllowedAddress (const juce::String& address, AddressRule rule);

    /** The absolute address a redirect's Location names, seen from the address that answered. */
    static juce::String resolveRedirect (const juce::String& from, const juce::String& location);

    /** True when the dotted version candidate is above reference, field by field. */
    static bool isNewerVersion (const juce::String& candidate, const juce::String& reference);

    /** Each request's time-out, cut to the time left when less is left. */
    static constexpr int requestTimeoutMs = 5000;
    /** The whole fetch, every redirect and the body included, ends within this (plus the moment a
        cancelled request takes to return) from its first request. */
    static constexpr int defaultFetchLimitMs = 4 * requestTimeoutMs;
    static constexpr int fetchDelayMs = 250;
    static constexpr int maxRedirects = 5;
    static constexpr int maxReplyBytes = 16 * 1024;
    static constexpr double maxCacheAgeHours = 36.0;

private:
    void run() override;
    juce::File getCacheFile();
    void applyDocument (const juce::String& text);

    const juce::String productWord;
    const juce::String serverAddress; // empty: the built-in address, deciphered on use
    const int fetchLimitMs;
    ProductIdentity settings;

    mutable juce::CriticalSection recordsLock; // records, unreadCount, lastMarkedId
    juce::Array<NotificationRecord> records;
    int unreadCount = 0;
    juce::String lastMarkedId;

    // Lets the destructor, and the fetch's own alarm at its time limit, cancel the open request.
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;
    bool outOfTime = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginNotifications)
};
} // namespace vellum
