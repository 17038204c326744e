#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vorn::platform
{

/** One running application per user: the first instance listens on a Unix-domain socket in the
    private per-user folder (privateTempDir(), 0700, ours), and a later launch that names a
    file hands its command line to it and ends instead of opening a second window.

    Only this user's processes are heard (the peer's uid is checked on every connection), at most
    maxMessageBytes of each are read, each connection is served apart within its own short
    deadline (one that says nothing holds up no other launch), and the listener thread does
    nothing with the text but post it to the message thread, where the callback runs. */
class SingleInstance
{
public:
    /** Bytes read from one client at most; the rest of a longer message is never read. */
    static constexpr size_t maxMessageBytes = 64 * 1024;

    SingleInstance();
    /** Stops the listener thread, closes the socket and removes its file (when it is still the
        one this instance bound). Message thread. */
    ~SingleInstance();

    /** The socket's path: "instance.sock" in the private per-user folder; an invalid File when
        that folder cannot be made safe. */
    static juce::File socketFile();

    /** Sends `commandLine` (its first maxMessageBytes of UTF-8) to the instance listening on
        socketFile(), and waits a few seconds at most for its receipt. True when a listener of
        this user took it; false when nobody listens (no socket, or one a killed instance left).
        Any thread; blocks briefly. */
    static bool tryHandOver (const juce::String& commandLine);

    /** Becomes the listening instance: binds socketFile(), taking over a socket that a killed
        instance left behind (nobody answers a connection to it), and starts the listener thread.
        Each command line received is passed to `onCommandLine` on the message thread, never
        after this object is destroyed. False when another instance already listens or the
        socket cannot be made. Message thread; call once. */
    bool listen (std::function<void (juce::String)> onCommandLine);

    /** True while the listener thread runs. */
    bool isListening() const noexcept { return listenFd >= 0; }

private:
    struct Delivery;

    void run();
    /** Posts a client's command line and answers with the receipt; `ended` tells that the client
        ended it (else it stopped at maxMessageBytes, perhaps inside a character). */
    void deliver (int clientFd, std::string text, bool ended);

    int listenFd = -1;
    int wakePipe[2] { -1, -1 };          // written by the destructor to end the listener's wait
    juce::File boundFile;
    unsigned long boundInode = 0;        // the socket file's inode, so we never remove another's
    std::shared_ptr<Delivery> delivery;  // shared with the calls posted to the message thread
    std::thread listener;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};

} // namespace vorn::platform
