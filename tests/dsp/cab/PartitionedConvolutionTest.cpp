#include "dsp/cab/PartitionedConvolution.h"
#include "dsp/cab/ResponseLoader.h"
#include "support/AllocationCounter.h"
#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace partitioned_convolution_test
{
using vorn::dsp::PartitionedConvolution;
using vorn::dsp::ResponseLoader;

namespace
{
constexpr double kRate = 48000.0;

juce::AudioBuffer<float> irOf (const std::vector<float>& v)
{
    juce::AudioBuffer<float> b (1, (int) v.size());
    b.copyFrom (0, 0, v.data(), (int) v.size());
    return b;
}

/** Runs `conv` over x in place, in calls of the lengths `calls` repeats. */
std::vector<float> run (PartitionedConvolution& conv, std::vector<float> x, const std::vector<int>& calls)
{
    size_t at = 0;
    for (size_t c = 0; at < x.size(); ++c)
    {
        const int n = (int) std::min<size_t> ((size_t) calls[c % calls.size()], x.size() - at);
        float* chans[] = { x.data() + at };
        juce::dsp::AudioBlock<float> block (chans, 1, (size_t) n);
        conv.process (juce::dsp::ProcessContextReplacing<float> (block));
        at += (size_t) n;
    }
    return x;
}

/** A convolution prepared with `ir` heard at once (prepare builds the last response). */
struct Prepared
{
    Prepared (const std::vector<float>& ir, int block)
    {
        conv.loadImpulseResponse (irOf (ir), kRate);
        conv.prepare ({ kRate, (juce::uint32) block, 1 });
    }
    PartitionedConvolution conv;
};
} // namespace

// Head partitions of the block, tail partitions beyond 32 blocks: response lengths around the
// partition edges, full and ragged calls, against the direct sum in double precision.
TEST (PartitionedConvolution, MatchesTheDirectConvolutionAtEveryPartitionEdge)
{
    struct Case
    {
        int irLength, block;
        std::vector<int> calls;
    };
    const std::vector<Case> cases {
        { 1, 64, { 64 } },        { 100, 128, { 128 } },       { 1024, 128, { 128 } },
        { 1025, 128, { 128 } },   { 5000, 64, { 64, 17, 1 } }, { 14400, 128, { 128, 100, 28, 3 } },
        { 2049, 64, { 64 } },     { 3000, 2048, { 2048 } },
    };
    const auto input = cabtest::noise (20000, 11, 0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ir " + std::to_string (c.irLength) + " block " + std::to_string (c.block));
        const auto ir = cabtest::shortIr (c.irLength, 5);
        Prepared p (ir, c.block);
        EXPECT_EQ (p.conv.getCurrentIRSize(), c.irLength);
        const auto y = run (p.conv, input, c.calls);
        double worst = 0.0, peak = 0.0;
        for (size_t t = 0; t < input.size(); ++t)
        {
            double s = 0.0;
            for (size_t k = 0; k < ir.size() && k <= t; ++k)
                s += (double) ir[k] * (double) input[t - k];
            worst = std::max (worst, std::abs (s - (double) y[t]));
            peak = std::max (peak, std::abs (s));
        }
        EXPECT_LT (worst, 2.0e-6 * std::max (peak, 1.0));
    }
}

// After a reset the history is gone: the output is the response applied to the new input alone.
TEST (PartitionedConvolution, ResetForgetsTheHistory)
{
    const auto ir = cabtest::shortIr (3000, 2);
    Prepared a (ir, 64), b (ir, 64);
    run (a.conv, cabtest::noise (5000, 3, 0.5f), { 64 });
    a.conv.reset();
    const auto x = cabtest::noise (4000, 4, 0.5f);
    const auto ya = run (a.conv, x, { 64 });
    const auto yb = run (b.conv, x, { 64 });
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (ya[i], yb[i]) << i;
}

// A restart takes the state straight from the kept input: the output that follows is what
// running over that input all along gives, for uniform and tailed responses, ragged blocks
// and a ring that wraps.
TEST (PartitionedConvolution, ARestartFromTheKeptInputPlaysOnAsIfItHadRunAllAlong)
{
    struct Case
    {
        int irLength, block, at; // restart before input sample `at`
    };
    const auto x = cabtest::noise (40000, 21, 0.5f);
    for (const auto& c : { Case { 300, 128, 5000 }, Case { 4096, 128, 9000 }, Case { 14400, 128, 20037 },
                           Case { 5000, 64, 17003 } })
    {
        SCOPED_TRACE ("ir " + std::to_string (c.irLength) + " block " + std::to_string (c.block));
        const auto ir = cabtest::shortIr (c.irLength, 8);
        Prepared all (ir, c.block), restarted (ir, c.block);
        const auto reference = run (all.conv, x, { c.block, 37 });
        run (restarted.conv, cabtest::noise ((size_t) c.at, 22, 0.5f), { c.block }); // some other past

        // The ring holds the input before `at` ending at an index that makes it wrap.
        std::vector<float> ring (32768, 0.0f);
        const int mask = (int) ring.size() - 1, end = 1000;
        for (int back = 1; back <= c.irLength && back <= c.at; ++back)
            ring[(size_t) ((end - back) & mask)] = x[(size_t) (c.at - back)];
        restarted.conv.restart (ring.data(), mask, end, std::min (c.irLength, c.at));

        const std::vector<float> rest (x.begin() + c.at, x.end());
        const auto y = run (restarted.conv, rest, { c.block, 37 });
        double worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < rest.size(); ++i)
        {
            worst = std::max (worst, (double) std::abs (y[i] - reference[(size_t) c.at + i]));
            peak = std::max (peak, (double) std::abs (reference[(size_t) c.at + i]));
        }
        EXPECT_GT (peak, 0.1);
        EXPECT_LT (worst, 2.0e-6 * peak);
    }
}

// The loading contract the tone convolver's swap relies on: the old size until the audio side
// takes the new response in, the resampled length from that block on, a 50 ms linear
// crossfade from the old response, and nothing allocated on the audio side meanwhile.
TEST (PartitionedConvolution, ReportsANewResponseFromTheBlockThatTakesItAndFadesTo50Ms)
{
    constexpr int kBlock = 128;
    PartitionedConvolution conv, other;
    ResponseLoader loader (conv, other);
    conv.prepare ({ kRate, (juce::uint32) kBlock, 1 });
    EXPECT_EQ (conv.getCurrentIRSize(), 1); // a fresh convolution plays a unit impulse

    for (const auto& [length, irRate, expected] : { std::tuple { 960, kRate, 960 },
                                                    std::tuple { 441, 44100.0, 480 },
                                                    std::tuple { 2000, 96000.0, 1000 } })
    {
        SCOPED_TRACE (length);
        const int before = conv.getCurrentIRSize();
        conv.loadImpulseResponse (irOf (cabtest::shortIr (length, 3)), irRate);
        loader.wake();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_EQ (conv.getCurrentIRSize(), before) << "moved without the audio side";

        std::vector<float> buf ((size_t) kBlock, 0.0f);
        float* chans[] = { buf.data() };
        int blocks = 0;
        long allocations = 0;
        while (conv.getCurrentIRSize() == before && blocks < 2000)
        {
            juce::dsp::AudioBlock<float> b (chans, 1, (size_t) kBlock);
            testalloc::Scope counter;
            conv.process (juce::dsp::ProcessContextReplacing<float> (b));
            allocations += counter.allocations();
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        EXPECT_EQ (conv.getCurrentIRSize(), expected);
#ifdef VORN_COUNT_ALLOCATIONS
        EXPECT_EQ (allocations, 0);
#endif
        // Let the crossfade end before the next load.
        for (int i = 0; i < 40; ++i)
        {
            juce::dsp::AudioBlock<float> b (chans, 1, (size_t) kBlock);
            conv.process (juce::dsp::ProcessContextReplacing<float> (b));
        }
    }

    // The fade itself: a unit impulse to a response of gain 2, on a constant input of 1. The
    // old output is 1 throughout, the new one 2 after its first sample.
    PartitionedConvolution fade, spare;
    ResponseLoader fadeLoader (fade, spare);
    fade.loadImpulseResponse (irOf ({ 1.0f }), kRate);
    fade.prepare ({ kRate, (juce::uint32) kBlock, 1 });
    std::vector<float> ones (kBlock * 30, 1.0f);
    run (fade, ones, { kBlock });
    fade.loadImpulseResponse (irOf ({ 2.0f }), kRate);
    fadeLoader.wake();
    std::vector<float> buf ((size_t) kBlock);
    float* chans[] = { buf.data() };
    std::vector<float> out;
    for (int blocks = 0; blocks < 2000 && (out.empty() || out.back() < 1.9999f); ++blocks)
    {
        std::fill (buf.begin(), buf.end(), 1.0f);
        juce::dsp::AudioBlock<float> b (chans, 1, (size_t) kBlock);
        fade.process (juce::dsp::ProcessContextReplacing<float> (b));
        if (! out.empty() || buf[0] > 1.0002f) // the fade's first step is 1 / 2400
            out.insert (out.end(), buf.begin(), buf.end());
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    ASSERT_GE (out.size(), (size_t) 2400);
    for (int i : { 0, 1199, 2399 })
        EXPECT_NEAR (out[(size_t) i], 1.0f + (float) (i + 1) / 2400.0f, 1.0e-5f) << i;
    EXPECT_NEAR (out.back(), 2.0f, 1.0e-5f);
}

// The tone convolver pads a response with silence when its length is close to the one it
// replaces, so that its arrival shows in the reported size. Whether it was padded depends on the
// response before, so the padding must not change a sample of what is heard: not through the
// partition layout (4095 samples run in uniform partitions at blocks of 128, 4112 with a tail),
// nor through how much kept input a restart takes.
TEST (PartitionedConvolution, SilencePaddingAResponseChangesNoSample)
{
    const auto ir = cabtest::shortIr (4095, 9);
    auto padded = ir;
    padded.resize (ir.size() + 17, 0.0f);
    Prepared plain (ir, 128), withPadding (padded, 128);
    EXPECT_EQ (withPadding.conv.getCurrentIRSize(), 4112);
    const auto x = cabtest::noise (12000, 31, 0.5f);
    const auto a = run (plain.conv, x, { 128 });
    const auto b = run (withPadding.conv, x, { 128 });
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;

    // Restarted from kept input as long as each response reports, as the cabinet replays it.
    std::vector<float> ring (16384, 0.0f);
    const int mask = (int) ring.size() - 1, end = 100;
    for (int back = 1; back <= 4112; ++back)
        ring[(size_t) ((end - back) & mask)] = x[(size_t) (8000 - back)];
    plain.conv.restart (ring.data(), mask, end, 4095);
    withPadding.conv.restart (ring.data(), mask, end, 4112);
    const std::vector<float> rest (x.begin() + 8000, x.end());
    const auto ra = run (plain.conv, rest, { 128 });
    const auto rb = run (withPadding.conv, rest, { 128 });
    for (size_t i = 0; i < rest.size(); ++i)
        ASSERT_EQ (ra[i], rb[i]) << i;
}
} // namespace partitioned_convolution_test
