#include "BrightCap.h"

#include "dsp/core/StateFlush.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
// 10^(12/20) - 1: the +12 dB shelf blended in by amount a gives (1 + 2.98 a) at the top, so
// an amount of (10^(dB/20) - 1) / 2.98 yields exactly dB there.
constexpr float kFullShelfExcess = 2.98107171f;

// The voicing shelf sits well inside the band at every usual rate; only at rates so low that
// its corner comes near the top (below about 14.4 kHz) is it left out rather than pulled down.
constexpr double kVoiceShelfHz = 6500.0;
constexpr double kVoiceShelfMaxOfRate = 0.45;
} // namespace

void BrightCap::prepare (double rate) noexcept
{
    sampleRate = rate;
    preShelf.highShelf (rate, std::min (1800.0, 0.49 * rate), 12.0, 0.8);
    voicePeak.peak (rate, 2600.0, 0.9, 3.5);
    voiceShelf.highShelf (rate, kVoiceShelfHz, -3.5, 0.7);
    useVoiceShelf = kVoiceShelfHz < kVoiceShelfMaxOfRate * rate;
    reset();
}

void BrightCap::reset() noexcept
{
    preShelf.reset();
    voicePeak.reset();
    voiceShelf.reset();
    level = 0.0f;
    amount = -1.0f;
    mix = -1.0f;
    active = false;
}

bool BrightCap::begin (bool on, int numSamples, float boostDb, float mixTarget) noexcept
{
    if (! on && level <= 0.0f)
    {
        if (active)
        {
            preShelf.reset();
            voicePeak.reset();
            voiceShelf.reset();
            active = false;
        }
        amount = -1.0f;
        mix = -1.0f;
        return false;
    }

    const float direction = on ? 1.0f : -1.0f;
    active = true;
    blockLength = numSamples >= 2 ? numSamples : 1;
    levelStart = level;
    levelStep = direction / (0.02f * (float) sampleRate);
    level = std::clamp (level + levelStep * (float) numSamples, 0.0f, 1.0f);

    const float a = boostDb > 0.0f ? (std::pow (10.0f, boostDb / 20.0f) - 1.0f) / kFullShelfExcess : 0.0f;

    // The first block after idle starts at the new values: nothing to ramp from.
    amountStart = amount < 0.0f ? a : amount;
    mixStart = mix < 0.0f ? mixTarget : mix;
    amount = a;
    mix = mixTarget;
    return true;
}

float BrightCap::fadeAt (int i) const noexcept
{
    return std::clamp (levelStart + (float) (i + 1) * levelStep, 0.0f, 1.0f);
}

void BrightCap::runPre (float* block, int numSamples) noexcept
{
    const float amountSpan = amount - amountStart;
    const float length = (float) blockLength;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = block[i];
        const float shelved = (float) preShelf.process ((double) x);
        const float a = amountStart + (float) (i + 1) * amountSpan / length;
        block[i] = x + a * fadeAt (i) * (shelved - x);
    }

    flushTinyState (preShelf);
}

void BrightCap::run (Biquad& first, Biquad* second, float* block, int numSamples,
                     float mixFrom, float mixTo) noexcept
{
    const float mixSpan = mixTo - mixFrom;
    const float length = (float) blockLength;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = block[i];
        float f = (float) first.process ((double) x);
        if (second != nullptr)
            f = (float) second->process ((double) f);
        const float m = mixFrom + (float) (i + 1) * mixSpan / length;
        block[i] = x + m * fadeAt (i) * (f - x);
    }

    flushTinyState (first);
    if (second != nullptr)
        flushTinyState (*second);
}

} // namespace vorn::dsp
