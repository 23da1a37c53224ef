/*
 * Runs one background thread that accepts loopback connections one at a time. It answers each
 * request with the scripted reply, or with the misbehaviour the script names. The constructor
 * binds a free port and then starts the thread. run accepts connections until it is told to stop
 * or maxRequests requests have been counted, and returns at once if binding failed. serve reads
 * one request, records its first line and headers under the lock, then sends a redirect, silence,
 * or a body that is whole, cut short, trickled or huge. Every wait is split into 50 ms steps that
 * check threadShouldExit, so stopping is never held up for long.
 */
#include "LocalHttpServer.h"

#include <csignal>

// The SIGPIPE setting applies to the whole process and stays after the server is gone; a failed
// write then shows up as a short write count, which every write below treats as the end of the
// connection.
LocalHttpServer::LocalHttpServer (ScriptedReply r, const juce::String& h)
    : juce::Thread ("LocalHttpServer"), reply (std::move (r)), host (h)
{
    // A client that hangs up mid-reply must not end the test binary.
    std::signal (SIGPIPE, SIG_IGN);

    // Port 0 asks the system for a free port. If this fails, port stays -1 and run returns at
    // once, so tests check getPort before relying on a second server.
    if (listener.createListener (0, host))
        port = listener.getBoundPort();

    // The thread starts only after port is set, because run's loop condition reads it.
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
    stopThread (-1); // every wait below is at most 50 ms long
    // The listener is closed only once the thread has stopped, so run never waits on a closed
    // socket.
    listener.close();
}

juce::String LocalHttpServer::baseAddress() const
{
    return "http://" + host + ":" + juce::String (port) + "/feed/";
}

juce::StringArray LocalHttpServer::getRequestLines() const
{
    // Returns a copy taken under the lock, because serve appends to these arrays from the server
    // thread.
    const juce::ScopedLock sl (lock);
    return requestLines;
}

juce::StringArray LocalHttpServer::getRequestHeaders() const
{
    const juce::ScopedLock sl (lock);
    return requestHeaders;
}

bool LocalHttpServer::waitForRequests (int count, int timeoutMs) const
{
    // Polls every 5 ms. requestCount rises only after a request's line and headers are stored, so
    // a true result means getRequestLines already holds those requests.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (requestCount.load() < count)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

void LocalHttpServer::run()
{
    // At most maxRequests (16) requests are served in the server's lifetime; after that, further
    // connections are never accepted.
    while (! threadShouldExit() && requestCount.load() < maxRequests && port > 0)
    {
        // Only a ready listener (1) is accepted; a timeout (0) or an error loops back, which also
        // rechecks the exit flag.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection != nullptr)
        {
            // Every accepted connection is counted, even one that then sends nothing. The first
            // accept stamps the high-resolution time that the time-limit test measures from.
            if (connectionCount++ == 0)
                firstConnectionTime = juce::Time::getMillisecondCounterHiRes();

            // Connections are served one after another on this thread, so a slow or silent reply
            // holds back any later connection. The socket closes when connection goes out of
            // scope.
            serve (*connection);
        }
    }
}

bool LocalHttpServer::pauseUnlessStopping (int ms)
{
    // Sleeps in 50 ms steps, so ms is rounded up to a multiple of 50: 120 sleeps three times, 150
    // ms in all. With ms of 0 it only checks the flag. False means a stop was asked for.
    for (int waited = 0; waited < ms; waited += 50)
    {
        if (threadShouldExit())
            return false;

        juce::Thread::sleep (50);
    }

    return ! threadShouldExit();
}

bool LocalHttpServer::sendText (juce::StreamingSocket& connection, const juce::String& text)
{
    // Counts UTF-8 bytes, not characters, and returns true only when every byte went out.
    const auto bytes = (int) text.getNumBytesAsUTF8();
    return connection.write (text.toRawUTF8(), bytes) == bytes;
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    // The request: headers up to the blank line, then Content-Length bytes of body.
    juce::MemoryBlock received;
    char buffer[1024];

    // At most 40 rounds, each waiting up to 50 ms, before the request is handled with whatever has
    // arrived. Reading ends early once the blank line is seen and the announced body has arrived:
    // headers whose blank line starts at index 150, with Content-Length 0, need 154 bytes.
    for (int rounds = 0; rounds < 40; ++rounds)
    {
        const auto text = received.toString();
        const auto end = text.indexOf ("\r\n\r\n");

        if (end >= 0)
        {
            const auto headers = text.substring (0, end);
            // The header name is found case-insensitively. Without the header the remainder is
            // empty and the length reads as 0; with it, getIntValue stops at the first non-digit
            // after the number.
            const auto length = headers.fromFirstOccurrenceOf ("content-length:", false, true).getIntValue();

            if ((int) received.getSize() >= end + 4 + length)
                break;
        }

        if (connection.waitUntilReady (true, 50) != 1)
            continue;

        const auto got = connection.read (buffer, (int) sizeof (buffer), false);
        // A closed or failed connection ends serve before anything is recorded or counted.
        if (got <= 0)
            return;

        received.append (buffer, (size_t) got);

        // A request over 16 KiB is dropped without being recorded.
        if (received.getSize() > 16384)
            return;
    }

    const auto request = received.toString();
    const auto requestLine = request.upToFirstOccurrenceOf ("\r\n", false, false);
    // The second space-separated word of the request line, such as /feed/x.mwn from "POST
    // /feed/x.mwn HTTP/1.1".
    const auto path = requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

    {
        const juce::ScopedLock sl (lock);
        requestLines.add (requestLine);
        requestHeaders.add (request.upToFirstOccurrenceOf ("\r\n\r\n", false, false));
    }

    // Counted before any reply is sent, so silent and delayed replies still count.
    ++requestCount;

    // Redirects: /feed/<word>.mwn -> /hop/1 -> ... -> /hop/<redirects>, which answers; or
    // /feed/<word>.mwn -> redirectTo.
    const auto hop = path.startsWith ("/hop/") ? path.fromLastOccurrenceOf ("/", false, false).getIntValue() : 0;
    // A worked example with redirects 2: /feed/x.mwn has hop 0 and gets /hop/1, /hop/1 gets
    // /hop/2, and /hop/2 is answered with the reply. redirectTo wins, but only for /feed/ paths,
    // so the request that follows it is answered directly unless its path starts with /hop/.
    const auto redirect = reply.redirectTo.isNotEmpty() && path.startsWith ("/feed/")
                              ? reply.redirectTo
                              : hop < reply.redirects ? "/hop/" + juce::String (hop + 1) : juce::String();

    if (redirect.isNotEmpty())
    {
        // The delay comes before each redirect. A stop during the delay leaves the connection
        // unanswered.
        if (! pauseUnlessStopping (reply.redirectDelayMs))
            return;

        // Location is sent exactly as scripted, so relative, scheme-less and foreign addresses
        // reach the client unchanged.
        sendText (connection, "HTTP/1.1 " + juce::String (reply.redirectStatus) + " Elsewhere\r\nLocation: " + redirect
                                  + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }

    if (reply.behaviour == ScriptedReply::Behaviour::silent)
    {
        // A silent reply keeps the connection open, sending nothing, until the server is stopped.
        while (pauseUnlessStopping (50))
        {
        }
        return;
    }

    if (! pauseUnlessStopping (reply.replyDelayMs))
        return;

    const auto body = reply.body.toStdString();
    // announced is the Content-Length claim. It is the body's byte count for whole and trickle,
    // 100 more for cutShort, and hugeBytes for huge whatever the body.
    auto announced = (juce::int64) body.size();

    if (reply.behaviour == ScriptedReply::Behaviour::cutShort)
        announced += 100;
    else if (reply.behaviour == ScriptedReply::Behaviour::huge)
        announced = reply.hugeBytes;

    if (! sendText (connection, "HTTP/1.1 " + juce::String (reply.status) + " Status\r\nContent-Type: text/xml\r\n"
                                    + "Content-Length: " + juce::String (announced) + "\r\nConnection: close\r\n\r\n"))
        return;

    switch (reply.behaviour)
    {
        case ScriptedReply::Behaviour::trickle:
            // For example, a 2090-byte body in 26-byte pieces every 100 ms makes 81 pieces, the
            // last of 10 bytes, over about 8 s. Each wait comes before its piece, and a short
            // write ends serve.
            for (size_t sent = 0; sent < body.size(); sent += (size_t) reply.trickleBytes)
            {
                const auto piece = (int) juce::jmin ((size_t) reply.trickleBytes, body.size() - sent);

                if (! pauseUnlessStopping (reply.trickleIntervalMs) || connection.write (body.data() + sent, piece) != piece)
                    return;
            }
            break;

        case ScriptedReply::Behaviour::huge:
        {
            std::string block (64 * 1024, 'x');

            // Writes 64 KiB blocks of 'x' until at least hugeBytes have gone out; the default 10
            // MiB is exactly 160 blocks.
            for (juce::int64 sent = 0; sent < reply.hugeBytes && ! threadShouldExit(); sent += (juce::int64) block.size())
                if (connection.write (block.data(), (int) block.size()) != (int) block.size())
                    return;
            break;
        }

        case ScriptedReply::Behaviour::whole:
        case ScriptedReply::Behaviour::cutShort:
        case ScriptedReply::Behaviour::silent:
            // cutShort writes the real body and then closes, so the extra 100 announced bytes
            // never arrive. silent never reaches this point, because it returned above.
            connection.write (body.data(), (int) body.size());
            break;
    }

    // Let the client read to the end before the connection closes.
    pauseUnlessStopping (100);
}
