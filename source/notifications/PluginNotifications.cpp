#include "PluginNotifications.h"

#include "ScrambledText.h"
#include "processor/SafeFile.h"
#include "processor/SafeXml.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#ifndef GRAINFOLD_NOTIFICATION_SERVER
 #define GRAINFOLD_NOTIFICATION_SERVER "http://127.0.0.1:38110/notifications/"
#endif

#ifndef GRAINFOLD_PRODUCT_BUILD
 #define GRAINFOLD_PRODUCT_BUILD 0
#endif

namespace vellum
{
namespace
{
// The notice document: its root tag, the two attributes read from it, and the keyword in the kind
// that makes a notice raise the unread count. They must match what the server sends.
constexpr ScrambledText documentTag ("MORROWTONE_NOTICES");
constexpr ScrambledText versionAttribute ("version");
constexpr ScrambledText kindAttribute ("cls");
constexpr ScrambledText unreadMarker ("notify");

// The document is one element (depth 1); the server may add children, which are ignored, but
// nothing deeper than this.
constexpr int maxDocumentDepth = 8;

static_assert (PluginNotifications::maxReplyBytes == (int) SafeXml::replySizeLimit);
const SafeXml::Limits replyLimits { SafeXml::replySizeLimit, maxDocumentDepth };

// Base address of the notification server, a build setting.
constexpr ScrambledText builtInServer (GRAINFOLD_NOTIFICATION_SERVER);

const char* const productVersion = "1.6.2";
const char* const newVersionTitle = "New Version Available: v.";
const char* const newVersionText = "Log in to your account to download the new version.";
const char* const accountPage = "https://www.morrowtone.com/account";

constexpr int readChunkBytes = 1024;

// This build's rule for where the feed's requests may go.
constexpr auto addressRule = GRAINFOLD_PRODUCT_BUILD ? PluginNotifications::AddressRule::productServer
                                                     : PluginNotifications::AddressRule::localTestServer;

constexpr const char* schemeSeparator = "://";

// A decimal field as a plain parse reads it: leading blanks, an optional sign, digits up to the
// first other character; none gives 0. Values beyond the range saturate instead of wrapping.
juce::int64 versionField (const juce::String& field)
{
    auto p = field.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    const bool negative = (*p == '-');
    if (*p == '-' || *p == '+')
        ++p;

    constexpr auto limit = std::numeric_limits<juce::int64>::max() / 10 - 9;
    juce::int64 value = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        value = value > limit ? std::numeric_limits<juce::int64>::max()
                              : value * 10 + (juce::int64) (*p - '0');

    return negative ? -value : value;
}

bool isSuccess (int statusCode) { return statusCode >= 200 && statusCode <= 299; }

bool isRedirect (int statusCode)
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

// A scheme as an address starts with one: a letter, then letters, digits, "+", "-" or ".", then ":".
bool startsWithScheme (const juce::String& address)
{
    const auto colon = address.indexOfChar (':');

    return colon > 0 && juce::CharacterFunctions::isLetter (address[0])
           && address.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}

// Every line end made "\r\n" (a lone "\r" stays), in one pass: String::replace copies the whole
// text once per match, which a reply of 16 KiB of line ends turns into seconds of work.
juce::String withCrLfLineEnds (const juce::String& text)
{
    juce::MemoryOutputStream out;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\r' && *p == '\n')
            continue; // the '\n' that follows writes the pair

        if (c == '\n')
            out << "\r\n";
        else
            out.appendUTF8Char (c);
    }

    return out.toUTF8();
}

// Runs an action once a moment has come, on a thread of its own, unless destroyed before; the
// destructor returns promptly. A read from a WebInputStream returns only when the bytes it asked
// for have come, the transfer has ended or the request is cancelled (curl's stall limit lets a
// server drip 100 bytes a second for ever), so the fetch's time limit is kept by cancelling the
// request from outside when it passes.
class Alarm : private juce::Thread
{
public:
    Alarm (double whenMs, std::function<void()> actionToRun)
        : juce::Thread ("MorrowtonePNLimit"), when (whenMs), action (std::move (actionToRun))
    {
    }

    ~Alarm() override { stopThread (-1); } // notifies the wait below

    bool start() { return startThread(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            const auto left = when - juce::Time::getMillisecondCounterHiRes();

            if (left <= 0.0)
            {
                action();
                return;
            }

            wait ((int) std::ceil (left));
        }
    }

    const double when;
    const std::function<void()> action;
};

// What one request brought: the body of a reply that arrived whole with a 2xx status, within the
// size cap; or, for a redirect, the Location it names; or neither.
struct Answer
{
    std::optional<juce::MemoryBlock> body;
    juce::String location;
};

Answer askOnce (juce::WebInputStream& stream, const juce::Thread& worker)
{
    if (! stream.connect (nullptr) || stream.isError())
        return {};

    if (isRedirect (stream.getStatusCode()))
        return { std::nullopt, stream.getResponseHeaders()["Location"].trim() };

    if (! isSuccess (stream.getStatusCode()))
        return {};

    const auto announced = stream.getTotalLength();
    if (announced > PluginNotifications::maxReplyBytes)
        return {};

    juce::MemoryBlock body;
    char chunk[readChunkBytes];

    for (;;)
    {
        if (worker.threadShouldExit())
            return {};

        const auto wanted = juce::jmin (readChunkBytes, PluginNotifications::maxReplyBytes + 1 - (int) body.getSize());
        const auto got = stream.read (chunk, wanted);

        if (got <= 0)
            break;

        body.append (chunk, (size_t) got);

        if ((int) body.getSize() > PluginNotifications::maxReplyBytes)
            return {};
    }

    if (stream.isError() || ! stream.isExhausted() || worker.threadShouldExit())
        return {};

    if (announced >= 0 && announced != (juce::int64) body.getSize())
        return {};

    return { std::move (body), {} };
}
} // namespace

PluginNotifications::PluginNotifications (const juce::String& word) : PluginNotifications (word, {}) {}

PluginNotifications::PluginNotifications (const juce::String& word, const juce::String& server, int limitMs)
    : juce::Thread ("MorrowtonePN"),
      productWord (word),
      serverAddress (server),
      fetchLimitMs (limitMs),
      settings (JucePlugin_Name, JucePlugin_Manufacturer)
{
}

PluginNotifications::~PluginNotifications()
{
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // Without a time limit: a finite stopThread kills the thread. The cancelled request ends at once.
    stopThread (-1);
}

void PluginNotifications::refreshNotifications()
{
    {
        const juce::ScopedLock sl (recordsLock);
        records.clear();
    }

    settings.loadGlobalSettings();
    settings.loadProductSettings();

    if (! settings.getGlobalBool ("MW-pn1", true))
        return;

    const auto cache = getCacheFile();

    if (! cache.existsAsFile())
    {
        if (cache != juce::File())
            cache.create();
    }
    else
    {
        const auto ageHours = (double) (juce::Time::currentTimeMillis() - cache.getLastModificationTime().toMilliseconds())
                              / 3600000.0;

        if (ageHours <= maxCacheAgeHours)
            parseNotificationCache();
    }

    startThread();
}

void PluginNotifications::run()
{
    // A host scanning plug-ins builds and destroys an instance within milliseconds. The request
    // waits a moment first, so such an instance opens no connection and its destruction (which
    // notifies this wait) has none to tear down.
    wait (fetchDelayMs);
    if (threadShouldExit())
        return;

    auto address = (serverAddress.isNotEmpty() ? serverAddress : builtInServer.decode()) + productWord + ".mwn";
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + fetchLimitMs;

    {
        const juce::ScopedLock sl (streamLock);
        outOfTime = false;
    }

    // At the limit the open request is cancelled, whatever it waits for, and no later one opens.
    Alarm alarm (deadline, [this]
    {
        const juce::ScopedLock sl (streamLock);
        outOfTime = true;

        if (activeStream != nullptr)
            activeStream->cancel();
    });

    if (! alarm.start())
        return;

    // The network layer under JUCE (curl, WinINet or the system's) would follow a redirect wherever
    // it points, so it is told to follow none: each redirect is followed here, as a new request to
    // an address that must pass the same rule as the first.
    for (int redirects = 0;; ++redirects)
    {
        const auto leftMs = deadline - juce::Time::getMillisecondCounterHiRes();

        if (! isAllowedAddress (address, addressRule) || leftMs <= 0.0)
            return;

        // POST with an empty body, to the address exactly as checked: without parsing, a query in a
        // redirect's address stays in the address instead of moving into the body. No request's
        // own time-out reaches past the limit (curl rounds it up to whole seconds).
        juce::WebInputStream stream (juce::URL::createWithoutParsing (address), true);
        stream.withConnectionTimeout (juce::jlimit (1, requestTimeoutMs, (int) std::ceil (leftMs)))
              .withNumRedirectsToFollow (0);

        {
            const juce::ScopedLock sl (streamLock);

            if (threadShouldExit() || outOfTime)
                return;

            activeStream = &stream;
        }

        const auto answer = askOnce (stream, *this);

        {
            const juce::ScopedLock sl (streamLock);
            activeStream = nullptr;
        }

        if (threadShouldExit())
            return;

        if (answer.body.has_value())
        {
            takeReply (stream.getStatusCode(), *answer.body);
            return;
        }

        if (answer.location.isEmpty() || redirects == maxRedirects)
            return;

        address = resolveRedirect (address, answer.location);
    }
}

void PluginNotifications::takeReply (int statusCode, const juce::MemoryBlock& body)
{
    if (! isSuccess (statusCode) || body.getSize() > (size_t) maxReplyBytes)
        return;

    const auto reply = juce::String::createStringFromData (body.getData(), (int) body.getSize());

    // The reply is checked as the cache will hold it (line ends made "\r\n", which may grow it past
    // the cap) before it is written: a reply the guard refuses never reaches the cache, which keeps
    // the previous document. Only checked text is searched.
    if (SafeXml::check (reply, replyLimits) == SafeXml::Verdict::refused)
        return;

    const auto cacheText = withCrLfLineEnds (reply);
    if (SafeXml::check (cacheText, replyLimits) == SafeXml::Verdict::refused || reply.contains ("error"))
        return;

    // Stored whole or not at all: a cache that cannot be written keeps the previous document,
    // which the parse then reads.
    SafeFile::replaceWithText (getCacheFile(), cacheText);
    parseNotificationCache();
}

juce::File PluginNotifications::getCacheFile()
{
    const auto path = settings.getNotificationCacheFile();
    return path.isEmpty() ? juce::File() : juce::File (path);
}

// A cache the guard refuses (or one too big or unreadable) is deleted, so that no later instance
// reads it again; the parse then finds no document.
void PluginNotifications::parseNotificationCache()
{
    const auto cache = getCacheFile();
    juce::String text;

    if ((cache.existsAsFile() && ! SafeXml::readText (cache, (size_t) maxReplyBytes, text))
         || SafeXml::check (text, replyLimits) == SafeXml::Verdict::refused)
    {
        cache.deleteFile();
        text = {};
    }

    applyDocument (text);
}

void PluginNotifications::applyDocument (const juce::String& text)
{
    juce::Array<NotificationRecord> parsed;
    juce::String kind;

    const auto root = SafeXml::parse (text, replyLimits);

    if (root != nullptr && root->getTagName() == documentTag.decode()) // exact, case-sensitive
    {
        const auto version = root->getStringAttribute (versionAttribute.decode());
        kind = root->getStringAttribute (kindAttribute.decode());

        if (isNewerVersion (version, productVersion))
            parsed.add ({ newVersionTitle + version, newVersionText, accountPage, kind });
    }

    const juce::ScopedLock sl (recordsLock);
    records.swapWith (parsed);

    if (! records.isEmpty() && kind.contains (unreadMarker.decode()) && kind != lastMarkedId)
    {
        unreadCount = 1;
        lastMarkedId = kind;
    }
}

int PluginNotifications::getUnreadCount() const
{
    const juce::ScopedLock sl (recordsLock);
    return unreadCount;
}

void PluginNotifications::resetUnreadCount()
{
    const juce::ScopedLock sl (recordsLock);
    unreadCount = 0;
}

int PluginNotifications::getNumRecords() const
{
    const juce::ScopedLock sl (recordsLock);
    return records.size();
}

juce::Array<NotificationRecord> PluginNotifications::getRecords() const
{
    const juce::ScopedLock sl (recordsLock);
    return records;
}

bool PluginNotifications::isAllowedAddress (const juce::String& address, AddressRule rule)
{
    // No blanks, control characters or backslashes, which URL parsers read in different ways.
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f || *p == '\\')
            return false;

    if (! address.contains (schemeSeparator))
        return false;

    const auto scheme = address.upToFirstOccurrenceOf (schemeSeparator, false, false).toLowerCase();
    const auto rest = address.fromFirstOccurrenceOf (schemeSeparator, false, false);

    if (rule == AddressRule::productServer)
        return scheme == "https" && rest.isNotEmpty();

    // The host part must be exactly 127.0.0.1 with an optional port, so no user-info trick names
    // another host.
    const auto hostAndPort = rest.upToFirstOccurrenceOf ("/", false, false);
    const auto port = hostAndPort.fromFirstOccurrenceOf ("127.0.0.1:", false, false);

    return scheme == "http"
           && (hostAndPort == "127.0.0.1"
               || (hostAndPort.startsWith ("127.0.0.1:") && port.isNotEmpty() && port.containsOnly ("0123456789")));
}

juce::String PluginNotifications::resolveRedirect (const juce::String& from, const juce::String& location)
{
    if (startsWithScheme (location))
        return location;

    const auto scheme = from.upToFirstOccurrenceOf (schemeSeparator, true, false);

    if (location.startsWith ("//"))
        return scheme.dropLastCharacters (2) + location;

    const auto afterScheme = from.fromFirstOccurrenceOf (schemeSeparator, false, false);
    const auto authorityEnd = afterScheme.indexOfAnyOf ("/?#");
    const auto origin = scheme + (authorityEnd < 0 ? afterScheme : afterScheme.substring (0, authorityEnd));
    const auto pathAndQuery = authorityEnd < 0 ? juce::String() : afterScheme.substring (authorityEnd);
    const auto path = pathAndQuery.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (location.startsWithChar ('/'))
        return origin + location;

    if (location.startsWithChar ('?'))
        return origin + (path.isEmpty() ? "/" : path) + location;

    return origin + (path.isEmpty() ? "/" : path.upToLastOccurrenceOf ("/", true, false)) + location;
}

bool PluginNotifications::isNewerVersion (const juce::String& candidate, const juce::String& reference)
{
    juce::StringArray a, b;
    a.addTokens (candidate, ".", {});
    b.addTokens (reference, ".", {});

    while (a.size() < b.size()) a.add ("0");
    while (b.size() < a.size()) b.add ("0");

    for (int i = 0; i < a.size(); ++i)
    {
        const auto x = versionField (a[i]);
        const auto y = versionField (b[i]);

        if (x != y)
            return x > y;
    }

    return false;
}
} // namespace vellum
