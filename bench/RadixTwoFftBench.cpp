// Our radix-2 complex FFT against JUCE's FFT (on FFTW in this build) for the sizes our spectral
// units run: 2^11 points (the plate shimmer's octave shift and the song player's time stretch,
// per hop) and 2^13 (the whistle trap's half-size transform, once a hop). Times are per transform, thread
// CPU; "xRadix" on the JUCE rows is how many times faster than ours JUCE's transform is. The
// plate shimmer's octave runs two of the small ones per 512-sample hop (under half a percent of a
// core at 48 kHz), the whistle trap one large one per 8192 samples.

#include "ThreadCpuClock.h"
#include "dsp/core/RadixTwoFft.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <map>
#include <vector>

namespace
{
std::vector<std::complex<float>> testSignal (int size)
{
    std::vector<std::complex<float>> x ((size_t) size);
    for (int n = 0; n < size; ++n)
        x[(size_t) n] = { (float) std::sin (0.013 * n) + 0.25f * (float) std::cos (0.41 * n), (float) std::sin (0.007 * n) };
    return x;
}

std::map<int, double>& radixNs()
{
    static std::map<int, double> times;
    return times;
}

void BM_RadixTwoFft (benchmark::State& state)
{
    const int order = (int) state.range (0);
    vorn::dsp::RadixTwoFft fft;
    fft.prepare (order);
    const auto in = testSignal (1 << order);
    std::vector<std::complex<float>> out (in.size());
    const double cpu0 = vornbench::threadCpuMs();
    for (auto _ : state)
    {
        fft.perform (in.data(), out.data());
        benchmark::DoNotOptimize (out.data());
    }
    radixNs()[order] = 1.0e6 * (vornbench::threadCpuMs() - cpu0) / (double) state.iterations();
}

void BM_JuceFft (benchmark::State& state)
{
    const int order = (int) state.range (0);
    juce::dsp::FFT fft (order);
    const auto in = testSignal (1 << order);
    std::vector<std::complex<float>> out (in.size());
    const double cpu0 = vornbench::threadCpuMs();
    for (auto _ : state)
    {
        fft.perform (in.data(), out.data(), false);
        benchmark::DoNotOptimize (out.data());
    }
    const double ns = 1.0e6 * (vornbench::threadCpuMs() - cpu0) / (double) state.iterations();
    if (radixNs().count (order) != 0)
        state.counters["xRadix"] = radixNs()[order] / ns;
}
} // namespace

BENCHMARK (BM_RadixTwoFft)->Arg (11)->Arg (13);
BENCHMARK (BM_JuceFft)->Arg (11)->Arg (13);
