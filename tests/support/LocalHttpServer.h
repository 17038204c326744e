#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

#include <sys/socket.h>

namespace testnet
{
/** A small HTTP server on 127.0.0.1 (a free port; never another address) for the update check:
    each request is answered with the status and body set now, or held without an answer until
    `release` or the server's end. It keeps the requests' header text and counts the body bytes
    it got out before the client hung up. At most 64 connections, each held at most 10 s: it
    stops by itself. */
class LocalHttpServer : private juce::Thread
{
public:
    LocalHttpServer() : juce::Thread ("test http server")
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalHttpServer() override
    {
        release();
        signalThreadShouldExit();
        listener.close();
        stopThread (4000);
    }

    int port() const { return listener.getBoundPort(); }
    juce::String url (const juce::String& path = "/version.json") const
    {
        return "http://127.0.0.1:" + juce::String (port()) + path;
    }

    /** The answer to every later request. */
    void respond (int status, const juce::String& body)
    {
        std::lock_guard<std::mutex> g (mutex);
        answerStatus = status;
        answerBody = body.toStdString();
        padding = 0;
    }
    /** A body followed by `extraSpaces` spaces (sent in pieces until the client stops reading). */
    void respondPadded (const juce::String& body, size_t extraSpaces)
    {
        respond (200, body);
        std::lock_guard<std::mutex> g (mutex);
        padding = extraSpaces;
    }

    /** Requests are held without an answer from now on, until `release`. */
    void hold() { holding = true; }
    void release() { holding = false; }

    int requestCount() const { return requests.load(); }
    /** True once a request has been taken and is being held. */
    bool isHoldingOne() const { return heldNow.load(); }
    juce::String lastRequest() const
    {
        std::lock_guard<std::mutex> g (mutex);
        return lastHead;
    }
    /** Body bytes the last answer got into the socket before the client closed it. */
    size_t lastBodyBytesSent() const { return bodySent.load(); }

private:
    void run() override
    {
        for (int connection = 0; connection < 64 && ! threadShouldExit(); ++connection)
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr || threadShouldExit())
                return;
            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::String head;
        char buffer[1024];
        const auto started = juce::Time::getMillisecondCounter();
        while (! head.contains ("\r\n\r\n") && head.length() < 16384
               && juce::Time::getMillisecondCounter() - started < 5000)
        {
            if (client.waitUntilReady (true, 100) <= 0)
                continue;
            const int got = client.read (buffer, (int) sizeof (buffer), false);
            if (got <= 0)
                return;
            head += juce::String (juce::CharPointer_UTF8 (buffer), (size_t) got);
        }
        {
            std::lock_guard<std::mutex> g (mutex);
            lastHead = head;
        }
        ++requests;

        const auto holdStart = juce::Time::getMillisecondCounter();
        while (holding && ! threadShouldExit() && juce::Time::getMillisecondCounter() - holdStart < 10000)
        {
            heldNow = true;
            juce::Thread::sleep (5);
        }
        heldNow = false;

        int status;
        std::string body;
        size_t extra;
        {
            std::lock_guard<std::mutex> g (mutex);
            status = answerStatus;
            body = answerBody;
            extra = padding;
        }
        const std::string reason = status == 200 ? "OK" : "Not Found";
        const std::string response = "HTTP/1.1 " + std::to_string (status) + " " + reason
                                     + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                     + std::to_string (body.size() + extra) + "\r\n\r\n" + body;
        bodySent = 0;
        if (! sendAll (client, response.data(), response.size()))
            return;
        bodySent = body.size();

        const std::string spaces (65536, ' ');
        while (extra > 0 && ! threadShouldExit())
        {
            const size_t n = std::min (extra, spaces.size());
            const auto wrote = sendSome (client, spaces.data(), n);
            if (wrote <= 0)
                return;   // the client hung up or stopped reading
            bodySent += (size_t) wrote;
            extra -= (size_t) wrote;
        }
    }

    /** Sends what the socket takes within 2 s; never raises SIGPIPE on a closed peer. */
    static long sendSome (juce::StreamingSocket& client, const char* data, size_t size)
    {
        if (client.waitUntilReady (false, 2000) <= 0)
            return -1;
        return (long) ::send (client.getRawSocketHandle(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    static bool sendAll (juce::StreamingSocket& client, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto wrote = sendSome (client, data, size);
            if (wrote <= 0)
                return false;
            data += wrote;
            size -= (size_t) wrote;
        }
        return true;
    }

    juce::StreamingSocket listener;
    mutable std::mutex mutex;
    int answerStatus = 200;
    std::string answerBody = "{}";
    size_t padding = 0;
    juce::String lastHead;
    std::atomic<bool> holding { false }, heldNow { false };
    std::atomic<int> requests { 0 };
    std::atomic<size_t> bodySent { 0 };
};
} // namespace testnet
