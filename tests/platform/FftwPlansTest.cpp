// JUCE's real transforms on our FFTW plans: the in-place results JUCE expects, and nothing
// allocated or locked while they execute, at every size the convolutions use and beyond.

#include "dsp/core/ConvolutionLoaders.h"
#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fftw_plans_test
{
// Runs two checks for every n = 2 to 65536: a cosine whose bins are known in advance, then a
// forward and inverse round trip on noise. Both share one buffer and add to the same allocation
// and lock totals.
TEST (FftwPlans, RealTransformsAreExactInPlaceAndAllocateNothing)
{
    // The fixed seed gives the same noise on each run, so a failure at some order can be repeated.
    juce::Random random (7);
    for (int order = 1; order <= 16; ++order)
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const int n = 1 << order;
        juce::dsp::FFT fft (order);
        // data needs 2 * n floats because the n complex bins are written over the n real samples:
        // order 3 means 8 samples in, 16 floats out.
        std::vector<float> signal ((size_t) n), data ((size_t) (2 * n));
        for (auto& s : signal)
            s = random.nextFloat() * 2.0f - 1.0f;

        // A cosine on bin k: n / 2 there, the negative frequencies mirrored, little elsewhere.
        const int k = n / 4 > 0 ? n / 4 : 1;
        for (int i = 0; i < n; ++i)
            data[(size_t) i] = (float) std::cos (juce::MathConstants<double>::twoPi * k * i / n);
        long allocations = 0, locks = 0;
        {
            // Building the FFT and the vectors may allocate, so the counter covers the transform
            // alone and is read before its scope ends.
            testalloc::Scope counter;
            fft.performRealOnlyForwardTransform (data.data());
            allocations += counter.allocations();
            locks += counter.mutexLocks();
        }
        const auto* bins = reinterpret_cast<const std::complex<float>*> (data.data());
        // At n = 2, k is 1 = n / 2. Bins k and n - k are then the same one and hold n instead of n
        // / 2, so that size is left to the round trip.
        if (k < n / 2)
        {
            EXPECT_NEAR (std::abs (bins[k]), n / 2.0, 1.0e-3 * n);
            EXPECT_NEAR (std::abs (bins[n - k]), n / 2.0, 1.0e-3 * n);
            EXPECT_NEAR (std::abs (bins[0]), 0.0, 1.0e-3 * n);
        }

        // Forward then inverse gives the signal back.
        std::copy (signal.begin(), signal.end(), data.begin());
        {
            testalloc::Scope counter;
            // With true, just the non-negative frequencies are asked for, which is enough for the
            // inverse. The upper n floats still hold bins of the cosine, so stale content there
            // must not matter.
            fft.performRealOnlyForwardTransform (data.data(), true);
            fft.performRealOnlyInverseTransform (data.data());
            allocations += counter.allocations();
            locks += counter.mutexLocks();
        }
        float worst = 0.0f;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (data[(size_t) i] - signal[(size_t) i]));
        EXPECT_LT (worst, 1.0e-5f);
#ifdef VORN_COUNT_ALLOCATIONS
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (locks, 0);
#endif
    }
}

TEST (FftwPlans, JuceConvolutionRunsWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    // A second-long response through the non-uniform partitioning the cabinet uses: head and
    // tail transforms of several sizes.
    juce::dsp::ConvolutionMessageQueue queue;
    // conv uses the queue, so the queue is declared first and destroyed last.
    juce::dsp::Convolution conv (juce::dsp::Convolution::NonUniform { 512 }, queue);
    const int block = 128;
    conv.prepare ({ 48000.0, (juce::uint32) block, 1 });
    juce::AudioBuffer<float> ir (1, 48000);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, (float) (std::exp (-i / 6000.0) * std::sin (0.01 * i)));
    // Without trimming, and with the response at the prepared rate, its length stays 48000, which
    // the loop below looks for.
    conv.loadImpulseResponse (std::move (ir), 48000.0, juce::dsp::Convolution::Stereo::no,
                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    vorn::dsp::ConvolutionLoaders::wake();

    juce::AudioBuffer<float> buffer (1, block);
    long allocations = 0, locks = 0;
    float loudest = 0.0f;
    int withResponse = 0;
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
    // 400 blocks of 128 are 51200 samples, more than the 48000 of the response, so its whole tail
    // gets used. The deadline ends the loop if the response does not arrive, and the count below
    // then fails.
    for (int round = 0; withResponse < 400 && juce::Time::getMillisecondCounter() < giveUp; ++round)
    {
        for (int i = 0; i < block; ++i)
            buffer.setSample (0, i, (float) std::sin (0.05 * (round * block + i)));
        juce::dsp::AudioBlock<float> audio (buffer);
        {
            // Blocks processed before the response is in place are counted too, so the switch to
            // it must not allocate or lock either.
            testalloc::Scope counter;
            conv.process (juce::dsp::ProcessContextReplacing<float> (audio));
            allocations += counter.allocations();
            locks += counter.mutexLocks();
        }
        if (conv.getCurrentIRSize() == 48000)
        {
            ++withResponse;
            loudest = std::max (loudest, buffer.getMagnitude (0, 0, block));
        }
        else
        {
            juce::Thread::sleep (1); // the queue's loader thread prepares the response meanwhile
        }
    }
    EXPECT_EQ (withResponse, 400);
    // Silent output would also pass the counts, so some block has to be audible.
    EXPECT_GT (loudest, 0.1f);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
} // namespace fftw_plans_test
