#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{
class VornProcessor;

/** A short text that changes whenever the sound-defining state changes: the rig parameters, the
    amp, pedal, cab A and reverb files, the tempo (standalone) and chain B's own fingerprint. The
    rig bar compares it with the one taken when the rig was loaded or saved to tell an edit.
    Message thread. */
class StateFingerprint
{
public:
    StateFingerprint() = delete;

    static juce::String of (const VornProcessor& p);

    /** The hash of a byte stream: JUCE's string hash of the bytes read as text followed by their
        hex digits, reduced modulo 2^31 - 1, in lower-case hex. */
    static juce::String hash (const juce::MemoryBlock& bytes);
};

} // namespace vorn
