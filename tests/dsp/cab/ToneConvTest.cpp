#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace tone_conv_test
{
using namespace cabtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

juce::AudioBuffer<float> irOf (const std::vector<float>& v)
{
    juce::AudioBuffer<float> b (1, (int) v.size());
    b.copyFrom (0, 0, v.data(), (int) v.size());
    return b;
}

/** Drives a ToneConv block by block and records where its state changed. */
struct Driver
{
    explicit Driver (int blockSize = kBlock, double rate = kRate)
        : block (blockSize)
    {
        conv.prepare ({ rate, (juce::uint32) blockSize, 1 });
        buffer.assign ((size_t) blockSize, 0.0f);
    }

    void step (const float* in = nullptr)
    {
        if (in != nullptr)
            std::copy (in, in + block, buffer.begin());
        else
            std::fill (buffer.begin(), buffer.end(), 0.0f);
        float* chans[] = { buffer.data() };
        juce::dsp::AudioBlock<float> b (chans, 1, (size_t) block);
        conv.process (juce::dsp::ProcessContextReplacing<float> (b));
        processed += block;
    }

    /** Runs until the state is `target`, giving the loading thread time while the new
        response is not in use yet. Returns the samples processed, or -1. */
    long runUntil (int target, long limit = 10 * 48000)
    {
        const long start = processed;
        while (conv.state.load() != target)
        {
            if (processed - start > limit)
                return -1;
            if (conv.state.load() == ToneConv::kWaiting)
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            step();
        }
        return processed - start;
    }

    /** A full swap to ir: returns the samples spent settling and fading. */
    std::pair<long, long> swap (std::vector<float> ir, double irRate = kRate)
    {
        EXPECT_TRUE (conv.swapIn (irOf (ir), irRate));
        EXPECT_GE (runUntil (ToneConv::kSettling), 0);
        const long settling = runUntil (ToneConv::kFading);
        const long fading = runUntil (ToneConv::kIdle);
        return { settling, fading };
    }

    ToneConv conv;
    int block;
    long processed = 0;
    std::vector<float> buffer;
};
} // namespace

TEST (ToneConv, SettlesForTheResponseLengthThenCrossfadesIn40Ms)
{
    struct Case
    {
        int irLength;
        long settleSamples; // trunc((min(duration, 0.15) + 0.06) x 48000)
    };
    for (const Case c : { Case { 960, 3840 }, Case { 48000, 10080 } })
    {
        SCOPED_TRACE (c.irLength);
        Driver d;
        const auto [settling, fading] = d.swap (shortIr (c.irLength, 5));
        // A state changes at the end of the block that reaches it.
        EXPECT_GE (settling, c.settleSamples);
        EXPECT_LT (settling, c.settleSamples + kBlock);
        EXPECT_GE (fading, 1920);
        EXPECT_LT (fading, 1920 + kBlock);
        EXPECT_EQ (d.conv.activeShown.load(), 1);
        EXPECT_EQ (d.conv.irSize[1].load(), c.irLength);
        EXPECT_FALSE (d.conv.timedOut.load());
    }
}

TEST (ToneConv, AResponseOfTheStandbysOwnLengthStillSwaps)
{
    Driver d;
    d.swap (shortIr (960, 1)); // standby 1 takes 960; standby is now 0 (unit impulse)
    d.swap (shortIr (960, 2)); // 0 takes 960 as well
    EXPECT_EQ (d.conv.irSize[0].load(), 960);
    EXPECT_EQ (d.conv.activeShown.load(), 0);

    // Standby 1 holds 960: the same length again is padded so its arrival shows.
    const auto [settling, fading] = d.swap (shortIr (960, 3));
    EXPECT_GT (settling, 0);
    EXPECT_GT (fading, 0);
    EXPECT_EQ (d.conv.activeShown.load(), 1);
    EXPECT_EQ (d.conv.irSize[1].load(), 960 + 17);
    EXPECT_FALSE (d.conv.timedOut.load());
}

TEST (ToneConv, AResponseThatNeverComesIntoUseEndsAfterTwoSecondsOfAudio)
{
    // One block of exactly two seconds, taken right after the swap began: the loading thread
    // has normally not built the new engine yet, so the whole time passes without it. Should a
    // busy machine let it finish first, the swap rightly goes on settling; try again.
    bool sawTimeout = false;
    for (int attempt = 0; attempt < 5 && ! sawTimeout; ++attempt)
    {
        Driver d (96000);
        ASSERT_TRUE (d.conv.swapIn (irOf (shortIr (48000, 9)), kRate));
        d.step();
        if (d.conv.state.load() != ToneConv::kIdle)
        {
            EXPECT_EQ (d.conv.state.load(), ToneConv::kSettling);
            continue;
        }
        sawTimeout = true;
        EXPECT_TRUE (d.conv.timedOut.load());
        EXPECT_EQ (d.conv.activeShown.load(), 0);
        EXPECT_TRUE (d.conv.swapIn (irOf (shortIr (4800, 9)), kRate)) << "the next swap is accepted";
    }
    EXPECT_TRUE (sawTimeout);

    // A second short of two seconds is still waiting.
    Driver d (48000);
    ASSERT_TRUE (d.conv.swapIn (irOf (shortIr (48000, 9)), kRate));
    d.step();
    EXPECT_NE (d.conv.state.load(), ToneConv::kIdle);
    EXPECT_FALSE (d.conv.timedOut.load());
}

TEST (ToneConv, CancelInAnyStateKeepsTheRolesAndAcceptsTheNextSwap)
{
    for (const int cancelIn : { ToneConv::kWaiting, ToneConv::kSettling, ToneConv::kFading })
    {
        SCOPED_TRACE (cancelIn);
        Driver d;
        ASSERT_TRUE (d.conv.swapIn (irOf (shortIr (960, 4)), kRate));
        ASSERT_GE (d.runUntil (cancelIn), 0);
        EXPECT_FALSE (d.conv.swapIn (irOf (shortIr (960, 4)), kRate)) << "busy";
        d.conv.cancel = true;
        d.step();
        EXPECT_EQ (d.conv.state.load(), ToneConv::kIdle);
        EXPECT_EQ (d.conv.activeShown.load(), 0);
        EXPECT_EQ (d.conv.active.load(), 0);
        EXPECT_TRUE (d.conv.swapIn (irOf (shortIr (960, 4)), kRate));
    }
}

TEST (ToneConv, PrepareDuringASwapMakesTheNewResponseHeard)
{
    Driver d;
    ASSERT_TRUE (d.conv.swapIn (irOf (shortIr (960, 4)), kRate));
    d.conv.prepare ({ kRate, (juce::uint32) kBlock, 1 });
    EXPECT_EQ (d.conv.state.load(), ToneConv::kIdle);
    EXPECT_EQ (d.conv.activeShown.load(), 1);
    EXPECT_EQ (d.conv.irSize[1].load(), 960);
}

// A direct load while a crossfade runs must end in the convolution that stays heard, whatever
// the audio thread does with the roles meanwhile.
TEST (ToneConv, DirectLoadDuringAnySwapStateEndsInTheHeardConvolution)
{
    const auto direct = shortIr (700, 11);
    auto impulse = std::vector<float> ((size_t) kBlock, 0.0f);
    impulse[0] = 1.0f;

    for (const int loadIn : { ToneConv::kIdle, ToneConv::kWaiting, ToneConv::kSettling, ToneConv::kFading })
    {
        SCOPED_TRACE (loadIn);
        Driver d;
        if (loadIn != ToneConv::kIdle)
        {
            ASSERT_TRUE (d.conv.swapIn (irOf (shortIr (960, 4)), kRate));
            ASSERT_GE (d.runUntil (loadIn), 0);
        }
        d.conv.loadActive (irOf (direct), kRate);
        ASSERT_GE (d.runUntil (ToneConv::kIdle), 0);

        // Give the convolution its own switch time (its loader thread runs late on a loaded
        // machine), then the heard response is the direct one.
        const int heard = d.conv.active.load();
        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
        while (d.conv.irSize[heard].load() != 700 && juce::Time::getMillisecondCounter() < giveUp)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (300));
            d.step();
        }
        for (int i = 0; i < 40; ++i)
            d.step();
        d.step (impulse.data());
        for (int i = 0; i < kBlock; ++i)
            ASSERT_NEAR (d.buffer[(size_t) i], direct[(size_t) i], 1e-5f) << i;
    }
}

// A convolver the cabinet stops running (its mic silent, its user IR faded out) must not keep a
// swap pending forever: the swap completes at once, as a preparation completes it.
TEST (ToneConv, ASkippedBlockCompletesARunningSwapUnlessItWasCancelled)
{
    for (const int skipIn : { ToneConv::kWaiting, ToneConv::kSettling, ToneConv::kFading })
        for (const bool cancelled : { false, true })
        {
            SCOPED_TRACE (testing::Message() << skipIn << (cancelled ? " cancelled" : ""));
            Driver d;
            ASSERT_TRUE (d.conv.swapIn (irOf (shortIr (960, 4)), kRate));
            ASSERT_GE (d.runUntil (skipIn), 0);
            d.conv.cancel = cancelled;
            d.conv.skip();
            EXPECT_EQ (d.conv.state.load(), ToneConv::kIdle);
            EXPECT_EQ (d.conv.activeShown.load(), cancelled ? 0 : 1);
            EXPECT_EQ (d.conv.active.load(), cancelled ? 0 : 1);
        }
}
} // namespace tone_conv_test
