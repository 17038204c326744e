// JUCE's convolution loaders wait for work instead of polling: a thread of the loaders' name is
// parked between wakes, takes posted work once woken, and stops at once; other threads sleep as
// they always did; and a real convolution's loader is parked too (the link-time take-over reaches
// JUCE's own DSP unit).

#include "dsp/core/ConvolutionLoaders.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace
{
using vorn::dsp::ConvolutionLoaders;

/** Loops as JUCE's loader does: takes posted work, else sleeps 10 ms. */
class LoopingThread : public juce::Thread
{
public:
    explicit LoopingThread (const juce::String& name) : juce::Thread (name) {}
    ~LoopingThread() override { stopThread (-1); }

    void run() override
    {
        while (! threadShouldExit())
        {
            loops.fetch_add (1);
            if (posted.exchange (false))
                taken.fetch_add (1);
            else
                sleep (10);
        }
    }

    std::atomic<int> loops { 0 }, taken { 0 };
    std::atomic<bool> posted { false };
};

bool waitFor (const std::function<bool()>& done, int ms = 5000)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done() && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (1);
    return done();
}
} // namespace

TEST (ConvolutionLoaders, ALoaderWaitsForAWakeTakesItsWorkAndStopsAtOnce)
{
    LoopingThread loader ("Convolution background loader");
    loader.startThread();
    ASSERT_TRUE (waitFor ([&] { return ConvolutionLoaders::isWaiting (loader); })) << "never parked";

    // At rest it looks at most once per idle timeout, where a 10 ms poll would look 30 times.
    const int atRest = loader.loops.load();
    juce::Thread::sleep (300);
    EXPECT_LE (loader.loops.load() - atRest, 2);

    // Work posted before each wake is taken, every time.
    for (int round = 1; round <= 20; ++round)
    {
        loader.posted = true;
        ConvolutionLoaders::wake();
        ASSERT_TRUE (waitFor ([&] { return loader.taken.load() == round; })) << "round " << round;
    }

    const auto stop0 = juce::Time::getMillisecondCounterHiRes();
    loader.stopThread (-1);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - stop0, (double) ConvolutionLoaders::idleWaitMs)
        << "stopping waited for the idle timeout";
    EXPECT_FALSE (ConvolutionLoaders::isWaiting (loader));
}

TEST (ConvolutionLoaders, OtherThreadsSleepAsBefore)
{
    LoopingThread other ("Some other thread");
    other.startThread();
    juce::Thread::sleep (300);
    other.stopThread (-1);
    EXPECT_GE (other.loops.load(), 8);   // about 30 looks at 10 ms; a parked thread makes one
}

TEST (ConvolutionLoaders, JuceConvolutionLoaderIsParkedAndLoadsOnceWoken)
{
    const int before = ConvolutionLoaders::waiting();
    juce::dsp::ConvolutionMessageQueue queue;
    juce::dsp::Convolution conv (juce::dsp::Convolution::NonUniform { 256 }, queue);
    conv.prepare ({ 48000.0, 128, 1 });
    ASSERT_TRUE (waitFor ([&] { return ConvolutionLoaders::waiting() > before; })) << "JUCE's loader polls";

    juce::AudioBuffer<float> ir (1, 1000);
    ir.clear();
    ir.setSample (0, 10, 1.0f);
    conv.loadImpulseResponse (std::move (ir), 48000.0, juce::dsp::Convolution::Stereo::no,
                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    ConvolutionLoaders::wake();
    juce::AudioBuffer<float> buffer (1, 128);
    EXPECT_TRUE (waitFor ([&] {
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        conv.process (juce::dsp::ProcessContextReplacing<float> (block));
        return conv.getCurrentIRSize() == 1000;
    }));
}
