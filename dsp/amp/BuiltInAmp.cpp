/*
 * Turns amp knobs into thirteen filter sections and a few gains, then runs a mono block through
 * them sample by sample. process() compares the incoming settings with the adopted ones and calls
 * design() only when they differ or prepare() has asked for it. The model picks one of three
 * voicings, which decides both the design values and the clipping stages in the sample loop. After
 * the tone filters, a tanh power stage is driven by the load ratio and eased by an envelope that,
 * like the filter states, carries over from block to block.
 */
#include "BuiltInAmp.h"

#include "dsp/core/StateFlush.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
// The quality written 0.7071 in the voicing tables is used as that decimal, so the cookbook
// fallbacks get alpha = sin(w) / 1.4142 from it.
constexpr double kButterworthQ = 0.7071;
constexpr double kShelfSlope = 0.8;

enum Voicing
{
    vaduda,
    dozo,
    rivavovora
};

Voicing voicingOf (int model) noexcept
{
    return model == 0 ? vaduda : (model == 1 ? dozo : rivavovora);
}

float dbToGain (double dB) noexcept
{
    return (float) std::pow (10.0, dB / 20.0);
}

// With b0 as the only nonzero coefficient the output equals the input, so the sample loop can run
// a section that a voicing does not use without a branch.
void passThrough (Biquad& s) noexcept
{
    s.b0 = 1.0;
    s.b1 = s.b2 = s.a1 = s.a2 = 0.0;
}

// Preamp clipper: a softer, lower negative half gives the even harmonics of a single-ended
// triode stage. 1.1764705 is the float nearest 1 / 0.85.
inline float clip (float v) noexcept
{
    // The negative side also has slope 0.85 x 1.1764705 = 1 at zero, so the halves join without a
    // kink; the output stays within -0.85 to 1.
    return v >= 0.0f ? std::tanh (v) : 0.85f * std::tanh (1.1764705f * v);
}

// A stage biased off its centre, with its resting output subtracted so silence stays silence.
struct BiasedStage
{
    float bias, rest;

    // With a bias of 0.2 the rest is tanh (0.2), about 0.197, so an input of 0 gives exactly 0.
    explicit BiasedStage (float b) noexcept : bias (b), rest (clip (b)) {}

    float operator() (float v) const noexcept { return clip (v + bias) - rest; }
};

inline float run (Biquad& s, float x) noexcept
{
    return (float) s.process ((double) x);
}
} // namespace

void BuiltInAmp::prepare (double workingRate) noexcept
{
    sampleRate = workingRate;
    // The coefficients depend on the rate, which the settings comparison in process() cannot see.
    needsDesign = true;
    reset();
}

void BuiltInAmp::reset() noexcept
{
    for (auto& s : sections)
        s.reset();
    envelope = 0.0f;
}

void BuiltInAmp::design (const AmpSettings& raw) noexcept
{
    const double fs = sampleRate;
    const Voicing v = voicingOf (raw.model);

    // Gain and master map to 0..1, the tone knobs to -1..1 with 5 at zero: bass 7.5 gives b = 0.5,
    // a +5 dB shelf in vaduda.
    const double g = AmpSettings::designKnob (raw.gain) / 10.0;
    const double mst = AmpSettings::designKnob (raw.master) / 10.0;
    const double b = (AmpSettings::designKnob (raw.bass) - 5.0) / 5.0;
    const double m = (AmpSettings::designKnob (raw.mid) - 5.0) / 5.0;
    const double t = (AmpSettings::designKnob (raw.treble) - 5.0) / 5.0;
    const double p = (AmpSettings::designKnob (raw.presence) - 5.0) / 5.0;

    auto& s = sections;

    switch (v)
    {
        case vaduda:
            s[inputHighPass].highPass (fs, 35.0, kButterworthQ);
            s[brightShelf].highShelf (fs, 2500.0, raw.bright ? 6.0 : 0.0, kShelfSlope);
            passThrough (s[preEmphasis]);
            // Runs from -4 dB at knob 0 through 9 dB at 5 to 22 dB at 10.
            preGain = dbToGain (26.0 * g - 4.0);
            stage2Gain = 1.0f;
            stage3Gain = 1.0f;
            s[interStage1].lowPass (fs, 12000.0, 0.6);
            passThrough (s[interStage2]);
            passThrough (s[interStage3]);
            s[postHighPass].highPass (fs, 30.0, kButterworthQ);
            s[bassShelf].lowShelf (fs, 110.0, 10.0 * b, kShelfSlope);
            // The offset belongs to the voicing: the middle knob position gives -2 dB, and the
            // range is -10 to +6 dB.
            s[midPeak].peak (fs, 500.0, 0.6, 8.0 * m - 2.0);
            s[trebleShelf].highShelf (fs, 2800.0, 10.0 * t + 1.0, kShelfSlope);
            drive = dbToGain (18.0 * mst - 6.0);
            outputTrim = 1.2589254f; // +2 dB
            break;

        case dozo:
            s[inputHighPass].highPass (fs, 90.0, kButterworthQ);
            s[brightShelf].highShelf (fs, 2000.0, raw.bright ? 5.0 : 0.0, kShelfSlope);
            s[preEmphasis].peak (fs, 750.0, 0.8, 3.0);
            preGain = dbToGain (30.0 * g + 6.0);
            stage2Gain = 3.1622777f; // +10 dB
            stage3Gain = 1.0f;
            s[interStage1].lowPass (fs, 7500.0, 0.6);
            s[interStage2].lowPass (fs, 6500.0, 0.6);
            passThrough (s[interStage3]);
            s[postHighPass].highPass (fs, 70.0, kButterworthQ);
            s[bassShelf].lowShelf (fs, 120.0, 9.0 * b, kShelfSlope);
            s[midPeak].peak (fs, 650.0, 0.8, 9.0 * m + 1.5);
            s[trebleShelf].highShelf (fs, 2600.0, 9.0 * t + 1.0, kShelfSlope);
            drive = dbToGain (18.0 * mst - 3.0);
            outputTrim = 0.39810717f; // -8 dB
            break;

        case rivavovora:
            s[inputHighPass].highPass (fs, 120.0, kButterworthQ);
            s[brightShelf].highShelf (fs, 2200.0, raw.bright ? 4.0 : 0.0, kShelfSlope);
            s[preEmphasis].peak (fs, 1100.0, 0.9, 5.0);
            preGain = dbToGain (30.0 * g + 18.0);
            stage2Gain = 6.3095737f; // +16 dB
            stage3Gain = 2.5118864f; // +8 dB
            // A high-pass here, where the other voicings have a low-pass, so less bass reaches the
            // two clippers that follow.
            s[interStage1].highPass (fs, 220.0, 0.6);
            s[interStage2].lowPass (fs, 6200.0, 0.6);
            s[interStage3].lowPass (fs, 5200.0, 0.7);
            s[postHighPass].highPass (fs, 90.0, kButterworthQ);
            s[bassShelf].lowShelf (fs, 100.0, 9.0 * b + 1.0, kShelfSlope);
            s[midPeak].peak (fs, 520.0, 0.7, 10.0 * m - 2.0);
            s[trebleShelf].highShelf (fs, 2700.0, 9.0 * t, kShelfSlope);
            drive = dbToGain (16.0 * mst - 2.0);
            outputTrim = 0.4216965f; // -7.5 dB
            break;
    }

    s[presenceShelf].highShelf (fs, 3800.0, 8.0 * p, kShelfSlope);
    s[outputLowPass].lowPass (fs, std::min (16000.0, 0.45 * fs), 0.7);
    // Uneven clipping of a signal produces an offset that subtracting the resting output does not
    // remove; this section takes it out.
    s[dcHighPass].highPass (fs, 12.0, kButterworthQ);
}

void BuiltInAmp::process (float* block, int numSamples, const AmpSettings& settings) noexcept
{
    if (needsDesign || settings != designed)
    {
        designed = settings;
        needsDesign = false;
        design (settings);
    }

    const double fs = sampleRate;
    // One-pole coefficients for the envelope: about 5 ms rising and 120 ms falling.
    const float attack = (float) std::exp (-1.0 / (0.005 * fs));
    const float release = (float) std::exp (-1.0 / (0.12 * fs));

    if (numSamples < 1)
        return;

    // Power stage for this block. A load above matched drives the stage harder; a load below
    // it deepens the envelope-dependent sag. A NaN ratio falls through both tests and plays
    // as matched.
    const float d0 = drive;
    float load = loadRatio;
    if (load != 1.0f)
    {
        if (load < 0.25f)
            load = 0.25f;
        if (load > 4.0f)
            load = 4.0f;
    }
    float d = d0;
    if (load > 1.0f)
    {
        // A load of 4 doubles the drive at exponent 0.5 and raises it by about 1.41 at 0.25.
        d = d0 * std::pow (load, loadExponent);
        // An infinite drive times a zero sample would be NaN and stay in the filter states, so the
        // matched drive is used instead.
        if (! std::isfinite (d))
            d = d0;
    }
    // At the lowest load, 0.25, the sag factor doubles from 0.15 to 0.3.
    const float k = load < 1.0f ? 0.15f / std::sqrt (load) : 0.15f;
    // Uses the matched drive, so a load above 1 raises the drive without deepening the sag along
    // with it.
    const float kd0 = k * d0;
    // Scales a full-scale sample without sag back to 1. The 0.6 floor limits the make-up gain to
    // about 1.67, so low master settings still come out quieter.
    const float norm = 1.0f / std::max (std::tanh (d), 0.6f);

    auto& s = sections;
    const Voicing v = voicingOf (designed.model);
    float env = envelope;

    const BiasedStage dozo1 (0.2f), dozo2 (-0.1f);
    const BiasedStage riva1 (0.25f), riva2 (-0.15f), riva3 (0.1f);

    for (int i = 0; i < numSamples; ++i)
    {
        float x = block[i];
        x = run (s[inputHighPass], x);
        x = run (s[brightShelf], x);
        x = run (s[preEmphasis], x);
        x *= preGain;

        switch (v)
        {
            case vaduda:
                // This voicing's only preamp stage is symmetric and bends gradually, approaching 1
                // / 0.35, about 2.86, for large input.
                x = x / (1.0f + 0.35f * std::abs (x));
                x = run (s[interStage1], x);
                break;

            case dozo:
                x = run (s[interStage1], dozo1 (x));
                x = run (s[interStage2], dozo2 (x * stage2Gain));
                break;

            case rivavovora:
                x = run (s[interStage1], riva1 (x));
                x = run (s[interStage2], riva2 (x * stage2Gain));
                // The extra 0.5 brings the +8 dB of stage3Gain down to a net gain of about 1.26,
                // or +2 dB.
                x = run (s[interStage3], riva3 (x * stage3Gain * 0.5f));
                break;
        }

        x = run (s[postHighPass], x);
        x = run (s[bassShelf], x);
        x = run (s[midPeak], x);
        const float y = run (s[trebleShelf], x);

        const float ay = std::abs (y);
        env = ay > env ? attack * env + (1.0f - attack) * ay
                       : release * env + (1.0f - release) * ay;

        // The envelope already includes this sample. With d0 = 2, k = 0.15 and an envelope of 1,
        // the drive is divided by 1.3.
        x = std::tanh (d * y / (1.0f + kd0 * env)) * norm;
        x = run (s[presenceShelf], x);
        x = run (s[outputLowPass], x);
        x = run (s[dcHighPass], x);
        block[i] = x * outputTrim;
    }

    flushTinyState (env);
    envelope = env;
    for (auto& section : sections)
        flushTinyState (section);
}

} // namespace vorn::dsp
