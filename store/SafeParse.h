#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vorn
{

/** The one reader of XML and JSON that comes from outside the program: rig files, module presets,
    share files and pasted share documents, the settings file and the metadata of captures.

    JUCE's own parsers recurse once per nesting level (200,000 nested elements, a 1 KB share code
    once inflated, overflow the stack), expand entities that a document type declaration defines
    (nested entities never finish) and read files that such a declaration names. These readers
    walk the text with their own stack, refuse any document type declaration, bound the nesting
    depth and the size, and only ever open regular files. For every document JUCE writes they
    give the same elements, attributes and values as JUCE's readers. Any thread. */
class SafeParse
{
public:
    /** Deepest nesting accepted; rig trees and settings are a handful of levels deep. */
    static constexpr int kMaxDepth = 256;
    /** Largest XML document read from a file or inflated from a code (rigs carry their captures). */
    static constexpr juce::int64 kMaxXmlBytes = 512 * 1024 * 1024;
    /** Largest settings file read. */
    static constexpr juce::int64 kMaxSettingsBytes = 16 * 1024 * 1024;

    /** Most elements (text ones included) a document may hold. The fullest session measured
        (every file of both chains loaded and copied in) holds 423, a rig with its files 26. */
    static constexpr int kMaxElements = 20000;
    /** Most attributes one element may carry: a rig's root carries its 410 parameters. */
    static constexpr int kMaxAttributesPerElement = 4096;
    /** Most attributes a document may carry in all: the fullest session 912, a rig with its
        files 941. */
    static constexpr int kMaxAttributes = 40000;

    /** Most members one JSON object may have, and a JSON document in all: JUCE's objects add a
        member by walking the others, so 100,000 members took two seconds and a settings file
        of 16 MB would take minutes. A capture catalogue names one capture per member. */
    static constexpr int kMaxJsonMembersPerObject = 16384;
    static constexpr int kMaxJsonMembers = 65536;

    /** What one XML document may hold. JUCE's XmlElement adds an attribute by walking the
        element's others, and looking one up walks them too, so a document of many attributes
        costs their square to build and to read; past these bounds it is refused. */
    struct XmlLimits
    {
        int maxElements = kMaxElements;
        int maxAttributesPerElement = kMaxAttributesPerElement;
        int maxAttributes = kMaxAttributes;
    };

    /** Parses an XML document in time linear in its length; null when it is not well-formed,
        declares a document type, names an unknown entity, nests deeper than kMaxDepth, is longer
        than kMaxXmlBytes or holds more than XmlLimits allows. A header
        "<?xml ...?>", comments and processing instructions are skipped; text after the root
        element is ignored, as JUCE's reader does. */
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

    /** parseXml with another size bound (a session carries both chains' files). */
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::int64 maxBytes);
    /** parseXml with other size and content bounds. */
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::int64 maxBytes, const XmlLimits& limits);

    /** Reads and parses a file of at most kMaxXmlBytes; null for anything but a readable regular file. */
    static std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

    /** Parses JSON text whose top level is an object or an array (as juce::JSON::parse does, also
        single-quoted string values); a void var when it does not parse, nests too deep or has
        more members than kMaxJsonMembersPerObject and kMaxJsonMembers allow. Integer
        literals too long for 64 bits are read as doubles instead of overflowing. */
    static juce::var parseJson (const juce::String& text);

    /** Reads at most maxBytes bytes of a regular file as well-formed text (UTF-8, or UTF-16 with its
        byte-order mark, as JUCE reads files). Returns false for a missing file, a folder, a device or pipe,
        a read error, or a file larger than maxBytes when `truncate` is false; with `truncate` a
        longer file gives its first maxBytes bytes. */
    static bool readText (const juce::File& file, juce::int64 maxBytes, juce::String& out, bool truncate = false);

    /** Reads at most maxBytes bytes of a regular file; false as readText. A device or pipe is
        never opened; the file is opened once (without waiting on a pipe) and what was opened is
        checked again, so nothing swapped in after the first look is read. */
    static bool readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, bool truncate = false);

    /** How reading a file went. */
    enum class ReadOutcome
    {
        read,       // read whole
        missing,    // no entry of that name
        tooLarge,   // a regular file longer than the bound
        notAFile,   // a folder, device, pipe or socket
        failed      // could not be opened or read (no descriptor left, an error of the disk)
    };
    /** readBytes, telling why it failed. */
    static ReadOutcome readBytesTelling (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, bool truncate = false);

    /** The text itself when it is well-formed UTF-8, else a copy with each broken sequence replaced
        by U+FFFD. JUCE keeps the bytes of files and the clipboard as they come, and its string
        functions step past the end of a text whose last byte starts a sequence. */
    static juce::String wellFormed (const juce::String& text);

    /** True for an existing regular file (not a folder, device, pipe or socket). */
    static bool isRegularFile (const juce::File& file);

    /** What readJsonObjectFile found. */
    enum class JsonFile
    {
        object,     // the file holds an object
        missing,    // no file, an empty one, or a pipe or device in its place: a writer starts afresh
        malformed,  // read whole (or longer than a settings file may be), and not an object: a
                    // writer keeps it aside before replacing it
        unreadable  // it could not be read now: a writer leaves it alone
    };
    /** A settings-sized JSON file's object, or void when the file is not one; `state` tells which. */
    static juce::var readJsonObjectFile (const juce::File& file, JsonFile& state);

    /** A JSON document of at most maxBytes from a regular file, parsed as parseJson does; void for
        anything else. */
    static juce::var parseJsonFile (const juce::File& file, juce::int64 maxBytes);
};

} // namespace vorn
