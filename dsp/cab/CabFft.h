// The spectral helpers of the cabinet's bakes: transforms, magnitude spectra and the pink-weighted loudness.
#pragma once

#include <complex>
#include <vector>

namespace vorn::dsp
{

/** The smallest power of two not below n (1 for n of 1 or less). */
int nextPowerOfTwoAtLeast (int n);

/** |X[k]| for k = 0 .. n/2 of x zero-padded to n points (n a power of two). */
std::vector<float> magnitudes (const float* x, int length, int n);

/** Single-precision real FFT of x zero-padded to 2^order points into `data`; bins 0..n/2
    interleaved re, im. */
void realSpectrum (int order, const std::vector<double>& x, std::vector<float>& data);

/** In-place radix-2 complex FFT in double precision (v.size() a power of two); the inverse
    divides by the size. Sizes 0 and 1 are left alone. */
void cfft (std::vector<std::complex<double>>& v, bool inverse);

/** Pink-weighted power of x over 80 Hz .. 5 kHz (each bin weighted by 1/f); 0 when no bin
    falls in that band. The loudness measure of the tone bakes. */
double pinkOf (const std::vector<double>& x, double sampleRate);

} // namespace vorn::dsp
