#include "TimeStretch.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vorn::dsp
{
namespace
{
using Complex = std::complex<float>;
} // namespace

void TimeStretch::prepare()
{
    fft.prepare (11);
    hannWindow.resize ((size_t) kSize);
    for (int i = 0; i < kSize; ++i)
        hannWindow[(size_t) i] = (float) (0.5 - 0.5 * std::cos (kTwoPi * i / kSize));
    fftWork.assign ((size_t) (2 * kSize + 8), 0.0f);   // a little room: the split half spectra take 2 kBins
    fftOut.assign ((size_t) (2 * kSize), 0.0f);
    binMagnitude.assign ((size_t) kBins, 0.0f);
    binPhase.assign ((size_t) kBins, Complex (1.0f, 0.0f));
    olaL.assign ((size_t) kRing, 0.0f);
    olaR.assign ((size_t) kRing, 0.0f);
    prevPhaseL.assign ((size_t) kBins, Complex (1.0f, 0.0f));
    prevPhaseR.assign ((size_t) kBins, Complex (1.0f, 0.0f));
    synthPhaseL.assign ((size_t) kBins, Complex (1.0f, 0.0f));
    synthPhaseR.assign ((size_t) kBins, Complex (1.0f, 0.0f));
    peakTurn.assign ((size_t) kBins, Complex (1.0f, 0.0f));
    peaks.clear();
    peaks.reserve ((size_t) kSize);
    reset();
}

void TimeStretch::reset() noexcept
{
    std::fill (olaL.begin(), olaL.end(), 0.0f);
    std::fill (olaR.begin(), olaR.end(), 0.0f);
    std::fill (prevPhaseL.begin(), prevPhaseL.end(), Complex (1.0f, 0.0f));
    std::fill (prevPhaseR.begin(), prevPhaseR.end(), Complex (1.0f, 0.0f));
    readIndex = available = 0;
    firstFrame = true;
}

void TimeStretch::resynthesise (Complex* spec, std::vector<Complex>& prev, std::vector<Complex>& synth,
                                double rate) noexcept
{
    float* m = binMagnitude.data();
    Complex* ph = binPhase.data();
    for (int k = 0; k < kBins; ++k)
    {
        const float re = spec[k].real(), im = spec[k].imag();
        m[k] = std::sqrt (re * re + im * im);
        ph[k] = m[k] > 0.0f ? Complex (re / m[k], im / m[k]) : Complex (1.0f, 0.0f);   // atan2 (0, 0) = 0
    }

    peaks.clear();
    for (int k = 2; k <= kBins - 4; ++k)
        if (m[k] > m[k - 1] && m[k] >= m[k + 1] && m[k] > m[k - 2] && m[k] >= m[k + 2])
            peaks.push_back (k);

    if (firstFrame || peaks.empty())
        std::copy (ph, ph + kBins, synth.begin());
    else
    {
        // Peaks advance by their measured frequency over the synthesis hop...
        const double ha = kHop * rate;
        for (size_t j = 0; j < peaks.size(); ++j)
        {
            const int k = peaks[j];
            const double omega = kTwoPi * k / kSize;
            const Complex step = ph[k] * std::conj (prev[(size_t) k]);   // this phase minus the last
            double d = std::atan2 ((double) step.imag(), (double) step.real()) - omega * ha;
            d -= kTwoPi * std::round (d / kTwoPi);
            const float advance = (float) std::remainder (kHop * (omega + d / ha), kTwoPi);
            Complex s = synth[(size_t) k] * Complex (std::cos (advance), std::sin (advance));
            s *= 1.0f / std::sqrt (std::norm (s));   // stays a unit phasor over any number of frames
            synth[(size_t) k] = s;
            peakTurn[j] = s * std::conj (ph[k]);
        }
        // ...and every other bin keeps its phase relation to the nearest peak (identity locking).
        size_t j = 0;
        for (int i = 0; i < kBins; ++i)
        {
            while (j + 1 < peaks.size() && std::abs (peaks[j + 1] - i) < std::abs (peaks[j] - i))
                ++j;
            if (i != peaks[j])
                synth[(size_t) i] = ph[i] * peakTurn[j];
        }
    }

    std::copy (ph, ph + kBins, prev.begin());
    for (int k = 0; k < kBins; ++k)
        spec[k] = m[k] * synth[(size_t) k];
}

void TimeStretch::frame (const juce::AudioBuffer<float>& track, double pos, double rate) noexcept
{
    const int channels = track.getNumChannels();
    const int length = track.getNumSamples();
    if (channels <= 0)
        return;
    const float* srcL = track.getReadPointer (0);
    const float* srcR = track.getReadPointer (std::min (1, channels - 1));
    const int p = (int) pos;

    auto* z = reinterpret_cast<Complex*> (fftWork.data());
    for (int l = 0; l < kSize; ++l)
    {
        const int at = p + l;
        const bool inside = at >= 0 && at < length;
        const float w = hannWindow[(size_t) l];
        z[l] = { inside ? srcL[at] * w : 0.0f, inside ? srcR[at] * w : 0.0f };
    }
    auto* spectrum = reinterpret_cast<Complex*> (fftOut.data());
    fft.perform (z, spectrum);

    // Split the packed transform into the two channels' half spectra (left into z[0..kBins),
    // right into z[kBins..2 kBins)), which are free now.
    Complex* left = z;
    Complex* right = z + kBins;
    for (int k = 0; k < kBins; ++k)
    {
        const Complex a = spectrum[k];
        const Complex b = std::conj (spectrum[(kSize - k) & (kSize - 1)]);
        left[k] = 0.5f * (a + b);
        right[k] = Complex (0.0f, -0.5f) * (a - b);
    }

    resynthesise (left, prevPhaseL, synthPhaseL, rate);
    resynthesise (right, prevPhaseR, synthPhaseR, rate);

    // Pack both real outputs into one inverse transform; DC and Nyquist keep only their real
    // parts, as a real inverse transform would.
    spectrum[0] = { left[0].real(), right[0].real() };
    spectrum[kSize / 2] = { left[kSize / 2].real(), right[kSize / 2].real() };
    for (int k = 1; k < kSize / 2; ++k)
    {
        const Complex l = left[k], r = right[k];
        spectrum[k] = l + Complex (-r.imag(), r.real());
        const Complex lc = std::conj (l), rc = std::conj (r);
        spectrum[kSize - k] = lc + Complex (-rc.imag(), rc.real());
    }
    // The inverse transform as the conjugate of the forward one of the conjugate, scaled by
    // 1 / kSize so that forward and back give the input.
    for (int k = 0; k < kSize; ++k)
        spectrum[k] = std::conj (spectrum[k]);
    fft.perform (spectrum, z);
    constexpr float inverseScale = 1.0f / (float) kSize;
    for (int l = 0; l < kSize; ++l)
        z[l] = Complex (z[l].real() * inverseScale, -z[l].imag() * inverseScale);

    // Hann at both ends with four-fold overlap sums to 1.5.
    constexpr float norm = 1.0f / 1.5f;
    for (int l = 0; l < kSize; ++l)
    {
        const auto at = (size_t) ((readIndex + l) & (kRing - 1));
        const float w = hannWindow[(size_t) l] * norm;
        olaL[at] += z[l].real() * w;
        olaR[at] += z[l].imag() * w;
    }
    firstFrame = false;
    available += kHop;
}

} // namespace vorn::dsp
