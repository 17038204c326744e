#pragma once

#include "engine/factory/RigLayer.h"

/** The state properties a factory rig sets besides its parameters: trim, palm-mute tightness,
    pedal order and the voicing switches and values that have no parameter. Message thread. */
namespace vorn
{

/** The factory pedal order as text: ZAZOZUVE and DUREVUDAVEV in front, then the board in unit
    order. */
juce::String defaultPedalOrderText();

/** The stereo level trim (dB) of the voicing `baseName`; 0 for a voicing without one. */
double lrTrimForVoice (const juce::String& baseName);

/** Queues the properties of an exact rig named `ownName`. The properties an exact rig does not
    own (quOc2, cabMirrorA, lrTrim, tlBalance, cabVoice, headroomGuard) are left as they were. */
void queueExactRigExtras (RigExtras& extras, const juce::String& ownName, float trimDb, float tightness);

/** Queues the properties of a rig written from targets; the voicing switches follow the rig's
    voice base, the IIC+ trims its own name. */
void queueTargetRigExtras (RigExtras& extras, const juce::String& ownName, float trimDb, float tightness);

} // namespace vorn
