#include "SingleInstance.h"

#include "PrivateTemp.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn::platform
{
namespace instance_socket
{
    /** How long one client may take to send its command line, and a launching instance waits
        for the receipt: long enough for a loaded machine, short enough that a wedged peer never
        holds a launch for long. */
    constexpr int clientDeadlineMs = 2000;
    constexpr int receiptWaitMs = 5000;
    /** Connections served at once; past it a new one waits in the socket's queue. */
    constexpr size_t maxClients = 16;
    constexpr char receipt = 'K';

    bool makeAddress (const juce::File& file, sockaddr_un& address)
    {
        const auto path = file.getFullPathName().toStdString();
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof (address.sun_path))
            return false;   // too long for a socket address: behave as if nobody listens
        std::memcpy (address.sun_path, path.c_str(), path.size());
        return true;
    }

    int connectTo (const sockaddr_un& address)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        int r;
        do
            r = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
        while (r != 0 && errno == EINTR);
        if (r != 0)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }

    /** The other end belongs to this user: the folder is ours and closed, but the check costs
        nothing and keeps a planted socket from ever being trusted. */
    bool peerIsUs (int fd)
    {
        ucred cred {};
        socklen_t len = sizeof (cred);
        return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0
            && len == sizeof (cred) && cred.uid == ::getuid();
    }

    /** Waits for `fd` to become ready for `events`; false on timeout, error, or the wake pipe. */
    bool waitFor (int fd, short events, int timeoutMs, int wakeFd = -1)
    {
        pollfd fds[2] { { fd, events, 0 }, { wakeFd, POLLIN, 0 } };
        const auto start = juce::Time::getMillisecondCounter();
        for (;;)
        {
            const auto spent = (int) (juce::Time::getMillisecondCounter() - start);
            const int left = juce::jmax (0, timeoutMs - spent);
            const int r = ::poll (fds, wakeFd >= 0 ? 2 : 1, left);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            if (wakeFd >= 0 && fds[1].revents != 0)
                return false;
            return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
        }
    }

    /** Cuts a text that stopped at the byte limit back to its last whole UTF-8 character. */
    void dropCutCharacter (std::string& text)
    {
        size_t i = text.size();
        size_t continuation = 0;
        while (i > 0 && (static_cast<unsigned char> (text[i - 1]) & 0xC0) == 0x80 && continuation < 3)
            --i, ++continuation;
        if (i == 0)
            return;
        const auto lead = static_cast<unsigned char> (text[i - 1]);
        const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        if (lead >= 0x80 && continuation + 1 < length)
            text.resize (i - 1);
    }
} // namespace instance_socket

//==============================================================================
/** What the posted calls need: the callback and whether its owner still lives. Both are read
    and written on the message thread only; the listener thread merely holds a reference. */
struct SingleInstance::Delivery
{
    std::function<void (juce::StringArray)> callback;
    bool alive = true;
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    if (listener.joinable())
    {
        const char wake = 1;
        while (::write (wakePipe[1], &wake, 1) < 0 && errno == EINTR) {}
        listener.join();
    }
    if (delivery != nullptr)
        delivery->alive = false;   // calls already posted find their owner gone

    if (listenFd >= 0)
    {
        ::close (listenFd);
        struct stat st {};
        const auto path = boundFile.getFullPathName().toStdString();
        if (::lstat (path.c_str(), &st) == 0 && S_ISSOCK (st.st_mode) && (unsigned long) st.st_ino == boundInode)
            ::unlink (path.c_str());
    }
    for (int fd : wakePipe)
        if (fd >= 0)
            ::close (fd);
}

juce::File SingleInstance::socketFile()
{
    const auto dir = privateTempDir();
    return dir == juce::File() ? juce::File() : dir.getChildFile ("instance.sock");
}

bool SingleInstance::tryHandOver (const juce::StringArray& arguments)
{
    using namespace instance_socket;
    sockaddr_un address;
    if (! makeAddress (socketFile(), address))
        return false;

    const int fd = connectTo (address);
    if (fd < 0)
        return false;   // no socket, or one whose instance was killed

    bool taken = false;
    if (peerIsUs (fd))
    {
        std::string message;
        for (const auto& argument : arguments)
        {
            message.append (argument.toRawUTF8());
            message.push_back ('\0');
        }
        const char* bytes = message.data();
        const size_t size = juce::jmin (message.size(), maxMessageBytes);
        size_t sent = 0;
        while (sent < size && waitFor (fd, POLLOUT, clientDeadlineMs))
        {
            const auto n = ::send (fd, bytes + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += (size_t) n;
        }

        if (sent == size && ::shutdown (fd, SHUT_WR) == 0 && waitFor (fd, POLLIN, receiptWaitMs))
        {
            char answer = 0;
            ssize_t n;
            do
                n = ::recv (fd, &answer, 1, 0);
            while (n < 0 && errno == EINTR);
            taken = (n == 1 && answer == receipt);
        }
    }
    ::close (fd);
    return taken;
}

bool SingleInstance::listen (std::function<void (juce::StringArray)> onArguments)
{
    using namespace instance_socket;
    jassert (listenFd < 0);
    if (listenFd >= 0)
        return false;

    const auto file = socketFile();
    sockaddr_un address;
    if (! makeAddress (file, address))
        return false;

    // Two launches that both find a dead socket must not both take it over: the lock orders them,
    // so the second sees the first one's live socket.
    const auto lockPath = file.getSiblingFile ("instance.lock").getFullPathName().toStdString();
    const int lockFd = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return false;
    while (::flock (lockFd, LOCK_EX) != 0 && errno == EINTR) {}

    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool bound = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    if (fd >= 0 && ! bound && errno == EADDRINUSE)
    {
        if (const int probe = connectTo (address); probe >= 0)
        {
            ::close (probe);   // somebody answers: another instance is the listener
        }
        else
        {
            // Left by an instance that was killed: nobody answers, so the name is free to take.
            struct stat st {};
            const auto path = file.getFullPathName().toStdString();
            if (::lstat (path.c_str(), &st) == 0 && S_ISSOCK (st.st_mode) && ::unlink (path.c_str()) == 0)
                bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
        }
    }

    struct stat st {};
    if (bound)
    {
        const auto path = file.getFullPathName().toStdString();
        bound = ::chmod (path.c_str(), 0600) == 0 && ::lstat (path.c_str(), &st) == 0
             && ::listen (fd, 8) == 0 && ::pipe2 (wakePipe, O_CLOEXEC) == 0;
    }
    ::flock (lockFd, LOCK_UN);
    ::close (lockFd);

    if (! bound)
    {
        if (fd >= 0)
            ::close (fd);
        return false;
    }

    listenFd = fd;
    boundFile = file;
    boundInode = (unsigned long) st.st_ino;
    delivery = std::make_shared<Delivery>();
    delivery->callback = std::move (onArguments);
    listener = std::thread ([this] { run(); });
    return true;
}

void SingleInstance::run()
{
    using namespace instance_socket;

    // Every connection is served apart, each with its own deadline: one that says nothing
    // holds up neither the launches that come after it nor the stop.
    struct Client
    {
        int fd;
        juce::uint32 start;
        std::string text;
    };
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    auto drop = [&clients] (size_t i) {
        ::close (clients[i].fd);
        clients.erase (clients.begin() + (std::ptrdiff_t) i);
    };

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        int timeout = -1;
        for (size_t i = clients.size(); i-- > 0;)
        {
            const int left = clientDeadlineMs - (int) (now - clients[i].start);
            if (left <= 0)
                drop (i);   // too slow: nothing is delivered
            else
                timeout = timeout < 0 ? left : juce::jmin (timeout, left);
        }

        fds.clear();
        fds.push_back ({ wakePipe[0], POLLIN, 0 });
        fds.push_back ({ listenFd, (short) (clients.size() < maxClients ? POLLIN : 0), 0 });
        for (const auto& c : clients)
            fds.push_back ({ c.fd, POLLIN, 0 });

        const int r = ::poll (fds.data(), (nfds_t) fds.size(), timeout);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || fds[0].revents != 0)
            break;

        // Clients first, from the last so that dropping one keeps the others' places.
        for (size_t i = clients.size(); i-- > 0;)
        {
            if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            auto& c = clients[i];
            char chunk[4096];
            const auto n = ::recv (c.fd, chunk, juce::jmin (sizeof (chunk), maxMessageBytes - c.text.size()), MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            bool done = n < 0;   // a broken connection: nothing is delivered
            if (n >= 0)
            {
                c.text.append (chunk, (size_t) n);
                // The client ended its message, or reached the byte cap (the rest is never read).
                if (n == 0 || c.text.size() >= maxMessageBytes)
                {
                    deliver (c.fd, std::move (c.text), n == 0);
                    done = true;
                }
            }
            if (done)
                drop (i);
        }

        if ((fds[1].revents & POLLIN) != 0)
        {
            const int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0 && peerIsUs (client))
                clients.push_back ({ client, juce::Time::getMillisecondCounter(), {} });
            else if (client >= 0)
                ::close (client);
            else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
                // Out of descriptors, say: the pending connection stays readable, so pause
                // rather than spin on it.
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }

    for (size_t i = clients.size(); i-- > 0;)
        drop (i);
}

void SingleInstance::deliver (int clientFd, std::string text, bool ended)
{
    using namespace instance_socket;
    if (! ended)
        dropCutCharacter (text);

    if (text.empty())
        return;

    // Each argument ends with a NUL; one cut at the byte cap ends with the message. Text that is
    // not UTF-8 anywhere is not taken at all.
    juce::StringArray arguments;
    for (size_t start = 0; start < text.size();)
    {
        auto end = text.find ('\0', start);
        if (end == std::string::npos)
            end = text.size();
        if (! juce::CharPointer_UTF8::isValidString (text.data() + start, (int) (end - start)))
            return;
        arguments.add (juce::String::fromUTF8 (text.data() + start, (int) (end - start)));
        start = end + 1;
    }

    // The only thing this thread does with them: hand them to the message thread.
    juce::MessageManager::callAsync ([d = delivery, arguments]
    {
        if (d->alive && d->callback)
            d->callback (arguments);
    });

    ::send (clientFd, &receipt, 1, MSG_NOSIGNAL);
}

} // namespace vorn::platform
