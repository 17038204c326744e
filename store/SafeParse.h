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

    /** Parses an XML document; null when it is not well-formed, declares a document type, names an
        unknown entity, nests deeper than kMaxDepth or is longer than kMaxXmlBytes. A header
        "<?xml ...?>", comments and processing instructions are skipped; text after the root
        element is ignored, as JUCE's reader does. */
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

    /** parseXml with another size bound (a session carries both chains' files). */
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::int64 maxBytes);

    /** Reads and parses a file of at most kMaxXmlBytes; null for anything but a readable regular file. */
    static std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

    /** Parses JSON text whose top level is an object or an array (as juce::JSON::parse does, also
        single-quoted string values); a void var when it does not parse or nests too deep. Integer
        literals too long for 64 bits are read as doubles instead of overflowing. */
    static juce::var parseJson (const juce::String& text);

    /** Reads at most maxBytes bytes of a regular file as well-formed text (UTF-8, or UTF-16 with its
        byte-order mark, as JUCE reads files). Returns false for a missing file, a folder, a device or pipe,
        a read error, or a file larger than maxBytes when `truncate` is false; with `truncate` a
        longer file gives its first maxBytes bytes. */
    static bool readText (const juce::File& file, juce::int64 maxBytes, juce::String& out, bool truncate = false);

    /** Reads at most maxBytes bytes of a regular file; false as readText. */
    static bool readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, bool truncate = false);

    /** The text itself when it is well-formed UTF-8, else a copy with each broken sequence replaced
        by U+FFFD. JUCE keeps the bytes of files and the clipboard as they come, and its string
        functions step past the end of a text whose last byte starts a sequence. */
    static juce::String wellFormed (const juce::String& text);

    /** True for an existing regular file (not a folder, device, pipe or socket). */
    static bool isRegularFile (const juce::File& file);

    /** A settings-sized JSON file's object, or void when the file is missing, too large or holds
        no object; `unreadable` tells that the file holds something other than an object (which a
        writer keeps aside before replacing it). */
    static juce::var readJsonObjectFile (const juce::File& file, bool& unreadable);
};

} // namespace vorn
