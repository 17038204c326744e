#include "dsp/modulation/OrbitVoices.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vorn::dsp;

namespace
{
constexpr double kSr = 48000.0;

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo (size_t n, unsigned seed, float amp = 0.25f)
        : l (vorntest::whiteNoise (n, seed, amp)), r (vorntest::whiteNoise (n, seed + 1, amp)) {}
};

// Runs a holder over the pair in blocks; nch 1 uses only the left.
void run (OrbitVoices& orbit, int voice, Stereo& s, int nch, int block, float rate, float depth, float mix)
{
    for (size_t at = 0; at < s.l.size(); at += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, s.l.size() - at);
        float* ch[2] = { s.l.data() + at, s.r.data() + at };
        orbit.process (voice, ch, nch, n, rate, depth, mix);
    }
}
} // namespace

TEST (Orbit, MixLawFigures)
{
    const OrbitMix full (1.0f);
    EXPECT_NEAR (full.norm * full.dry, 0.9535f * 0.5f, 1.0e-4f);
    EXPECT_NEAR (full.norm, 0.9535f, 1.0e-4f);
    EXPECT_NEAR (OrbitMix (0.35f).norm, 1.1456f, 1.0e-4f);
    EXPECT_EQ (OrbitMix (0.0f).norm * OrbitMix (0.0f).dry, 1.0f);
}

TEST (Orbit, MixZeroFromTheFirstCallReturnsTheInputExactlyInEveryVoicing)
{
    for (int voice = 0; voice < 3; ++voice)
        for (int nch : { 1, 2 })
        {
            OrbitVoices orbit;
            orbit.prepare (kSr, 256);
            orbit.process (voice, nullptr, 0, 0, 0.5f, 0.5f, 0.0f);  // settle the selection first
            Stereo s (9600, 11);
            const Stereo in = s;
            run (orbit, voice, s, nch, 256, 0.7f, 1.0f, 0.0f);
            EXPECT_EQ (s.l, in.l) << "voice " << voice << " nch " << nch;
            if (nch == 2)
                EXPECT_EQ (s.r, in.r) << "voice " << voice;
            else
                EXPECT_EQ (s.r, in.r) << "mono never touches the right channel";
        }
}

TEST (Orbit, ModernSweepWidthFollowsTheRate)
{
    struct Case { float rate, depth; double widthMs; };
    for (const Case& c : { Case { 0.0f, 1.0f, 3.5 }, Case { 1.0f, 1.0f, 0.2362 }, Case { 0.0f, 0.0f, 0.105 } })
    {
        Orbit orbit;
        orbit.prepare (kSr);
        std::vector<float> x (64, 0.0f);
        float* ch[1] = { x.data() };
        orbit.processStereo (ch, 1, 64, c.rate, c.depth, 0.5f);
        EXPECT_NEAR (orbit.sweepWidthMs(), c.widthMs, 0.001) << "rate " << c.rate << " depth " << c.depth;
    }
}

TEST (Orbit, ClassicAndDimensionDelays)
{
    OrbitBBD bbd;
    bbd.prepare (kSr);
    std::vector<float> x (4800, 0.0f);
    float* ch[1] = { x.data() };
    bbd.processStereo (ch, 1, 4800, 0.5f, 0.0f, 0.5f);
    EXPECT_NEAR (bbd.delayMs(), 3.4133f, 1.0e-3f) << "no modulation at depth 0";

    struct Case { float depth; float sweepMs; };
    for (const Case& c : { Case { 0.0f, 0.15f }, Case { 1.0f, 1.0f } })
    {
        OrbitDim dim;
        dim.prepare (kSr);
        dim.processStereo (ch, 1, 4800, 0.5f, c.depth, 0.5f);
        EXPECT_NEAR (dim.sweepMs(), c.sweepMs, 1.0e-5f) << c.depth;
    }
}

TEST (Orbit, VoicingChangeBlendsOver1200SamplesAcrossBlocks)
{
    OrbitVoices orbit;
    orbit.prepare (kSr, 512);
    Stereo warm (4800, 5);
    run (orbit, 0, warm, 2, 100, 0.35f, 0.5f, 0.35f);

    Stereo s (100, 6);
    int samples = 0;
    for (int voice : { -3, 7 })  // clamped: MODERN, then DIMENSION
    {
        run (orbit, voice, s, 2, 100, 0.35f, 0.5f, 0.35f);
        EXPECT_EQ (orbit.currentVoice(), voice < 0 ? 0 : 2);
    }
    samples = 100;
    while (orbit.fading())
    {
        Stereo b (100, (unsigned) samples);
        run (orbit, 2, b, 2, 100, 0.35f, 0.5f, 0.35f);
        samples += 100;
    }
    EXPECT_EQ (samples, 1200);
}

TEST (Orbit, SilenceStaysSilentAndLoudNoiseStaysBounded)
{
    for (int voice = 0; voice < 3; ++voice)
    {
        OrbitVoices orbit;
        orbit.prepare (kSr, 256);
        Stereo quiet (9600, 1, 0.0f);
        run (orbit, voice, quiet, 2, 256, 0.8f, 1.0f, 1.0f);
        EXPECT_EQ (vorntest::rms (quiet.l) + vorntest::rms (quiet.r), 0.0) << voice;

        for (float rate : { 0.0f, 1.0f })
        {
            Stereo loud (48000, 2, 4.0f);
            run (orbit, voice, loud, 2, 256, rate, 1.0f, 1.0f);
            for (size_t i = 0; i < loud.l.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (loud.l[i]) && std::isfinite (loud.r[i])) << voice;
                ASSERT_LT (std::abs (loud.l[i]) + std::abs (loud.r[i]), 20.0f) << voice;
            }
        }
    }
}

TEST (Orbit, ChangesAndSwitchOnAllocateNothingOncePrepared)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    OrbitVoices orbit;
    orbit.prepare (kSr, 256);
    Stereo s (256, 9);
    const auto history = vorntest::whiteNoise (1008, 4);

    testalloc::Scope scope;
    for (int step = 0; step < 12; ++step)
    {
        const int voice = step % 3;
        if (step % 4 == 3)
            orbit.switchOn ((voice + 1) % 3, history.data(), (int) history.size());
        float* ch[2] = { s.l.data(), s.r.data() };
        orbit.process (voice, ch, 2, 256, 0.1f * (float) step, 0.6f, 0.4f);
    }
    EXPECT_EQ (scope.allocations(), 0);
#endif
}

TEST (Orbit, ClassicSwingAndItsRateCap)
{
    // Depth 1: 0.53 octave of clock swing at 0.1 Hz, cut to about 0.248 octave at 5 Hz so the
    // delay's mean slope stays at 12 ms per second.
    struct Case { float rate; double octaves; };
    for (const Case& c : { Case { 0.0f, 0.53 }, Case { 1.0f, 0.53 * 12.0 / (10.0 * 2.562) } })
    {
        OrbitBBD bbd;
        bbd.prepare (kSr);
        float lo = 1.0e9f, hi = 0.0f;
        std::vector<float> x (48, 0.0f);
        float* ch[1] = { x.data() };
        for (int b = 0; b < 12 * 1000; ++b)
        {
            bbd.processStereo (ch, 1, 48, c.rate, 1.0f, 0.5f);
            lo = std::min (lo, bbd.delayMs());
            hi = std::max (hi, bbd.delayMs());
        }
        const double rest = 512.0 / 150.0;
        EXPECT_NEAR (hi, rest * std::exp2 (c.octaves), 0.01 * rest) << c.rate;
        EXPECT_NEAR (lo, rest * std::exp2 (-c.octaves), 0.01 * rest) << c.rate;
    }
}

TEST (Orbit, SwitchOnPrimesTheSelectedVoicingSoTheWetStartsAtOnce)
{
    // A held tone before the switch-on: with the line primed the wet is there from the first
    // sample; without, the first 5 ms of the wet are missing.
    const auto history = vorntest::whiteNoise (1008, 12, 0.5f);
    for (int voice = 0; voice < 3; ++voice)
    {
        auto firstBlockRms = [&] (bool primed) {
            OrbitVoices orbit;
            orbit.prepare (kSr, 256);
            if (primed)
                orbit.switchOn (voice, history.data(), (int) history.size());
            else
                orbit.switchOn (voice, history.data(), 0);
            Stereo s (240, 1, 0.0f);  // 5 ms of silence: whatever comes out is the wet of the past
            run (orbit, voice, s, 2, 240, 0.35f, 0.45f, 1.0f);
            return vorntest::rms (s.l) + vorntest::rms (s.r);
        };
        EXPECT_EQ (firstBlockRms (false), 0.0) << voice;
        EXPECT_GT (firstBlockRms (true), 0.01) << voice;
    }
}
