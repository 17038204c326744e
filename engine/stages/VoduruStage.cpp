#include "VoduruStage.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
namespace
{
float matchDb (const dsp::voduru::Blend& b) noexcept { return b.refDb - b.userDb + b.learnedDb; }
} // namespace

VoduruStage::Gains VoduruStage::blendGains (float levelPercent, int voice, float match) noexcept
{
    constexpr float halfPi = 1.5707963f;
    const float w = std::clamp (0.01f * levelPercent, 0.0f, 1.0f);
    const float v = dsp::voduru::Blend::voiceFactor (voice);
    // theta0 is the angle at BLEND 50 %: the synth (at the guitar's loudness) sits beside the
    // guitar at equal power there; the knob's two halves sweep 0..theta0 and theta0..90 degrees.
    const float theta0 = std::atan (0.5f / (kBlendScale * v));
    const float theta = w < 0.5f ? 2.0f * w * theta0 : theta0 + 2.0f * (w - 0.5f) * (halfPi - theta0);
    Gains g;
    g.dry = w >= 1.0f ? 0.0f : std::cos (theta);
    g.wet = std::pow (10.0f, match / 20.0f) * v * std::sin (theta);
    return g;
}

void VoduruStage::prepare (VornProcessor& p)
{
    p.voduruChorus.prepare (p.sampleRate);
    p.voduruVoiceFadeStep = (float) (1.0 / std::max (kVoiceFadeSeconds * p.sampleRate, 1.0));
    p.voduruVoiceFade = 1.0f;
    p.voduruVoiceNow = -1;
    p.voduruWasActive = p.voduruWasRunning = false;
}

void VoduruStage::run (VornProcessor& p, float* x, int n) noexcept
{
    const bool active = ! p.isChainB && p.raw (rp::auOn) > 0.5f;
    // Switched off, the synth keeps playing until both mixes have glided back to rest.
    const bool running = active || p.voduruPreSynth > 0.0f || p.voduruPostSynth > 0.0f || p.voduruPreDry < 1.0f
                      || p.voduruPostDry < 1.0f;
    const bool wasActive = p.voduruWasActive, wasRunning = p.voduruWasRunning;
    p.voduruWasActive = active;
    p.voduruWasRunning = running;
    if (! running || n <= 0 || n > p.voduruOut.getNumSamples())
        return;

    auto& engine = p.voduru;
    const int voice = (int) p.raw (rp::auVoice);

    // A start from complete rest begins from silence with the chosen patch; a switch-on during
    // the tail of a switch-off plays on.
    if (active && ! wasActive && ! wasRunning)
    {
        engine.reset();
        p.voduruChorus.prepare (p.sampleRate);
        engine.setPatch (voice);
        p.voduruVoiceNow = voice;
        p.voduruVoiceFade = 1.0f;
    }
    // The patch changes only once the old one has faded out.
    if (voice != p.voduruVoiceNow && p.voduruVoiceFade <= 0.0f)
    {
        engine.setPatch (voice);
        p.voduruVoiceNow = voice;
    }

    engine.tempoBpm = std::clamp ((float) p.tempoBpm.load (std::memory_order_relaxed), 30.0f, 300.0f);
    engine.setGlide (p.raw (rp::auGlide) > 0.5f);
    engine.setTuneFollow (p.raw (rp::auTune) > 0.5f);
    engine.sustain = std::clamp (p.raw (rp::auSustain), 0.0f, 1.0f);

    float* left = p.voduruOut.getWritePointer (0);
    float* right = p.voduruOut.getWritePointer (1);
    engine.process (p.conditionedInput.getReadPointer (0), left, right, n);

    // Patch fade: out over 12 ms while the chosen patch differs from the playing one, back in after.
    const bool changing = voice != p.voduruVoiceNow;
    float fade = p.voduruVoiceFade;
    if (changing || fade < 1.0f)
    {
        const float step = p.voduruVoiceFadeStep;
        for (int i = 0; i < n; ++i)
        {
            fade = changing ? std::max (fade - step, 0.0f) : std::min (fade + step, 1.0f);
            const float g = fade * fade * (3.0f - 2.0f * fade);
            left[i] *= g;
            right[i] *= g;
        }
        p.voduruVoiceFade = fade;
    }

    const float chorus = p.raw (rp::auChorus);
    if (chorus > 0.0f)
    {
        float* pair[] = { left, right };
        p.voduruChorus.processStereo (pair, 2, n, kChorusRate, kChorusDepth, chorus);
    }

    // Mix targets: PRE learns and mixes here; POST hands its gains to the post-cab mix, which
    // learns there. Off, the PRE mix glides back to the dry guitar.
    float preDryTarget = 1.0f, preSynthTarget = 0.0f;
    const bool pre = p.raw (rp::auPre) > 0.5f;
    if (active)
    {
        const float level = p.raw (rp::auLevel);
        if (pre)
        {
            auto& learner = p.voduruBlend[1];
            float* guitar[] = { x };
            learner.learn (guitar, 1, left, right, n, p.voduruVoiceNow, p.sampleRate, 0.0f);
            const auto g = blendGains (level, p.voduruVoiceNow, matchDb (learner));
            preDryTarget = g.dry;
            preSynthTarget = g.wet;
        }
        else
        {
            const auto g = blendGains (level, p.voduruVoiceNow, matchDb (p.voduruBlend[0]));
            p.voduruPostDryTarget = g.dry;
            p.voduruPostSynthTarget = g.wet;
        }
    }

    float dry = p.voduruPreDry, synth = p.voduruPreSynth;
    if (dry != preDryTarget || synth != preSynthTarget || dry != 1.0f || synth != 0.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            dry += kMixSlew * (preDryTarget - dry);
            synth += kMixSlew * (preSynthTarget - synth);
            x[i] = dry * x[i] + synth * 0.5f * (left[i] + right[i]);
        }
    }
    if (! (active && pre) && synth < 1.0e-4f && dry > 0.9999f)
    {
        dry = 1.0f;
        synth = 0.0f;
    }
    p.voduruPreDry = dry;
    p.voduruPreSynth = synth;
}

} // namespace vorn
