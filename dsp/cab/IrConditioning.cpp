// IR conditioning: the trim, cut, high-pass, low-resonance taming and loudness gain every loaded IR goes through.

#include "IrConditioning.h"

#include "CabFft.h"
#include "dsp/core/Biquad.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

float conditionIr (juce::AudioBuffer<float>& ir, double rate)
{
    const int n = ir.getNumSamples();
    if (n <= 0 || ir.getNumChannels() < 1)
        return 1.0f;

    // Trim: start at most 4 samples before the peak (the earliest of equal peaks).
    const float* src = ir.getReadPointer (0);
    int peak = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs (src[i]) > std::abs (src[peak]))
            peak = i;
    const int start = std::max (peak - 4, 0);

    // Cut at 300 ms, with a fade of at most 15 ms so the cut does not click.
    const int cutLength = (int) (0.3 * rate);
    const int len = std::min (n - start, cutLength);
    const int L = std::max (len, 8);
    juce::AudioBuffer<float> out (1, L);
    out.clear();
    float* y = out.getWritePointer (0);
    std::copy (src + start, src + start + len, y);
    if (n - start > cutLength)
    {
        const int fadeLen = std::min (len / 4, (int) (0.015 * rate));
        for (int i = 0; i < fadeLen; ++i)
            y[len - 1 - i] *= (float) ((double) i / fadeLen);
    }

    // Low resonance: the loudest of 19 bands from 60 Hz to about 171 Hz against the
    // 400 Hz - 3 kHz level. A boom more than 6 dB above it is cut back, by at most 12 dB.
    double fPeak = 60.0, excess = 0.0;
    {
        const int N = nextPowerOfTwoAtLeast (std::max (2 * L, 16384));
        const auto mag = magnitudes (y, L, N);
        const double B = rate / N;
        auto meanPower = [&mag] (int lo, int hi)
        {
            double sum = 0.0;
            int count = 0;
            for (int k = std::max (lo, 0); k <= hi && k < (int) mag.size(); ++k, ++count)
                sum += (double) mag[(size_t) k] * mag[(size_t) k];
            return sum / std::max (count, 1);
        };
        const double reference = meanPower ((int) (400.0 / B), (int) (3000.0 / B));
        double peakDb = -1e300;
        for (double f = 60.0; f <= 180.0; f *= 1.06)
        {
            const double db = 10.0 * std::log10 (meanPower ((int) (f / 1.12 / B), (int) (f * 1.12 / B)) + 1e-30);
            if (db > peakDb)
            {
                peakDb = db;
                fPeak = f;
            }
        }
        excess = peakDb - 10.0 * std::log10 (reference + 1e-30) - 6.0;
    }

    {
        Biquad highPass;
        highPass.highPass (rate, std::min (60.0, 0.49 * rate), 0.707);
        Biquad cut;
        const bool cutOn = excess > 0.5;
        if (cutOn)
            cut.peak (rate, fPeak, 0.9, -std::min (excess, 12.0));
        for (int i = 0; i < L; ++i)
        {
            float v = (float) highPass.process ((double) y[i]);
            if (cutOn)
                v = (float) cut.process ((double) v);
            y[i] = v;
        }
    }

    // Loudness gain, pink-weighted over 80 Hz - 5 kHz; applied by the audio path, not here.
    float gain = 1.0f;
    {
        const int N2 = nextPowerOfTwoAtLeast (std::max (2 * L, 8192));
        const auto mag = magnitudes (y, L, N2);
        double W = 0.0, P = 0.0;
        for (int k = 1; k < N2 / 2; ++k)
        {
            const double f = (double) k * rate / N2;
            if (f >= 80.0 && f <= 5000.0)
            {
                W += 1.0 / f;
                P += (double) mag[(size_t) k] * mag[(size_t) k] / f;
            }
        }
        if (P > 1e-20)
            gain = (float) juce::jlimit (0.01, 100.0, std::sqrt (W / P));
    }

    ir = std::move (out);
    return gain;
}

} // namespace vorn::dsp
