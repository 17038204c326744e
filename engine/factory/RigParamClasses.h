#pragma once

#include <juce_core/juce_core.h>

/** The two classes of parameters that applying a factory rig treats apart. */
namespace vorn
{

/** Settings of the player's set-up rather than of a rig (tuner, looper, metronome, song player,
    input calibration and gain, oversampling, the ZAZOZUVE footswitch mode): no rig resets them. */
bool isPresetGlobal (const juce::String& id);

/** Parameters chain B shares with chain A, so a rig on chain B leaves them alone. */
bool isChainBForced (const juce::String& id);

} // namespace vorn
