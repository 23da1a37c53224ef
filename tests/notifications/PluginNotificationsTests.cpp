// The notification feed against a server of our own on 127.0.0.1: which replies reach the cache and
// the records, the cache-age rule, the unread count, and that destruction never waits on the network.
#include "LocalHttpServer.h"
#include "FeedTestSupport.h"

#include "common/Watchdog.h"
#include "notifications/PluginNotifications.h"

#include <gtest/gtest.h>

using vellum::PluginNotifications;
using Behaviour = ScriptedReply::Behaviour;
using namespace feedtest;

namespace
{
// The product word names the requested document: the feed asks for <base>/<word>.mwn.
const juce::String productWord ("Grainfold");

juce::StringArray titlesOf (const PluginNotifications& feed)
{
    juce::StringArray titles;
    for (const auto& r : feed.getRecords())
        titles.add (r.title);
    return titles;
}

// Waits for the fetch to end; false when it runs past the limit.
bool waitForFetch (const PluginNotifications& feed, int limitMs = 10000)
{
    // Polls isThreadRunning every 10 ms, so it returns true at once when no fetch thread is
    // running.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (feed.isThreadRunning())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

// The first byte of a three-byte sequence, kept raw in the String as a server or file would give it.
juce::String cutShortSequence()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2"));
}

class NotificationFeed : public testing::Test
{
protected:
    // Every test starts from an empty settings root with notifications switched on; the tests for
    // the off case switch it off themselves.
    void SetUp() override
    {
        testenv::resetSettingsRoot();
        switchNotifications (true);
    }

    void TearDown() override { testenv::resetSettingsRoot(); }
};
} // namespace

// -- replies ------------------------------------------------------------------------------------

TEST_F (NotificationFeed, OnlyACompleteAcceptedReplyReplacesCacheAndRecords)
{
    // The previous cache gives one record, v.1.6.5. Every refused reply must leave that cache and
    // that record in place.
    const auto previous = notice ("1.6.5", "notify old");
    const auto previousTitles = juce::StringArray ("New Version Available: v.1.6.5");

    // 1500 elements nested inside the root, well under the byte cap, so only the nesting depth can
    // make the document be refused.
    juce::String deep = "<MORROWTONE_NOTICES version=\"1.9\" cls=\"x\">";
    for (int i = 0; i < 1500; ++i) deep << "<a>";
    for (int i = 0; i < 1500; ++i) deep << "</a>";
    deep << "</MORROWTONE_NOTICES>";

    const auto shallow = "<MORROWTONE_NOTICES version=\"1.9\" cls=\"x\"><item><text>t</text></item></MORROWTONE_NOTICES>";

    // A DOCTYPE that names an outside file; the case expects the whole reply to be refused.
    const auto doctype = "<?xml version=\"1.0\"?>\n<!DOCTYPE MORROWTONE_NOTICES SYSTEM \"/etc/hostname\">\n"
                         "<MORROWTONE_NOTICES version=\"1.9\" cls=\"notify\"/>";

    struct Case
    {
        const char* name;
        ScriptedReply reply;
        bool accepted;                 // the reply replaces the cache
        juce::StringArray titles;      // records afterwards
    };

    // Accepted means the body replaces the cache even when it gives no record: same version, wrong
    // root tag and empty body all leave no titles. In these cases only 200 and 201 count as
    // success, and five redirects are followed but six are not.
    const Case cases[] = {
        { "newer version", { 200, notice ("1.7.0", "update notify") }, true, { "New Version Available: v.1.7.0" } },
        { "same version", { 200, notice ("1.6.2", "notify") }, true, {} },
        { "wrong root tag", { 200, notice ("1.7.0", "notify", "MORROWTONE_NOTICEZ") }, true, {} },
        { "empty body", { 200, "" }, true, {} },
        { "201 counts as success", { 201, notice ("2", "x") }, true, { "New Version Available: v.2" } },
        { "children are ignored", { 200, shallow }, true, { "New Version Available: v.1.9" } },
        { "deep nesting under the cap", { 200, deep }, false, previousTitles },
        { "DOCTYPE", { 200, doctype }, false, previousTitles },
        { "processing instruction inside the root", { 200, notice ("1.7.0", "notify").replace ("/>", "><?p?>y</MORROWTONE_NOTICES>") },
          false, previousTitles },
        { "UTF-8 sequence cut short at the end", { 200, notice ("1.7.0", "notify").replace ("/>\n", "") + cutShortSequence() },
          false, previousTitles },
        { "no XML", { 200, "hello" }, false, previousTitles },
        { "line ends push it over the cap", { 200, shallow + juce::String::repeatedString ("\n", PluginNotifications::maxReplyBytes - (int) strlen (shallow)) },
          false, previousTitles },
        { "five redirects", { 200, notice ("1.8", "x"), Behaviour::whole, 5 }, true, { "New Version Available: v.1.8" } },
        { "six redirects", { 200, notice ("1.8", "x"), Behaviour::whole, 6 }, false, previousTitles },
        { "contains error", { 200, notice ("1.7.0", "error") }, false, previousTitles },
        { "HTTP 500", { 500, "<html>Internal Server Error</html>" }, false, previousTitles },
        { "HTTP 404", { 404, notice ("1.7.0", "x") }, false, previousTitles },
        { "cut short", { 200, notice ("1.7.0", "x"), Behaviour::cutShort }, false, previousTitles },
        { "10 MB", { 200, "", Behaviour::huge }, false, previousTitles },
        { "one byte over the cap", { 200, juce::String::repeatedString ("x", PluginNotifications::maxReplyBytes + 1) },
          false, previousTitles },
        { "silent server", { 200, "", Behaviour::silent }, false, previousTitles },
        { "one byte a second", { 200, notice ("1.7.0", "x"), Behaviour::trickle }, false, previousTitles },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeCache (previous);
        const auto before = cacheFile().loadFileAsString();

        // A fresh server for each case, so request counts and redirect hops start from zero.
        LocalHttpServer server (c.reply);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        {
            // The watchdog's scope takes in the fetch and the feed's destruction at the closing
            // brace.
            const Watchdog watchdog (std::string ("fetch and destruction: ") + c.name);
            PluginNotifications feed (productWord, server.baseAddress());
            feed.refreshNotifications();
            ASSERT_EQ (titlesOf (feed), previousTitles); // the young cache, parsed before the fetch

            ASSERT_TRUE (waitForFetch (feed)) << "still fetching after 10 s";
            EXPECT_EQ (titlesOf (feed), c.titles);
        }
        // Measured after the feed is destroyed, so this bounds the fetch and the teardown
        // together. The trickled body alone would take far longer than 10 s.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0);

        // Accepted bodies are stored with every line end as \r\n. Turning \r\n into \n first keeps
        // existing pairs from gaining a second \r.
        const auto expectedCache = c.accepted ? c.reply.body.replace ("\r\n", "\n").replace ("\n", "\r\n") : before;
        EXPECT_EQ (cacheFile().loadFileAsString(), expectedCache);
        // At least one, since the redirect cases make more than one request.
        EXPECT_GE (server.getRequestCount(), 1);
    }
}

TEST_F (NotificationFeed, RequestIsAnEmptyPostForTheProductDocument)
{
    LocalHttpServer server ({ 200, notice ("1.6.2", "") });
    PluginNotifications feed (productWord, server.baseAddress());
    feed.refreshNotifications();
    ASSERT_TRUE (waitForFetch (feed));

    ASSERT_EQ (server.getRequestCount(), 1);
    // An empty POST to the base address followed by the product word and .mwn.
    EXPECT_EQ (server.getRequestLines()[0], "POST /feed/Grainfold.mwn HTTP/1.1");
    EXPECT_TRUE (server.getRequestHeaders()[0].containsIgnoreCase ("Content-Length: 0"));
}

TEST_F (NotificationFeed, EveryHopIsTheSameEmptyPost)
{
    // With redirects 0 and redirectTo set, the first POST to /feed/ gets a 303 to /doc?from=feed.
    // That path does not start with /feed/, so the follow-up request gets the notice.
    LocalHttpServer server ({ 200, notice ("1.6.2", ""), Behaviour::whole, 0, 303, "/doc?from=feed" });
    PluginNotifications feed (productWord, server.baseAddress());
    feed.refreshNotifications();
    ASSERT_TRUE (waitForFetch (feed));

    ASSERT_EQ (server.getRequestCount(), 2);
    // The follow-up request after the 303 is still a POST with an empty body.
    EXPECT_EQ (server.getRequestLines().joinIntoString (" | "), "POST /feed/Grainfold.mwn HTTP/1.1 | POST /doc?from=feed HTTP/1.1");
    for (const auto& headers : server.getRequestHeaders())
        EXPECT_TRUE (headers.containsIgnoreCase ("Content-Length: 0")) << headers;
    EXPECT_EQ (cacheFile().loadFileAsString(), notice ("1.6.2", "").replace ("\n", "\r\n"));
}

TEST_F (NotificationFeed, RedirectsStayWhereTheFirstRequestMayGo)
{
    // Two servers that record whether anything reached them: one at another loopback address, one
    // at another port of 127.0.0.1.
    const auto reply = notice ("1.9", "notify elsewhere");
    LocalHttpServer elsewhere ({ 200, reply }, "127.0.0.2");
    LocalHttpServer otherPort ({ 200, reply });
    ASSERT_GT (elsewhere.getPort(), 0) << "no listener on 127.0.0.2";
    const auto elsewherePort = juce::String (elsewhere.getPort());
    const auto sameHostPort = juce::String (otherPort.getPort());

    struct Case
    {
        const char* name;
        int status;
        juce::String location;
        const LocalHttpServer& target;
        bool followed;
    };

    const Case cases[] = {
        { "another loopback address", 302, elsewhere.baseAddress() + "Grainfold.mwn", elsewhere, false },
        { "another address without a scheme", 301, "//127.0.0.2:" + elsewherePort + "/x", elsewhere, false },
        { "user info before another address", 307, "http://127.0.0.1@127.0.0.2:" + elsewherePort + "/x", elsewhere, false },
        { "localhost", 303, "http://localhost:" + sameHostPort + "/x", otherPort, false },
        { "https", 308, "https://127.0.0.1:" + sameHostPort + "/x", otherPort, false },
        { "ftp", 302, "ftp://127.0.0.1:" + sameHostPort + "/x", otherPort, false },
        { "another port of 127.0.0.1", 307, otherPort.baseAddress() + "Grainfold.mwn", otherPort, true },
    };

    const auto previous = notice ("1.6.5", "notify old");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeCache (previous);
        const auto before = cacheFile().loadFileAsString();
        // Connections are counted per case as a difference, because the two target servers serve
        // every case.
        const auto connectionsBefore = c.target.getConnectionCount();

        LocalHttpServer server ({ 200, notice ("1.7", "x"), Behaviour::whole, 0, c.status, c.location });
        {
            const Watchdog watchdog (std::string ("redirect: ") + c.name);
            PluginNotifications feed (productWord, server.baseAddress());
            feed.refreshNotifications();
            ASSERT_TRUE (waitForFetch (feed));
            EXPECT_EQ (titlesOf (feed).joinIntoString (" | "), c.followed ? "New Version Available: v.1.9" : "New Version Available: v.1.6.5");
        }

        // The first server sees exactly one request, whether the redirect was followed or not.
        EXPECT_EQ (server.getRequestCount(), 1);
        EXPECT_EQ (c.target.getConnectionCount() - connectionsBefore, c.followed ? 1 : 0);
        EXPECT_EQ (cacheFile().loadFileAsString(), c.followed ? reply.replace ("\n", "\r\n") : before);
    }
}

TEST_F (NotificationFeed, RepliesAreStoredWithCarriageReturnLineFeeds)
{
    // \n, \r\n and a lone \r: the first two are stored as \r\n and the lone \r stays as it is.
    LocalHttpServer server ({ 200, "<a>\nb\r\nc\rd</a>" });
    PluginNotifications feed (productWord, server.baseAddress());
    feed.refreshNotifications();
    ASSERT_TRUE (waitForFetch (feed));

    juce::MemoryBlock stored;
    cacheFile().loadFileAsData (stored);
    EXPECT_EQ (stored.toString(), "<a>\r\nb\r\nc\rd</a>");
}

TEST_F (NotificationFeed, DestroyingDuringASilentFetchReturnsPromptly)
{
    LocalHttpServer server ({ 200, "", Behaviour::silent });
    auto feed = std::make_unique<PluginNotifications> (productWord, server.baseAddress());
    feed->refreshNotifications();
    // Waits until the request has reached the server, so the destruction below happens while the
    // request is under way.
    ASSERT_TRUE (server.waitForRequests (1, 5000));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    feed.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;

    // The request time-out is 5 s; the cancelled request must not wait for it.
    EXPECT_LT (took, 2500.0) << "destruction took " << took << " ms";
}

// The product's limit and the server's pace scaled down by ten: the limit is 2 s and hops take
// 0.45 s. What curl itself enforces is not scaled (its stall limit is 100 bytes a second, its
// time-outs whole seconds), so the body drips at 260 bytes a second, clear of that limit; a read
// of 1 KiB still outlasts the limit by seconds.
TEST_F (NotificationFeed, WholeFetchEndsAtItsTimeLimitWhateverTheServerDoes)
{
    constexpr int limitMs = 2000;
    // The 2000 spaces make the body drip for about 8 s at 260 bytes a second, far past the 2 s
    // limit.
    const auto body = notice ("1.7.0", "notify") + juce::String::repeatedString (" ", 2000);

    const auto reply = [&] (Behaviour behaviour, int redirects, int redirectDelayMs, int replyDelayMs)
    {
        ScriptedReply r { 200, body, behaviour, redirects };
        r.trickleBytes = 26;
        r.trickleIntervalMs = 100;
        r.redirectDelayMs = redirectDelayMs;
        r.replyDelayMs = replyDelayMs;
        return r;
    };

    struct Case
    {
        const char* name;
        ScriptedReply reply;
        bool accepted;
    };

    // Three hops at 450 ms take 1.35 s before the last request, so a dripping body or headers 4 s
    // late overrun 2 s. Hops at 300 ms take 0.9 s, which leaves time for the whole reply.
    const Case cases[] = {
        { "slow hops, then a dripping body", reply (Behaviour::trickle, 3, 450, 0), false },
        { "slow hops, then headers later than the limit", reply (Behaviour::whole, 3, 450, 4000), false },
        { "slow hops, then the whole reply in time", reply (Behaviour::whole, 3, 300, 0), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeCache (notice ("1.6.5", "notify old"));
        const auto before = cacheFile().loadFileAsString();

        LocalHttpServer server (c.reply);
        double took = 0.0;
        {
            const Watchdog watchdog (std::string ("time limit: ") + c.name);
            // The third argument sets the fetch's time limit in milliseconds.
            PluginNotifications feed (productWord, server.baseAddress(), limitMs);
            feed.refreshNotifications();
            ASSERT_TRUE (waitForFetch (feed, 30000));
            // Measured from the server's first accepted connection, not from refreshNotifications,
            // so the thread's start-up is left out.
            took = juce::Time::getMillisecondCounterHiRes() - server.getFirstConnectionTime();
        }

        EXPECT_LE (took, limitMs + 1000.0) << "the fetch ended " << took << " ms after its first request";
        // Every hop plus the final request must have been made: redirects + 1, which is 4 for
        // three hops.
        EXPECT_EQ (server.getRequestCount(), c.reply.redirects + 1) << "the last request was never made";
        EXPECT_EQ (cacheFile().loadFileAsString(), c.accepted ? body.replace ("\n", "\r\n") : before);
    }
}

TEST_F (NotificationFeed, PlainHttpGoesOnlyTo127001)
{
    LocalHttpServer server ({ 200, notice ("1.7.0", "notify") });
    const auto local = server.baseAddress();
    const auto hostAndPort = local.fromFirstOccurrenceOf ("http://", false, false).upToFirstOccurrenceOf ("/", false, false);

    // Each names this same server, but not plainly as 127.0.0.1, so none may be contacted.
    const juce::String refused[] = {
        local.replace ("127.0.0.1", "localhost"),
        "http://" + hostAndPort + "@localhost:" + hostAndPort.fromFirstOccurrenceOf (":", false, false) + "/feed/",
        "ftp://" + hostAndPort + "/feed/",
    };

    for (const auto& address : refused)
    {
        SCOPED_TRACE (address);
        PluginNotifications feed (productWord, address);
        feed.refreshNotifications();
        ASSERT_TRUE (waitForFetch (feed));
        EXPECT_EQ (feed.getNumRecords(), 0);
    }

    // None of the three addresses may reach the server at all.
    EXPECT_EQ (server.getRequestCount(), 0);
}

// -- switch and cache age -----------------------------------------------------------------------

TEST_F (NotificationFeed, SwitchedOffStartsNoThreadAndCreatesNoFile)
{
    // Switched off before the feed is made, so refreshNotifications neither starts a thread nor
    // creates the cache.
    switchNotifications (false);
    LocalHttpServer server ({ 200, notice ("1.7.0", "notify") });

    PluginNotifications feed (productWord, server.baseAddress());
    feed.refreshNotifications();

    EXPECT_FALSE (feed.isThreadRunning());
    EXPECT_FALSE (cacheFile().exists());
    EXPECT_EQ (feed.getNumRecords(), 0);
    // Gives any stray request time to arrive before the count is checked.
    juce::Thread::sleep (100);
    EXPECT_EQ (server.getRequestCount(), 0);
}

TEST_F (NotificationFeed, MissingCacheIsCreatedEmptyAndFetched)
{
    // A body containing error is refused, so the fetch leaves the cache as refreshNotifications
    // created it.
    LocalHttpServer server ({ 200, "error" });
    PluginNotifications feed (productWord, server.baseAddress());
    feed.refreshNotifications();

    // The empty cache file already exists when refreshNotifications returns, before the fetch
    // ends.
    EXPECT_TRUE (cacheFile().existsAsFile());
    ASSERT_TRUE (waitForFetch (feed));
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_EQ (cacheFile().getSize(), 0);
}

TEST_F (NotificationFeed, CacheIsParsedAtRefreshOnlyUpTo36HoursOld)
{
    // The age comes from the file's modification time. 35.99 hours is still parsed; 36.1 is not.
    for (auto [hours, parsed] : { std::pair { 35.0, true }, { 35.99, true }, { 36.1, false }, { 37.0, false } })
    {
        SCOPED_TRACE (hours);
        writeCache (notice ("1.6.3", "notify"), hours);

        LocalHttpServer server ({ 200, "error" }); // rejected: the records stay as the refresh left them
        PluginNotifications feed (productWord, server.baseAddress());
        feed.refreshNotifications();
        EXPECT_EQ (feed.getNumRecords(), parsed ? 1 : 0);

        ASSERT_TRUE (waitForFetch (feed));
        EXPECT_EQ (server.getRequestCount(), 1) << "the fetch runs whatever the cache's age";
        EXPECT_EQ (feed.getNumRecords(), parsed ? 1 : 0);
    }
}

// -- parsing the cache ------------------------------------------------------------------------------

TEST_F (NotificationFeed, RefusedCacheIsDeletedNotParsed)
{
    const auto young = notice ("1.7.0", "notify");
    // Each cache would be refused as a reply too. Here, refreshNotifications deletes the file
    // instead of parsing it.
    const std::pair<const char*, juce::String> cases[] = {
        { "processing instruction inside the root", young.replace ("/>", "><?p?>y</MORROWTONE_NOTICES>") },
        { "UTF-8 sequence cut short at the end", young.replace ("/>\n", "") + cutShortSequence() },
        { "DOCTYPE", "<!DOCTYPE MORROWTONE_NOTICES SYSTEM \"/etc/hostname\">" + young },
        { "over the cap", young + juce::String::repeatedString (" ", PluginNotifications::maxReplyBytes) },
    };

    for (const auto& [name, cache] : cases)
    {
        SCOPED_TRACE (name);
        writeCache (cache);

        LocalHttpServer server ({ 200, "error" }); // rejected: the fetch leaves the cache alone
        {
            const Watchdog watchdog (std::string ("refresh and destruction: ") + name);
            PluginNotifications feed (productWord, server.baseAddress());
            feed.refreshNotifications();
            EXPECT_EQ (feed.getNumRecords(), 0);
            // The file is gone before the fetch ends, so refreshNotifications itself deleted it.
            EXPECT_FALSE (cacheFile().exists());
            ASSERT_TRUE (waitForFetch (feed));
        }
        EXPECT_FALSE (cacheFile().exists());
    }
}

TEST_F (NotificationFeed, ParsedDocumentsGiveTheNewVersionRecord)
{
    struct Case
    {
        const char* name;
        juce::String cache;
        int records;
    };

    // Only "newer" gives a record. The wrong root tag, a missing version, text that is not XML, an
    // empty file, a declared entity and an oversized file give none.
    const Case cases[] = {
        { "newer", notice ("1.6.3", "notify"), 1 },
        { "not newer", notice ("1.6.2", "notify"), 0 },
        { "older", notice ("1.5.9", "notify"), 0 },
        { "wrong tag, right attributes", notice ("1.7", "notify", "MORROWTONE_NOTICEs"), 0 },
        { "no version", "<MORROWTONE_NOTICES cls=\"notify\"/>", 0 },
        { "not XML", "MORROWTONE_NOTICES version=\"1.7\"", 0 },
        { "empty", "", 0 },
        { "entity declared", "<!ENTITY x SYSTEM \"/etc/hostname\"><MORROWTONE_NOTICES version=\"1.7\"/>", 0 },
        { "over the size cap", notice ("1.7", "notify") + juce::String::repeatedString (" ", PluginNotifications::maxReplyBytes), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeCache (c.cache);
        PluginNotifications feed (productWord);
        feed.parseNotificationCache();
        ASSERT_EQ (feed.getNumRecords(), c.records);

        if (c.records == 1)
        {
            // The record's text and https link are fixed, and its kind is copied from the cls
            // attribute.
            const auto r = feed.getRecords()[0];
            EXPECT_EQ (r.title, "New Version Available: v.1.6.3");
            EXPECT_EQ (r.text, "Log in to your account to download the new version.");
            EXPECT_TRUE (r.link.startsWith ("https://"));
            EXPECT_EQ (r.kind, "notify");
        }
    }
}

TEST_F (NotificationFeed, MarkedKindRaisesTheUnreadCountOncePerObject)
{
    // In these cases a kind that includes notify raises the unread count, and plain update does
    // not.
    writeCache (notice ("1.6.3", "update notify"));

    PluginNotifications feed (productWord);
    feed.parseNotificationCache();
    EXPECT_EQ (feed.getUnreadCount(), 1);

    // The object remembers the last marked kind it counted, so parsing the same kind again after a
    // reset leaves the count at 0.
    feed.resetUnreadCount();
    feed.parseNotificationCache();
    EXPECT_EQ (feed.getUnreadCount(), 0) << "the same marked kind again stays read";

    writeCache (notice ("1.6.4", "update notify again"));
    feed.parseNotificationCache();
    EXPECT_EQ (feed.getUnreadCount(), 1) << "a different marked kind is new";

    writeCache (notice ("1.6.3", "update notify"));
    PluginNotifications fresh (productWord);
    fresh.parseNotificationCache();
    EXPECT_EQ (fresh.getUnreadCount(), 1) << "a new object has no last marked kind";

    writeCache (notice ("1.6.3", "update"));
    PluginNotifications unmarked (productWord);
    unmarked.parseNotificationCache();
    EXPECT_EQ (unmarked.getNumRecords(), 1);
    EXPECT_EQ (unmarked.getUnreadCount(), 0);

    writeCache (notice ("1.6.2", "notify"));
    fresh.parseNotificationCache();
    EXPECT_EQ (fresh.getNumRecords(), 0);
    // Without a record the count is neither raised nor cleared.
    EXPECT_EQ (fresh.getUnreadCount(), 1) << "a parse without a record leaves the count";
}

TEST (NotificationVersions, NewerVersionComparesFieldByField)
{
    struct Case
    {
        const char* candidate;
        bool newer;
    };

    const Case cases[] = {
        { "1.6.3", true },    { "1.7", true },       { "2", true },
        { "1.6.2", false },   { "1.6.2.0", false },  { "1.6.10", true },
        { "1.10", true },     { "1.6.2.1", true },   { "", false },
        { "a.9.9", false },   { "1.6.1", false },    { "0.99.99", false },
        { " 1.6.3", true },   { "1..7", false },     { "1.6.2.", false },
        { "1.6.3 beta", true }, { "-2.0", false },   { "+1.7", true },
        { "99999999999", true },                      // wraps to a smaller int when read as 32 bits
        { "1.6.99999999999999999999999", true },      // saturates instead of wrapping negative
        { "1.4294967299", true },                     // 2^32 + 3 must not read as 3
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginNotifications::isNewerVersion (c.candidate, "1.6.2"), c.newer) << '"' << c.candidate << '"';

    EXPECT_FALSE (PluginNotifications::isNewerVersion ("", ""));
    // Two equal oversized values must not compare as newer.
    EXPECT_FALSE (PluginNotifications::isNewerVersion ("99999999999999999999", "99999999999999999999"));
}

TEST (NotificationAddresses, EachBuildAsksOnlyItsOwnKindOfServer)
{
    using Rule = PluginNotifications::AddressRule;

    struct Case
    {
        const char* address;
        bool product;   // a product build may ask it
        bool local;     // every other build may ask it
    };

    const Case cases[] = {
        { "https://www.morrowtone.com/notifications/Grainfold.mwn", true, false },
        { "HTTPS://www.morrowtone.com/x", true, false },
        { "https://127.0.0.1:38110/x", true, false },
        { "http://www.morrowtone.com/notifications/Grainfold.mwn", false, false },
        { "http://127.0.0.1:38110/notifications/Grainfold.mwn", false, true },
        { "http://127.0.0.1", false, true },
        { "http://127.0.0.2:38110/x", false, false },
        { "http://127.0.0.1.example.com/x", false, false },
        { "http://127.0.0.1:80@example.com/x", false, false },
        { "http://127.0.0.1:/x", false, false },
        { "ftp://127.0.0.1/x", false, false },
        { "//127.0.0.1/x", false, false },
        { " https://example.com/x", false, false },
        { "https://example.com/a b", false, false },
        { "https://example.com\\@127.0.0.1/", false, false },
        { "javascript:https://example.com", false, false },
        { "https://", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PluginNotifications::isAllowedAddress (c.address, Rule::productServer), c.product) << c.address;
        EXPECT_EQ (PluginNotifications::isAllowedAddress (c.address, Rule::localTestServer), c.local) << c.address;
    }
}

TEST (NotificationAddresses, RedirectLocationsResolveAgainstTheAnsweringAddress)
{
    const juce::String feed ("http://127.0.0.1:5/feed/Grainfold.mwn?x=1");

    // An absolute location is kept as it is. A scheme-relative one takes the base's scheme. An
    // absolute path keeps the base's host and port. A relative path joins the base's directory. A
    // query alone replaces only the base's query.
    const std::pair<juce::String, juce::String> cases[] = {
        { "http://127.0.0.2/x", "http://127.0.0.2/x" },
        { "HTTPS://example.com/x", "HTTPS://example.com/x" },
        { "//127.0.0.2:7/x", "http://127.0.0.2:7/x" },
        { "/hop/1", "http://127.0.0.1:5/hop/1" },
        { "hop/1?y=2", "http://127.0.0.1:5/feed/hop/1?y=2" },
        { "?y=2", "http://127.0.0.1:5/feed/Grainfold.mwn?y=2" },
    };

    for (const auto& [location, expected] : cases)
        EXPECT_EQ (PluginNotifications::resolveRedirect (feed, location), expected) << location;

    // A base with no path counts as having the root path, so "x" becomes /x and the base's query
    // is dropped.
    EXPECT_EQ (PluginNotifications::resolveRedirect ("https://example.com?q", "x"), "https://example.com/x");
    EXPECT_EQ (PluginNotifications::resolveRedirect ("https://example.com", "/x"), "https://example.com/x");
}
