// The spectral helpers of the cabinet's bakes: transforms, magnitude spectra and the pink-weighted loudness.

#include "CabFft.h"

#include "BakeScratch.h"
#include "dsp/core/MathConstants.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

// Doubles up from 1, so 800 gives 1024 while an exact power such as 8192 comes back unchanged.
int nextPowerOfTwoAtLeast (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// |X[k]| for k = 0 .. n/2 of x zero-padded to n points (n a power of two).
std::vector<float> magnitudes (const float* x, int length, int n)
{
    const int order = juce::roundToInt (std::log2 ((double) n));
    // The transform works in place and needs room for 2n floats, although only the first n are
    // input; the zeros also pad a short x.
    std::vector<float> data ((size_t) n * 2, 0.0f);
    std::copy (x, x + std::min (length, n), data.begin());
    bakeScratch().fft (order).performFrequencyOnlyForwardTransform (data.data(), true);
    data.resize ((size_t) n / 2 + 1);
    return data;
}

// Single-precision real FFT of x zero-padded to 2^order points into `data`; bins 0..n/2
// interleaved re, im.
void realSpectrum (int order, const std::vector<double>& x, std::vector<float>& data)
{
    const size_t n = (size_t) 1 << order;
    data.assign (n * 2, 0.0f);
    const size_t len = std::min (x.size(), n);
    for (size_t i = 0; i < len; ++i)
        data[i] = (float) x[i];
    bakeScratch().fft (order).performRealOnlyForwardTransform (data.data(), true);
}

void cfft (std::vector<std::complex<double>>& v, bool inverse)
{
    const size_t n = v.size();
    if (n <= 1)
        return;

    // Bit-reversal reordering: j counts in step with i but carries from the top bit down, so for n
    // = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges each pair once instead
    // of undoing it.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (v[i], v[j]);
    }

    // Each pass joins neighbouring transforms of len / 2 points into one of len, which relies on
    // the reordering above.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * kPi / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto a = v[i + k];
                const auto b = v[i + k + len / 2] * w;
                v[i + k] = a + b;
                v[i + k + len / 2] = a - b;
                w *= step;
            }
        }
    }

    if (inverse)
        for (auto& c : v)
            c /= (double) n;
}

double pinkOf (const std::vector<double>& x, double sampleRate)
{
    const int size = nextPowerOfTwoAtLeast (std::max ((int) x.size() * 2, 8192));
    // This overwrites the calling thread's first scratch spectrum, so a caller must not keep data
    // there across the call.
    auto& spectrum = bakeScratch().spectrum[0];
    realSpectrum (juce::roundToInt (std::log2 ((double) size)), x, spectrum);

    double weight = 0.0, power = 0.0;
    // Starting above bin 0 keeps 1 / f finite.
    for (int j = 1; j < size / 2; ++j)
    {
        const double f = sampleRate * (double) j / (double) size;
        if (f < 80.0 || f > 5000.0)
            continue;
        const double re = spectrum[(size_t) j * 2], im = spectrum[(size_t) j * 2 + 1];
        const float magnitude = (float) std::sqrt (re * re + im * im);
        weight += 1.0 / f;
        power += (double) magnitude * (double) magnitude / f;
    }
    // Dividing by the summed weights gives a mean power per bin: a unit impulse, with magnitude 1
    // everywhere, measures 1 at any transform size.
    return weight > 0.0 ? power / weight : 0.0;
}

} // namespace vorn::dsp
