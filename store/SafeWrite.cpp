#include "SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorn
{
namespace
{
/** Writes are gathered to this size: a WAV writer hands over a few bytes at a time for its header. */
constexpr size_t kBufferBytes = 64 * 1024;

/** A temporary name carries at most this many bytes of the target's, so that a target named at
    the file system's length limit (255 bytes, not characters) still gets a temporary. */
constexpr size_t kNameBytesInTemporary = 64;

/** The longest start of the name that fits in maxBytes of UTF-8 without cutting a character:
    sixty-four emoji are 256 bytes, past what a file name may hold. */
juce::String leadingBytes (const juce::String& name, size_t maxBytes)
{
    size_t bytes = 0;
    int chars = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p, ++chars)
    {
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (*p);
        if (bytes > maxBytes)
            break;
    }
    return name.substring (0, chars);
}

/** A stream that writes through a SafeWrite; it owns nothing. */
class Stream final : public juce::OutputStream
{
public:
    explicit Stream (SafeWrite& w) : writer (w) {}
    void flush() override {}
    bool setPosition (juce::int64 p) override { return writer.setPosition (p); }
    juce::int64 getPosition() override { return writer.getPosition(); }
    bool write (const void* data, size_t size) override { return writer.write (data, size); }

private:
    SafeWrite& writer;
};
} // namespace

SafeWrite::SafeWrite (const juce::File& t) : target (t), buffer (kBufferBytes)
{
    const auto path = target.getFullPathName();
    if (path.isEmpty())
    {
        fail (ENOENT);
        return;
    }
    struct stat st {};
    const bool exists = ::stat (path.toRawUTF8(), &st) == 0;
    if (exists && S_ISDIR (st.st_mode))
    {
        fail (EISDIR);
        return;
    }

    // Named by hand: JUCE's getChildFile reads a name starting with "~" as a home folder.
    const auto folder = path.upToLastOccurrenceOf ("/", true, false);
    const auto stem = "." + leadingBytes (target.getFileName(), kNameBytesInTemporary) + ".";
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt)
    {
        temporaryPath = folder + stem + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp";
        fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        const int e = errno;
        temporaryPath.clear();
        fail (e);
        return;
    }
    // A file the player kept private stays private.
    if (exists && S_ISREG (st.st_mode))
        ::fchmod (fd, st.st_mode & 07777);
}

SafeWrite::~SafeWrite()
{
    if (fd >= 0)
        ::close (fd);
    if (! committed && temporaryPath.isNotEmpty())
        ::unlink (temporaryPath.toRawUTF8());
}

void SafeWrite::fail (int e)
{
    if (error == 0)
        error = e != 0 ? e : EIO;
}

bool SafeWrite::flushBuffer()
{
    const char* p = buffer.get();
    size_t left = buffered;
    while (left > 0 && error == 0)
    {
        const auto n = ::write (fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            fail (n < 0 ? errno : ENOSPC);
            break;
        }
        p += n;
        left -= (size_t) n;
    }
    bufferStart += (juce::int64) (buffered - left);
    buffered = 0;
    return error == 0;
}

bool SafeWrite::write (const void* data, size_t size)
{
    if (error != 0 || fd < 0)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        if (buffered == kBufferBytes && ! flushBuffer())
            return false;
        const auto n = std::min (size, kBufferBytes - buffered);
        std::memcpy (buffer.get() + buffered, bytes, n);
        buffered += n;
        bytes += n;
        size -= n;
        position += (juce::int64) n;
    }
    return true;
}

bool SafeWrite::setPosition (juce::int64 p)
{
    if (error != 0 || fd < 0 || p < 0 || ! flushBuffer())
        return false;
    if (::lseek (fd, (off_t) p, SEEK_SET) < 0)
    {
        fail (errno);
        return false;
    }
    position = bufferStart = p;
    return true;
}

std::unique_ptr<juce::OutputStream> SafeWrite::createStream()
{
    return std::make_unique<Stream> (*this);
}

juce::String SafeWrite::status() const
{
    return error == 0 ? juce::String() : "Couldn't write " + target.getFullPathName() + ": " + reasonFor (error);
}

juce::String SafeWrite::commit()
{
    if (committed)
        return {};
    if (error == 0 && fd >= 0)
    {
        // A file system may report a full disk only when the data reaches it, or at the close.
        if (flushBuffer() && ::fsync (fd) != 0)
            fail (errno);
        if (::close (fd) != 0)
            fail (errno);
        fd = -1;
        if (error == 0 && ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            fail (errno);
    }
    if (error != 0)
        return status();

    committed = true;
    // The rename itself reaches the disk with the folder; a failure here loses nothing already there.
    if (const int dir = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }
    return {};
}

juce::String SafeWrite::replace (const juce::File& target, const void* data, size_t size)
{
    SafeWrite w (target);
    w.write (data, size);
    return w.commit();
}

juce::String SafeWrite::replaceWithText (const juce::File& target, const juce::String& text, const char* lineEnd)
{
    SafeWrite w (target);
    if (auto stream = w.createStream())
        stream->writeText (text, false, false, lineEnd);
    return w.commit();
}

juce::String SafeWrite::reasonFor (int e)
{
    switch (e)
    {
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EFBIG: return "the file is larger than the disk allows";
        case EROFS: return "the disk is read-only";
        case EACCES:
        case EPERM: return "no permission to write there";
        case EISDIR: return "a folder has that name";
        case ENOENT:
        case ENOTDIR: return "its folder is missing";
        case ENAMETOOLONG: return "the name is too long";
        case EMFILE:
        case ENFILE: return "too many files are open";
        case EIO: return "the disk reported an error";
        default: return juce::String (std::strerror (e)).toLowerCase();
    }
}

bool SafeWrite::keepAside (const juce::File& file)
{
    const auto path = file.getFullPathName();
    for (int n = 1; n <= 100; ++n)
    {
        const auto aside = path + (n == 1 ? juce::String() : "." + juce::String (n)) + ".bad";
        // Renamed only where no file is: JUCE's moveFileTo deletes whatever is there first.
        if (::renameat2 (AT_FDCWD, path.toRawUTF8(), AT_FDCWD, aside.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace vorn
