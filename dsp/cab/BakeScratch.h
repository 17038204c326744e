// The per-thread transforms and work buffers of the tone bakes and of IR conditioning.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <memory>
#include <vector>

namespace vorn::dsp
{

/** Transforms and work buffers of the bakes and of IR conditioning, kept per thread: a bake runs
    on a tone thread or a loader, and making a 32768-point plan and its buffers anew each time
    costs more than the transforms themselves. */
struct BakeScratch
{
    std::unique_ptr<juce::dsp::FFT> ffts[24];
    std::vector<float> spectrum[2];
    std::vector<std::complex<double>> cepstrum;

    /** The transform of 2^order points, made on first use. */
    juce::dsp::FFT& fft (int order)
    {
        auto& f = ffts[order];
        if (f == nullptr)
            f = std::make_unique<juce::dsp::FFT> (order);
        return *f;
    }
};

/** The calling thread's scratch. */
BakeScratch& bakeScratch();

/** Gives back the large transforms and buffers a long IR grew (above 2^18 floats, orders 18 and
    up), so a thread does not hold megabytes for its whole life. */
void releaseLargeScratch();

} // namespace vorn::dsp
