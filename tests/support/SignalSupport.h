#pragma once

// Small signals and measurements shared by the equaliser and doubler tests: noise, a plucked-
// string DI, impulse-response spectra, section responses and K-weighted loudness.

#include "dsp/core/Biquad.h"
#include "dsp/core/RadixTwoFft.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace vorntest
{

constexpr double kPi = 3.14159265358979323846;

/** n samples of a sine at hz, sampled at sr, peak amp. */
inline std::vector<float> sineWave (double hz, double sr, size_t n, float amp)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amp * (float) std::sin (2.0 * kPi * hz * (double) i / sr);
    return v;
}

/** Frequency in Hz of x[from..] from its first and last upward zero crossings (interpolated);
    0 when fewer than two are found. */
inline double crossingHz (const std::vector<float>& x, size_t from, double sr)
{
    double first = -1.0, last = -1.0;
    int cycles = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++cycles;
            last = t;
        }
    return cycles > 0 ? sr * cycles / (last - first) : 0.0;
}

/** A played DI: plucked strings (Karplus-Strong) from a seven-string's low B up, single notes
    and a strum, each note ringing into the next, at about -12 dBFS peaks. */
inline std::vector<float> pluckedDi (double sr, double seconds, unsigned seed = 7)
{
    const size_t total = (size_t) (seconds * sr);
    std::vector<float> out (total, 0.0f);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    const double notes[] = { 61.74, 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 61.74, 123.47 };
    const double noteSeconds = 0.45;
    size_t start = 0;
    for (int k = 0; start < total; ++k)
    {
        const double f0 = notes[k % (int) (sizeof (notes) / sizeof (notes[0]))];
        const int period = std::max (2, (int) std::lround (sr / f0));
        std::vector<float> loop ((size_t) period);
        float prev = 0.0f;
        for (auto& s : loop)
        {
            // A pick's burst: noise, softened by a one-pole low-pass.
            prev = 0.6f * prev + 0.4f * dist (rng);
            s = prev;
        }
        const size_t length = std::min (total - start, (size_t) (2.5 * sr));
        size_t idx = 0;
        for (size_t i = 0; i < length; ++i)
        {
            const size_t next = (idx + 1) % (size_t) period;
            const float y = loop[idx];
            loop[idx] = 0.996f * 0.5f * (loop[idx] + loop[next]);
            idx = next;
            out[start + i] += 0.3f * y;
        }
        start += (size_t) (noteSeconds * sr);
    }
    return out;
}

/** |H(e^jw)| in dB of a double-precision section at f Hz. */
inline double sectionDb (const vorn::dsp::Biquad& s, double sr, double f)
{
    const auto zi = std::polar (1.0, -2.0 * kPi * f / sr);
    return 20.0 * std::log10 (std::abs ((s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi)));
}

/** The same for float coefficients b0, b1, b2, a1, a2. */
inline double sectionDb (double b0, double b1, double b2, double a1, double a2, double sr, double f)
{
    const auto zi = std::polar (1.0, -2.0 * kPi * f / sr);
    return 20.0 * std::log10 (std::abs ((b0 + b1 * zi + b2 * zi * zi) / (1.0 + a1 * zi + a2 * zi * zi)));
}

/** Magnitude spectrum (dB) of a real signal, zero-padded or cut to 2^order points; bin k is at
    k sr / 2^order Hz. */
inline std::vector<double> spectrumDb (const std::vector<float>& x, int order)
{
    vorn::dsp::RadixTwoFft fft;
    fft.prepare (order);
    const size_t size = (size_t) fft.getSize();
    std::vector<std::complex<float>> in (size), out (size);
    for (size_t i = 0; i < size && i < x.size(); ++i)
        in[i] = x[i];
    fft.perform (in.data(), out.data());
    std::vector<double> db (size / 2 + 1);
    for (size_t k = 0; k < db.size(); ++k)
        db[k] = 20.0 * std::log10 (std::abs (std::complex<double> (out[k])) + 1e-30);
    return db;
}

/** The response at exactly f Hz of a finite impulse response, in dB (direct DFT). */
inline double impulseResponseDb (const std::vector<float>& h, double sr, double f)
{
    std::complex<double> acc = 0.0;
    const double w = -2.0 * kPi * f / sr;
    for (size_t n = 0; n < h.size(); ++n)
        acc += (double) h[n] * std::polar (1.0, w * (double) n);
    return 20.0 * std::log10 (std::abs (acc));
}

/** Mean K-weighted power of one channel at 48 kHz (the ITU-R BS.1770 filter table), from
    sample `from` on; the filters run over the whole signal. */
inline double kWeightedPower48k (const std::vector<float>& x, size_t from)
{
    vorn::dsp::Biquad shelf, hp;
    shelf.b0 = 1.53512485958697;
    shelf.b1 = -2.69169618940638;
    shelf.b2 = 1.19839281085285;
    shelf.a1 = -1.69065929318241;
    shelf.a2 = 0.73248077421585;
    hp.b0 = 1.0;
    hp.b1 = -2.0;
    hp.b2 = 1.0;
    hp.a1 = -1.99004745483398;
    hp.a2 = 0.99007225036621;
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double y = hp.process (shelf.process (x[i]));
        if (i >= from)
            sum += y * y;
    }
    return sum / (double) (x.size() - from);
}

/** K-weighted loudness of a stereo pair (sum of the channels' powers), in dB. */
inline double kLoudnessDb48k (const std::vector<float>& l, const std::vector<float>& r, size_t from)
{
    return 10.0 * std::log10 (kWeightedPower48k (l, from) + kWeightedPower48k (r, from));
}

/** Amplitude of the component at hz in x[from..to) (a long window of whole-ish cycles). */
inline double toneAmplitude (const std::vector<float>& x, size_t from, size_t to, double hz, double sr)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        re += x[i] * std::cos (2.0 * kPi * hz * (double) i / sr);
        im += x[i] * std::sin (2.0 * kPi * hz * (double) i / sr);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}

/** |x| above 8 kHz: a fourth-order Butterworth high-pass at sr run over the whole signal. A
    click is heard there; a guitar note and most of what the effects make of it are not. */
inline std::vector<float> highBandMagnitude (const std::vector<float>& x, double sr)
{
    vorn::dsp::Biquad a, b;
    a.highPass (sr, 8000.0, 0.5411961);
    b.highPass (sr, 8000.0, 1.3065630);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = (float) std::abs (b.process (a.process ((double) x[i])));
    return y;
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
{
    to = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

} // namespace vorntest
