// A small HTTP server on 127.0.0.1 (or another loopback address) for the feed tests. It answers every
// request with one scripted reply (or misbehaves as scripted), serves a bounded number of requests,
// and stops when destroyed.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

struct ScriptedReply
{
    enum class Behaviour
    {
        whole,     // status, Content-Length and the whole body
        cutShort,  // announces more bytes than it sends, then closes
        silent,    // reads the request and never answers
        trickle,   // sends the headers, then trickleBytes body bytes every trickleIntervalMs
        huge       // announces and streams hugeBytes bytes
    };

    int status = 200;
    juce::String body;
    Behaviour behaviour = Behaviour::whole;
    int redirects = 0; // redirects answered before the reply itself
    int redirectStatus = 302;
    juce::String redirectTo {}; // when set, a request for the feed's document is sent there instead
    juce::int64 hugeBytes = 10 * 1024 * 1024;
    int trickleBytes = 1;
    int trickleIntervalMs = 1000;
    int redirectDelayMs = 0; // each redirect is answered this late
    int replyDelayMs = 0;    // and the reply's headers this late
};

class LocalHttpServer : private juce::Thread
{
public:
    explicit LocalHttpServer (ScriptedReply reply, const juce::String& host = "127.0.0.1");
    ~LocalHttpServer() override;

    /** "http://<host>:<port>/feed/": the base address to give the notification feed. */
    juce::String baseAddress() const;
    int getPort() const { return port; }

    int getRequestCount() const { return requestCount.load(); }

    /** When the first connection was accepted (Time::getMillisecondCounterHiRes), or 0. */
    double getFirstConnectionTime() const { return firstConnectionTime.load(); }

    /** Every connection accepted, whether or not a request came through it. */
    int getConnectionCount() const { return connectionCount.load(); }

    /** The first line of every request received so far, and each request's headers. */
    juce::StringArray getRequestLines() const;
    juce::StringArray getRequestHeaders() const;

    /** Waits until at least count requests have arrived. */
    bool waitForRequests (int count, int timeoutMs) const;

    static constexpr int maxRequests = 16;

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    bool sendText (juce::StreamingSocket& connection, const juce::String& text);
    bool pauseUnlessStopping (int ms);

    const ScriptedReply reply;
    const juce::String host;
    juce::StreamingSocket listener;
    int port = -1;
    std::atomic<int> requestCount { 0 }, connectionCount { 0 };
    std::atomic<double> firstConnectionTime { 0.0 };
    mutable juce::CriticalSection lock;
    juce::StringArray requestLines, requestHeaders;
};
