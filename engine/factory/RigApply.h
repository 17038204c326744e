#pragma once

#include "engine/factory/RigLayer.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Turning a factory rig into the whole set of parameter values and state properties, in layers
    (defaults, the base rig under rigs without an exact list, the rig, the reverb reference and the
    bright-switch correction), and applying that set. Message thread (or a constructor before audio
    runs); no locks. `chainB` is true only for the hidden chain-B processor's state. */
namespace vorn
{

/** Every ranged parameter at its default as a plain value, except the player's set-up (and, for
    chain B, what chain B shares with chain A). */
TargetMap defaultTargets (const juce::AudioProcessorValueTreeState& state, bool chainB);

/** Sets each parameter of the map that exists and whose value differs, each in its own gesture;
    an unchanged parameter is left alone, without gesture or notification. */
void applyPlainTargets (juce::AudioProcessorValueTreeState& state, const TargetMap& targets);

/** Captures and the RIZUVIRUR amp play without the bright switch: ampBright 0 when the map's amp
    is CAPTURE or its anOn is on. */
void brightLegacyOff (TargetMap& targets);

/** The complete values of rig n (clamped to the table), its state properties appended to
    `extras`. */
TargetMap rigTargets (const juce::AudioProcessorValueTreeState& state, int n, bool chainB, RigExtras& extras);

/** The complete values of rig n, its state properties dropped. */
TargetMap factoryRigTargets (const juce::AudioProcessorValueTreeState& state, int n, bool chainB);

/** Applies rig n: parameters, then its state properties, then on chain A the warmth switch and the
    version markers that tell later migrations the values are current. */
void applyRig (juce::AudioProcessorValueTreeState& state, int n, bool chainB);

/** Applies the defaults with the base rig over them, and the base rig's state properties. */
void applyBaseRig (juce::AudioProcessorValueTreeState& state, bool chainB);

} // namespace vorn
