#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Look-ups over the factory rig table: rigs by name (retired names included), the start rig,
    bass rigs, browse groups and order, the starting rig of an amp model and the rig a variant
    takes its voicing from. Names compare exactly (case-sensitive). Read-only; any thread but
    the audio thread. */
namespace vorn
{

/** Browse groups of the rig browser (CLEAN, CRUNCH, CHUG, BASS). */
enum RigGroup : int
{
    rigGroupClean = 0,
    rigGroupCrunch = 1,
    rigGroupHighGain = 2,
    rigGroupBass = 3,
};

/** Rig number of the first rig called `name`, following a retired name to its current one;
    -1 when there is none. */
int rigIndexByName (const juce::String& name);

/** The current name of a retired rig name; empty when `name` is not a retired name. */
juce::String renamedChugRig (const juce::String& name);

/** The rig the program starts with: BLUES CRUNCH, else CHUGS, else rig 0. */
int startRigIndex();

/** True when rig n's first ampModel target is the bass amp; false out of range. */
bool isBassRig (int n);

/** Browse group (RigGroup) of rig n; high gain for an index out of range. */
int factoryRigGroup (int n);

/** Rig numbers of the bass rigs, or of all others, in the rig browser's order. */
std::vector<int> factoryRigsInCategory (bool bass);

/** The rig to load when the player picks amp model `amp` (an ampModel choice) from scratch;
    -1 for the CAPTURE amp and for no rig. */
int baseRigForAmp (int amp);

/** Name of the rig whose voicing `name` shares; `name` itself when it has its own. */
juce::String voiceBaseName (const juce::String& name);

/** Rig number of the other rig whose voicing rig n shares; -1 when it has its own or n is out
    of range. */
int voiceBaseIndex (int n);

} // namespace vorn
