#pragma once

#include "RigLoudness.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace vorn
{
class VornProcessor;

/** One measurement of a rig's loudness match on a private processor of its own (a main instance
    that is not self-driven, so nothing of it runs on the message thread unasked), in steps that
    each name their thread:

    - the constructor, restart() and the destructor belong to the thread that owns the processor's
      parameter state (the message thread for a background re-measure);
    - settle() and render() stand in for the audio thread and may run on another thread, one at
      a time, handed over with a happens-before (a posted call, a joined job).

    Nothing renders the DI until the rig sounds as the player would hear it: the multi-capture
    amp's captures loaded, every cabinet tone baked and swapped in, every model swap done. The
    silence played to get there leaves free-running state (modulation phases, fades) wherever the
    time it took left it, so restart() prepares the processor once more and the DI starts from
    the same point every time: two measurements of one rig agree exactly. */
class RigMeasurement
{
public:
    /** Asked between blocks and while waiting: true when the measurement must give up. */
    using ShouldStop = std::function<bool()>;

    /** Wall-clock milliseconds of the parts of a measurement. */
    struct Timings
    {
        double startupMs = 0.0;  // building and preparing the private processor
        double applyMs = 0.0;    // the rig applied, its deferred work, the match readied
        double waitMs = 0.0;     // the multi-capture amp's captures loading
        double settleMs = 0.0;   // silence until the cabinets and models rest, and the restart
        double diMs = 0.0;       // building the played DI
        double renderMs = 0.0;   // the DI through the processor
        double loudnessMs = 0.0; // weighting, gating and peak
        double teardownMs = 0.0; // deleting the private processor (measure() only)
    };

    /** Builds the private processor at 48 kHz / 128, applies `rig` (a "VORN_RIG" tree; a refusal
        message is ignored), runs what its timer and asynchronous update would have done (the
        state sync, the multi-capture amp's load when "anOn" is on), turns its match off and
        lowers its rig trim by the level shift. Owner thread. */
    explicit RigMeasurement (const juce::ValueTree& rig);

    /** Deletes the private processor. Owner thread, nothing rendering. */
    ~RigMeasurement();

    /** Waits for the multi-capture amp's load when it was started, then plays silence until
        every cabinet tone is baked and swapped in and no model swap is left (15 s at most).
        Render thread. False when `stop` said so. */
    bool settle (const ShouldStop& stop);

    /** settle(), restart(), the fade-in that render() starts with, and up to three rounds of
        settle and restart, for any processor that its caller owns and renders on the calling
        thread (a probe that plays factory rigs). */
    static bool settle (VornProcessor& p, const ShouldStop& stop, Timings& timings);
    static bool restart (VornProcessor& p, Timings& timings);
    static bool fadeIn (VornProcessor& p, const ShouldStop& stop, Timings& timings);
    static void bringToRest (VornProcessor& p, Timings& timings);

    /** Prepares the processor again, at rest now, so that the DI starts from the state a fresh
        preparation leaves; true when nothing is left to settle afterwards (else settle and
        restart once more). Owner thread. */
    bool restart();

    /** Plays the guitar or bass DI (on the left input, silence on the right) and measures both
        output channels: trimDb, loudness and peakDb. Render thread. False when `stop` said so
        between two blocks; the results then stay at nothing measured. */
    bool render (const ShouldStop& stop);

    /** The whole measurement on the calling thread, which owns the processor and renders it. */
    static float measure (const juce::ValueTree& rig, double* loudness = nullptr, float* peak = nullptr,
                          Timings* timings = nullptr);

    /** True when the rig rests: no tone waiting to be baked, every running convolver of both
        chains idle, no model swap pending or fading. Render thread (reads audio-side state). */
    bool atRest() const;
    /** The same for any processor that its caller renders (a probe that plays factory rigs). */
    static bool atRest (const VornProcessor& p);

    float trimDb = 0.0f;
    double loudness = RigLoudness::kNothingDb;
    float peakDb = (float) RigLoudness::kNothingDb;
    Timings timings;

private:
    std::unique_ptr<VornProcessor> processor;

    void playSilence (int blocks);

    JUCE_DECLARE_NON_COPYABLE (RigMeasurement)
};

} // namespace vorn
