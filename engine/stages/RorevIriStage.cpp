/*
 * Gathers the harmoniser's controls afresh for each chunk and runs it in place under a crossfade
 * whose position lives in the processor between chunks.
 */
#include "RorevIriStage.h"

#include "engine/UnitBypass.h"
#include "engine/VornProcessor.h"

namespace vorn
{

void RorevIriStage::run (VornProcessor& p, float* const* io, int nCh, int length) noexcept
{
    const bool on = p.raw (rp::vlOn) > 0.5f;
    float& fade = p.unitFade[fadeRorevIri];
    // Tested before the bypass runs, which moves fade; switching back on during a fade-out
    // therefore keeps the lines playing.
    if (on && fade <= 0.0f)
        p.rorevIri.reset();  // from silence: empty lines, the voices start on the last note

    std::array<dsp::VoiceSettings, 4> voices;
    for (int v = 0; v < 4; ++v)
    {
        auto& s = voices[(size_t) v];
        s.on = p.raw (rp::voiceOn + v) > 0.5f;
        s.step = (int) p.raw (rp::voiceStep + v);
        s.level = p.raw (rp::voiceLevel + v);
        s.pan = p.raw (rp::voicePan + v);
    }
    const int key = (int) p.raw (rp::vlKey);
    const int scale = (int) p.raw (rp::vlScale);
    const float mix = p.raw (rp::vlMix);
    // Channel 0 alone feeds the pitch input, even when io is stereo.
    const float* pitchInput = p.conditionedInput.getReadPointer (0);

    UnitBypass::run (io, nCh, length, on, fade, p.fadeStep, p.dryBuffer,
                     [&] { p.rorevIri.process (io, nCh, length, pitchInput, key, scale, voices, mix); });
    // Publishes the switch, not the fade: it reads false while the voices still fade out.
    p.rorevIriOn.store (on, std::memory_order_relaxed);
}

} // namespace vorn
