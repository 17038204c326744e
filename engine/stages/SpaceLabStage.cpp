/*
 * Keeps two reverb engines side by side and plays one of them per chunk, chosen by a flag that
 * changes only together with a clear of both. The engine switch comes first, then the feed, which
 * sets the input trim and follow weight, and then the run, which turns the parameters into
 * settings and processes in place. Two clear flags tie these steps together: processing lowers an
 * engine's flag, and clearing resets only engines whose flag is down.
 */
#include "SpaceLabStage.h"

#include "engine/VornProcessor.h"

#include <algorithm>

namespace vorn
{

void SpaceLabStage::switchEngine (VornProcessor& p) noexcept
{
    const bool requested = p.legacySpaceRequest.load (std::memory_order_relaxed);
    if (requested == p.legacySpaceActive)
        return;
    // The run reads this adopted flag, not the request, so a request arriving mid-chunk waits for
    // the next call and its clear.
    p.legacySpaceActive = requested;
    clearEngines (p);
    p.doubler.clearVoices();
}

void SpaceLabStage::clearEngines (VornProcessor& p) noexcept
{
    if (! p.spaceLabClear)
        p.spaceLab.reset();
    if (! p.legacySpaceLabClear)
        p.legacySpaceLab.reset();
    p.spaceLabClear = p.legacySpaceLabClear = true;
}

void SpaceLabStage::feed (VornProcessor& p, int nCh) noexcept
{
    float gain = 1.0f, pingPong = 0.0f;
    if (nCh == 2)
    {
        // The fade is shaped by a smoothstep. With g = 0.5 and d = 0.5 the curve gives 0.5, so
        // gain = 1 + 0.5 * (2 - 1) = 1.5; at d = 1 it reaches 2, exactly 1 / g. A g of zero skips
        // the division and leaves the gain at 1.
        const float d = juce::jlimit (0.0f, 1.0f, p.unitFade[fadeDoubler]);
        const float g = p.doubler.outputGain();
        if (d > 0.0f && g != 1.0f && g > 0.0f)
            gain = 1.0f + d * d * (3.0f - 2.0f * d) * (1.0f / g - 1.0f);
        if (p.raw (rp::tlPingPong) > 0.5f)
            pingPong = p.unitFade[fadeTimeLab];
    }
    // Both engines get the values, whichever is active, so neither holds stale ones after a
    // switch.
    p.spaceLab.inputTrim = gain;
    p.spaceLab.followAmount = pingPong;
    p.legacySpaceLab.inputTrim = gain;
    p.legacySpaceLab.followAmount = pingPong;
}

dsp::ReverbSettings SpaceLabStage::settings (const VornProcessor& p) noexcept
{
    dsp::ReverbSettings s;
    s.algo = (int) p.raw (rp::slAlgo);
    s.decay = p.raw (rp::slDecay);
    s.size = p.raw (rp::slSize);
    s.pre = p.raw (rp::slPre);
    s.mix = p.raw (rp::slMix);
    s.damp = p.raw (rp::slDamp);
    s.mod = p.raw (rp::slMod);
    s.shimmer = p.raw (rp::slShimmer);
    s.shimOn = p.raw (rp::slShimOn) > 0.5f;
    s.freeze = p.raw (rp::slFreeze) > 0.5f;
    s.bloom = p.raw (rp::slShimBloom);
    s.wetHp = p.slWetHp.load (std::memory_order_relaxed);
    s.wetLp = p.slWetLp.load (std::memory_order_relaxed);
    s.wetLoDb = p.slWetLoDb.load (std::memory_order_relaxed);
    s.shimStyle = p.slShimStyle.load (std::memory_order_relaxed);
    s.refDecay = p.slRefDecay.load (std::memory_order_relaxed);
    s.refSize = p.slRefSize.load (std::memory_order_relaxed);
    return s;
}

dsp::legacy174::ReverbSettings SpaceLabStage::legacySettings (const dsp::ReverbSettings& s) noexcept
{
    dsp::legacy174::ReverbSettings o;
    static_cast<dsp::ReverbSettings&> (o) = s;
    // The older engine has no plates: AIR and VIOLIN reach it as its string tank.
    o.shimStyle = s.shimStyle == 6 ? 6 : 0;
    return o;
}

void SpaceLabStage::run (VornProcessor& p, float* const* io, int nCh, int n) noexcept
{
    const bool on = p.raw (rp::slOn) > 0.5f;
    float& fade = p.unitFade[fadeSpaceLab];

    bool restart = on && ! (fade > 0.0f);
    // The request is consumed even with the reverb off, where it starts no clear.
    if (p.spaceLabResetRequest)
    {
        p.spaceLabResetRequest = false;
        restart = restart || on;
    }
    if (restart)
    {
        clearEngines (p);
        if (p.fadesSettled)
        {
            // The reverb's input eases in again, so a restart mid-rig does not hit the network
            // with a step.
            p.spaceLab.healFade = 0.0f;
            // One step per sample over 50 ms: at 48 kHz that is 2400 samples, a step of 1/2400.
            // The floor of 1 keeps the division finite at very low rates.
            p.spaceLab.healFadeStep = 1.0f / std::max (0.05f * (float) p.spaceLab.getSampleRate(), 1.0f);
            p.legacySpaceLab.healFade = 0.0f;
            p.legacySpaceLab.healFadeStep = 1.0f / std::max (0.05f * (float) p.legacySpaceLab.getSampleRate(), 1.0f);
        }
    }

    const auto s = settings (p);
    const bool legacy = p.legacySpaceActive;
    const auto older = legacySettings (s);
    // 0.3 of the step makes the fade about 3.3 times as long.
    const float step = p.fadesSettled ? 0.3f * p.fadeStep : p.fadeStep;
    UnitBypass::run (io, nCh, n, on, fade, step, p.dryBuffer, [&]
    {
        float* dry[2] = { p.spaceLabKeepDry.getWritePointer (0), p.spaceLabKeepDry.getWritePointer (1) };
        p.spaceLabKeep.run (io, nCh, n, p.sampleRate, p.bassXoverHz, p.bassAmountPrev, p.bassAmountNow, dry,
                            [&] (float* const* ch, int numChannels, int len)
                            {
                                if (legacy)
                                {
                                    // Lowered only when the engine really processes, so the next
                                    // clear resets it, while an idle engine costs no reset.
                                    p.legacySpaceLabClear = false;
                                    p.legacySpaceLab.process (ch, numChannels, len, older);
                                }
                                else
                                {
                                    p.spaceLabClear = false;
                                    p.spaceLab.process (ch, numChannels, len, s);
                                }
                            });
    });

    p.spaceLabOn.store (on, std::memory_order_relaxed);
    // Set after the crossfade, once it rests at either end, so the chunk that completes the first
    // fade still uses the full step. Nothing in this stage takes it back.
    if (fade <= 0.0f || fade >= 1.0f)
        p.fadesSettled = true;
}

} // namespace vorn
