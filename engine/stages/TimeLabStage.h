#pragma once

#include "dsp/core/LowKeep.h"
#include "dsp/time/TimeLab.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

class VornProcessor;

/** The TIME LAB stage of the post stages: turns the TIME LAB controls into the delay's
    arguments (the synced time from the chain's tempo), keeps the low band out of the repeats in
    bass mode, and runs the delay under the chain's on/off crossfade with its resets.
    Audio thread after prepare(); allocates nothing there. */
class TimeLabStage
{
public:
    /** What one call of the delay gets. */
    struct Settings
    {
        float timeMs = 375.0f, feedback = 0.0f, mix = 0.0f, mod = 0.0f;
        float hiCutHz = 20000.0f, loCutHz = 20.0f;
        bool pingPong = false;
        float width = 1.0f;     // 0..1
        bool balance = false;   // rig property "tlBalance"
    };

    /** Sizes the low keep's dry copy for the block and leaves the keep to design on first use.
        Preparing thread. */
    void prepare (int maxBlock);

    /** The whole stage for one chunk of the processor's post stages: switch-on and requested
        resets of its delay, the crossfade, then publishes `timeLabOn`. */
    void run (VornProcessor& p, float* const* io, int nCh, int n) noexcept;

    /** The delay time (ms) the stage passes: synced, the note's length (index clamped to 0..11)
        at tempoBpm; else timeMs; then limited to 1..2400 ms. */
    static float delayTimeMs (bool sync, float note, float timeMs, double tempoBpm) noexcept;

    /** Runs the delay on io, inside the low keep while either keep amount is above 0. */
    void runUnit (dsp::TimeLab& unit, float* const* io, int nCh, int n, const Settings& s, double sampleRate,
                  float crossoverHz, float keepPrev, float keepNow) noexcept;

    dsp::LowKeep keep;
    juce::AudioBuffer<float> keepDry;   // the low keep's dry copy
};

} // namespace vorn
