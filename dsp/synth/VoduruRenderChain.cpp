// The synth render chain: the per-sample stages from the voices to the output, the resonator bank, the onset thump and click.
#include "VoduruEngine.h"

#include "VoduruEngineParts.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

using namespace engineparts;

// Works on both channels in place: six band-passes share the same input, their weighted sum is the
// wet signal, and mix fades between the two. At mix 0 the input is unchanged, at 1 only the
// resonances remain.
void Engine::resonate (float* x, float mix) noexcept
{
    Svf* banks[2] = { resonatorL, resonatorR };
    for (int c = 0; c < 2; ++c)
    {
        float sum = 0.0f;
        for (int i = 0; i < 6; ++i)
            sum += kResonances[i].weight * banks[c][i].step (x[c]).bpUnit;
        x[c] += mix * (sum - x[c]);
    }
}

void Engine::lowCutStep (float* x) noexcept
{
    // A second-order Butterworth high-pass, redesigned every sample so the cut may move.
    const double g = std::tan (kPi * patch.lowCutHz / sampleRate);
    const double nrm = 1.0 / (1.0 + std::sqrt (2.0) * g + g * g);
    const float b0 = (float) nrm, b1 = (float) (-2.0 * nrm), b2 = (float) nrm;
    const float a1 = (float) (2.0 * (g * g - 1.0) * nrm), a2 = (float) ((1.0 - std::sqrt (2.0) * g + g * g) * nrm);
    for (int c = 0; c < 2; ++c)
    {
        // The state holds the last two inputs, then the last two outputs. These are plain signal
        // values that do not depend on the coefficients, so they stay usable when the cut moves.
        // The older value of each pair has to be overwritten first.
        float* st = lowCutState[c];
        const float y = b0 * x[c] + b1 * st[0] + b2 * st[1] - a1 * st[2] - a2 * st[3];
        st[1] = st[0];
        st[0] = x[c];
        st[3] = st[2];
        st[2] = y;
        x[c] = y;
    }
}

// A changed note fires at once. A repeated or missing note fires only when the countdown has
// fallen below 9, and a missing one falls back on thumpNote. Each call takes one control interval
// off the countdown.
void Engine::thumpTrigger (int m) noexcept
{
    const int w = thumpWait;
    thumpWait = w - kControlInterval;
    int note;
    if (m >= 0 && m != thumpNote)
        note = m;
    else if (w >= 9)
        return;
    else
        note = m >= 0 ? m : thumpNote;
    thumpPending = false;
    if (note < 0 || patch.thumpLevel <= 0.0f)
        return;
    // Octave folding brings the pitch into 220 to 560 Hz. That range is wider than an octave, so
    // neither loop can overshoot it: note 40 without offsets goes 82.4, 164.8, 329.6 Hz.
    float f = (float) midiToHz ((double) note + patch.thumpSemis + tuneSemis);
    while (f > 560.0f)
        f *= 0.5f;
    while (f < 220.0f)
        f *= 2.0f;
    thumpFreq = f;
    // This offset in semitones starts negative for a positive setting, so the pitch begins below
    // thumpFreq; a setting of 12 starts it at half the frequency. thumpRender() scales the offset
    // every sample.
    thumpDrop = -patch.thumpDropSemis;
    thumpTime = 0.0f;
    thumpFilter.clear();
}

void Engine::thumpUpdate() noexcept
{
    // After eight decay times the envelope is down to about 0.0003, so the work stops. A zero
    // decay also ends here; the same test in thumpRender() keeps it out of the divisions there.
    if (! (8.0f * thumpDecayS > thumpTime))
        return;
    const float p = thumpFreq * std::exp2 (thumpDrop / 12.0f);
    thumpStack.setFreq (p, kControlInterval, 1.0f, 0.0f);
    // The cutoff starts at the current pitch and moves by thumpSweepOct octaves, 63 percent of the
    // way after 40 ms.
    const double cutoff = p * std::exp2 ((1.0 - std::exp (-thumpTime / 0.04)) * patch.thumpSweepOct);
    thumpFilter.designK (cutoff, 0.25, sampleRate);
}

float Engine::thumpRender() noexcept
{
    if (! (8.0f * thumpDecayS > thumpTime))
        return 0.0f;
    thumpTime += (float) (1.0 / sampleRate);
    thumpDrop *= thumpDropCoef;
    float a, b;
    thumpStack.tick (a, b);
    const float bp = thumpFilter.step (0.5f * (a + b)).bp;
    // A 3 ms rise softens the start of the decay. The factor 0.25 equals the damping set in
    // thumpUpdate() and cancels the filter's peak gain of 4.
    return std::exp (-thumpTime / thumpDecayS) * (1.0f - std::exp (-thumpTime / 0.003f)) * 0.25f * bp * onsetBurst * patch.thumpLevel
           * 2.5f;
}

void Engine::clickRender (float& cl, float& cr) noexcept
{
    cl = cr = 0.0f;
    if (! (8.0f * clickDecayS > clickTime))
        return;
    clickTime += (float) (1.0 / sampleRate);
    const float env = std::exp (-clickTime / clickDecayS) * std::min (clickTime / 0.003f, 1.0f) * onsetBurst;
    float* out[2] = { &cl, &cr };
    for (int c = 0; c < 2; ++c)
    {
        const float bp = clickFilter[c].step (clickRng[c].signedDraw()).bp;
        // High-pass at 1800 Hz as the input minus its one-pole low-pass.
        float& hs = clickHpState[c];
        const float hv = (bp - hs) * clickHpCoef;
        const float hl = hs + hv;
        hs = hl + hv;
        const float hp = bp - hl;
        float& ls = clickLpState[c];
        const float lv = (hp - ls) * clickLpCoef;
        const float ly = ls + lv;
        ls = ly + lv;
        *out[c] = 2.0f * patch.clickLevel * env * ly * clickFilter[c].k;
    }
}

// Two oversampled ticks make one output sample through the decimators; the mix stages then change
// x in place, one after the other. The raw input goes only to the grain stage.
void Engine::renderSample (float in, float& outLeft, float& outRight) noexcept
{
    float a0L, a0R, a1L, a1R, s0, s1;
    const bool ensemble = patch.ensembleMode > 0;
    if (ensemble)
    {
        sectionTick (patch, 0, a0L, a0R);
        // Every tick clears subBus at its start, so the value has to be saved before the second
        // tick.
        s0 = subBus;
        sectionTick (patch, 1, a1L, a1R);
        s1 = subBus;
    }
    else
    {
        synthTick (a0L, a0R);
        s0 = subBus;
        synthTick (a1L, a1R);
        s1 = subBus;
    }
    float x[2] = { decimL.step (a0L, a1L), decimR.step (a0R, a1R) };
    const float sub = decimSub.step (s0, s1);
    if (ensemble)
    {
        float bus[4];
        for (int b = 0; b < 4; ++b)
            bus[b] = decimBus[b].step (busSlots[0][b], busSlots[1][b]);
        if (patch.formantMix > 0.0f)
            for (int c = 0; c < 2; ++c)
                bus[c] = formantA.run (c, bus[c], patch.formantMix, patch.bodyLevel);
        if (patch.choirMode > 0)
            for (int c = 0; c < 2; ++c)
                bus[2 + c] = formantB.run (c, bus[2 + c], patch.formantMix, patch.bodyLevel);
        else if (patch.sectionResonatorMix > 0.0f)
            resonate (bus + 2, patch.sectionResonatorMix);
        x[0] += bus[0] + bus[2];
        x[1] += bus[1] + bus[3];
    }

    // Tempo-synced pump: the two bands duck on pulse B by their own depths.
    for (int c = 0; c < 2; ++c)
    {
        float& st = pumpSplitState[c];
        const float v = (x[c] - st) * pumpSplitCoef;
        const float lp = st + v;
        st = lp + v;
        // The high band is the input minus the low band, so with the pulse at zero the two add
        // back to the input. A depth of 0.5 and a pulse of 1 halve a band.
        x[c] = (x[c] - lp) * (1.0f - patch.pumpHighDepth * pulseB) + lp * (1.0f - patch.pumpLowDepth * pulseB);
    }

    if (patch.resonatorMix > 0.0f)
        resonate (x, patch.resonatorMix);

    if (patch.breathLevel > 0.0f || patch.vocalNoise > 0.0f)
        voiceLevelSmooth += (voiceLevel - voiceLevelSmooth) * 0.002f;

    if (patch.vocalMix > 0.0f)
    {
        const float noise[2] = { vocalRng.signedDraw(), vocalRng.signedDraw() };
        for (int c = 0; c < 2; ++c)
            x[c] = formantA.run (c, x[c] + patch.vocalNoise * voiceLevelSmooth * noise[c], patch.vocalMix, patch.bodyLevel);
    }

    if (patch.breathLevel > 0.0f)
    {
        const float draws[2] = { breathRng.signedDraw(), breathRng.signedDraw() };
        for (int c = 0; c < 2; ++c)
        {
            const float bp = breathBand[c].step (draws[c]).bp;
            float& st = breathHighState[c];
            const float v = (bp - st) * breathHighCoef;
            const float y = st + v;
            st = y + v;
            // The band-pass with what lies below 2.8 kHz taken out: an airy hiss.
            x[c] += patch.breathLevel * voiceLevelSmooth * 1.4285715f * (bp - y);
        }
    }

    if (patch.grainLevel > 0.0f)
        grainStage (in, x);

    if (patch.flutterDepth > 0.0f)
    {
        // The countdown reloads every 0.12 s, 5760 samples at 48 kHz; the rate then drifts towards
        // the new target instead of jumping.
        if (flutterCount-- <= 1)
        {
            flutterCount = (int) (0.12 * sampleRate);
            flutterTarget = 28.0f + 14.0f * flutterRng.unitDraw();
        }
        flutterRate += (flutterTarget - flutterRate) * 0.0002f;
        flutterPhase += flutterRate / (float) sampleRate;
        if (flutterPhase >= 1.0f)
            flutterPhase -= 1.0f;
        const float gain = 1.0f - 0.5f * patch.flutterDepth * (1.0f - std::cos (2.0f * (float) kPi * flutterPhase));
        x[0] *= gain;
        x[1] *= gain;
    }

    if (patch.lowCutHz > 0.0f)
        lowCutStep (x);

    if (patch.outSatMix > 0.0f)
    {
        const float d = std::max (patch.outDrive, 1.0f);
        // Dividing by the clipped drive maps an input of 1 back to 1. At drive 1 softClip() gives
        // 0.778, so the factor is 1.286; from drive 3 up it is 1.
        const float normal = 1.0f / softClip (std::min (d, 3.0f));
        for (auto& v : x)
            v += patch.outSatMix * (softClip (d * v) * normal - v);
    }

    if (patch.shelfDb != 0.0f)
    {
        const float g = std::pow (10.0f, patch.shelfDb / 20.0f);
        for (int c = 0; c < 2; ++c)
        {
            float& st = shelfState[c];
            const float v = (x[c] - st) * shelfCoef;
            const float lp = st + v;
            st = lp + v;
            x[c] += (g - 1.0f) * (x[c] - lp);
        }
    }

    if (patch.lowpassHz > 0.0f)
        for (int c = 0; c < 2; ++c)
            x[c] = lowpass[c].step (x[c]).lp;

    const float t = thumpRender();
    float cl, cr;
    clickRender (cl, cr);
    // The sub-oscillator bypasses the mix stages so its level stays fixed.
    float l = x[0] + t + cl + sub;
    float r = x[1] + t + cr + sub;
    // The thump and the sub are equal on both sides, so they sit in mid and the width leaves them
    // alone. Width 0 gives mono, 1 keeps the image.
    const float mid = 0.5f * (l + r), side = 0.5f * (l - r) * patch.stereoWidth;
    outputStage (mid + side, mid - side, outLeft, outRight);
}

void Engine::outputStage (float l, float r, float& outLeft, float& outRight) noexcept
{
    float y[2] = { l, r };
    for (int c = 0; c < 2; ++c)
    {
        // This is a one-pole DC blocker. The stored output is taken before outGain, so gain
        // changes do not enter the feedback.
        const float out = y[c] - dcX1[c] + dcCoef * dcY1[c];
        dcX1[c] = y[c];
        dcY1[c] = out;
        y[c] = out * outGain;
    }
    outLeft = y[0];
    outRight = y[1];
}
} // namespace vorn::dsp::voduru
