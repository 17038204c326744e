#include "Trash.h"
#include "UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::platform
{
namespace
{
    bool lexists (const juce::String& path)
    {
        struct stat st {};
        return ::lstat (path.toRawUTF8(), &st) == 0;
    }

    /** The original location as the desktop trash's info file stores it: an absolute path with every byte
        outside the unreserved set and "/" percent-encoded. */
    juce::String encodePath (const juce::String& path)
    {
        juce::String out;
        const char* hex = "0123456789ABCDEF";
        for (auto* c = path.toRawUTF8(); *c != 0; ++c)
        {
            const auto b = (unsigned char) *c;
            if (juce::CharacterFunctions::isLetterOrDigit ((char) b) && b < 128)
                out += (char) b;
            else if (b == '/' || b == '-' || b == '_' || b == '.' || b == '~')
                out += (char) b;
            else
                out << '%' << hex[b >> 4] << hex[b & 15];
        }
        return out;
    }

    /** Copies a regular file to a new name, checking every read and write, the sync to the disk
        and the close (JUCE's copy leaves its last buffer unchecked, and the original is deleted
        after it); on failure the partial copy is removed. */
    bool copyWhole (const juce::String& from, const juce::String& to)
    {
        const int in = ::open (from.toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return false;
        const int out = ::open (to.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0)
        {
            ::close (in);
            return false;
        }
        bool ok = true;
        char buffer[65536];
        for (;;)
        {
            auto n = ::read (in, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                ok = n == 0;
                break;
            }
            for (const char* p = buffer; n > 0 && ok;)
            {
                const auto w = ::write (out, p, (size_t) n);
                if (w < 0 && errno == EINTR)
                    continue;
                ok = w > 0;
                p += ok ? w : 0;
                n -= ok ? w : 0;
            }
            if (! ok)
                break;
        }
        ok = ok && ::fsync (out) == 0;
        ok = ::close (out) == 0 && ok;
        ::close (in);
        if (! ok)
            ::unlink (to.toRawUTF8());
        return ok;
    }

    bool makeFolder (const juce::String& path)
    {
        return juce::File (path).createDirectory().wasOk() && juce::File (path).isDirectory();
    }
} // namespace

bool moveToTrash (const juce::File& item)
{
    const auto source = item.getFullPathName();
    if (source.isEmpty() || ! lexists (source))
        return false;

    const auto trash = userDataDir().getChildFile ("Trash");
    const auto files = trash.getChildFile ("files").getFullPathName();
    const auto info = trash.getChildFile ("info").getFullPathName();
    if (! makeFolder (trash.getFullPathName()) || ! makeFolder (files) || ! makeFolder (info))
        return false;
    ::chmod (trash.getFullPathName().toRawUTF8(), 0700);

    const auto name = item.getFileName();
    const auto stem = item.getFileNameWithoutExtension();
    const auto ext = item.getFileExtension();

    for (int n = 1; n < 100000; ++n)
    {
        const auto candidate = n == 1 ? name : stem + " " + juce::String (n) + ext;
        const auto target = files + "/" + candidate;
        const auto infoPath = info + "/" + candidate + ".trashinfo";
        if (lexists (target))
            continue;

        // The info file is created exclusively: it claims the name against another program
        // trashing the same name at the same moment.
        const int fd = ::open (infoPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        const auto text = "[Trash Info]\nPath=" + encodePath (source) + "\nDeletionDate="
                          + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
        const auto* bytes = text.toRawUTF8();
        const auto size = std::strlen (bytes);
        const bool written = ::write (fd, bytes, size) == (ssize_t) size;
        ::close (fd);

        bool moved = written && ::rename (source.toRawUTF8(), target.toRawUTF8()) == 0;
        if (! moved && written && errno == EXDEV)
        {
            // Another file system: copy, then remove the original only once the copy is whole.
            const juce::File to (target);
            moved = item.isDirectory() ? item.copyDirectoryTo (to) && item.deleteRecursively()
                                       : copyWhole (source, target) && item.deleteFile();
        }
        if (! moved)
        {
            ::unlink (infoPath.toRawUTF8());
            return false;
        }
        return true;
    }
    return false;
}

} // namespace vorn::platform
