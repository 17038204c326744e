#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vorn
{
class VornProcessor;
struct RigPreset;

/** Whole rigs that do not come from a file the player picked: a factory rig with all its files,
    the player's default rig at start-up, and a rig tree from the player's rig store. The
    processor's methods of the same names call these. Message thread. */
class RigLoading
{
public:
    RigLoading() = delete;

    static constexpr const char* kCapturesNeeded = "Rig needs the factory captures: ";
    static constexpr const char* kIrsNeeded = "Rig needs the factory IRs: ";
    static constexpr const char* kDefaultCabFailed = "Default stereo cab IRs failed to load";

    /** Factory rig n with its capture, IRs, pedal capture and chain B; one line per factory file
        that failed to load (the rest of the rig loads all the same). An n outside the table is
        logged and changes nothing. */
    static juce::String loadFactoryRigFull (VornProcessor& p, int n);

    /** A factory rig's cabinet: the built-in stereo cabinet when the row asks for it, then the
        row's IR for each mic (a mic without one goes back to the built-in cabinet unless the
        stereo cabinet stands there). A factory IR that fails to load adds a line to `problems`. */
    static void loadFactoryCabinet (VornProcessor& p, const RigPreset& rig, juce::StringArray& problems);

    /** The ui setting "defaultRig" as text; empty when it is not set. */
    static juce::String defaultRigName();

    /** The player's default rig ("Default/DefaultRig.vornrig" under the user data root), when
        one is set and its file holds a rig; true when it was applied. Reports nothing. */
    static bool loadStartupDefault (VornProcessor& p);

    /** A rig from the player's store: the match switch back to its default, then the rig
        applied; what the apply returns, or "Not a VORN rig file" with nothing changed. */
    static juce::String loadUserRigTree (VornProcessor& p, const juce::ValueTree& rig);
};

} // namespace vorn
