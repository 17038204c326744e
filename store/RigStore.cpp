#include "RigStore.h"
#include "Base64Text.h"
#include "NameText.h"
#include "SafeParse.h"
#include "SafeWrite.h"
#include "WriteFailures.h"
#include "platform/Trash.h"
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace vorn
{
static std::unique_ptr<juce::XmlElement> rootElementOf (const juce::File& f);

namespace
{
const char* const kSettingsName = "ui-settings.json";

/** Held around each read-change-write of the settings file: the update check writes from its
    own thread while the window writes its keys, and neither may write back a file read before
    the other's key went in. */
std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}

juce::File settingsFile()
{
    return RigStore::rootDir().getChildFile (kSettingsName);
}

/** Which file a settings object was read from: its device, inode, size and change times. Every
    write replaces the file by a rename, so a new inode tells a write by this program or another. */
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {}, changed {};

    static bool of (const juce::File& file, FileIdentity& out)
    {
        struct stat st {};
        if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
            return false;
        out = { st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim };
        return true;
    }

    bool operator== (const FileIdentity& o) const noexcept
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

/** The settings as last read or written, kept while their file is unchanged: the window reads
    some thirty keys as it opens and more on every menu, and parsing the file for each cost its
    whole size every time. Any thread; the lock is held only to look or store. */
struct SettingsCache
{
    std::mutex lock;
    bool valid = false;
    juce::String path;
    FileIdentity identity;
    juce::var settings;   // an object; never handed out, only copies of it
};

SettingsCache& settingsCache()
{
    static SettingsCache cache;
    return cache;
}

void rememberSettings (const juce::File& file, const FileIdentity& identity, const juce::var& object)
{
    auto& cache = settingsCache();
    const std::lock_guard<std::mutex> sl (cache.lock);
    cache.valid = true;
    cache.path = file.getFullPathName();
    cache.identity = identity;
    cache.settings = object.clone();
}

/** The settings object, or void when the file is not one; `state` tells why. The object is the
    caller's own copy. */
juce::var readSettings (SafeParse::JsonFile& state)
{
    const auto file = settingsFile();
    FileIdentity before;
    const bool present = FileIdentity::of (file, before);
    if (present)
    {
        auto& cache = settingsCache();
        const std::lock_guard<std::mutex> sl (cache.lock);
        if (cache.valid && cache.path == file.getFullPathName() && cache.identity == before)
        {
            state = SafeParse::JsonFile::object;
            return cache.settings.clone();
        }
    }

    auto settings = SafeParse::readJsonObjectFile (file, state);
    // Kept only when the file stayed the one looked at while it was read.
    FileIdentity after;
    if (present && state == SafeParse::JsonFile::object && FileIdentity::of (file, after) && after == before)
        rememberSettings (file, after, settings);
    return settings;
}

juce::String writeSettings (const juce::var& object)
{
    const auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    const auto failure = SafeWrite::replaceWithText (file, juce::JSON::toString (object, false), "\r\n");
    FileIdentity written;
    if (failure.isEmpty() && FileIdentity::of (file, written))
        rememberSettings (file, written, object);
    return failure;
}

/** An advisory lock on the settings folder, held around each read-change-write: a second running
    window would otherwise write back a file it read before this one's key went in. The folder
    is locked rather than the file, which every write replaces. Waits at most two seconds, so a
    window that hangs holding it cannot keep this one from saving; without a folder or a
    descriptor to lock with, the write goes ahead unlocked and reports its own failure. */
class SettingsFolderLock
{
public:
    SettingsFolderLock()
    {
        const auto folder = settingsFile().getParentDirectory();
        folder.createDirectory();
        fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        for (int waited = 0; ::flock (fd, LOCK_EX | LOCK_NB) != 0; waited += 5)
        {
            if (errno != EWOULDBLOCK || waited >= 2000)
            {
                ::close (fd);
                fd = -1;
                return;
            }
            ::usleep (5000);
        }
    }
    ~SettingsFolderLock()
    {
        if (fd >= 0)
            ::close (fd);   // closing the descriptor lets the lock go
    }
    SettingsFolderLock (const SettingsFolderLock&) = delete;
    SettingsFolderLock& operator= (const SettingsFolderLock&) = delete;

private:
    int fd = -1;
};

juce::String cantReadSettings()
{
    return "Couldn't read " + settingsFile().getFullPathName() + ": the setting was not saved";
}

/** setUiSetting's read-change-write, under settingsLock. */
juce::String writeSettingLocked (const juce::String& key, const juce::var& value)
{
    auto state = SafeParse::JsonFile::missing;
    auto settings = readSettings (state);
    // A file that could not be read now (no descriptor left, a failing disk) holds the player's
    // settings all the same: it is left alone, not replaced by a file of one key.
    if (state == SafeParse::JsonFile::unreadable)
        return cantReadSettings();
    if (settings.getDynamicObject() == nullptr)
    {
        // A file read whole that does not parse is kept aside rather than losing every key to
        // the one being written.
        if (state == SafeParse::JsonFile::malformed)
        {
            const auto file = settingsFile();
            if (! SafeWrite::keepAside (file))
                return "Couldn't keep " + file.getFullPathName() + " aside: the setting was not saved";
        }
        settings = juce::var (new juce::DynamicObject());
    }
    settings.getDynamicObject()->setProperty (juce::Identifier (key), value);
    return writeSettings (settings);
}

/** removeUiSetting's read-change-write, under settingsLock. */
juce::String removeSettingLocked (const juce::String& key)
{
    auto state = SafeParse::JsonFile::missing;
    auto settings = readSettings (state);
    if (state == SafeParse::JsonFile::unreadable)
        return cantReadSettings();
    auto* object = settings.getDynamicObject();
    if (object == nullptr || ! object->hasProperty (juce::Identifier (key)))
        return {};
    object->removeProperty (juce::Identifier (key));
    return writeSettings (settings);
}

/** A path in the sense of the rig references: "~" is the home folder, a relative text is taken
    from the working folder. */
juce::File referencedFile (const juce::String& value)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

bool isLink (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
}

juce::String alreadyExists (const juce::String& trimmedName)
{
    return "A preset called \"" + trimmedName + "\" already exists";
}

juce::String notFound (const juce::String& name)
{
    return "\"" + name + "\" not found";
}

/** Steps 1 and 2 of load: the file the name maps to, else the first file whose root "name"
    attribute equals the name exactly. */
juce::File findStored (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto f = RigStore::fileFor (folder, name, extension);
    if (f.existsAsFile())
        return f;

    for (const auto& candidate : folder.findChildFiles (juce::File::findFiles, false, "*" + extension))
    {
        // The root's start tag alone tells another rig's name: only a rig that may be the one is
        // read whole (and must read whole to count), not every parameter and embedded file of
        // every rig in the folder.
        if (const auto root = rootElementOf (candidate); root != nullptr && root->getStringAttribute ("name") != name)
            continue;
        if (auto xml = SafeParse::parseXmlFile (candidate))
            if (xml->getStringAttribute ("name") == name)
                return candidate;
    }
    return f;
}
} // namespace

//==============================================================================
juce::File RigStore::rootDir()
{
    if (const char* dir = std::getenv ("VORN_USER_DIR"); dir != nullptr && dir[0] != 0)
        return referencedFile (juce::String (juce::CharPointer_UTF8 (dir)));
    return platform::userConfigDir().getChildFile ("VORN");
}

juce::var RigStore::uiSetting (const juce::String& key)
{
    if (key.isEmpty())
        return {};
    auto state = SafeParse::JsonFile::missing;
    const auto settings = readSettings (state);
    return settings.getDynamicObject() != nullptr ? settings.getProperty (juce::Identifier (key), {}) : juce::var();
}

juce::String RigStore::setUiSetting (const juce::String& key, const juce::var& value)
{
    if (key.isEmpty())
        return {};
    juce::String failure;
    {
        const std::lock_guard<std::mutex> sl (settingsLock());
        const SettingsFolderLock other;
        failure = writeSettingLocked (key, value);
    }
    return WriteFailures::report (failure);
}

juce::String RigStore::removeUiSetting (const juce::String& key)
{
    if (key.isEmpty())
        return {};
    juce::String failure;
    {
        const std::lock_guard<std::mutex> sl (settingsLock());
        const SettingsFolderLock other;
        failure = removeSettingLocked (key);
    }
    return WriteFailures::report (failure);
}

//==============================================================================
juce::File RigStore::rigsDir()
{
    return rootDir().getChildFile ("Rigs");
}

juce::File RigStore::presetsDir (const juce::String& module)
{
    return rootDir().getChildFile ("Presets").getChildFile (module);
}

juce::String RigStore::sanitize (const juce::String& name)
{
    auto s = juce::File::createLegalFileName (name.trim()).trim();
    while (s.startsWithChar ('.'))
        s = s.substring (1);
    return s.isEmpty() ? juce::String ("Untitled") : s;
}

juce::File RigStore::fileFor (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    return inFolder (folder, sanitize (name) + extension);
}

juce::File RigStore::inFolder (const juce::File& folder, const juce::String& fileName)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

bool RigStore::exists (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    return fileFor (folder, name, extension).existsAsFile();
}

/** The root element of a file with its attributes only, read from the file's first 256 KB: a
    listing needs the stored name, not every parameter and embedded file of two hundred rigs.
    The root's start tag alone, closed at once, goes through the same safe reader as whole files
    (so a document type declaration or broken text is refused here as there). Null when the head
    holds no complete start tag; the caller then reads the whole file. */
static std::unique_ptr<juce::XmlElement> rootElementOf (const juce::File& f)
{
    juce::String head;
    if (! SafeParse::readText (f, 256 * 1024, head, true))
        return {};
    const std::string s = head.toStdString();
    size_t start = 0;
    for (;;)
    {
        start = s.find ('<', start);
        if (start == std::string::npos)
            return {};
        if (s.compare (start, 4, "<!--") == 0)
        {
            start = s.find ("-->", start + 4);
            if (start == std::string::npos)
                return {};
            start += 3;
        }
        else if (s.compare (start, 2, "<?") == 0)
        {
            start = s.find ("?>", start + 2);
            if (start == std::string::npos)
                return {};
            start += 2;
        }
        else
        {
            break;
        }
    }
    // The start tag ends at the first '>' outside a quoted attribute value.
    char quote = 0;
    size_t end = start + 1;
    for (; end < s.size(); ++end)
    {
        const char c = s[end];
        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            break;
    }
    if (end >= s.size())
        return {};
    auto tag = s.substr (start, end - start + 1);
    if (tag.size() < 3 || tag[tag.size() - 2] != '/')
        tag.insert (tag.size() - 1, "/");
    return SafeParse::parseXml (juce::String::fromUTF8 (tag.data(), (int) tag.size()));
}

juce::StringArray RigStore::list (const juce::File& folder, const juce::String& extension)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*" + extension))
    {
        auto entry = f.getFileNameWithoutExtension();
        auto xml = rootElementOf (f);
        if (xml == nullptr)
            xml = SafeParse::parseXmlFile (f);
        if (xml != nullptr && xml->hasAttribute ("name"))
            entry = xml->getStringAttribute ("name");
        names.add (entry);
    }
    // The player's order of names, as every other list shows them.
    std::sort (names.begin(), names.end(), NameText::less);
    return names;
}

juce::String RigStore::save (const juce::File& folder, const juce::String& name, const juce::String& extension,
                             const juce::ValueTree& tree, bool overwrite)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return "Please enter a name";

    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return "Can't create " + folder.getFullPathName();

    const auto f = fileFor (folder, name, extension);
    if (f.existsAsFile() && ! overwrite)
        return alreadyExists (trimmed);

    if (! tree.isValid())
        return "Couldn't serialise";
    auto copy = tree.createCopy();
    copy.setProperty ("name", trimmed, nullptr);

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return "Couldn't serialise";
    const auto text = xml->toString();   // declaration, 60-column wrap, CR LF
    return SafeWrite::replace (f, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::ValueTree RigStore::load (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto f = findStored (folder, name, extension);
    if (auto xml = SafeParse::parseXmlFile (f))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

juce::String RigStore::rename (const juce::File& folder, const juce::String& oldName, const juce::String& newName,
                               const juce::String& extension)
{
    const auto trimmed = newName.trim();
    if (trimmed.isEmpty())
        return "Please enter a name";

    const auto tree = load (folder, oldName, extension);
    if (! tree.isValid())
        return notFound (oldName);

    const bool sameFile = sanitize (oldName) == sanitize (newName);
    if (! sameFile && fileFor (folder, newName, extension).existsAsFile())
        return alreadyExists (trimmed);

    if (auto r = save (folder, newName, extension, tree, true); r.isNotEmpty())
        return r;

    if (! sameFile)
        fileFor (folder, oldName, extension).deleteFile();
    return {};
}

juce::String RigStore::remove (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto f = findStored (folder, name, extension);
    if (! f.existsAsFile())
        return notFound (name);

    // Never deleted for good in its stead: a trash that fails (a full disk) keeps the file.
    if (platform::moveToTrash (f))
        return {};
    return "Couldn't move \"" + name + "\" to the trash; it is kept";
}

//==============================================================================
juce::File RigStore::importedFilesDir()
{
    return rootDir().getChildFile ("Rigs").getChildFile ("Files");
}

void RigStore::forEachFiles (juce::ValueTree rig, const std::function<void (juce::ValueTree)>& visit)
{
    // Chain B's rig sits one level down and has no chain B of its own, so this never goes deeper.
    for (int level = 0; level < 2 && rig.isValid(); ++level)
    {
        if (auto files = rig.getChildWithName ("FILES"); files.isValid())
            visit (files);
        const auto chainB = rig.getChildWithName ("CHAIN_B");
        if (! chainB.isValid() || chainB.getNumChildren() == 0)
            return;
        rig = chainB.getChild (0);
    }
}

juce::ValueTree RigStore::embedFiles (const juce::ValueTree& rig, const std::function<bool (const juce::File&)>& exclude)
{
    if (! rig.isValid())
        return {};
    auto copy = rig.createCopy();
    juce::ValueTree embed ("EMBED");
    juce::StringArray done;

    forEachFiles (copy, [&] (juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto v = files.getProperty (files.getPropertyName (i)).toString();
            if (v.isEmpty() || done.contains (v))
                continue;
            const auto f = referencedFile (v);
            if (! f.exists() || f.isDirectory() || (exclude && exclude (f)) || f.getSize() > kMaxEmbeddedBytes)
                continue;
            juce::MemoryBlock data;
            if (! SafeParse::readBytes (f, kMaxEmbeddedBytes, data))
                continue;
            juce::ValueTree entry ("FILE");
            entry.setProperty ("path", v, nullptr);
            entry.setProperty ("name", f.getFileName(), nullptr);
            entry.setProperty ("data", Base64Text::encode (data.getData(), data.getSize()), nullptr);
            embed.appendChild (entry, nullptr);
            done.add (v);
        }
    });

    if (embed.getNumChildren() > 0)
        copy.appendChild (embed, nullptr);
    return copy;
}

bool RigStore::decodeEmbedded (const juce::String& text, juce::MemoryBlock& out)
{
    return decodeEmbedded (text, out, kMaxEmbeddedBytes);
}

bool RigStore::decodeEmbedded (const juce::String& text, juce::MemoryBlock& out, juce::int64 maxBytes)
{
    // The count is checked before any block is sized from it.
    return Base64Text::decode (text, out, maxBytes);
}

int RigStore::extractEmbedded (juce::ValueTree rig, const juce::File& folder, juce::String* writeFailure)
{
    auto embed = rig.getChildWithName ("EMBED");
    if (! embed.isValid())
        return 0;

    // The texts the rig's references hold, matched exactly: a copy nothing names is never
    // written, and two references that differ in letter case are two files.
    std::set<juce::String> referenced;
    forEachFiles (rig, [&] (juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
            if (const auto v = files.getProperty (files.getPropertyName (i)).toString(); v.isNotEmpty())
                referenced.insert (v);
    });

    std::map<juce::String, juce::String> moved;   // source path -> new full path
    std::map<juce::String, int> nextSuffix;       // legal name -> the next " (n)" to try
    std::set<juce::String> claimed;               // targets written or reused by this rig
    std::vector<juce::File> written;              // files this call made, undone when a write fails
    int count = 0, tried = 0;

    for (int i = 0; i < embed.getNumChildren() && tried < kMaxEmbeddedFiles; ++i)
    {
        const auto child = embed.getChild (i);
        const auto path = child.getProperty ("path").toString();
        if (referenced.count (path) == 0 || moved.count (path) != 0)
            continue;
        ++tried;
        juce::MemoryBlock data;
        if (! decodeEmbedded (child.getProperty ("data").toString(), data))
            continue;

        folder.createDirectory();

        // The legal file name has no separators. A name made only of dots is written as "file"
        // too: "." and ".." would name the folder or its parent, and JUCE lists no file whose
        // name is all dots ("...") or finds it again.
        auto name = juce::File::createLegalFileName (child.getProperty ("name").toString());
        if (name.containsOnly ("."))
            name = "file";
        const auto stem = inFolder (folder, name).getFileNameWithoutExtension();
        const auto ext = inFolder (folder, name).getFileExtension();

        // Each name's suffixes are tried on from where the last copy of that name stopped, so
        // many copies of one name cost their count, not its square.
        int& n = nextSuffix[name];
        if (n == 0)
            n = 1;
        juce::File target;
        for (;; ++n)
        {
            target = n == 1 ? inFolder (folder, name) : inFolder (folder, stem + " (" + juce::String (n) + ")" + ext);
            if (claimed.count (target.getFullPathName()) != 0)
                continue;
            // A link is never followed and never replaced: it counts as a different file.
            if (isLink (target))
                continue;
            if (! target.exists() || target.isDirectory())
                break;
            if (target.getSize() == (juce::int64) data.getSize())
            {
                juce::MemoryBlock existing;
                if (SafeParse::readBytes (target, kMaxEmbeddedBytes, existing) && existing == data)
                    break;
            }
        }
        ++n;

        if (! target.existsAsFile())
        {
            if (target.isDirectory())
                continue;
            if (const auto failure = SafeWrite::replace (target, data.getData(), data.getSize()); failure.isNotEmpty())
            {
                if (writeFailure == nullptr)
                    continue;
                for (const auto& file : written)
                    file.deleteFile();
                folder.deleteFile();   // only when that left it empty: a folder is removed only empty
                *writeFailure = failure;
                return 0;
            }
            written.push_back (target);
        }

        claimed.insert (target.getFullPathName());
        moved[path] = target.getFullPathName();
        ++count;
    }

    forEachFiles (rig, [&] (juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto key = files.getPropertyName (i);
            if (const auto found = moved.find (files.getProperty (key).toString()); found != moved.end())
                files.setProperty (key, found->second, nullptr);
        }
    });

    rig.removeChild (embed, nullptr);
    return count;
}

} // namespace vorn
