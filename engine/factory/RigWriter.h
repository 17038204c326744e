#pragma once

#include "engine/factory/RigLayer.h"
#include "engine/factory/RigPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vorn
{

/** A per-rig correction written after the default CHUGS sound for the rig of that name. */
struct ChugVariantEdit
{
    juce::String name;
    RigTargets edits; // plain values, in writing order
};

/** The corrections every CHUGS rig takes over the exact default list, as plain values in writing
    order: the HORIZON and gate thresholds, PULSAR as a tight boost, a drier reverb, a flat EQ.
    Built on first use, read-only afterwards. */
const RigTargets& defaultRigEdits();

/** The thirteen CHUG variants' own corrections, written after defaultRigEdits(). Built on first
    use, read-only afterwards. */
const std::vector<ChugVariantEdit>& chugVariantEdits();

/** Writes `rig` as one layer of a factory rig: every parameter value through `set` (plain values),
    every state property onto `extras`. `state` only serves to look parameters up: exact-list
    values are converted from 0..1 and some steps write a parameter's default. `trimDb` becomes the
    rig's output trim and `tightness` its palm-mute tightness (the palm-tight switch is on exactly
    when it is above 0). Message thread. */
void rigInto (const juce::AudioProcessorValueTreeState& state, const TargetSetter& set, RigExtras& extras,
              const RigPreset& rig, float trimDb, float tightness);

} // namespace vorn
