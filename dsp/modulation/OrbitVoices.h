#pragma once

#include "Orbit.h"
#include "OrbitBBD.h"
#include "OrbitDim.h"

#include <vector>

namespace vorn::dsp
{

/** The ORBIT pedal: owns the MODERN, CLASSIC and DIMENSION voicings, runs the selected one and
    blends a change of voicing over 25 ms (smoothstep), the outgoing voicing running on a copy
    of the same input meanwhile. Audio thread after `prepare`; allocation-free at an unchanged
    rate, a voicing change and a switch-on included. */
class OrbitVoices
{
public:
    /** Prepares the three voicings at sampleRate Hz and sizes the crossfade copies for blocks of
        up to maxBlock samples; the selected voicing is kept. Message thread, callback stopped. */
    void prepare (double sampleRate, int maxBlock);

    /** The three voicings as a preparation at the rate already prepared leaves them: empty lines,
        the sweeps at their first phases, the drift from its seed; no blend running. Audio thread;
        allocation-free once prepared. */
    void restart() noexcept;

    /** Runs voicing `voice` (clamped to 0..2) in place on nch (1 or 2) channels of n samples. */
    void process (int voice, float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept;

    /** For a switch-on from fully off: selects `voice` without a crossfade (re-preparing it when
        it was not selected) and writes the recent input (oldest first) into its delay lines. */
    void switchOn (int voice, const float* recentInput, int count) noexcept;

    int currentVoice() const noexcept { return current; }
    bool fading() const noexcept { return fade < 1.0f; }

    Orbit& modern() noexcept { return orbit; }
    OrbitBBD& classic() noexcept { return bbd; }
    OrbitDim& dimension() noexcept { return dim; }

private:
    void prepareVoice (int v) noexcept;
    void runVoice (int v, float* const* ch, int nch, int n, float rate, float depth, float mix) noexcept;

    Orbit orbit;
    OrbitBBD bbd;
    OrbitDim dim;
    int current = 0;
    int previous = 0;
    float fade = 1.0f;       // 1 = no blend running
    int fadeDone = 0;        // samples of the running blend so far
    double sr = 48000.0;
    std::vector<float> scratch[2];
};

} // namespace vorn::dsp
