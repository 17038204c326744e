#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vorn
{
class VornProcessor;

/** Applies a "VORN_RIG" tree to a processor: every rig parameter (unlisted ones go back to their
    defaults), the older formats' values brought up to date, the capture and IR files loaded (a
    missing amp capture searched for again), the rig's state properties and chain B's own rig.
    The road of user rigs, shared rigs, undo steps, comparison slots and the loudness match.
    Message thread. */
class RigTreeApply
{
public:
    RigTreeApply() = delete;

    static constexpr const char* kNotARig = "Not a VORN rig file";
    static constexpr const char* kMissingFiles = "Rig loaded, but these files were not found: ";

    /** Empty when everything was found; kNotARig (and nothing changed but the re-prepare
        requests) for a tree of another type; else kMissingFiles and the names of the files that
        were not found, chain B's as one "(B) ..." entry. A file that is found but fails to load
        is its loader's to report. */
    static juce::String apply (VornProcessor& p, const juce::ValueTree& rig);
};

} // namespace vorn
