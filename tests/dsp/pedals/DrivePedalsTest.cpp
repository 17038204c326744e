// What the drive, fuzz and crusher units share: they play a clean tone cleanly (everything
// that is not a harmonic stays far below it, so aliasing is inaudible) and their audio path
// never allocates.

#include "support/DriveTestSupport.h"
#include "support/AllocationCounter.h"

#include "dsp/pedals/Durevudavev.h"
#include "dsp/pedals/FuzzSlot.h"
#include "dsp/pedals/Plasma.h"
#include "dsp/pedals/Pulsar.h"
#include "dsp/pedals/Stardust.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drive_pedals_test
{
using namespace drivetest;

namespace
{
// At 48 kHz this pitch keeps folded harmonics off the true ones. The 30th, 29910 Hz, folds to
// 18090 Hz, 144 Hz above the 18th harmonic, and so counts as a foreign component; with 1000 Hz it
// would land exactly on a harmonic and go unseen.
constexpr double kToneHz = 997.0;
constexpr double kToneDbfs = -12.0;

// A unit prepared at a rate, as a block processor.
struct Unit
{
    std::string name;
    // Each call builds a new unit prepared at the given rate, so no state passes from one rate to
    // the next. The returned function processes a block in place.
    std::function<std::function<void (float*, int)> (double rate)> make;
};

std::vector<Unit> drivenUnits()
{
    std::vector<Unit> units;
    units.push_back ({ "PULSAR drive 1", [] (double rate) {
        // The returned function holds the unit through this pointer and keeps it alive after make
        // returns. std::function needs a copyable callable, which a unique_ptr capture would not
        // give; copies share the one unit and its state.
        auto p = std::make_shared<vorn::dsp::Pulsar>();
        p->prepare (rate);
        return std::function<void (float*, int)> ([p] (float* x, int n) { p->process (x, n, 1.0f, 0.5f, 0.8f, 0.5f); });
    } });
    // The names are looked up by circuit number, so their order must follow the unit's numbering
    // and there must be at least numCircuits of them.
    const char* circuits[] = { "GE FACE", "SI FACE", "MUFF", "BENDER", "OCTAVE", "STARVED" };
    for (int c = 0; c < vorn::dsp::Durevudavev::numCircuits; ++c)
        units.push_back ({ std::string ("DUREVUDAVEV ") + circuits[c], [c] (double rate) {
            auto d = std::make_shared<vorn::dsp::Durevudavev>();
            d->prepare (rate);
            return std::function<void (float*, int)> ([d, c] (float* x, int n) { d->process (x, n, (float) c, 1.0f, 0.5f, 0.5f, 0.38f, 0.3f, 0.0f); });
        } });
    for (bool first : { true, false })
        units.push_back ({ first ? "PLASMA first voicing" : "PLASMA current voicing", [first] (double rate) {
            auto p = std::make_shared<vorn::dsp::Plasma>();
            p->prepare (rate);
            return std::function<void (float*, int)> ([p, first] (float* x, int n) { p->process (x, n, 1.0f, 0.6f, 0.5f, 0.0f, false, first); });
        } });
    return units;
}
} // namespace

TEST (DrivePedals, ToneStaysCleanOfAliasingAtEveryRate)
{
    std::printf ("997 Hz at -12 dBFS, settled; worst component that is not a harmonic, re the fundamental:\n");
    for (const auto& unit : drivenUnits())
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (::testing::Message() << unit.name << " at " << rate);
            // Doubling the length at 96 kHz keeps the analysed time the same as at 48 kHz: 131072
            // and 65536 samples both last about 1.37 s.
            const int order = rate > 50000.0 ? 17 : 16;
            const size_t settle = (size_t) (0.5 * rate);
            auto x = sine (rate, kToneHz, kToneDbfs, settle + ((size_t) 1 << order));
            auto run = unit.make (rate);
            inBlocks (x, 128, run);

            const auto s = analyseTone (x, rate, kToneHz, order);
            ASSERT_TRUE (s.finite);
            std::printf ("  %-32s %6.0f Hz: %7.1f dB at %7.1f Hz\n", unit.name.c_str(), rate, s.worstOtherDb, s.worstOtherHz);
            // The other levels are relative to the fundamental, so it must first be confirmed as
            // the tone that was played.
            EXPECT_NEAR (s.fundamentalHz, kToneHz, 0.5);
            EXPECT_LT (s.worstOtherDb, -40.0) << "at " << s.worstOtherHz << " Hz";
        }
}

TEST (DrivePedals, AudioPathAllocatesNothing)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    constexpr double rate = 48000.0;
    vorn::dsp::Pulsar pulsar;
    pulsar.prepare (rate);
    vorn::dsp::Stardust stardust;
    stardust.prepare (rate);
    vorn::dsp::FuzzSlot slot;
    slot.prepare (rate, 128);

    auto left = sine (rate, 220.0, -6.0, 4096);
    auto right = left;
    // The sizes include a single sample and an odd 17, and none exceeds the 128 that the slot was
    // prepared for.
    const int blocks[] = { 128, 1, 17, 128, 64 };
    vorn::dsp::FuzzSlot::Controls c;

    testalloc::Scope scope;
    size_t pos = 0;
    for (int round = 0; round < 6; ++round)
    {
        // Every engine and voicing, switching on and off, fading, and every circuit.
        c.fzOn = round == 1 || round == 2;
        // Round 0 has both flags off, rounds 1 and 2 set fzOn, and rounds 3 to 5 set syOn, so the
        // changes between them happen while allocations are counted.
        c.syOn = round >= 3;
        c.fuzzV = round == 2 ? 1 : 2;
        c.syCircuit = (float) round;
        for (int n : blocks)
        {
            if (pos + (size_t) n > left.size())
                pos = 0;
            pulsar.setCompensate (round % 2 == 0);
            pulsar.process (left.data() + pos, n, 0.2f * round, 0.5f, 0.8f, 0.5f);
            if (round == 3)
                pulsar.reset();
            // The slot takes the left channel as pulsar has just left it, and stardust then takes
            // the slot's output.
            slot.process (left.data() + pos, n, c);
            float* ch[] = { left.data() + pos, right.data() + pos };
            stardust.process (ch, 2, n, 0.15f * round, 0.15f * round, round % 2 == 1, 0.7f);
            if (round == 4)
                stardust.reset();
            pos += (size_t) n;
        }
    }
    EXPECT_EQ (scope.allocations(), 0);
#endif
}
} // namespace drive_pedals_test
