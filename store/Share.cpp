#include "Share.h"
#include "BoundedInflate.h"
#include "RigStore.h"
#include "SafeParse.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vorn::share
{
namespace
{
const juce::String kFactoryPrefix ("vorn-factory:");
const juce::String kCodePrefix ("VRN1-");
const char* const kIncomplete = "That code is incomplete. Copy the whole code and try again.";

/** Licence words that forbid passing a capture on, written in lower case. */
const char* const kNoRedistribution[] = { "tone3000", "tonehunt", "t3k", "no redistribution", "no-redistribution",
                                          "noredist", "all rights reserved", "by-nd", "nc-nd", "by nd",
                                          "noderivatives", "no derivatives" };

/** Inflates a raw DEFLATE stream; false when it is cut short, broken, empty or inflates past the bound. */
bool inflateRaw (const juce::MemoryBlock& compressed, juce::MemoryBlock& out)
{
    return BoundedInflate::inflate (compressed, out, kMaxInflatedBytes, juce::GZIPDecompressorInputStream::deflateFormat)
        && out.getSize() > 0;
}

bool deflateRaw (const void* data, size_t size, juce::MemoryBlock& out)
{
    juce::MemoryOutputStream sink (out, false);
    {
        juce::GZIPCompressorOutputStream deflater (sink, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        if (! deflater.write (data, size))
            return false;
        deflater.flush();
    }
    sink.flush();
    return true;
}

ReadResult check (std::unique_ptr<juce::XmlElement> element)
{
    if (element == nullptr)
        return { {}, "That isn't an VORN preset (it couldn't be read)." };

    if (element->getTagName().equalsIgnoreCase ("VORN_RIG"))
    {
        // Read in any letter case, held under its own name: the rest of the program (and the
        // next reading of this document's code) looks for the child "VORN_RIG" exactly.
        juce::ValueTree share ("VORN_SHARE"), rig ("VORN_RIG");
        rig.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*element), nullptr);
        share.setProperty ("shareFmt", 1, nullptr);
        share.setProperty ("name", rig.getProperty ("name"), nullptr);
        share.appendChild (rig, nullptr);
        return { share, {} };
    }

    if (element->getTagName().equalsIgnoreCase ("VORN_SHARE"))
    {
        if (element->getIntAttribute ("shareFmt", 1) >= 2)
            return { {}, "This preset was made with a newer VORN (" + element->getStringAttribute ("minVersion")
                             + " or later). Update VORN to open this preset." };
        auto share = juce::ValueTree::fromXml (*element);
        if (! share.getChildWithName ("VORN_RIG").isValid())
            return { {}, "That VORN preset is empty." };
        return { share, {} };
    }

    return { {}, "That isn't an VORN preset." };
}

juce::ValueTree build (const juce::ValueTree& rig, const juce::String& creator, const juce::String& app,
                       const FactoryDirs& dirs, const std::function<bool (const juce::File&)>& exclude)
{
    auto copy = rig.createCopy();
    RigStore::forEachFiles (copy, [&] (juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto key = files.getPropertyName (i);
            const auto v = files.getProperty (key).toString();
            if (v.isEmpty() || v.startsWith (kFactoryPrefix) || ! (v.startsWithChar ('/') || v.startsWithChar ('~')))
                continue;
            if (const auto id = factoryId (juce::File (v), dirs); id.isNotEmpty())
                files.setProperty (key, id, nullptr);
        }
    });

    const auto withFiles = RigStore::embedFiles (copy, exclude);
    juce::ValueTree share ("VORN_SHARE");
    share.setProperty ("shareFmt", 1, nullptr);
    share.setProperty ("minVersion", "1.60", nullptr);
    share.setProperty ("app", app, nullptr);
    share.setProperty ("name", withFiles.getProperty ("name"), nullptr);
    share.setProperty ("creator", creator, nullptr);
    share.appendChild (withFiles, nullptr);
    return share;
}

/** A "vorn-factory:" path below its base folder: plain names only, never "..", ".", an empty part
    or an absolute start, so that a received rig can name nothing outside the factory folders. */
bool isPlainRelativePath (const juce::String& sub)
{
    if (sub.isEmpty() || sub.startsWithChar ('/') || sub.startsWithChar ('~') || sub.containsChar ('\\')
        || sub.containsChar (0))
        return false;
    for (const auto& part : juce::StringArray::fromTokens (sub, "/", ""))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

bool isCodeChar (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

//==============================================================================
juce::String pageAddress()
{
    if (const char* v = std::getenv ("VORN_SHARE_URL"); v != nullptr)
    {
        const auto address = juce::String (juce::CharPointer_UTF8 (v)).trim().trimCharactersAtEnd ("/");
        if (address.startsWithIgnoreCase ("https://") && address.length() > 8)
            return address;
    }
    return kDefaultPageAddress;
}

juce::String factoryId (const juce::File& file, const FactoryDirs& dirs)
{
    auto inside = [&file] (const juce::File& dir) {
        return dir.getFullPathName().isNotEmpty() && file.isAChildOf (dir);
    };
    if (inside (dirs.irs))
        return kFactoryPrefix + "IRs/" + file.getRelativePathFrom (dirs.irs).replaceCharacter ('\\', '/');
    if (inside (dirs.captures))
        return kFactoryPrefix + "Captures/" + file.getRelativePathFrom (dirs.captures).replaceCharacter ('\\', '/');
    if (inside (dirs.builtin))
        return kFactoryPrefix + "builtin/" + file.getFileName();
    return {};
}

juce::ValueTree makeShare (const juce::ValueTree& rig, const juce::String& creator, const juce::String& appVersion,
                           const FactoryDirs& dirs)
{
    return build (rig, creator, appVersion, dirs,
                  [&dirs] (const juce::File& f) { return factoryId (f, dirs).isNotEmpty(); });
}

bool isWithheldCapture (const juce::File& file)
{
    if (! file.hasFileExtension ("nam"))
        return false;

    juce::String text;
    SafeParse::readText (file, kMaxTermsBytes, text, true);
    if (text.isEmpty())
        return true;

    juce::String s;
    const auto parsed = SafeParse::parseJson (text);
    if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty ("metadata"))
        s = juce::JSON::toString (object->getProperty ("metadata"), true);
    else
        s = text.substring (0, 65536);

    s = s.toLowerCase();
    for (const auto* words : kNoRedistribution)
        if (s.contains (words))
            return true;
    return false;
}

juce::ValueTree makeRigShare (const juce::ValueTree& rig, const juce::String& creator, const juce::String& appVersion,
                              const FactoryDirs& dirs, int& embedded, int& withheld)
{
    juce::StringArray withheldPaths;
    auto share = build (rig, creator, appVersion, dirs, [&] (const juce::File& f) {
        if (factoryId (f, dirs).isNotEmpty())
            return true;
        if (! isWithheldCapture (f))
            return false;
        withheldPaths.addIfNotAlreadyThere (f.getFullPathName());
        return true;
    });

    const auto embed = share.getChild (0).getChildWithName ("EMBED");
    embedded = embed.isValid() ? embed.getNumChildren() : 0;
    withheld = withheldPaths.size();
    return share;
}

juce::String toXmlText (const juce::ValueTree& share)
{
    if (! share.isValid())
        return {};
    const auto xml = share.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::String toCode (const juce::ValueTree& share)
{
    if (! share.isValid())
        return {};
    const auto xml = share.createXml();
    if (xml == nullptr)
        return {};
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    juce::MemoryBlock compressed;
    if (! deflateRaw (text.toRawUTF8(), text.getNumBytesAsUTF8(), compressed))
        return {};
    return kCodePrefix + base64UrlEncode (compressed.getData(), compressed.getSize());
}

juce::String linkFor (const juce::String& code)
{
    return pageAddress() + "/p/" + code;
}

bool isLinkOffered (const juce::String& link)
{
    return link.length() <= kMaxLinkLength;
}

ReadResult fromText (const juce::String& text)
{
    const auto trimmed = SafeParse::wellFormed (text).trim();
    if (trimmed.startsWithChar ('<'))
        return check (SafeParse::parseXml (trimmed));

    const auto* raw = trimmed.toRawUTF8();
    const auto* found = std::strstr (raw, "VRN1-");
    if (found == nullptr)
        return { {}, "Paste an VORN code (VRN1-...) or an " + juce::URL (pageAddress()).getDomain() + "/p/ link." };

    // The code's pieces: runs of code characters, split by white space; any other character ends
    // the code. Past kMaxCodeChars nothing more is collected, however much text follows.
    //
    // The runs to try are all the pieces joined, then one piece fewer, and so on. Only the longest
    // that is base64 at all (a length of 4n + 1 is not) is read: every shorter run decodes to the
    // first bytes of the same stream, and DEFLATE stops at its final block and ignores what
    // follows, so a shorter run either still holds that block and inflates to the same document,
    // or stops before it and is cut short. Reading them too could add nothing but work: up to
    // kMaxInflatedBytes again for each of thousands of runs of a hostile paste. One decode and one
    // inflation bound the cost of any paste.
    std::string joined;
    size_t longest = 0;   // length of the longest run that base64 can hold
    bool inPiece = false;
    auto endPiece = [&] {
        if (inPiece && joined.size() % 4 != 1)
            longest = joined.size();
        inPiece = false;
    };
    for (const auto* p = found + 5; *p != 0; ++p)
    {
        const char c = *p;
        if (isCodeChar (c))
        {
            if (joined.size() >= (size_t) kMaxCodeChars)
                break;
            joined.push_back (c);
            inPiece = true;
        }
        else
        {
            endPiece();
            if (! isSpace (c))
                break;
        }
    }
    endPiece();
    if (longest == 0)
        return { {}, kIncomplete };

    juce::String doc;
    {
        juce::MemoryBlock compressed, inflated;
        joined.resize (longest);
        const bool decoded = base64UrlDecode (juce::StringRef (joined.c_str()), compressed);
        std::string().swap (joined);
        if (! decoded || ! inflateRaw (compressed, inflated))
            return { {}, kIncomplete };
        compressed.reset();
        doc = juce::String::fromUTF8 (static_cast<const char*> (inflated.getData()), (int) inflated.getSize());
    }
    if (doc.isEmpty())
        return { {}, kIncomplete };
    return check (SafeParse::parseXml (doc));
}

ReadResult fromFile (const juce::File& file)
{
    return check (SafeParse::parseXmlFile (file));
}

bool isShareFile (const juce::File& file)
{
    if (! file.getFileExtension().equalsIgnoreCase (".vornpreset"))
        return false;
    juce::String head;
    if (! SafeParse::readText (file, 64 * 1024, head, true))
        return false;
    // The first eight lines joined without their ends (CR, LF or CR LF), found without splitting
    // the rest of the head into lines.
    juce::String joined;
    auto t = head.getCharPointer();
    for (int line = 0; line < 8 && ! t.isEmpty(); ++line)
    {
        const auto start = t;
        while (! t.isEmpty() && *t != '\n' && *t != '\r')
            ++t;
        joined += juce::String (start, t);
        if (*t == '\r')
            ++t;
        if (*t == '\n')
            ++t;
    }
    return joined.contains ("<VORN_SHARE") || joined.contains ("<VORN_RIG");
}

namespace
{
/** Longest value a rig's own properties and its file references hold (a path at the system's
    limit); a parameter's value is a number. */
constexpr int kMaxRigValueChars = 4096;
constexpr int kMaxParamValueChars = 64;

/** Copies the properties of `from` whose values are at most maxChars long onto `to`. */
void copyBoundedProperties (const juce::ValueTree& from, juce::ValueTree& to, int maxChars)
{
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        const auto key = from.getPropertyName (i);
        const auto& value = from.getProperty (key);
        if (value.isString() ? value.toString().length() <= maxChars : ! (value.isObject() || value.isArray() || value.isBinaryData()))
            to.setProperty (key, value, nullptr);
    }
}

/** What a rig holds of a received one: its own properties, its parameters, its file references,
    chain B's rig (held the same way, without a chain of its own) and the embedded copies, each
    value within its bound. A code of 78 KB could inflate to a "rig" of 60 MB of other children
    and long values, saved whole and read whole by every rig listing after. */
juce::ValueTree rigShapeOf (const juce::ValueTree& rig, bool withChainB)
{
    juce::ValueTree kept ("VORN_RIG");
    copyBoundedProperties (rig, kept, kMaxRigValueChars);
    for (const auto* name : { "PARAMS", "FILES" })
        if (const auto child = rig.getChildWithName (name); child.isValid())
        {
            juce::ValueTree copy (name);
            copyBoundedProperties (child, copy, std::strcmp (name, "PARAMS") == 0 ? kMaxParamValueChars : kMaxRigValueChars);
            kept.appendChild (copy, nullptr);
        }
    if (const auto chainB = rig.getChildWithName ("CHAIN_B"); withChainB && chainB.isValid())
        if (const auto inner = chainB.getChildWithName ("VORN_RIG"); inner.isValid())
        {
            juce::ValueTree copy ("CHAIN_B");
            copy.appendChild (rigShapeOf (inner, false), nullptr);
            kept.appendChild (copy, nullptr);
        }
    // The copies are bounded where they are decoded, and unpacked and removed on import.
    if (const auto embed = rig.getChildWithName ("EMBED"); embed.isValid())
        kept.appendChild (embed.createCopy(), nullptr);
    return kept;
}
} // namespace

juce::ValueTree rigFromShare (const juce::ValueTree& share, const FactoryDirs& dirs)
{
    const auto rig = share.getChildWithName ("VORN_RIG");
    if (! rig.isValid())
        return {};
    auto result = rigShapeOf (rig, true);

    RigStore::forEachFiles (result, [&] (juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto key = files.getPropertyName (i);
            const auto v = files.getProperty (key).toString();
            if (! v.startsWith (kFactoryPrefix))
                continue;
            const auto rest = v.substring (kFactoryPrefix.length());
            const auto& base = rest.startsWith ("IRs/") ? dirs.irs : rest.startsWith ("builtin/") ? dirs.builtin : dirs.captures;
            const auto sub = rest.fromFirstOccurrenceOf ("/", false, false);
            if (base.getFullPathName().isEmpty() || ! isPlainRelativePath (sub))
                continue;
            const auto f = base.getChildFile (sub);
            if (f.existsAsFile() && f.isAChildOf (base))
                files.setProperty (key, f.getFullPathName(), nullptr);
        }
    });
    return result;
}

ReadResult importRig (const juce::ValueTree& share, const FactoryDirs& dirs, const juce::String& name, bool overwrite)
{
    const juce::String extension (".vornrig");
    const auto rigsDir = RigStore::rigsDir();
    auto rig = rigFromShare (share, dirs);
    if (! rig.isValid())
        return { {}, "That VORN preset is empty." };
    // A refused save writes nothing, so it is asked first: no files are unpacked for it.
    if (name.trim().isEmpty() || (! overwrite && RigStore::exists (rigsDir, name, extension)))
        return { {}, RigStore::save (rigsDir, name, extension, rig, overwrite) };

    // A reference is to a copy the document brought when it named one of the embedded files
    // before unpacking and names a file of the import folder after.
    const auto folder = RigStore::inFolder (RigStore::importedFilesDir(), RigStore::sanitize (name));
    std::set<juce::String> embedded;   // matched exactly: references differing in case are two files
    for (const auto& entry : rig.getChildWithName ("EMBED"))
        embedded.insert (entry.getProperty ("path").toString());
    std::vector<juce::NamedValueSet> before;
    RigStore::forEachFiles (rig, [&] (juce::ValueTree files) {
        juce::NamedValueSet values;
        for (int i = 0; i < files.getNumProperties(); ++i)
            values.set (files.getPropertyName (i), files.getProperty (files.getPropertyName (i)));
        before.push_back (values);
    });

    // A copy the disk refuses leaves a rig that names a file it never got: nothing is saved.
    juce::String writeFailure;
    RigStore::extractEmbedded (rig, folder, &writeFailure);
    if (writeFailure.isNotEmpty())
        return { {}, writeFailure };

    size_t node = 0;
    RigStore::forEachFiles (rig, [&] (juce::ValueTree files) {
        const auto& old = before[node++];
        for (int i = files.getNumProperties(); --i >= 0;)
        {
            const auto key = files.getPropertyName (i);
            const auto v = files.getProperty (key).toString();
            const bool unpacked = embedded.count (old[key].toString()) != 0 && v.startsWithChar ('/')
                                  && juce::File (v).getParentDirectory() == folder;
            const bool factoryFile = v.startsWithChar ('/') && factoryId (juce::File (v), dirs).isNotEmpty();
            const bool notInstalled = v.startsWith (kFactoryPrefix)
                                      && isPlainRelativePath (v.fromFirstOccurrenceOf ("/", false, false));
            const bool folderIndex = key == juce::Identifier ("capFolderIndex") && v.containsOnly ("0123456789");
            if (! (unpacked || factoryFile || notInstalled || folderIndex))
                files.removeProperty (key, nullptr);
        }
    });

    rig.setProperty ("name", name.trim(), nullptr);
    const auto status = RigStore::save (rigsDir, name, extension, rig, overwrite);
    return { status.isEmpty() ? rig : juce::ValueTree(), status };
}

//==============================================================================
juce::String base64UrlEncode (const void* data, size_t size)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const auto* b = static_cast<const unsigned char*> (data);
    std::string out;
    out.reserve ((size * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const unsigned v = (unsigned) b[i] << 16 | (unsigned) b[i + 1] << 8 | b[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (const auto left = size - i; left > 0)
    {
        const unsigned v = (unsigned) b[i] << 16 | (left == 2 ? (unsigned) b[i + 1] << 8 : 0u);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        if (left == 2)
            out += alphabet[(v >> 6) & 63];
    }
    return juce::String (out);
}

bool base64UrlDecode (juce::StringRef text, juce::MemoryBlock& out)
{
    auto value = [] (juce::juce_wchar c) -> int {
        if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
        if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
        if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
        if (c == '-') return 62;
        if (c == '_') return 63;
        return -1;
    };

    const auto n = (size_t) text.length();
    if (n % 4 == 1)
        return false;   // no whole byte in the last group: not base64 even with padding
    out.setSize (n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1));
    auto* d = static_cast<unsigned char*> (out.getData());
    unsigned acc = 0;
    int bits = 0;
    size_t w = 0;
    for (auto p = text.text; ! p.isEmpty(); ++p)
    {
        const int v = value (*p);
        if (v < 0)
            return false;
        acc = (acc << 6) | (unsigned) v;
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            d[w++] = (unsigned char) (acc >> bits);
            acc &= (1u << bits) - 1;
        }
    }
    return w == out.getSize();
}

} // namespace vorn::share
