// Seeded storms of random settings over every parameter of both chains while clean and broken
// input plays: the output stays finite and within its clamp, a legal setting never reaches the
// heals, the chain comes back after a burst of bad values, and the audio thread allocates nothing.

#include "support/ParameterStorm.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace parameter_storm_test
{
using vorn::VornProcessor;

TEST (ParameterStorm, RandomSettingsOfEveryParameterStayClean)
{
    // VORN_STORM_SEEDS plays more seeds (each about 12 s of audio).
    const unsigned seeds = (unsigned) vorntest::storm::seedCount (6);
    for (unsigned seed = 1; seed <= seeds; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        RuntimeDirScope scope;
        VornProcessor p (false);
        keepEventsInMemory (p);
        vorntest::storm::Storm storm (p, seed);
        const auto r = storm.run (12);
        EXPECT_TRUE (r.ok()) << r.summary();
        EXPECT_EQ (r.bursts, 3);
        std::printf ("seed %u: %.1f s of audio at %.1fx real time, %d heals\n", seed, r.seconds,
                     r.seconds / std::max (r.processSeconds, 1.0e-9), p.heals.load());
#ifdef VORN_STORM_COUNTS
        EXPECT_EQ (r.allocations, 0);
        EXPECT_EQ (r.locks, 0);
#endif
    }
}

TEST (ParameterStorm, ChainBAtItsHottestLegalToneNeverHeals)
{
    // Chain B's amp with mid and treble at 10 and its output near the top, every other amp knob
    // up too, while full-scale square waves and noise play through both chains.
    RuntimeDirScope scope;
    VornProcessor p (false);
    keepEventsInMemory (p);
    ASSERT_NE (p.chainB, nullptr);
    auto set = [] (VornProcessor& q, const char* id, float plain)
    {
        auto* param = q.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    set (p, "dualOn", 1.0f);
    for (auto* q : { &p, p.chainB.get() })
    {
        set (*q, "ampMid", 10.0f);
        set (*q, "ampTreble", 10.0f);
        set (*q, "ampOutput", 8.19f);
        set (*q, "ampGain", 10.0f);
        set (*q, "ampMaster", 10.0f);
        set (*q, "ampBass", 10.0f);
        set (*q, "ampPresence", 10.0f);
    }
    p.syncNonRealtimeState();
    p.chainB->syncNonRealtimeState();
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int k = 0; k < 2 * 48000 / 256; ++k)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                b.setSample (c, i, k < 48000 / 256 ? (((k * 256 + i) / 146) % 2 == 0 ? 1.0f : -1.0f) : noise (rng));
        p.processBlock (b, midi);
        ASSERT_LE (b.getMagnitude (0, 256), 1.0f);
    }
    EXPECT_EQ (p.heals.load(), 0);
    EXPECT_EQ (p.chainB->heals.load(), 0);
}
} // namespace parameter_storm_test
