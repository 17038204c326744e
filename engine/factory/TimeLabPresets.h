#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vorn
{

/** One TIME LAB factory preset: a compact record that timeLabInto() turns into parameter values,
    not a snapshot of the parameters. */
struct TlPreset
{
    const char* name; // shown on the post-effects page
    bool sync;        // tempo sync on
    float timeMs;     // free delay time in ms, used while sync is off
    int note;         // tlNote choice index, used while sync is on
    float feedback;   // 0..1
    float mix;        // 0..1 wet mix
    float mod;        // 0..1 modulation depth
    float hiCut;      // 0..1 position on the log scale 1 kHz..20 kHz
    float loCut;      // 0..1 position on the log scale 20 Hz..1 kHz
    bool pingPong;    // ping-pong on
    float width;      // 0..1 ping-pong width, written as a percentage
};

/** The eleven TIME LAB factory presets; a rig names one by its index. Built on first use,
    read-only afterwards, so any thread may read it. */
const std::vector<TlPreset>& timeLabPresets();

/** High cut in Hz for a 0..1 preset position: 1000 x 20^position. */
float timeLabHiCutHz (float position);
/** Low cut in Hz for a 0..1 preset position: 20 x 50^position. */
float timeLabLoCutHz (float position);

/** Writes preset n (clamped to the table) through `set` as (parameter ID, plain value), eleven
    writes in a fixed order: tlSync, tlTime, tlNote, tlFb, tlMix, tlMod, tlHiCut, tlLoCut,
    tlPingPong, tlWidth, tlOn. Both the free time and the note are written whatever the sync,
    and the delay is always switched on. Tempo is left alone. */
void timeLabInto (const std::function<void (const juce::String&, float)>& set, int n);

/** Writes preset n (clamped) straight onto the parameters of `state`, each inside its own change
    gesture, even when the value does not change. Message thread. */
void applyTimeLab (juce::AudioProcessorValueTreeState& state, int n);

} // namespace vorn
