#include "PostEqStage.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"

#include <algorithm>

namespace vorn
{

void PostEqStage::run (VornProcessor& p, float* const* io, int nCh, int n) noexcept
{
    // Graphic EQ: the targets every chunk; the unit snaps to them on its first use.
    float gains[dsp::GraphicEQ::kBands];
    for (int k = 0; k < dsp::GraphicEQ::kBands; ++k)
        gains[k] = p.raw (rp::eqBand + k);
    p.graphicEq.setTargets (gains, p.raw (rp::eqHpf), p.raw (rp::eqLpf), kEqFreqs);
    UnitBypass::run (io, nCh, n, p.raw (rp::eqOn) > 0.5f, p.unitFade[fadeGraphicEq], p.fadeStep, p.dryBuffer,
                     [&] { p.graphicEq.process (io, nCh, n); });

    // Peak bands: while fully off they sit on the current settings with cleared states, so a
    // fade-in never glides in from old ones.
    const float freq[2] = { p.raw (rp::pk1Freq), p.raw (rp::pk2Freq) };
    const float gain[2] = { p.raw (rp::pk1Gain), p.raw (rp::pk2Gain) };
    const float q[2] = { p.raw (rp::pk1Q), p.raw (rp::pk2Q) };
    float& peakFade = p.unitFade[fadePeakEq];
    if (! (peakFade > 0.0f))
        p.peakBands.snap (freq, gain, q);
    UnitBypass::run (io, nCh, n, p.raw (rp::pkOn) > 0.5f, peakFade, p.fadeStep, p.dryBuffer,
                     [&] { p.peakBands.process (io, nCh, n, freq, gain, q); });

    // TEN EQ: from fully off its filters and gains start from rest, so the bands glide in from 0 dB.
    const bool tenOn = p.raw (rp::teqOn) > 0.5f;
    float& tenFade = p.unitFade[fadeTenEq];
    if (tenOn || tenFade > 0.0f)
    {
        auto& eq = p.tenEq;
        if (! (tenFade > 0.0f))
            eq.restartFromOff();
        eq.setOn (true);
        eq.setParametric (p.raw (rp::teqMode) > 0.5f);
        for (int b = 0; b < dsp::TenEq::kBands; ++b)
            eq.setBand (b, p.raw (rp::teqF + b), p.raw (rp::teqG + b), p.raw (rp::teqQ + b),
                        p.raw (rp::teqDyn + b) > 0.5f, p.raw (rp::teqThr + b));
        eq.setShelves (p.raw (rp::teqShelfLo) > 0.5f, p.raw (rp::teqShelfHi) > 0.5f);
        eq.setHighPass (p.raw (rp::teqHpfOn) > 0.5f, p.raw (rp::teqHpf));
        eq.setLowPass (p.raw (rp::teqLpfOn) > 0.5f, p.raw (rp::teqLpf));
        eq.setOutputDb (p.raw (rp::teqOut));
        UnitBypass::run (io, nCh, n, tenOn, tenFade, p.fadeStep, p.dryBuffer,
                         [&] { eq.process (io, std::min (nCh, 2), n); });
    }
}

} // namespace vorn
