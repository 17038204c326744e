#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vorn
{

/** The player's own data on disk: the settings file "ui-settings.json", user rigs, module presets,
    the start-up rig and the files unpacked from imported rigs, all under one root folder.

    Static functions only: nothing is kept in memory, every call goes to the file system, so every
    read sees the latest state on disk. Operations a player can make fail return a status text,
    empty on success. Message thread, but for the settings, which any thread but the audio thread
    reads and writes (one lock covers each read-change-write of the file). */
class RigStore
{
public:
    RigStore() = delete;

    //==============================================================================
    /** VORN_USER_DIR when set and not empty ("~" is the home folder, a relative path is taken from
        the working folder), else the user configuration folder + "VORN". Read anew on every call;
        never created here. */
    static juce::File rootDir();

    /** A key of the settings file; void when the file is missing, does not parse to an object or
        lacks the key. */
    static juce::var uiSetting (const juce::String& key);
    /** Sets a key and rewrites the settings file (CR LF, no byte-order mark) through SafeWrite. A
        file read whole that does not parse is kept beside it as "ui-settings.json.bad" first; a
        file that cannot be read now is left as it is and nothing is written. Returns the failure
        in plain words, empty on success; the old file is then whole. A failure is also told to
        WriteFailures, which the window shows, so callers need not show it themselves. */
    static juce::String setUiSetting (const juce::String& key, const juce::var& value);
    /** Removes a key and rewrites the file, only when the file is an object holding the key;
        the status as setUiSetting gives it. */
    static juce::String removeUiSetting (const juce::String& key);

    //==============================================================================
    static juce::File rigsDir();
    static juce::File presetsDir (const juce::String& module);

    /** The file-name form of a display name: trimmed, JUCE's legal file name, trimmed again,
        leading dots removed; "Untitled" when nothing is left. */
    static juce::String sanitize (const juce::String& name);
    /** folder/name + extension, joined by hand (see inFolder). */
    static juce::File fileFor (const juce::File& folder, const juce::String& name, const juce::String& extension);
    /** The entry `fileName` directly inside `folder`. Joined by hand: JUCE's getChildFile reads a
        name that starts with "~" as a home folder ("~" the player's, "~root" root's), and any other
        name that comes from outside (rig, preset and embedded file names) must stay in its folder. */
    static juce::File inFolder (const juce::File& folder, const juce::String& fileName);
    static bool exists (const juce::File& folder, const juce::String& name, const juce::String& extension);

    /** Display names of the folder's files with the extension (the "name" attribute of each file's
        root element, else the file name without extension), in natural order. */
    static juce::StringArray list (const juce::File& folder, const juce::String& extension);
    /** Writes the tree (with "name" set to the trimmed name) through SafeWrite: on failure the old
        file stays whole and the status says why. */
    static juce::String save (const juce::File& folder, const juce::String& name, const juce::String& extension,
                              const juce::ValueTree& tree, bool overwrite);
    /** The stored tree, found by file name or else by the "name" attribute; invalid when none. */
    static juce::ValueTree load (const juce::File& folder, const juce::String& name, const juce::String& extension);
    static juce::String rename (const juce::File& folder, const juce::String& oldName, const juce::String& newName,
                                const juce::String& extension);
    /** Moves the file to the trash; when that fails the file is kept and the status says so. */
    static juce::String remove (const juce::File& folder, const juce::String& name, const juce::String& extension);

    //==============================================================================
    /** Largest file carried inside a rig tree. */
    static constexpr juce::int64 kMaxEmbeddedBytes = 64 * 1024 * 1024;

    /** rootDir()/"Rigs"/"Files": where the files of imported rigs are unpacked, one folder per rig. */
    static juce::File importedFilesDir();

    /** Calls visit with the rig's "FILES" node, then with chain B's (the first child of "CHAIN_B"). */
    static void forEachFiles (juce::ValueTree rig, const std::function<void (juce::ValueTree)>& visit);

    /** A deep copy of the rig carrying copies of the files its "FILES" name (chain B's too) in an
        "EMBED" child, each path once, files of at most kMaxEmbeddedBytes that exclude refuses not. */
    static juce::ValueTree embedFiles (const juce::ValueTree& rig, const std::function<bool (const juce::File&)>& exclude);

    /** Most embedded copies one rig unpacks: a rig of both chains names a few dozen files. */
    static constexpr int kMaxEmbeddedFiles = 256;

    /** Writes the rig's embedded copies into the folder (an identical file already there is reused,
        another name gets " (2)", " (3)" ...), points the references at them and removes "EMBED".
        Only copies that a reference of the rig names (by its exact text) are written, each path
        once and at most kMaxEmbeddedFiles of them. Returns the number of copies now backed by a
        file in the folder. When writeFailure is given, a copy that cannot be written (a full disk,
        a folder that cannot be made) stops it: the copies it wrote are removed again, the rig is
        left as it was, the message goes to writeFailure and 0 is returned. Without it such a
        copy is skipped. */
    static int extractEmbedded (juce::ValueTree rig, const juce::File& folder, juce::String* writeFailure = nullptr);

    /** Decodes JUCE's MemoryBlock base64 text ("count.bits") after checking that the count is a
        plain number of at most kMaxEmbeddedBytes that matches the length of the text (JUCE's own
        decoder allocates whatever the count says, and aborts on "-1."); see Base64Text. */
    static bool decodeEmbedded (const juce::String& text, juce::MemoryBlock& out);
    /** decodeEmbedded with another bound on the count. */
    static bool decodeEmbedded (const juce::String& text, juce::MemoryBlock& out, juce::int64 maxBytes);
};

} // namespace vorn
