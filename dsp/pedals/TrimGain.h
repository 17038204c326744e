#pragma once

#include <cstdint>

namespace vorn::dsp
{

/** The level trim a rig's correction bits put on a loop pedal: a gain that glides to its target
    over 30 ms of chunks, applied as a per-sample line so a change never clicks. Audio thread. */
class TrimGain
{
public:
    /** Moves the gain towards target for an n-sample chunk at sampleRate Hz and multiplies the
        nch channels of ch by the line from the old gain to the new one. */
    void apply (float* const* ch, int nch, int n, float target, double sampleRate) noexcept;

    /** The same on a gain state kept elsewhere (a pedal whose board and FX-loop places share one trim). */
    static void apply (float& state, float* const* ch, int nch, int n, float target, double sampleRate) noexcept;

    /** Back to unity. */
    void reset() noexcept { gain = 1.0f; }

    float current() const noexcept { return gain; }

    /** Targets from the correction word: CEPHEID (bit value 2; chorusOn is cpChorus on),
        ORBIT (bit value 8; voice is orVoice) and CRESCENT (bit value 16; blockOn is ecBlock on). */
    static float cepheidTarget (uint32_t corrections, bool chorusOn) noexcept;
    static float orbitTarget (uint32_t corrections, int voice) noexcept;
    static float crescentTarget (uint32_t corrections, bool blockOn) noexcept;

private:
    float gain = 1.0f;
};

} // namespace vorn::dsp
