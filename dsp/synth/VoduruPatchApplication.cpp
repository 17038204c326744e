// VODURU patch application: the coefficients, voices and stages that follow from the current patch.
#include "VoduruEngine.h"

#include "VoduruEngineParts.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

using namespace engineparts;

// Spreads the current patch over the engine: per-voice oscillator and envelope settings first,
// then the filter, smoothing and gain values shared by the whole synth. Voice 0 carries the
// melody, and higher indices are chord voices with their own level, darker or brighter cutoff and
// tighter detune. Rates differ by stage: the synth envelopes and split filters use osRate, most
// other filters sampleRate, and the glide smoothers a slower control rate. Both rates must
// therefore be valid before the call, and a change of either needs another call.
void Engine::applyPatch() noexcept
{
    for (int i = 0; i < kVoices; ++i)
    {
        auto& v = voices[i];
        v.ampEnv.rate = v.modEnv.rate = osRate;
        v.ampEnv.setTimes (patch.ampEnv);
        v.modEnv.setTimes (patch.modEnv);
        v.isChord = i > 0;
        v.level = i > 0 ? patch.chordLevel : 1.0f;
        // Octaves become a frequency factor: the default -0.5 gives 2^-0.5, about 0.707.
        v.cutoffScale = i > 0 ? std::pow (2.0f, patch.chordCutoffOct) : 1.0f;
        for (int j = 0; j < 3; ++j)
        {
            const auto& st = patch.synthStacks[j];
            auto& u = v.layers[j];
            u.voices = st.voices;
            u.wave = st.wave;
            // Chord voices sit a little tighter so the chord stays clear under the melody.
            u.detuneCents = st.detuneCents * (i > 0 ? 0.8f : 1.0f);
            u.driftCents = st.driftCents;
            u.spread = st.spread;
            u.pulseWidth = st.pulseWidth;
            u.tablePos = st.tablePos;
            u.vibDepthCents = patch.vibDepthCents;
            u.vibRateHz = patch.vibRateHz;
            u.vibJitter = patch.vibJitter;
            u.strumMs = patch.strumMs;
            u.scatterCents = patch.scatterCents;
            u.scoopCents = patch.scoopCents;
            u.layout();
        }
    }
    // With ensembleMode 0 the sections are skipped and keep whatever an earlier patch left in
    // them.
    if (patch.ensembleMode >= 1)
        for (int i = 0; i < kVoices; ++i)
            for (int si = 0; si < 5; ++si)
            {
                const auto& ps = patch.sections[si];
                auto& sec = voices[i].sections[si];
                auto& u = sec.stack;
                u.voices = ps.stack.voices;
                u.wave = ps.stack.wave;
                u.detuneCents = ps.stack.detuneCents * (i > 0 ? 0.85f : 1.0f);
                u.driftCents = ps.stack.driftCents;
                u.spread = ps.stack.spread;
                u.pulseWidth = ps.stack.pulseWidth;
                u.tablePos = ps.stack.tablePos;
                u.vibDepthCents = ps.vibDepthCents;
                u.vibRateHz = ps.vibRateHz;
                u.vibJitter = ps.vibJitter;
                u.strumMs = ps.strumMs;
                u.scatterCents = ps.scatterCents;
                u.scoopCents = ps.scoopCents;
                u.layout();
                sec.ampEnv.setTimes (ps.ampEnv);
                sec.modEnv.setTimes (ps.modEnv);
                const float pan = std::clamp (ps.pan, -1.0f, 1.0f);
                // Equal-power pan: -1..1 maps to 0..pi/2. The sqrt(2) makes centre unity on both
                // sides, while hard left gives about 1.414 and 0.
                const float angle = (0.5f * pan + 0.5f) * (float) kPi * 0.5f;
                sec.outL = std::sqrt (2.0f) * std::cos (angle);
                sec.outR = std::sqrt (2.0f) * std::sin (angle);
                sec.level = ps.stack.level * (i > 0 ? ps.chordLevel : 1.0f);
            }
    const double sr = sampleRate;
    // The clamp to 1 Hz..0.48 of the rate keeps tan() clear of its pole at half the rate, so the
    // result stays between 0 and 1. At 48 kHz, 250 Hz gives about 0.0161.
    const auto onePoleG = [sr] (double hz) {
        const double g = std::tan (kPi * (hz < 1.0 ? 1.0 : std::min (hz, 0.48 * sr)) / sr);
        return (float) (g / (1.0 + g));
    };
    pumpSplitCoef = onePoleG (patch.pumpSplitHz);
    // A splitHz of 0, the default, still designs valid filters, at 20 Hz.
    const double split = std::max ((double) patch.splitHz, 20.0);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
        {
            splitLow[c][k].designK (split, 1.4142135, osRate);
            splitHigh[c][k].designK (split, 1.4142135, osRate);
        }
    thumpStack.voices = 3;
    thumpStack.detuneCents = 9.0f;
    thumpStack.driftCents = 2.0f;
    thumpStack.spread = 0.5f;
    thumpStack.layout();
    shelfCoef = onePoleG (patch.shelfHz);
    // At 0 the filters keep their previous coefficients.
    if (patch.lowpassHz > 0.0f)
        for (auto& f : lowpass)
            f.designK (patch.lowpassHz, 1.4144272, sr);
    // Milliseconds to seconds with a 10 ms floor: 90 becomes 0.09.
    thumpDecayS = std::max (0.001f * patch.thumpDecayMs, 0.01f);
    clickDecayS = std::max (0.001f * patch.clickDecayMs, 0.005f);
    clickFilter[0].designK (patch.clickHz, 1.3333334, sr);
    clickFilter[1].designK (1.07 * patch.clickHz, 1.3333334, sr);
    for (int i = 0; i < 6; ++i)
    {
        resonatorL[i].designK (kResonances[i].hz, kResonances[i].k, sr);
        // Tuned 3% above the left side so the two channels ring differently.
        resonatorR[i].designK (1.03 * kResonances[i].hz, kResonances[i].k, sr);
    }
    breathBand[0].designK (4200.0, 1.4285715, sr);
    breathBand[1].designK (4500.0, 1.4285715, sr);
    breathHighCoef = onePoleG (2800.0);
    vowelDirty = true;
    clickHpCoef = onePoleG (1800.0);
    clickLpCoef = onePoleG (6000.0);
    const double controlRate = sampleRate / kControlInterval;
    // Half of bendSmoothMs is the time used: 60 ms gives 0.03 s.
    snapCoef = onePole (0.001 * 0.5 * std::max (patch.bendSmoothMs, 1.0f), controlRate);
    glideCoef = onePole (0.001 * std::max (patch.glideMs, 1.0f), controlRate);
    bendCoef = onePole (0.005, controlRate);
    // Decibels to linear, then halved: 0 dB gives 0.5.
    outGain = (float) (std::pow (10.0, patch.outputDb / 20.0) * 0.5);
    lfoBState.shape = patch.lfoBShape;
    lfoBState.rateHz = patch.lfoBHz;
    lfoAState.shape = patch.lfoAShape;
    lfoAState.rateHz = patch.lfoAHz;
    // Designed for sampleRate, unlike the control-rate smoothers above.
    pulseARise = onePole (std::max (patch.pulseAAttackMs, 1.0f) * 0.001, sampleRate);
}
} // namespace vorn::dsp::voduru
