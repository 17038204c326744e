/*
 * Plays the octave effect from three places: on the board, in the FX loop and ahead of the board
 * in bass mode. configure() loads the settings into the units, runUnit() processes the samples and
 * retunes at grid ends, and run() and runLoop() add the trim. Those two rely on an earlier
 * configure(), while runBassFront() makes its own. Grid position, tick count and tuning stay in
 * each unit between blocks.
 */
#include "VodoveStage.h"

#include "dsp/pedals/TrimGain.h"
#include "dsp/pedals/Vodove.h"
#include "PedalBoardStage.h"
#include "engine/UnitBypass.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

void VodoveStage::configure (VornProcessor& p, bool keysPass) noexcept
{
    const bool classic = p.quClassic.load (std::memory_order_relaxed);
    const float drive = p.quSubDrive.load (std::memory_order_relaxed);
    const float tone = p.quSubTone.load (std::memory_order_relaxed);
    const float growl = p.quSubGrowl.load (std::memory_order_relaxed);
    const bool bassMode = p.raw (rp::bassOn) > 0.5f;

    auto& front = p.vodove;
    front.classic = classic;
    front.drive = drive;
    front.tone = tone;
    front.growl = growl;
    front.oc2 = p.quOc2.load (std::memory_order_relaxed);
    // The condition groups as (not bass mode, or keys pass), so the result is 0 only when bass
    // mode plays outside the keys pass.
    front.trackMix = ! bassMode || keysPass ? 1.0f : 0.0f;
    for (auto& unit : p.vodoveLoop)
    {
        unit.classic = classic;
        unit.drive = drive;
        unit.tone = tone;
        unit.growl = growl;
        // The loop units keep this off whatever quOc2 says; only the front unit follows it.
        unit.oc2 = false;
        unit.trackMix = classic ? 0.0f : 1.0f;
    }
}

void VodoveStage::runUnit (dsp::Vodove& unit, float* x, int n, float sub, float up, float dry) noexcept
{
    int p = 0;
    while (p < n)
    {
        // Each piece stops at the grid's end. With gridPos 10 and n = 40 the pieces are 6, 16, 16
        // and 2 samples, leaving gridPos at 2.
        const int u = std::min (16 - unit.gridPos, n - p);
        unit.processGrid (x + p, u, sub, up, dry);
        unit.gridPos = (unit.gridPos + u) & 15;
        if (unit.gridPos == 0)
        {
            ++unit.tick;
            if (unit.tick % 4 == 0)
                unit.detect();
            // Changes of 1.5 % or less leave the tuning alone; larger ones glide by at most 12 %.
            if (std::abs (unit.candidate - unit.f0) > 0.015f * unit.f0)
            {
                // From f0 = 100 with the candidate holding at 200, six grids give 112, 125.4,
                // 140.5, 157.4, 176.2 and 197.4; the last 2.6 is then within 1.5 % and stays.
                unit.f0 = std::clamp (unit.candidate, unit.f0 / 1.12f, unit.f0 * 1.12f);
                unit.retune();
            }
        }
        p += u;
    }
}

void VodoveStage::trim (float& gain, int flags, double sampleRate, float* const* ch, int numChannels, int n) noexcept
{
    dsp::TrimGain::apply (gain, ch, numChannels, n, (flags & 4) != 0 ? kTrim : 1.0f, sampleRate);
}

void VodoveStage::run (VornProcessor& p, float* x, int n) noexcept
{
    runUnit (p.vodove, x, n, p.raw (rp::quSub), p.raw (rp::quUp), p.raw (rp::quDry));
    float* ch[] { x };
    trim (p.pedalTrim[(size_t) PedalBoardStage::trimVodove], p.pedalTrimFlags.load (std::memory_order_relaxed),
          p.sampleRate, ch, 1, n);
}

void VodoveStage::runLoop (VornProcessor& p, float* const* ch, int numChannels, int n) noexcept
{
    // Channels beyond the loop units get neither octave nor trim, as both use this reduced count.
    const int channels = std::min (numChannels, (int) p.vodoveLoop.size());
    for (int c = 0; c < channels; ++c)
        runUnit (p.vodoveLoop[(size_t) c], ch[c], n, p.raw (rp::quSub), p.raw (rp::quUp), p.raw (rp::quDry));
    trim (p.pedalTrim[(size_t) PedalBoardStage::trimVodove], p.pedalTrimFlags.load (std::memory_order_relaxed),
          p.sampleRate, ch, channels, n);
}

void VodoveStage::runBassFront (VornProcessor& p, float* x, int n) noexcept
{
    // The units must hold current settings before run() plays, and this pass comes before the
    // board.
    configure (p, false);
    float* ch[] { x };
    UnitBypass::run (ch, 1, n, p.raw (rp::quOn) > 0.5f, p.unitFade[(size_t) fadeVodove], p.fadeStep, p.dryBuffer,
                     [&] { run (p, x, n); });
}

} // namespace vorn
