#include "FormantKeep.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
} // namespace

void FormantKeep::designPeak (Section& s, double sr, double f, double dB) noexcept
{
    const double a = std::pow (10.0, dB / 40.0);
    const double w0 = 2.0 * kPi * f / sr;
    const double alpha = std::sin (w0) / 2.82;
    const double a0 = 1.0 + alpha / a;
    s.b0 = (1.0 + alpha * a) / a0;
    s.b1 = -2.0 * std::cos (w0) / a0;
    s.b2 = (1.0 - alpha * a) / a0;
    s.a1 = s.b1;
    s.a2 = (1.0 - alpha / a) / a0;
}

void FormantKeep::prepare (double sr) noexcept
{
    sampleRate = sr;
    for (int k = 0; k < kBands; ++k)
    {
        bandHz[k] = 62.5 * std::pow (2.0, k);
        // Four periods of the band centre, at least 4 ms: enough to see a low band's level
        // without smearing a note's attack.
        bandCoef[k] = std::exp (-1.0 / (std::max (4.0 / bandHz[k], 0.004) * sr));

        // Band-pass with 0 dB peak gain, Q about 1.41 (one octave between the -3 dB points).
        const double w0 = 2.0 * kPi * bandHz[k] / sr;
        const double alpha = std::sin (w0) / 2.82;
        const double a0 = 1.0 + alpha;
        for (auto* bank : { &referenceBank, &shiftedBank })
        {
            auto& s = (*bank)[(size_t) k];
            s = Section {};
            s.b0 = alpha / a0;
            s.b1 = 0.0;
            s.b2 = -alpha / a0;
            s.a1 = -2.0 * std::cos (w0) / a0;
            s.a2 = (1.0 - alpha) / a0;
        }
    }
    // The band gains are updated once per 16 samples: a 20 ms smoother at that rate.
    updateCoef = std::exp (-1.0 / (sr * 0.02 * 0.0625));
    peakRelease = std::exp (-1.0 / (0.3 * sr));
    gainRecovery = std::exp (-1.0 / (0.004 * sr));
    clearCorrection();
    fresh = false;
}

void FormantKeep::clearCorrection() noexcept
{
    for (int k = 0; k < kBands; ++k)
    {
        auto& s = correctionEq[(size_t) k];
        s = Section {};
        designPeak (s, sampleRate, bandHz[k] > 0.0 ? bandHz[k] : 62.5 * std::pow (2.0, k), 0.0);
    }
    counter = 0;
    refPeak = 0.0;
    delayRing.fill (0.0f);
    writeIndex = 0;
    outGain = 1.0;
}

void FormantKeep::setDelay (int samples) noexcept
{
    delay = std::clamp (samples, 0, kRing - 1);
}

void FormantKeep::clearBands() noexcept
{
    for (auto* bank : { &referenceBank, &shiftedBank })
        for (auto& s : *bank)
            s.s1 = s.s2 = 0.0;
    for (int k = 0; k < kBands; ++k)
        refE1[k] = refE2[k] = shiftE1[k] = shiftE2[k] = gain1[k] = gain2[k] = 0.0;
    clearCorrection();
}

double FormantKeep::process (double x, double y) noexcept
{
    if (! fresh)
    {
        clearBands();
        fresh = true;
    }

    // The unshifted reference, delayed by the shifter's latency so both describe the same note.
    delayRing[(size_t) writeIndex] = (float) x;
    const double d = delayRing[(size_t) ((writeIndex - delay) & (kRing - 1))];
    writeIndex = (writeIndex + 1) & (kRing - 1);
    const double ad = std::abs (d);
    refPeak = ad > refPeak ? ad : refPeak * peakRelease;

    for (int k = 0; k < kBands; ++k)
    {
        const double c = bandCoef[k];
        const double a = referenceBank[(size_t) k].process (d);
        const double b = shiftedBank[(size_t) k].process (y);
        const double a2 = a * a, b2 = b * b;
        refE1[k] = a2 + c * (refE1[k] - a2);
        refE2[k] = refE1[k] + c * (refE2[k] - refE1[k]);
        shiftE1[k] = b2 + c * (shiftE1[k] - b2);
        shiftE2[k] = shiftE1[k] + c * (shiftE2[k] - shiftE1[k]);
    }

    if (++counter >= 16)
    {
        counter = 0;
        double sumRef = 1e-20, sumShift = 1e-20;
        for (int k = 0; k < kBands; ++k)
        {
            sumRef += refE2[k];
            sumShift += shiftE2[k];
        }
        for (int k = 0; k < kBands; ++k)
        {
            double target = off[k];
            if (k >= 3)
            {
                const double shareRef = refE2[k] / sumRef + 1e-9;
                const double shareShift = shiftE2[k] / sumShift + 1e-9;
                const double diff = std::clamp (10.0 * std::log10 (shareRef / shareShift), -12.0, 12.0);
                // A band the shifted signal has (almost) nothing in is never boosted: that would
                // only lift noise and splice products.
                const double correction = (diff > 0.0 && shareShift < 1e-4) ? 0.0 : 0.7 * diff;
                target = correction + off[k];
            }
            gain1[k] = target + updateCoef * (gain1[k] - target);
            gain2[k] = gain1[k] + updateCoef * (gain2[k] - gain1[k]);
            designPeak (correctionEq[(size_t) k], sampleRate, bandHz[k], gain2[k]);
        }
    }

    double z = y;
    for (auto& s : correctionEq)
        z = s.process (z);

    // Level guard: never above 1.4 times the input's recent peak; recovers over about 4 ms.
    const double limit = 1.4 * refPeak + 1e-6;
    outGain = std::min (limit / std::max (std::abs (z), 1e-12), 1.0 - gainRecovery * (1.0 - outGain));
    return z * outGain;
}

} // namespace vorn::dsp
