#include "DualCabStage.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
namespace
{
float gainOfDb (float dB) noexcept { return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f); }

/** Reads a delay line `delay` samples behind the newest sample: linear below one sample (so 0 is
    the newest sample itself), 4-point Lagrange above. */
float readDelay (const std::vector<float>& line, int mask, int write, float delay) noexcept
{
    const int i = (int) delay;
    const float f = delay - (float) i;
    auto at = [&] (int back) { return line[(size_t) ((write - back) & mask)]; };
    if (i < 1)
        return at (0) + f * (at (1) - at (0));
    const float xm1 = at (i - 1), x0 = at (i), x1 = at (i + 1), x2 = at (i + 2);
    return xm1 * (-f * (f - 1.0f) * (f - 2.0f) / 6.0f) + x0 * ((f + 1.0f) * (f - 1.0f) * (f - 2.0f) / 2.0f)
         + x1 * (-(f + 1.0f) * f * (f - 2.0f) / 2.0f) + x2 * ((f + 1.0f) * f * (f - 1.0f) / 6.0f);
}

/** The cookbook band-pass with 0 dB at its centre. */
void bandPass (dsp::Biquad& s, double sr, double hz, double q) noexcept
{
    const double w0 = juce::MathConstants<double>::twoPi * std::min (hz, 0.49 * sr) / sr;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    s.b0 = alpha / a0;
    s.b1 = 0.0;
    s.b2 = -alpha / a0;
    s.a1 = -2.0 * std::cos (w0) / a0;
    s.a2 = (1.0 - alpha) / a0;
}

/** One chunk of the blend: cab B run, aligned, levelled, matched, panned and faded against cab A. */
void mix (VornProcessor& p, const dsp::DualCabSettings& s, float* left, float* right, int n) noexcept
{
    auto& b = p.cabB;
    const double rate = b.rate;
    b.readAnalysis (b.seen); // a result being written right now is taken next chunk
    const auto& a = b.seen;

    float* in = b.input.getWritePointer (0);
    juce::FloatVectorOperations::copy (in, p.dryBuffer.getReadPointer (0), n);

    // One mic at its defaults runs the cheap mono path; after any other setting the full path
    // keeps running for a quarter second, so a return to the defaults never clicks.
    const bool simple = s.bMic1On && ! s.bMic2On && ! s.bMic1Invert && ! s.bMic2Invert && s.bMic1AlignMs == 0.0f
                     && s.bMic2AlignMs == 0.0f;
    if (! simple)
    {
        b.settling = true;
        b.settleCount = 0;
    }
    const bool full = ! simple || b.settling;
    if (simple && b.settling)
    {
        if (b.settleCount >= (int) (0.25 * rate / std::max (n, 1)))
            b.settling = false;
        ++b.settleCount;
    }
    float* scratch = b.right.getWritePointer (0);
    if (! full)
    {
        const bool micOn[2] { true, false };
        const float levels[2] { s.bMic1LevelDb, 0.0f };
        const float positions[2] { s.bPos, 0.0f };
        const bool irOn[2] { s.bIrOn, false };
        b.cab.process (in, n, micOn, levels, positions, irOn, 0.0f, scratch, false, nullptr);
    }
    else
    {
        const bool micOn[2] { s.bMic1On, s.bMic2On };
        const float levels[2] { s.bMic1LevelDb, s.bMic2LevelDb };
        const float positions[2] { s.bPos, s.bMic2Pos };
        const bool irOn[2] { s.bIrOn, s.bMic2IrOn };
        const float micBlend = s.bMic1On && s.bMic2On ? juce::jlimit (0.0f, 1.0f, s.bMicBlend)
                                                      : (s.bMic2On ? 1.0f : 0.0f);
        dsp::CabSim::MicExtras extras;
        extras.invert[0] = s.bMic1Invert;
        extras.invert[1] = s.bMic2Invert;
        extras.alignMs[0] = s.bMic1AlignMs;
        extras.alignMs[1] = s.bMic2AlignMs;
        extras.timeAligned = true;
        b.cab.process (in, n, micOn, levels, positions, irOn, micBlend, scratch, false, &extras);
    }

    // Alignment: the player's offset within 3 ms plus the comparison's, within 6 ms.
    const float autoMs = s.autoAlign && a.valid ? (float) (a.alignSamples * 1000.0 / rate) : 0.0f;
    const float alignMs = juce::jlimit (-6.0f, 6.0f, juce::jlimit (-3.0f, 3.0f, s.bAlignMs) + autoMs);
    b.alignSamples.setTargetValue ((float) (alignMs * 0.001 * rate));

    // Gains, blend, polarity, pans and width.
    const float gA = gainOfDb (s.aLevelDb);
    float gB = gainOfDb (s.bLevelDb);
    if (s.autoLevel && a.valid)
        gB *= a.levelGain;
    const float beta = juce::jlimit (0.0f, 1.0f, s.blend);
    const float sign = s.bInvert ? -1.0f : 1.0f;
    if (b.fade <= 0.0f)
    {
        // Nothing of cab B is heard yet: its polarity is taken as it stands, with no ramp and
        // no freeze of the match, so a cab B switched on inverted starts at its own level.
        b.lastSign = sign;
        b.polarity.setCurrentAndTargetValue (sign);
    }
    if (sign != b.lastSign)
    {
        b.freezeLeft = (int) (0.5 * rate);
        b.lastSign = sign;
    }
    b.blend.setTargetValue (beta);
    b.gainA.setTargetValue (gA);
    b.gainB.setTargetValue (gB);
    b.polarity.setTargetValue (sign);
    b.panB.setTargetValue (s.bPan);
    b.panA.setTargetValue (s.aPan);
    b.width.setTargetValue (s.stereo ? 1.0f : 0.0f);

    // Loudness match of the blend to cab A alone, and the low band of the louder cabinet.
    float match = 1.0f, low = 1.0f;
    const float sigma = s.aInvert != s.bInvert ? -1.0f : 1.0f;
    const double ob = 1.0 - beta, wb = beta;
    if (s.loudnessMatch && a.valid)
    {
        const double D = ob * ob * gA * gA * a.energyA + wb * wb * gB * gB * a.energyB
                       + 2.0 * sigma * wb * ob * gA * gB * a.crossAB;
        match = D > 1e-12 ? (float) juce::jlimit (0.25, 4.0, std::sqrt (a.energyA / D)) : 1.0f;
    }
    if (s.aInvert == s.bInvert && a.valid && beta > 0.0f && beta < 1.0f)
    {
        const double DL = ob * ob * gA * gA * a.lowEnergyA + wb * wb * gB * gB * a.lowEnergyB
                        + 2.0 * sigma * wb * ob * gA * gB * a.lowCross;
        double rA = 1.0, rB = 1.0;
        if (s.loudnessMatch)
        {
            const double eB = (double) gB * gB * a.energyB;
            rB = eB <= 1e-12 ? 1.0 : juce::jlimit (0.0625, 16.0, a.energyA / eB);
            rA = a.energyA / std::max ((double) gA * gA * a.energyA, 1e-12);
        }
        if (DL > 1e-12)
        {
            const double louder = std::max (rB * gB * gB * a.lowEnergyB, rA * gA * gA * a.lowEnergyA);
            low = (float) juce::jlimit (1.0, 2.0, std::sqrt (1.035 * louder / (DL * (double) match * match)));
        }
    }
    // The blend's loudness against cab A alone (trace 1, taken back out before the cabinet's
    // own loudness match, so that match never chases the blend) and the level the two cabinets
    // bring in as the blend weights them (trace 2, after the match: cab B's peak factor, which
    // the output's level ceiling answers). Both belong to the match: 1 while it is off.
    float loud = 1.0f, peak = 1.0f;
    if (s.loudnessMatch && a.valid)
    {
        // Pink weighting hears the lows as the ear does; the match above only 200 Hz - 5 kHz.
        const double DP = ob * ob * gA * gA * a.pinkEnergyA + wb * wb * gB * gB * a.pinkEnergyB
                        + 2.0 * sigma * wb * ob * gA * gB * a.pinkCross;
        if (DP > 1e-12 && a.pinkEnergyA > 1e-12)
            loud = (float) juce::jlimit (0.25, 4.0, (double) match * std::sqrt (DP / a.pinkEnergyA));
        if (a.energyA > 1e-12)
        {
            const double levelB = gB * std::sqrt (std::max (0.0, (double) a.energyB) / a.energyA);
            peak = (float) juce::jlimit (0.5, 2.0, ob * gA + wb * levelB);
        }
    }
    if (b.freezeLeft > 0)
        b.freezeLeft -= n; // a polarity flip passes through a null the match must not chase
    else
    {
        b.matchFactor.setTargetValue (match);
        b.lowFactor.setTargetValue (low);
        b.loudness.setTargetValue (loud);
        b.peakFactor.setTargetValue (peak);
        b.m = match;
    }

    const float fadeStep = (s.on ? 1.0f : -1.0f) / (float) (0.02 * rate);
    const double shelfHz = std::min (300.0, 0.49 * rate);
    auto& lineA0 = b.lines[0];
    auto& lineA1 = b.lines[1];
    auto& lineB = b.lines[2];
    const float maxDelay = (float) (b.lineMask + 1 - 4);
    for (int i = 0; i < n; ++i)
    {
        const int w = b.lineWrite;
        lineA0[(size_t) w] = left[i];
        lineA1[(size_t) w] = right[i];
        lineB[(size_t) w] = in[i];
        const float align = juce::jlimit (-maxDelay, maxDelay, b.alignSamples.getNextValue());
        const float dA = align < 0.0f ? -align : 0.0f, dB = align > 0.0f ? align : 0.0f;
        const float al = readDelay (lineA0, b.lineMask, w, dA);
        const float ar = readDelay (lineA1, b.lineMask, w, dA);
        const float bs = readDelay (lineB, b.lineMask, w, dB);
        b.lineWrite = (w + 1) & b.lineMask;

        const float bt = b.blend.getNextValue(), ga = b.gainA.getNextValue(), gb = b.gainB.getNextValue();
        const float pB = b.panB.getNextValue(), pA = b.panA.getNextValue(), wd = b.width.getNextValue();
        const float mf = b.matchFactor.getNextValue(), lf = b.lowFactor.getNextValue();
        const float pk = b.peakFactor.getNextValue(), g = b.loudness.getNextValue();
        float sg = b.polarity.getNextValue();
        if (std::abs (sg) < 1.0f)
        {
            // A flip passes through 0 on an S-curve instead of a straight line.
            const float f = (1.0f - sg) * 0.5f;
            sg = 1.0f - 2.0f * f * f * (3.0f - 2.0f * f);
        }

        const double bv = (double) bs * gb * sg * bt;
        double lo = bv, hi = bv;
        for (auto& section : b.split[0])
            lo = section.process (lo);
        for (auto& section : b.split[1])
            hi = section.process (hi);
        const float bL = (float) (bv + wd * (lo + hi * (1.0 - pB) - bv));
        const float bR = (float) (bv + wd * (lo + hi * (1.0 + pB) - bv));
        const float aL = (1.0f - wd * pA) * ga * (1.0f - bt) * al;
        const float aR = (1.0f + wd * pA) * ga * (1.0f - bt) * ar;

        // What the output analysis reads: cab A alone against the blend before its match.
        const float sumL = aL + bL, sumR = aR + bR;
        b.q1 = std::max (b.q1 * b.peakDecay, std::max (std::abs (left[i]), std::abs (right[i])));
        b.q2 = std::max (b.q2 * b.peakDecay, std::max (std::abs (sumL), std::abs (sumR)));
        b.w1 += b.powerCoef * (0.5 * ((double) left[i] * left[i] + (double) right[i] * right[i]) - b.w1);
        b.w2 += b.powerCoef * (0.5 * ((double) sumL * sumL + (double) sumR * sumR) - b.w2);

        if (--b.shelfCountdown <= 0)
        {
            b.shelfCountdown = 32;
            if (std::abs (lf - b.shelfGain) > 1.0e-4f)
            {
                const double dB = std::max (-100.0, 20.0 * std::log10 (std::max (lf, 1.0e-6f)));
                for (auto& sh : b.shelf)
                    sh.lowShelf (rate, shelfHz, dB, 0.8);
                b.shelfGain = lf;
            }
        }
        const float mixL = (float) b.shelf[0].process ((double) (sumL * mf));
        const float mixR = (float) b.shelf[1].process ((double) (sumR * mf));

        b.fade = juce::jlimit (0.0f, 1.0f, b.fade + fadeStep);
        const float v = b.fade * b.fade * (3.0f - 2.0f * b.fade);
        left[i] += (mixL - left[i]) * v;
        right[i] += (mixR - right[i]) * v;
        b.trace1[(size_t) i] = 1.0f + (g - 1.0f) * v;
        b.trace2[(size_t) i] = 1.0f + (pk - 1.0f) * v;
    }
    b.mixed = true;

    // Faded out: everything of cab B starts clean at the next fade-in.
    if (b.fade <= 0.0f)
        b.clearMix();
}
} // namespace

void DualCabStage::run (VornProcessor& p, float* left, float* right, int n) noexcept
{
    auto& b = p.cabB;
    p.dualCabOn = false;
    b.mixed = false;
    if (p.raw (rp::cabBOn) <= 0.5f && b.fade <= 0.0f)
        return;

    const auto s = p.dualCabSettings();
    if ((s.on || b.fade > 0.0f) && n <= b.maxBlock && n <= (int) b.trace1.size())
        mix (p, s, left, right, n);

    p.dualCabOn = true;
    if (s.on)
    {
        // A louder blend peak lowers the level target at once, never raises it.
        const float c = std::max (b.peakFactor.getCurrentValue(), 1.0f);
        if (p.dualGainCeiling < c)
        {
            p.dualGainTarget *= p.dualGainCeiling / c;
            p.dualGainCeiling = c;
        }
    }
    else
        p.dualGainCeiling = 1.0f;
    p.dualCabBOn = s.on;
    p.dualCabMatch = s.loudnessMatch;
    p.dualGainCoef = (float) (1.0 - std::exp (-1.0 / (0.02 * p.sampleRate)));
}

void DualCabStage::beforeMatch (VornProcessor& p, float* left, float* right, int n) noexcept
{
    if (! p.cabB.mixed)
        return;
    const float* t = p.cabB.trace1.data();
    for (int i = 0; i < n; ++i)
    {
        left[i] /= t[i];
        right[i] /= t[i];
    }
}

void DualCabStage::afterMatch (VornProcessor& p, float* left, float* right, int n) noexcept
{
    if (! p.dualCabOn)
        return;
    const bool traced = p.cabB.mixed;
    const float* t = p.cabB.trace2.data();
    const double alpha = 1.0 - std::exp (-1.0 / (1.5 * p.sampleRate));
    for (int i = 0; i < n; ++i)
    {
        p.dualGainNow += (p.dualGainTarget - p.dualGainNow) * p.dualGainCoef;
        if (std::abs (p.dualGainTarget - p.dualGainNow) <= 1.0e-6f)
            p.dualGainNow = p.dualGainTarget;
        const float g = p.dualGainNow * (traced ? t[i] : 1.0f);
        left[i] *= g;
        right[i] *= g;
        for (int k = 0; k < 8; ++k)
        {
            const float yl = (float) p.dualCabBands[0][k].process ((double) left[i]);
            const float yr = (float) p.dualCabBands[1][k].process ((double) right[i]);
            p.bandPower[(size_t) k] += (0.5 * ((double) yl * yl + (double) yr * yr) - p.bandPower[(size_t) k]) * alpha;
        }
    }
}

void DualCabStage::prepare (VornProcessor& p) noexcept
{
    for (auto& bank : p.dualCabBands)
        for (int k = 0; k < 8; ++k)
        {
            bandPass (bank[k], p.sampleRate, dsp::DualCab::kBandHz[k], 1.414);
            bank[k].reset();
        }
    p.bandPower.fill (0.0);
    p.dualCabOutPower.fill (0.0);
    p.dualGainNow = 1.0f;
    p.dualGainTarget = 1.0f;
    p.dualGainCeiling = 1.0f;
    p.dualCabPeak = 0.0f;
    p.dualCabMatch = false;
    p.dualCabMeasureLeft = 0;
    p.dualCabMeasurePeak = 0.0f;
    p.dualCabMeasuring = false;
    p.dualCabActive = false;
    p.dualCabOn = false;
}

dsp::DualCabSettings VornProcessor::dualCabSettings() const noexcept
{
    using S = dsp::DualCabSettings;
    S::Params params {};
    for (int i = 0; i < S::numParams; ++i)
        params[(size_t) i] = rawParams[(size_t) DualCabStage::kSettingSlots[i]];
    return S::read (params, cabMirrorA.load (std::memory_order_relaxed));
}

} // namespace vorn
