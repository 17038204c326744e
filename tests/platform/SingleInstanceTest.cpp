#include "platform/SingleInstance.h"
#include "support/RuntimeDirScope.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace single_instance_test
{
namespace
{
using vorn::platform::SingleInstance;

/** Runs the message loop until `done` holds or five seconds have passed. */
template <typename Done>
bool pumpUntil (Done&& done)
{
    const auto until = juce::Time::getMillisecondCounter() + 5000;
    while (! done() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

sockaddr_un addressOf (const juce::File& f)
{
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const auto p = f.getFullPathName().toStdString();
    std::memcpy (a.sun_path, p.c_str(), std::min (p.size(), sizeof (a.sun_path) - 1));
    return a;
}

mode_t modeOf (const juce::File& f)
{
    struct stat st {};
    ::lstat (f.getFullPathName().toRawUTF8(), &st);
    return st.st_mode & 0777;
}

/** A client of our own that writes `payload` whole (from a thread of its own, as a listener that
    stops reading leaves the rest unread) and reports whether a receipt came back. */
bool sendRaw (const std::string& payload)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    const auto a = addressOf (SingleInstance::socketFile());
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)) != 0)
    {
        ::close (fd);
        return false;
    }
    std::thread writer ([fd, &payload]
    {
        size_t sent = 0;
        while (sent < payload.size())
        {
            const auto n = ::send (fd, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += (size_t) n;
        }
        ::shutdown (fd, SHUT_WR);
    });
    pollfd p { fd, POLLIN, 0 };
    char answer = 0;
    const bool receipt = ::poll (&p, 1, 5000) == 1 && ::recv (fd, &answer, 1, 0) == 1;
    writer.join();
    ::close (fd);
    return receipt;
}

struct Received
{
    juce::StringArray lines;
    std::function<void (juce::StringArray)> callback()
    {
        return [this] (juce::StringArray arguments)
        {
            // Posted by the listener thread: it must arrive on the message thread.
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            lines.addArray (arguments);
        };
    }
};
} // namespace

TEST (SingleInstance, HandOverReachesTheListenerThroughTheMessageLoop)
{
    RuntimeDirScope scope;
    Received got;
    // Each argument arrives as it left, blanks and line breaks inside it included.
    const juce::StringArray line { juce::String ("/home/a/My Rigs/Edge Crunch.vornrig"), juce::String ("/home/a/two\nlines.vornrig"),
                                   juce::String (juce::CharPointer_UTF8 ("/home/a/\xc3\xaa.vornpreset")) };
    {
        SingleInstance first;
        ASSERT_TRUE (first.listen (got.callback()));
        EXPECT_TRUE (SingleInstance::socketFile().exists());

        SingleInstance second;
        EXPECT_FALSE (second.listen ([] (juce::StringArray) {})) << "a live listener is never taken over";

        EXPECT_TRUE (SingleInstance::tryHandOver (line));
        EXPECT_TRUE (got.lines.isEmpty()) << "the listener thread only posts";
        ASSERT_TRUE (pumpUntil ([&] { return got.lines.size() == 3; }));
        EXPECT_EQ (got.lines, line);

        // A connection that says nothing (the probe of a launch checking for a listener)
        // delivers nothing.
        EXPECT_FALSE (sendRaw (""));
    }
    EXPECT_FALSE (SingleInstance::socketFile().exists()) << "the socket goes with its listener";
    EXPECT_FALSE (SingleInstance::tryHandOver (line)) << "nobody listens any more";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (got.lines.size(), 3);
}

TEST (SingleInstance, SocketLeftByAKilledInstanceIsTakenOver)
{
    RuntimeDirScope scope;
    const auto file = SingleInstance::socketFile();
    {
        // Bound and listening, then gone without removing its file: what kill -9 leaves.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        const auto a = addressOf (file);
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)), 0);
        ASSERT_EQ (::listen (fd, 1), 0);
        ::close (fd);
    }
    ASSERT_TRUE (file.exists());
    EXPECT_FALSE (SingleInstance::tryHandOver (juce::String ("/x.vornrig"))) << "a dead socket takes nothing";

    Received got;
    SingleInstance taker;
    ASSERT_TRUE (taker.listen (got.callback()));
    EXPECT_TRUE (SingleInstance::tryHandOver (juce::String ("/x.vornrig")));
    ASSERT_TRUE (pumpUntil ([&] { return got.lines.size() == 1; }));
    EXPECT_EQ (got.lines[0], "/x.vornrig");
}

TEST (SingleInstance, AtMost64KiBAreReadFromOneClient)
{
    RuntimeDirScope scope;
    Received got;
    SingleInstance listener;
    ASSERT_TRUE (listener.listen (got.callback()));

    const std::string twoByteChar = "\xc3\xa9";   // é
    struct Case
    {
        const char* what;
        std::string payload;
        int expectedLength;
    };
    const Case cases[] {
        { "100 KiB: the first 64 KiB are read", std::string (100 * 1024, 'a'), 65536 },
        { "exactly 64 KiB", std::string (65536, 'b'), 65536 },
        { "a character cut at the limit is left out", std::string (65535, 'c') + twoByteChar + "tail", 65535 },
        { "a short line with a character of two bytes", "/r/" + twoByteChar + ".vornrig", 12 },
    };
    for (const auto& c : cases)
    {
        got.lines.clear();
        EXPECT_TRUE (sendRaw (c.payload)) << c.what;
        ASSERT_TRUE (pumpUntil ([&] { return got.lines.size() == 1; })) << c.what;
        EXPECT_EQ (got.lines[0].length(), c.expectedLength) << c.what;
    }

    // The sender's own side caps what it sends, so a hand-over never loses its receipt.
    got.lines.clear();
    EXPECT_TRUE (SingleInstance::tryHandOver (juce::String::repeatedString ("d", 70000)));
    ASSERT_TRUE (pumpUntil ([&] { return got.lines.size() == 1; }));
    EXPECT_EQ (got.lines[0].length(), 65536);
}

TEST (SingleInstance, SocketLivesInAClosedFolderOfOurs)
{
    RuntimeDirScope scope;
    SingleInstance listener;
    ASSERT_TRUE (listener.listen ([] (juce::StringArray) {}));
    const auto file = SingleInstance::socketFile();
    EXPECT_EQ (file.getParentDirectory(), scope.root.getChildFile ("VORN"));
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700u);
    EXPECT_EQ (modeOf (file), 0600u);
}

TEST (SingleInstance, OtherUsersAreNotHeard)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    RuntimeDirScope scope;
    Received got;
    SingleInstance listener;
    ASSERT_TRUE (listener.listen (got.callback()));

    // Open the way in, so that only the peer check stands between another user and the listener.
    const auto file = SingleInstance::socketFile();
    ::chmod (scope.root.getFullPathName().toRawUTF8(), 0755);
    ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
    ::chmod (file.getFullPathName().toRawUTF8(), 0666);
    const auto a = addressOf (file);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only system calls from here on: the parent has threads.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (10);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)) != 0)
            ::_exit (11);
        const char line[] = "/tmp/planted.vornrig";
        ::send (fd, line, sizeof (line) - 1, MSG_NOSIGNAL);
        ::shutdown (fd, SHUT_WR);
        pollfd p { fd, POLLIN, 0 };
        char answer = 0;
        const bool receipt = ::poll (&p, 1, 3000) == 1 && ::recv (fd, &answer, 1, 0) == 1;
        ::_exit (receipt ? 12 : 0);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "10: could not drop to another user, 11: could not connect, 12: was answered";

    EXPECT_TRUE (SingleInstance::tryHandOver (juce::String ("/mine.vornrig"))) << "the listener still serves us";
    ASSERT_TRUE (pumpUntil ([&] { return got.lines.size() == 1; }));
    EXPECT_EQ (got.lines[0], "/mine.vornrig") << "the other user's line never arrived";
}

TEST (SingleInstance, IdleConnectionsHoldUpNoHandOver)
{
    // Served one after another, each idle connection held the listener for its whole deadline,
    // and three of them outlasted a launch's wait for its receipt: it opened a second window.
    RuntimeDirScope scope;
    Received got;
    SingleInstance listener;
    ASSERT_TRUE (listener.listen (got.callback()));
    const auto a = addressOf (SingleInstance::socketFile());
    int idle[3];
    for (auto& fd : idle)
    {
        fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ (::connect (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)), 0);
    }

    bool taken[2] = {};
    std::thread launches[2];
    for (int i = 0; i < 2; ++i)
        launches[i] = std::thread ([i, &taken] { taken[i] = SingleInstance::tryHandOver ("/rigs/" + juce::String (i) + ".vornrig"); });
    for (auto& t : launches)
        t.join();
    EXPECT_TRUE (taken[0]);
    EXPECT_TRUE (taken[1]);
    ASSERT_TRUE (pumpUntil ([&] { return got.lines.size() == 2; }));
    got.lines.sort (false);
    EXPECT_EQ (got.lines.joinIntoString ("|"), "/rigs/0.vornrig|/rigs/1.vornrig");
    for (const auto fd : idle)
        ::close (fd);
}

TEST (SingleInstance, StopsWhileAClientSaysNothing)
{
    RuntimeDirScope scope;
    Received got;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    {
        SingleInstance listener;
        ASSERT_TRUE (listener.listen (got.callback()));
        const auto a = addressOf (SingleInstance::socketFile());
        ASSERT_EQ (::connect (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)), 0);
        ::send (fd, "/half", 5, MSG_NOSIGNAL);   // and never ends its line
        juce::Thread::sleep (50);
    }   // the destructor must not wait for the silent client
    ::close (fd);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (got.lines.isEmpty()) << "an unfinished line is not delivered";
}
} // namespace single_instance_test
