/*
 * Keeps files in folders that only the current user can enter, and writes them there so that
 * readers see a complete file or none. The three folder functions all pass through
 * makeSafeFolder(), and an empty juce::File stands for failure throughout. writePrivateCopy()
 * expects a folder that already exists; it first asks fileHoldsBytes() whether the content is
 * there and writes only when it is not.
 */
#include "PrivateTemp.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::platform
{
namespace
{
    // Accepts a single path component only, so a joined path cannot climb out of or descend below
    // its parent folder.
    bool isPlainName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".."
            && ! name.containsAnyOf ("/\\") && ! name.containsChar (0);
    }

    /** Creates `path` 0700 when missing, then accepts it only as a real folder of ours that nobody
        else can enter: a folder planted by another user in /tmp must never receive our files. */
    bool makeSafeFolder (const juce::String& path)
    {
        const auto p = path.toStdString();
        // An existing entry is no failure yet; the checks below decide whether it is accepted.
        if (::mkdir (p.c_str(), 0700) != 0 && errno != EEXIST)
            return false;

        // lstat does not follow a link, so a symbolic link fails the folder test even when it
        // points to a folder.
        struct stat st {};
        if (::lstat (p.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode) || st.st_uid != ::getuid())
            return false;

        // Any group or other bit triggers the change: 0755 & 0077 leaves 0055, so the folder is
        // set to 0700.
        if ((st.st_mode & 0077) != 0 && ::chmod (p.c_str(), 0700) != 0)
            return false;
        return true;
    }
} // namespace

juce::File privateTempDir()
{
    juce::String base;
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        base = juce::String (juce::CharPointer_UTF8 (runtime)).trimCharactersAtEnd ("/") + "/VORN";
    else
        base = "/tmp/VORN-" + juce::String ((int) ::getuid());

    return makeSafeFolder (base) ? juce::File (base) : juce::File();
}

juce::File privateTempSubDir (const juce::String& name)
{
    if (! isPlainName (name))
        return {};
    const auto root = privateTempDir();
    if (root == juce::File())
        return {};
    const auto path = root.getFullPathName() + "/" + name;
    return makeSafeFolder (path) ? juce::File (path) : juce::File();
}

// Only the last level is created: a missing parent makes mkdir fail and gives an empty result.
juce::File privateChildDir (const juce::File& parent, const juce::String& name)
{
    if (! isPlainName (name) || parent == juce::File())
        return {};
    const auto path = parent.getFullPathName() + "/" + name;
    return makeSafeFolder (path) ? juce::File (path) : juce::File();
}

// The size comparison settles most differences without reading; the contents are then compared in
// blocks.
bool fileHoldsBytes (const juce::File& file, const void* data, size_t size)
{
    struct stat st {};
    const auto p = file.getFullPathName().toStdString();
    if (::lstat (p.c_str(), &st) != 0 || ! S_ISREG (st.st_mode) || (size_t) st.st_size != size)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::HeapBlock<char> buffer (65536);
    size_t done = 0;
    while (done < size)
    {
        // For 150000 bytes the reads are 65536, 65536 and 18928; a short read counts as a
        // difference.
        const auto want = (int) std::min<size_t> (65536, size - done);
        if (in.read (buffer.get(), want) != want)
            return false;
        if (std::memcmp (buffer.get(), static_cast<const char*> (data) + done, (size_t) want) != 0)
            return false;
        done += (size_t) want;
    }
    return true;
}

juce::File writePrivateCopy (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    if (! isPlainName (name) || folder == juce::File() || ! folder.isDirectory())
        return {};

    const auto target = folder.getChildFile (name);
    if (fileHoldsBytes (target, data, size))
        return target;

    // Write beside it and rename over it, so a reader never sees half a file and a link planted
    // under the target's name is replaced, not followed.
    const auto temp = folder.getNonexistentChildFile ("." + name, ".part", false);
    {
        const auto p = temp.getFullPathName().toStdString();
        // O_EXCL makes the open fail if anything, even a link, already has this name.
        const int fd = ::open (p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return {};
        size_t done = 0;
        bool ok = true;
        while (done < size)
        {
            // write may take fewer bytes than asked, so the loop goes on from done.
            const auto n = ::write (fd, static_cast<const char*> (data) + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) { ok = false; break; }
            done += (size_t) n;
        }
        // close comes first in the expression so that it runs even after a failed write; its own
        // error also counts.
        ok = (::close (fd) == 0) && ok;
        if (! ok)
        {
            ::unlink (p.c_str());
            return {};
        }
    }

    // Both names are in one folder, so the rename replaces the target in one step.
    if (target.isDirectory() || ::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return {};
    }
    return target;
}

} // namespace vorn::platform
