#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vorn
{
class VornProcessor;

/** The rig tree: one complete sound as a "VORN_RIG" value tree (rig files, shares, undo and
    comparison snapshots, the loudness match's private rig). Message thread. */
class RigTree
{
public:
    RigTree() = delete;

    /** A snapshot of `p` named `name`: attributes, PARAMS (every parameter but the session-only
        ones, normalised), FILES, on the main processor the state properties and markers, and
        chain B's own tree under CHAIN_B. While the capture browser auditions, the capture part
        is the rig's own (VornProcessor::rigCaptureUnderAudition), not the one heard. Never fails. */
    static juce::ValueTree make (const VornProcessor& p, const juce::String& name);

    /** Tuner, looper, metronome and practice-player settings: they belong to the session, never
        to a rig (identifiers starting "tuner", "lp", "mt" or "pp"). */
    static bool isSessionOnly (const juce::String& parameterId);
};

} // namespace vorn
