#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vorn
{

/** One DUZOZ UDU factory preset: a compact record that spaceLabInto() turns into parameter
    values, not a snapshot of the parameters. */
struct SlPreset
{
    const char* name; // shown on the post-effects page
    int algo;         // slAlgo choice index: 0 HALL, 1 ROOM, 2 PLATE, 3 SPRING (never IR)
    float decay;      // decay time in s
    float size;       // 0..1 room size
    float pre;        // 0..1 share of the 250 ms pre-delay range
    float mix;        // 0..1 wet mix
    float damp;       // 0..1 damping
    float mod;        // 0..1 modulation
    bool freeze;      // freeze on
};

/** The ten DUZOZ UDU factory presets; a rig names one by its index. Built on first use,
    read-only afterwards, so any thread may read it. */
const std::vector<SlPreset>& spaceLabPresets();

/** Writes preset n (clamped to the table) through `set` as (parameter ID, plain value), nine
    writes in a fixed order: slAlgo, slDecay, slSize, slPre, slMix, slDamp, slMod, slFreeze, slOn.
    The reverb is always switched on; shimmer and the IR file are left alone. */
void spaceLabInto (const std::function<void (const juce::String&, float)>& set, int n);

/** Writes preset n (clamped) straight onto the parameters of `state`, each inside its own change
    gesture, even when the value does not change. Message thread. */
void applySpaceLab (juce::AudioProcessorValueTreeState& state, int n);

} // namespace vorn
