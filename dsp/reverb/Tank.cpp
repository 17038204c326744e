/*
 * Runs a stereo reverb loop whose own output is pitch-shifted and fed back in. Each sample, the
 * previous mid signal is band-limited, sent through two grain shifters and added to the new input,
 * which then passes the input allpasses and the feedback lines of each side. A Householder mix
 * couples the lines of a side, and the two sides meet in the mid signal kept for the next sample.
 * prepare draws the fixed random sizes that configure turns into delays and gains, so configure
 * must come after it.
 */
#include "Tank.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::dsp::shimopen
{

namespace
{

inline uint32_t tankLcg (uint32_t v, int n) noexcept
{
    while (n-- > 0)
        v = 1664525u * v + 1013904223u;
    return v;
}

inline float tankUnit (uint32_t v) noexcept { return (float) (v >> 8) / 16777216.0f; }

/** Reads a ring linearly at delay d (samples back from the write position). */
inline float readLinear (const DelayRing& r, double d) noexcept
{
    // The cap keeps the second read, at i + 1, inside the ring, even when a tuning asks for a
    // longer delay than was allocated.
    d = std::min (d, (double) r.size() - 2.0);
    const int i = (int) d;
    const float f = (float) (d - i);
    return r.read (i) * (1.0f - f) + r.read (i + 1) * f;
}

// Has unity gain at DC, so subtracting the result from x gives the matching high-pass, which this
// code does in several places.
inline float onePole (float& s, float p, float x) noexcept
{
    s = p * s + (1.0f - p) * x;
    return s;
}
} // namespace

float Tank::ModAllpass::process (float x) noexcept
{
    lfoPhase += lfoStep;
    if (lfoPhase >= 1.0)
        lfoPhase -= 1.0;
    // The sine in float: the swing is at most a few samples, so its rounding is far below a
    // sample, and a tank runs over a hundred of these per sample.
    const float swing = modDepth * std::sin (6.28318530717958647692f * (float) lfoPhase);
    // The delayed sample is read before the new one is written, and the floor of 1 stops the
    // modulation from asking for a sample that does not exist yet.
    const double d = std::max (1.0, (double) baseDelay + (double) swing);
    const float dly = readLinear (ring, d);
    const float v = x + coefficient * dly;
    ring.write (v);
    return dly - coefficient * v;
}

void Tank::prepare (double sr)
{
    sampleRate = sr;
    // One seed per side makes left and right differ, while every prepare yields the same tank.
    const uint32_t seeds[2] { 19088743u, 124076833u };
    for (int s = 0; s < 2; ++s)
    {
        uint32_t v = seeds[s];
        // Sizes fall in 0.5 to 1.5 and rates in 0.7 to 1.3. Each draw moves the generator on by
        // three steps, so a change in the order or number of stages changes the sizes of all later
        // ones.
        auto draw = [&v] (float& sizeFactor, double& phase, float& rateFactor)
        {
            sizeFactor = 0.5f + tankUnit (tankLcg (v, 1));
            phase = tankUnit (tankLcg (v, 2));
            rateFactor = 0.7f + 0.6f * tankUnit (tankLcg (v, 3));
            v = tankLcg (v, 3);
        };
        for (auto& ap : inputAllpass[s])
        {
            draw (ap.sizeFactor, ap.lfoPhase, ap.rateFactor);
            ap.ring.allocate ((int) (0.06 * sr) + 8);
        }
        for (auto& ln : line[s])
        {
            draw (ln.sizeFactor, ln.lfoPhase, ln.rateFactor);
            ln.ring.allocate ((int) (0.6 * sr) + 8);
            for (auto& ap : ln.allpass)
            {
                draw (ap.sizeFactor, ap.lfoPhase, ap.rateFactor);
                ap.ring.allocate ((int) (0.08 * sr) + 8);
            }
        }
    }
    grainA.prepare (sr);
    grainB.prepare (sr);
    // Without this, a tank already at rest would make clear return early and skip the state below.
    atRest = false;
    clear();
}

void Tank::configure (const Tune& t) noexcept
{
    tune = t;
    const double sr = sampleRate, ms = 0.001 * sr;
    auto pole = [sr] (double f) { return (float) std::exp (-kTwoPi * f / sr); };
    for (int s = 0; s < 2; ++s)
    {
        for (auto& ap : inputAllpass[s])
        {
            // Gives delays of 8 to 16 ms, well inside the 60 ms ring; the allpasses inside the
            // lines get 13 to 27 ms.
            ap.baseDelay = (float) (ms * (4.0 + 8.0 * ap.sizeFactor));
            ap.modDepth = (float) (0.35 * t.apModMs * ms);
            ap.coefficient = t.diffusion;
            ap.lfoStep = 0.3 * ap.rateFactor / sr;
        }
        for (auto& ln : line[s])
        {
            const double U = ms * t.lineMs * ln.sizeFactor;
            ln.lineDelay = (float) U;
            ln.lineDepth = (float) (1.2 * t.lineModMs * ms);
            ln.lfoStep = 0.25 * ln.rateFactor / sr;
            // The gain that takes a signal down 60 dB in decaySec when applied once per pass of
            // the line. For 110 ms and 18 s it is about 0.959, so longer lines get a smaller gain
            // and all of them decay together.
            const double W = std::pow (10.0, -3.0 * U / (std::max ((double) t.decaySec, 0.5) * sr));
            ln.feedback = (float) W;
            // The extra loss the lows need to decay in lowDecaySec. With 6 s in that example the
            // lows need 0.881 per pass, so the ratio is about 0.919. The cap at 1 means lows can
            // decay faster than the rest but not slower.
            ln.lowRatio = t.lowDecaySec > 0.0f
                              ? (float) std::min (1.0, std::pow (10.0, -3.0 * U / (std::max ((double) t.lowDecaySec, 0.2) * sr)) / W)
                              : 1.0f;
            // The two-stage shelf applies this root twice, which multiplies out to the full ratio
            // at low frequencies.
            ln.lowRatioRoot = std::sqrt (ln.lowRatio);
            for (auto& ap : ln.allpass)
            {
                ap.baseDelay = (float) (ms * (6.0 + 14.0 * ap.sizeFactor));
                ap.modDepth = (float) (0.5 * t.apModMs * ms);
                ap.coefficient = t.diffusion;
                ap.lfoStep = 0.4 * ap.rateFactor / sr;
            }
            ln.lpPole = pole (t.dampHz);
            ln.hpPole = pole (t.loCutHz);
            ln.shelfPole = pole (t.lowHz);
        }
    }
    // The line arrays hold 12 per side, and at least one line keeps the divisions by lineCount
    // valid.
    lineCount = std::clamp ((int) t.lines, 1, 12);
    for (auto* g : { &grainA, &grainB })
    {
        g->grainLength = (float) (ms * t.grainMs);
        g->fourTap = t.grainMode > 1.5f;
    }
    grainA.ratio = 2.0f;
    grainB.ratio = 2.9966f;
    srcLpPole = pole (t.grainLpHz);
    srcHpPole = pole (t.grainHpHz);
    inHpPole = pole (t.inputHpHz);
    boostPole = pole (t.lowHz);
    pres900 = pole (900.0);
    pres2600 = pole (2600.0);
    boostGain = std::pow (10.0f, t.lowBoostDb / 20.0f) - 1.0f;
    twoStage = t.lowOrder > 1.5f;
}

void Tank::process (float in, float& outL, float& outR) noexcept
{
    atRest = false;
    // Using the mid of the previous sample closes the shimmer loop without needing an output that
    // has not been computed yet.
    const float a = onePole (srcLp, srcLpPole, prevMid);
    const float b = a - onePole (srcHp1, srcHpPole, a);
    const float y = b - onePole (srcHp2, srcHpPole, b);

    float g = grainA.process (y) * tune.grainALevel + grainB.process (y) * tune.grainBLevel;
    if (tune.presence > 0.0f)
    {
        const float hi = onePole (presHi, pres2600, g), lo = onePole (presLo, pres900, g);
        // The difference of the two low-passes is the band between about 900 and 2600 Hz, so
        // presence lifts only that.
        g += tune.presence * (hi - lo);
    }
    // Soft-limited to 1.5 before the gain, which bounds the regeneration. The value stays readable
    // after the call for whoever drives the strings.
    shimmerOut = 1.5f * std::tanh (g / 1.5f) * shimmerGain;

    const float x = in - onePole (inHp, inHpPole, in) + shimmerOut * returnGain;

    float sideOut[2];
    for (int s = 0; s < 2; ++s)
    {
        float d = x;
        for (auto& ap : inputAllpass[s])
            d = ap.process (d);
        float sum = 0.0f;
        for (int k = 0; k < lineCount; ++k)
        {
            auto& ln = line[s][k];
            ln.lfoPhase += ln.lfoStep;
            if (ln.lfoPhase >= 1.0)
                ln.lfoPhase -= 1.0;
            // Voices enter the line directly, past the input diffusion. Each bank slot is used
            // once and zeroed, so callers must add to it again before every sample.
            const float v = ln.feedback * ln.lastOut + d + voiceBank[s][k];
            voiceBank[s][k] = 0.0f;
            ln.ring.write (v);
            // Without line modulation (every record the engines pass) the sine adds exactly 0.
            const double swing = ln.lineDepth != 0.0f ? (double) ln.lineDepth * (1.0 + std::sin (kTwoPi * ln.lfoPhase)) : 0.0;
            float r = readLinear (ln.ring, std::max (1.0, (double) ln.lineDelay + swing));
            for (auto& ap : ln.allpass)
                r = ap.process (r);
            const float lp = onePole (ln.lp, ln.lpPole, r);
            float o = lp - onePole (ln.hp, ln.hpPole, lp);
            if (ln.lowRatio < 1.0f)
            {
                if (twoStage)
                {
                    o += (ln.lowRatioRoot - 1.0f) * onePole (ln.shelf1, ln.shelfPole, o);
                    o += (ln.lowRatioRoot - 1.0f) * onePole (ln.shelf2, ln.shelfPole, o);
                }
                else
                {
                    o += (ln.lowRatio - 1.0f) * onePole (ln.shelf1, ln.shelfPole, o);
                }
            }
            // A non-finite line counts as silent here, so the mix cannot spread it to its
            // neighbours.
            if (! std::isfinite (o))
                o = 0.0f;
            ln.lastOut = o;
            sum += o;
        }
        if (tune.mix > 0.0f)
        {
            // At a mix of 1 this is a reflection that keeps the energy: with 8 lines and a single
            // output of 1, that line becomes 0.75 and the others -0.25, whose squares still add up
            // to 1.
            const float m = 2.0f * tune.mix / (float) lineCount * sum;
            for (int k = 0; k < lineCount; ++k)
                line[s][k].lastOut -= m;
        }
        // The sum was taken before the mix. Dividing by the root of the count holds the level of
        // uncorrelated lines steady as lineCount changes.
        sideOut[s] = sum / std::sqrt ((float) lineCount);
    }

    const float mid = 0.5f * (sideOut[0] + sideOut[1]);
    const float side = 0.5f * (sideOut[0] - sideOut[1]) * tune.width;
    outL = mid + side;
    outR = mid - side;
    // Taken before the low boost, so the boost colours the output without building up in the loop.
    prevMid = mid;

    if (boostGain != 0.0f)
    {
        float* outs[2] { &outL, &outR };
        for (int c = 0; c < 2; ++c)
        {
            float lp = onePole (boost[c][0], boostPole, *outs[c]);
            if (twoStage)
                lp = onePole (boost[c][1], boostPole, lp);
            *outs[c] += boostGain * lp;
        }
    }

    // Written as a negated comparison because NaN fails every comparison; a plain test for more
    // than 8 would let it through.
    if (! (std::abs (mid) <= 8.0f))
    {
        clear();
        outL = outR = 0.0f;
    }
}

void Tank::clear() noexcept
{
    if (atRest)
        return;
    for (int s = 0; s < 2; ++s)
    {
        for (auto& ap : inputAllpass[s])
            ap.ring.clear();
        for (auto& ln : line[s])
        {
            ln.ring.clear();
            for (auto& ap : ln.allpass)
                ap.ring.clear();
            ln.lastOut = ln.lp = ln.hp = ln.shelf1 = ln.shelf2 = 0.0f;
        }
    }
    grainA.clear();
    grainB.clear();
    srcLp = srcHp1 = srcHp2 = presLo = presHi = inHp = 0.0f;
    for (auto& b : boost)
        b[0] = b[1] = 0.0f;
    prevMid = 0.0f;
    atRest = true;
}

} // namespace vorn::dsp::shimopen
