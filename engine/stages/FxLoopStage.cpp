#include "FxLoopStage.h"

#include "dsp/pedals/TrimGain.h"
#include "engine/VornProcessor.h"

#include <algorithm>

namespace vorn
{
namespace
{
constexpr int kTrimCepheid = 1, kTrimOrbit = 3, kTrimCrescent = 4;   // positions in pedalTrim

// Runs `unit` inside a low keeper with the chunk's bass amounts.
template <typename Unit>
void withLowKeep (VornProcessor& p, int keeper, float* const* ch, int nch, int n, Unit&& unit) noexcept
{
    float* dry[2] = { p.lowKeepBuffer.getWritePointer (0), p.lowKeepBuffer.getWritePointer (1) };
    p.lowKeep[(size_t) keeper].run (ch, nch, n, p.sampleRate, FxLoopStage::crossoverHz (p), p.bassAmountPrev,
                                    p.bassAmountNow, dry, std::forward<Unit> (unit));
}
} // namespace

float FxLoopStage::crossoverHz (const VornProcessor& p) noexcept
{
    // The bass split's crossover, smoothed a quarter of the way to the knob per chunk: the
    // keepers hand back exactly the band the split kept clean.
    return p.bassXoverHz;
}

void FxLoopStage::crescent (VornProcessor& p, float* const* ch, int nch, int n, std::uint32_t trimFlags) noexcept
{
    const float speed = p.raw (rp::ecSpeed);
    const bool block = p.raw (rp::ecBlock) > 0.5f;
    const float scoop = p.raw (rp::ecScoop) > 0.5f ? 1.0f : 0.0f;
    const double offset = p.raw (rp::ecStereo) > 0.5f ? 0.25 : 0.0;
    const float trim = dsp::TrimGain::crescentTarget (trimFlags, block);

    withLowKeep (p, VornProcessor::keepLoopCrescent, ch, nch, n, [&] (float* const* c, int m, int len)
    {
        const int channels = std::min (m, 2);
        // Two phasers that drift apart would swirl the stereo image: the right one follows.
        if (channels >= 2)
            p.crescentLoop[1].followPhase (p.crescentLoop[0].lfoPhase(), offset, len);
        for (int k = 0; k < channels; ++k)
        {
            p.crescentLoop[(size_t) k].setScoop (scoop);
            p.crescentLoop[(size_t) k].process (c[k], len, speed, block);
        }
        dsp::TrimGain::apply (p.pedalTrim[kTrimCrescent], c, channels, len, trim, p.sampleRate);
    });
}

void FxLoopStage::orbit (VornProcessor& p, float* const* ch, int nch, int n, std::uint32_t trimFlags) noexcept
{
    const int voice = (int) p.raw (rp::orVoice);
    const float rate = p.raw (rp::orRate), depth = p.raw (rp::orDepth), mix = p.raw (rp::orMix);
    const float trim = dsp::TrimGain::orbitTarget (trimFlags, voice);

    withLowKeep (p, VornProcessor::keepLoopOrbit, ch, nch, n, [&] (float* const* c, int m, int len)
    {
        const int channels = std::min (m, 2);
        p.orbitLoop.process (voice, c, channels, len, rate, depth, mix);
        dsp::TrimGain::apply (p.pedalTrim[kTrimOrbit], c, channels, len, trim, p.sampleRate);
    });
}

void FxLoopStage::cepheid (VornProcessor& p, float* const* ch, int nch, int n, std::uint32_t trimFlags) noexcept
{
    const float speed = p.raw (rp::cpSpeed), intensity = p.raw (rp::cpIntensity), volume = p.raw (rp::cpVolume);
    const bool chorus = p.raw (rp::cpChorus) > 0.5f;
    const bool exprOn = p.raw (rp::cpExprOn) > 0.5f;
    const float expr = p.raw (rp::cpExpr);
    const float deep = p.raw (rp::cpDeep) > 0.5f ? 1.0f : 0.0f;

    const int channels = std::min (nch, 2);
    for (int k = 0; k < channels; ++k)
    {
        auto& unit = p.cepheidLoop[(size_t) k];
        unit.setDeep (deep);
        unit.process (ch[k], n, speed, intensity, volume, ! chorus, exprOn, expr);
        // The loop sits this pedal 2.2 dB lower again, on top of the unit's own output stage.
        juce::FloatVectorOperations::multiply (ch[k], 0.7762471f, n);
    }
    dsp::TrimGain::apply (p.pedalTrim[kTrimCepheid], ch, channels, n, dsp::TrimGain::cepheidTarget (trimFlags, chorus),
                          p.sampleRate);
}

} // namespace vorn
