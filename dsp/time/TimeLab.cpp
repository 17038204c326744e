/*
 * Runs a stereo delay sample by sample: both taps are read, their signal is filtered and saturated
 * for feedback, and only then are the lines written and their indices advanced. Controls are
 * smoothed, some once per call and the rest per sample, with negative values marking smoothers
 * that must take their control directly. A call with ping-pong fully off takes a shorter path;
 * otherwise a blend moves between separate lines and lines feeding each other. The lines must be
 * sized by prepare before process runs, because the taps index them through the masks.
 */
#include "TimeLab.h"
#include "dsp/core/MathConstants.h"
#include "dsp/core/RationalTanh.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{
namespace
{
constexpr float kHalfPi = 1.57079632679489661923f;

float smoothstep (float a) noexcept { return a * a * (3.0f - 2.0f * a); }

// The feedback path: hi-cut, then low-cut (each in double, rounded to float between), then a
// soft saturator that keeps a runaway feedback bounded at 1.25.
inline float feedbackPath (Biquad& hiCut, Biquad& loCut, float y, float fb) noexcept
{
    const float v = (float) loCut.process ((float) hiCut.process (y));
    // The factors 0.8 and 1.25 cancel for quiet signals, which therefore return scaled by fb
    // alone.
    return 1.25f * rationalTanh (0.8f * fb * v);
}
} // namespace

void TimeLab::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // Leaves room beyond the 2.5 s maximum delay for the modulation offset and the interpolation
    // neighbours. At 48000 Hz this needs 124804 samples, so the size becomes 131072, and a power
    // of two lets a mask wrap the indices.
    const int needed = (int) (2.6 * sampleRate) + 4;
    int size = 1;
    while (size < needed)
        size <<= 1;
    lineL.assign ((size_t) size, 0.0f);
    lineR.assign ((size_t) size, 0.0f);
    maskL = maskR = size - 1;
    writeL = writeR = 0;
    for (auto* s : { &hiCutL, &hiCutR, &loCutL, &loCutR })
        s->reset();
    delayNow = -1.0;
    // No real corner is near -1, so the first call designs both filter pairs. reset leaves these
    // values alone, so afterwards a redesign happens only if a corner has moved.
    hiCutDesigned = loCutDesigned = -1.0f;
    hiCutSmooth = loCutSmooth = -1.0f;
    lfoPhase = 0.0;
    xfade = 1.0f;
}

void TimeLab::reset() noexcept
{
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    for (auto* s : { &hiCutL, &hiCutR, &loCutL, &loCutR })
        s->reset();
    delayNow = -1.0;
    hiCutSmooth = loCutSmooth = -1.0f;
    // The modulation depth takes its control at once and the sweep starts from its first phase,
    // as after a preparation: a depth gliding down from the sound before still bends the repeats.
    modSmooth = -1.0;
    lfoPhase = 0.0;
    fadeIn = 0.0f;
    xfade = 1.0f;
    snapPending = true;
}

float TimeLab::read (const float* line, int mask, int w, double distance) noexcept
{
    // At a distance below 2 the newest neighbour would be the slot at w, which process has not yet
    // written for this sample. At exactly 2 that neighbour has no weight, since t is 0.
    const double p = std::max (2.0, distance);
    const double k = std::floor (p);
    const double f = p - k;
    int base;
    float t;
    if (f > 0.0)
    {
        // The base is the older sample and t runs towards the newer one. With w = 100 and a
        // distance of 10.25, base is 89 and t is 0.75, which is position 89.75.
        base = w - (int) k - 1;
        t = (float) (1.0 - f);
    }
    else
    {
        base = w - (int) k;
        t = 0.0f;
    }
    // Masking also wraps negative indices to the end of the line.
    const float xm1 = line[(base - 1) & mask];
    const float x0 = line[base & mask];
    const float x1 = line[(base + 1) & mask];
    const float x2 = line[(base + 2) & mask];
    const float c0 = x0;
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

void TimeLab::process (float* const* channels, int numChannels, int n, float timeMs, float feedback, float mix,
                       float mod, float hiCutHz, float loCutHz, bool pingPong, float width) noexcept
{
    const double sr = sampleRate;
    const float w = std::clamp (width, 0.0f, 1.0f);
    if (snapPending)
    {
        pingPongAmount = pingPong ? 1.0f : 0.0f;
        widthSmooth = w;
        snapPending = false;
    }

    // The cut corners follow their controls with a 30 ms one-pole applied once per call.
    const float a = (float) (1.0 - std::exp (-(double) n / (0.03 * sr)));
    if (hiCutSmooth < 0.0f)
    {
        fbSmooth = feedback;
        mixSmooth = mix;
        hiCutSmooth = hiCutHz;
        loCutSmooth = loCutHz;
    }
    hiCutSmooth += a * (hiCutHz - hiCutSmooth);
    loCutSmooth += a * (loCutHz - loCutSmooth);
    // The threshold avoids recomputing coefficients for tiny moves; the low-cut uses a finer one
    // of 0.05 Hz.
    if (std::abs (hiCutSmooth - hiCutDesigned) > 0.5f)
    {
        hiCutL.lowPass (sr, hiCutSmooth, 0.6);
        hiCutR.lowPass (sr, hiCutSmooth, 0.6);
        hiCutDesigned = hiCutSmooth;
    }
    if (std::abs (loCutSmooth - loCutDesigned) > 0.05f)
    {
        loCutL.highPass (sr, loCutSmooth, 0.6);
        loCutR.highPass (sr, loCutSmooth, 0.6);
        loCutDesigned = loCutSmooth;
    }

    const double target = std::clamp ((double) timeMs * 0.001 * sr, 1.0, 2.5 * sr);
    const double bigChange = 0.001 * sr;   // more than 1 ms crossfades instead of gliding
    if (delayNow < 0.0)
        delayNow = target;
    // A running crossfade is never restarted, since that would drop a tap still sounding. A newer
    // target waits until the fade ends, and the loop below then picks it up.
    if (xfade >= 1.0f && std::abs (target - delayNow) > bigChange)
    {
        delayPrev = delayNow;
        delayNow = target;
        xfade = 0.0f;
    }

    const double glide = (double) (float) std::exp (-1.0 / (0.06 * sr));
    const float e = (float) (1.0 - std::exp (-1.0 / (0.02 * sr)));
    const double em = 1.0 - std::exp (-1.0 / (0.08 * sr));
    const float xfadeStep = (float) (1.0 / (0.08 * sr));
    const float fadeInStep = (float) (1.0 / (0.01 * sr));
    // The sign makes the blend climb to 1 or fall to 0, over 40 ms for the full range.
    const float ppStep = (float) ((pingPong ? 1.0 : -1.0) / (0.04 * sr));
    const float fbTarget = std::min (feedback, 0.95f);
    if (modSmooth < 0.0)
        modSmooth = mod;

    float* left = channels[0];
    // With one channel this is the same buffer as left, so both inputs must be read before any
    // output is written.
    float* right = channels[std::min (numChannels, 2) - 1];
    const bool stereoOut = numChannels >= 2;
    // Decided once per call. If the blend reaches 0 midway, the longer path finishes the call with
    // p = 0 and q = 1, which gives the same result as the plain one.
    const bool plain = ! pingPong && pingPongAmount <= 0.0f;
    if (plain)
        widthSmooth = w;

    // Cached width rotation: it only changes while the width glides.
    float cw = 1.0f, sw = 0.0f, cachedWidth = -1.0f;

    for (int i = 0; i < n; ++i)
    {
        modSmooth += em * ((double) mod - modSmooth);
        const double m = modSmooth;
        const double r = 0.25 + 1.5 * m;

        if (xfade < 1.0f)
            xfade = std::min (1.0f, xfade + xfadeStep);
        else if (std::abs (target - delayNow) > bigChange)
        {
            delayPrev = delayNow;
            delayNow = target;
            xfade = 0.0f;
        }
        else
            delayNow = glide * delayNow + (1.0 - glide) * target;

        fbSmooth += e * (fbTarget - fbSmooth);
        mixSmooth += e * (mix - mixSmooth);
        float p = 0.0f, q = 1.0f;
        if (! plain)
        {
            if (balance != balanceTarget)
            {
                balance += e * (balanceTarget - balance);
                if (std::abs (balance - balanceTarget) < 1.0e-6f)
                    balance = balanceTarget;
            }
            widthSmooth += e * (w - widthSmooth);
            pingPongAmount = std::clamp (pingPongAmount + ppStep, 0.0f, 1.0f);
            p = smoothstep (pingPongAmount);
            q = 1.0f - p;
        }

        // The dry signal drops as the mix rises, down to 0.6 at full mix.
        const float d = 1.0f - 0.4f * mixSmooth;
        lfoPhase += r / sr;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;

        const float xL = left[i];
        const float xR = right[i];
        if (fadeIn < 1.0f)
            fadeIn = std::min (1.0f, fadeIn + fadeInStep);
        // Only what enters the lines is faded in; the dry signal passes at once.
        const float g = smoothstep (fadeIn);

        // Never so deep that the delay moves faster than 0.0145 samples per sample (a pitch
        // wobble of +-1.45 %), and at most 4 ms.
        const double depth = std::min (0.0145 * sr / (kTwoPi * r), m * m * 0.004 * sr);
        double oL = 0.0, oR = 0.0;
        if (depth > 0.0)
        {
            const double angle = kTwoPi * lfoPhase;
            oL = depth * (1.0 + std::sin (angle));
            oR = depth * (1.0 + std::cos (angle));   // the right LFO a quarter cycle ahead
        }

        float yL = read (lineL.data(), maskL, writeL, delayNow + oL);
        float yR = read (lineR.data(), maskR, writeR, delayNow + oR);
        if (xfade < 1.0f)
        {
            // Sine and cosine keep the summed power constant; halfway, both taps have a gain of
            // about 0.71.
            const float s = std::sin (xfade * kHalfPi), c = std::cos (xfade * kHalfPi);
            yL = s * yL + c * read (lineL.data(), maskL, writeL, delayPrev + oL);
            yR = s * yR + c * read (lineR.data(), maskR, writeR, delayPrev + oR);
        }

        const float fL = feedbackPath (hiCutL, loCutL, yL, fbSmooth);
        const float fR = feedbackPath (hiCutR, loCutR, yR, fbSmooth);
        const float mixNow = mixSmooth;

        if (plain)
        {
            lineL[(size_t) writeL] = g * xL + fL;
            lineR[(size_t) writeR] = g * xR + fR;
            left[i] = d * xL + mixNow * yL;
            if (stereoOut)
                right[i] = d * xR + mixNow * yR;
        }
        else
        {
            const float mono = 0.5f * (g * xL + g * xR);
            // At full blend the mono input enters the left line only and each line feeds the
            // other, so repeats fall left at one delay time, right at two and left again at three.
            lineL[(size_t) writeL] = q * (g * xL + fL) + p * (mono + fR);
            lineR[(size_t) writeR] = q * (g * xR + fR) + p * fL;

            if (stereoOut)
            {
                float yLb = yL;
                if (balance > 0.0f && p > 0.0f)
                {
                    // With the balance on, the first (left) repeat sits at the level of the
                    // feedback, so the bounce starts as loud as it continues.
                    const float k = fbSmooth < 0.1f ? -0.9f : std::min (fbSmooth, 0.95f) - 1.0f;
                    // This scales every left repeat, not just the first. Leaving filters and
                    // saturation aside, full balance and feedback 0.5 turn levels 1, 0.5, 0.25,
                    // 0.125 into 0.5, 0.5, 0.125, 0.125.
                    yLb = yL * (1.0f + p * balance * k);
                }
                if (widthSmooth != cachedWidth)
                {
                    cachedWidth = widthSmooth;
                    // Full width gives cw = 1.41 and sw = 0, each line on its own side; zero width
                    // gives 1 for both, so the repeats sit in the centre. The squares always add
                    // up to 2, which keeps the power steady.
                    const float theta = (1.0f - widthSmooth) * 0.5f * kHalfPi;
                    cw = 1.41421356f * std::cos (theta);
                    sw = 1.41421356f * std::sin (theta);
                }
                left[i] = d * xL + mixNow * (q * yL + p * (cw * yLb + sw * yR));
                right[i] = d * xR + mixNow * (q * yR + p * (sw * yLb + cw * yR));
            }
            else
                left[i] = d * xL + mixNow * (q * yL + p * (yL + yR));
        }

        writeL = (writeL + 1) & maskL;
        writeR = (writeR + 1) & maskR;
    }
}

} // namespace vorn::dsp
