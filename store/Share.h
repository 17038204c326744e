#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

/** Rig sharing: a share document ("VORN_SHARE" holding one "VORN_RIG") travels as a code
    ("VRN1-" + base64url of its raw DEFLATE stream), as a link (the share page's address + "/p/" +
    the code) or as a file (the document as XML). Factory captures and IRs travel as
    "vorn-factory:" references, other files as embedded copies. Message thread only. */
namespace vorn::share
{

/** The factory folders of this machine; an empty File means that kind has no folder here. */
struct FactoryDirs
{
    juce::File captures;
    juce::File irs;
    juce::File builtin;
};

/** A read document (or an invalid tree) and a status text, empty on success. */
using ReadResult = std::pair<juce::ValueTree, juce::String>;

/** Default address of the share web page; VORN_SHARE_URL (an https address) overrides it. */
inline constexpr const char* kDefaultPageAddress = "https://share.vorn.app";
/** Longest link the share panel offers; a longer rig goes as a file. */
inline constexpr int kMaxLinkLength = 8000;

/** Longest code read from a pasted text (however much text follows it). */
inline constexpr int kMaxCodeChars = 64 * 1024 * 1024;
/** Largest document a code may inflate to. Reading one holds it about twice over (the inflated
    bytes, then the text and its parsed attributes), so a paste stays within 300 MB and a second;
    a rig carrying more than about 48 MiB of files (embedded as base64, a third larger) travels as
    a share file instead. */
inline constexpr juce::int64 kMaxInflatedBytes = 64 * 1024 * 1024;
/** Most a redistribution test reads of a capture. */
inline constexpr juce::int64 kMaxTermsBytes = 64 * 1024 * 1024;

/** The share page's base address (without a trailing "/"). */
juce::String pageAddress();

/** "vorn-factory:IRs/<relative path>", ".../Captures/<relative path>" or ".../builtin/<name>" for a
    file inside a factory folder (IRs tried first), else empty. */
juce::String factoryId (const juce::File& file, const FactoryDirs& dirs);

/** The share document of a rig: factory files as references, other files embedded. */
juce::ValueTree makeShare (const juce::ValueTree& rig, const juce::String& creator, const juce::String& appVersion,
                           const FactoryDirs& dirs);

/** As makeShare, and captures whose terms forbid passing them on are withheld (their references
    stay plain paths). embedded receives the number of embedded files, withheld the number of
    withheld captures. */
juce::ValueTree makeRigShare (const juce::ValueTree& rig, const juce::String& creator, const juce::String& appVersion,
                              const FactoryDirs& dirs, int& embedded, int& withheld);

/** True when the capture's terms forbid passing it on (an existing ".nam" file that is empty or whose
    metadata, else first 65,536 characters, names a no-redistribution licence). Reads at most
    kMaxTermsBytes. */
bool isWithheldCapture (const juce::File& file);

/** The document as a share file's XML text (declaration, CR LF); empty for an invalid tree. */
juce::String toXmlText (const juce::ValueTree& share);
/** The document as a share code; empty for an invalid tree. */
juce::String toCode (const juce::ValueTree& share);
/** The share link of a code. */
juce::String linkFor (const juce::String& code);
/** A link short enough to offer (at most kMaxLinkLength characters); a longer rig goes as a file. */
bool isLinkOffered (const juce::String& link);

/** Reads a pasted code, link or XML document. However a code is cut into pieces, it is decoded
    and inflated once. */
ReadResult fromText (const juce::String& text);
/** Reads a share or rig file. */
ReadResult fromFile (const juce::File& file);
/** True for a ".vornpreset" file whose first lines (64 KiB at most) hold a share or rig document. */
bool isShareFile (const juce::File& file);

/** The rig of a received document for this machine (a deep copy), with "vorn-factory:" references
    resolved inside the local factory folders; invalid when the document holds no rig. */
juce::ValueTree rigFromShare (const juce::ValueTree& share, const FactoryDirs& dirs);

/** Imports a received document (a share, or a rig file read by fromFile) as the user rig `name`:
    its rig for this machine (rigFromShare), with the embedded copies unpacked into
    RigStore::importedFilesDir()/sanitize(name), saved as a ".vornrig" in RigStore::rigsDir().
    Of the rig's file references only those to what the document itself brought stay: the unpacked
    copies, files of the local factory folders and "vorn-factory:" references to content not
    installed here. Every other path is the sender's, or names a file of this machine (a hostile
    document's "~/.ssh/id_rsa"), which the next share of the rig would embed; it is removed. Nothing
    is unpacked when the save would be refused. Returns the rig as saved (invalid on failure) and
    the status text of the save. */
ReadResult importRig (const juce::ValueTree& share, const FactoryDirs& dirs, const juce::String& name, bool overwrite);

/** base64url (RFC 4648 section 5) without padding, and back; decoding refuses other characters. */
juce::String base64UrlEncode (const void* data, size_t size);
bool base64UrlDecode (juce::StringRef text, juce::MemoryBlock& out);

} // namespace vorn::share
