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
    file hands its arguments to it and ends instead of opening a second window. The arguments
    travel as they came (UTF-8, each ended by a NUL), so one that holds a space or a line break
    stays one argument.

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

    /** Sends the arguments (the first maxMessageBytes of them) to the instance listening on
        socketFile(), and waits a few seconds at most for its receipt. True when a listener of
        this user took them; false when nobody listens (no socket, or one a killed instance
        left). Any thread; blocks briefly. */
    static bool tryHandOver (const juce::StringArray& arguments);

    /** Becomes the listening instance: binds socketFile(), taking over a socket that a killed
        instance left behind (nobody answers a connection to it), and starts the listener thread.
        The arguments of each launch received are passed to `onArguments` on the message thread,
        never after this object is destroyed. False when another instance already listens or the
        socket cannot be made. Message thread; call once. */
    bool listen (std::function<void (juce::StringArray)> onArguments);

    /** True while the listener thread runs. */
    bool isListening() const noexcept { return listenFd >= 0; }

private:
    struct Delivery;

    void run();
    /** Posts a client's arguments and answers with the receipt; `ended` tells that the client
        ended them (else they stopped at maxMessageBytes, perhaps inside a character). */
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
