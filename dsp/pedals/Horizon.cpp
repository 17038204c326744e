/*
 * A gate with separate opening and closing levels runs over the whole block first, then a
 * compressor levels what the gate let through. The gate follows a peak envelope, and while it is
 * shut its input teaches the noise floor that sets the next closing level. The compressor is faded
 * by a mix that carries over between blocks, so switching sustain off lets it run on until the
 * fade ends. Negative values of makeUp and smoothedSustain mark a stage that has yet to take its
 * first value, and prepareToPlay() sets both.
 */
#include "Horizon.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

void Horizon::prepareToPlay (double rate) noexcept
{
    sampleRate = rate;
    sustainRate = rate;
    noiseFloor.prepareToPlay (rate);
    envelope = 0.0f;
    gain = 1.0f;
    hold = 0.0f;
    open = false;
    sampleCounter = 0;
    sustainEnvelope = 0.0f;
    makeUp = -1.0f;
    reduction = 0.0f;
    sustainMix = 0.0f;
    smoothedSustain = -1.0f;
}

float Horizon::sustainAmount (float sustain) noexcept
{
    return sustain < 0.01f ? 0.0f : std::min (sustain, 1.0f);
}

float Horizon::releaseMs (float release, float s) noexcept
{
    // The square gives the lower half of the knob finer control: 0.5 yields 132.5 ms, and full
    // sustain stretches that to about 199 ms.
    float r = 10.0f + 490.0f * release * release;
    if (s > 0.0f)
        r *= 1.0f + 0.5f * s;
    return r;
}

float Horizon::closeLevel (float estimateDb, float thresholdDb, float s) noexcept
{
    const float plain = std::pow (10.0f, (thresholdDb - 6.0f) / 20.0f);
    if (estimateDb <= -150.0f)
        return plain;
    // Close 13 dB above the measured floor when that is below the threshold; lower still with
    // sustain, so the held tail is not chopped.
    if (s > 0.0f)
        return std::pow (10.0f, std::min (estimateDb + 13.0f - 5.0f * s, thresholdDb - 6.0f - 12.0f * s) / 20.0f);
    // With a threshold of -50 dB, a floor of -80 closes at -67, while a floor of -60 would ask for
    // -47 and is held to -56, so closing stays 6 dB below opening.
    return std::min (std::pow (10.0f, (estimateDb + 13.0f) / 20.0f), plain);
}

float Horizon::makeUpDb (float v, bool legacy) noexcept
{
    const float ratio = 1.0f + 9.0f * v;
    const float threshold = -8.0f - 32.0f * v;
    const float u = 1.0f - 1.0f / ratio;
    // The newer make-up returns a steady -18 dB level to -18. At v = 0.5 the threshold is -24 and
    // the ratio 5.5, so 6 dB over is cut by 4.9 dB and 4.9 dB is added back. Up to v = 0.3125 the
    // threshold is not below -18 and no gain is added.
    return legacy ? u * threshold * -0.55f : u * std::max (-18.0f - threshold, 0.0f);
}

Horizon::Curve Horizon::curveFor (float v, bool legacy) const noexcept
{
    Curve c;
    c.ratio = 1.0f + 9.0f * v;
    c.thresholdDb = -8.0f - 32.0f * v;
    // The attack lengthens with v up to 15 ms; zero is handled apart to keep it out of the
    // divisor.
    c.attack = v > 0.0f ? (float) std::exp (-1.0 / (15.0 * v / 1000.0 * sustainRate)) : 0.0f;
    c.makeUpTarget = std::pow (10.0f, makeUpDb (v, legacy) / 20.0f);
    return c;
}

void Horizon::process (float* x, int n, float thresh, float release, float sustain, bool legacy) noexcept
{
    if (n <= 0)
        return;

    const float T = thresholdDb (thresh);
    const float openLevel = std::pow (10.0f, T / 20.0f);
    const float s = sustainAmount (sustain);
    const float R = releaseMs (release, s);
    const double sr = sampleRate;

    const float a = (float) std::exp (-1.0 / (0.0005 * sr));
    const float r = (float) std::exp (-1.0 / (0.025 * sr));
    const float g = (float) std::exp (-1.0 / (0.001 * sr));
    const float h = R <= 0.0f ? 0.0f : (float) std::exp (-1.0 / (R / 1000.0 * sr));
    const float holdLength = (float) (0.03 * sr);

    // The gate runs in groups ending on multiples of 64 samples of the running count.
    int i = 0;
    while (i < n)
    {
        // With 50 samples into a group, the next run is 14 long. The closing level is therefore
        // refreshed at the same stream positions however the host cuts its blocks.
        const int group = std::min (n - i, 64 - (int) (sampleCounter & 63));
        noiseFloor.ceiling = T - 10.0f;
        const float close = closeLevel (noiseFloor.estimate, T, s);

        for (int k = i; k < i + group; ++k)
        {
            const float v = x[k];
            const float m = std::abs (v);
            envelope = envelope < m ? a * envelope + (1.0f - a) * m : r * envelope + (1.0f - r) * m;
            // Near-digital silence is kept from the tracker, so it does not count as the rig's
            // noise. The gain tested here is still that of the previous sample.
            if (m > 1.0e-6f)
                noiseFloor.push (v, gain < 0.01f, true);

            float target;
            if (envelope > openLevel)
            {
                hold = holdLength;
                open = true;
                target = 1.0f;
            }
            else if (envelope < close && hold <= 0.0f)
            {
                open = false;
                target = 0.0f;
            }
            else
            {
                hold -= 1.0f;
                target = gain > 0.5f ? 1.0f : 0.0f; // between the levels the gate keeps its state
            }
            gain = gain < target ? g * gain + (1.0f - g) * target : h * gain + (1.0f - h) * target;
            x[k] = v * gain;
        }
        i += group;
        sampleCounter += group;
    }

    // Sustain stage, faded in and out over 20 ms.
    const float f = (float) std::exp (-(double) n / (0.02 * sr));
    const float mixStart = sustainMix;
    float mixEnd;
    if (s >= 0.01f)
    {
        lastSustain = s;
        mixEnd = mixStart + (1.0f - f) * (1.0f - mixStart);
        if (mixEnd > 0.999f)
            mixEnd = 1.0f;
        runComp (x, n, s, release, legacy, mixStart, mixEnd);
    }
    else if (sustainMix <= 0.0f || makeUp < 0.0f)
    {
        makeUp = -1.0f;
        reduction = 0.0f;
        sustainMix = 0.0f;
        return;
    }
    else
    {
        mixEnd = mixStart * f;
        if (mixEnd < 0.001f)
            mixEnd = 0.0f;
        // The knob now reads zero, so the fade-out runs on the last active setting.
        runComp (x, n, lastSustain, release, legacy, mixStart, mixEnd);
        if (mixEnd <= 0.0f)
        {
            makeUp = -1.0f;
            reduction = 0.0f;
        }
    }
    sustainMix = mixEnd;
}

void Horizon::runComp (float* x, int n, float w, float release, bool legacy, float m0, float m1) noexcept
{
    if (n <= 0)
        return;
    if (smoothedSustain < 0.0f)
        smoothedSustain = w;

    const double sr = sustainRate;
    const float c = (float) std::exp (-1.0 / (0.025 * sr));
    const float attack = (float) std::exp (-1.0 / (0.003 * sr));
    const float rel = (float) std::exp (-1.0 / ((60.0 + 240.0 * release) / 1000.0 * sr));
    const float glide = (float) std::exp (-1.0 / (0.03 * sr));
    const float reductionRelease = (float) std::exp (-1.0 / (0.01 * sr));

    float v = smoothedSustain;
    Curve curve = curveFor (v, legacy);
    const float dm = (m1 - m0) / (float) n;

    for (int i = 0; i < n; ++i)
    {
        if (v != w)
        {
            v = v + (w - v) * (1.0f - c);
            if (std::abs (w - v) < 1.0e-5f)
                v = w;
            // The curve costs several exponentials, so during a glide it is rebuilt every eighth
            // sample and once more on arrival. The snap to w above is what ends the glide.
            if ((i & 7) == 0 || v == w)
                curve = curveFor (v, legacy);
        }

        const float m = std::abs (x[i]);
        sustainEnvelope = sustainEnvelope < m ? attack * sustainEnvelope + (1.0f - attack) * m
                                              : rel * sustainEnvelope + (1.0f - rel) * m;
        const float over = 20.0f * std::log10 (std::max (sustainEnvelope + 1.0e-9f, 1.0e-9f)) - curve.thresholdDb;
        // At v = 0.5, an envelope of -13 dB is 11 dB over the threshold of -24 and asks for 9 dB
        // of reduction.
        const float t = over > 0.0f ? -(1.0f - 1.0f / curve.ratio) * over : 0.0f;
        const float k = t < reduction ? curve.attack : reductionRelease;
        reduction = k * reduction + (1.0f - k) * t;
        // The first sample after rest jumps to the target; gliding up from -1 would flip the
        // signal's polarity.
        if (makeUp < 0.0f)
            makeUp = curve.makeUpTarget;
        makeUp += (curve.makeUpTarget - makeUp) * (1.0f - glide);

        // The smoothed reduction never lags more than 6 dB behind the instantaneous one.
        const float G = std::pow (10.0f, std::min (t + 6.0f, reduction) / 20.0f) * makeUp;
        // Counting from i + 1 lands the ramp on m1 at the last sample, where the next block picks
        // it up.
        const float mix = m0 + (float) (i + 1) * dm;
        x[i] = mix >= 1.0f ? x[i] * G : x[i] * (1.0f + mix * (G - 1.0f));
    }
    smoothedSustain = v;
}

} // namespace vorn::dsp
