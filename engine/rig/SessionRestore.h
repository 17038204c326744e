#pragma once

#include "RigMatch.h"
#include "SessionReader.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vorn
{
class VornProcessor;

/** Brings a session chunk back into a processor: the chunk checked and parsed, older sessions'
    values brought up to date, the parameter state replaced, the MIDI map, chain B and every file
    restored (a file gone from its place rebuilt from the chunk's copy), and a loudness match of
    the older kind measured again in the background. Message thread. */
class SessionRestore
{
public:
    SessionRestore() = delete;

    /** The whole road; a chunk that is not a session is ignored after the log line and the
        re-prepare requests. `measure` renders a stale loudness match again in the background
        (a stand-in keeps a test or fuzzer from rendering the rig on the pool thread). */
    static void restore (VornProcessor& p, const void* data, int sizeInBytes,
                         RigMatch::Measure measure = RigMatch::measureInSteps);

    /** The same road for a chunk of `sizeInBytes` bytes already read with SessionReader::read,
        which is not read again. */
    static void restore (VornProcessor& p, SessionReader::Contents contents, int sizeInBytes,
                         RigMatch::Measure measure = RigMatch::measureInSteps);

    /** The file for `key` of a VORN_FILES node: the stored absolute path when it names a regular
        file, else the file rebuilt from the key's "_data" copy under the user data root's
        "Recovered Files" (a folder per content, so different files of one name stay apart, and
        an identical file already there reused), else nothing. */
    static juce::File resolveSessionFile (const juce::ValueTree& files, const juce::String& key);

    /** Where rebuilt files go. */
    static juce::File recoveredFilesDir();
};

} // namespace vorn
