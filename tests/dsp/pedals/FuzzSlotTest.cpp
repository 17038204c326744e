#include "support/DriveTestSupport.h"

#include "dsp/pedals/FuzzSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fuzz_slot_test
{
using namespace drivetest;
using vorn::dsp::Durevudavev;
using vorn::dsp::FuzzSlot;
using vorn::dsp::Plasma;
using Engine = FuzzSlot::Engine;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr int kFadeSamples = 720;   // 15 ms at 48 kHz

FuzzSlot::Controls controls (bool fzOn, bool syOn, int fuzzV = 2)
{
    FuzzSlot::Controls c;
    c.fzOn = fzOn;
    c.syOn = syOn;
    c.fuzzV = fuzzV;
    c.fzFuzz = 0.9f;
    c.syFuzz = 0.9f;
    return c;
}

// Plays `blocks` chunks of a note through the slot, continuing the note's phase.
struct Player
{
    FuzzSlot slot;
    size_t pos = 0;
    std::vector<float> note = sine (kRate, 196.0, -12.0, 480000);

    Player() { slot.prepare (kRate, kBlock); }

    std::vector<float> play (const FuzzSlot::Controls& c, int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> x (note.begin() + (long) pos, note.begin() + (long) pos + kBlock);
            slot.process (x.data(), kBlock, c);
            out.insert (out.end(), x.begin(), x.end());
            pos += kBlock;
        }
        return out;
    }
};
} // namespace

TEST (FuzzSlot, PicksPlasmaWhileFzOnElseDurevudavev)
{
    struct Case { bool fzOn, syOn; Engine engine; };
    const Case cases[] = {
        { true, false, Engine::plasma }, { true, true, Engine::plasma },
        { false, true, Engine::durevudavev }, { false, false, Engine::none },
    };
    for (const auto& c : cases)
    {
        Player p;
        p.play (controls (c.fzOn, c.syOn), 20);
        EXPECT_EQ (p.slot.playing(), c.engine) << c.fzOn << c.syOn;
        EXPECT_EQ (p.slot.fade(), c.engine == Engine::none ? 0.0f : 1.0f);
    }
}

TEST (FuzzSlot, FadesInAndOutOverFifteenMilliseconds)
{
    Player p;
    p.play (controls (false, true), 1);
    EXPECT_NEAR (p.slot.fade(), (float) kBlock / kFadeSamples, 1e-4);
    p.play (controls (false, true), 5);
    EXPECT_EQ (p.slot.fade(), 1.0f);
    p.play (controls (false, false), 1);
    EXPECT_NEAR (p.slot.fade(), 1.0f - (float) kBlock / kFadeSamples, 1e-4);
    p.play (controls (false, false), 5);
    EXPECT_EQ (p.slot.fade(), 0.0f);
    EXPECT_EQ (p.slot.playing(), Engine::none);
}

TEST (FuzzSlot, SwitchingOnFromBypassResetsTheStartingEngine)
{
    Player p;
    p.play (controls (false, true), 40);
    ASSERT_GT (p.slot.durevudavev().levelGain(), 0.9f * p.slot.durevudavev().levelTarget());
    p.play (controls (false, false), 10);   // fully bypassed
    p.play (controls (false, true), 1);
    // Reset: the level fades in from 0 again (one block of its 0.002 glide).
    EXPECT_LT (p.slot.durevudavev().levelGain(), 0.3f * p.slot.durevudavev().levelTarget());

    p.play (controls (true, false), 40);
    p.play (controls (false, false), 10);
    auto c = controls (true, false);
    c.fzFuzz = 0.1f;
    p.play (c, 1);
    // Reset: the smoothed fuzz starts at the knob instead of gliding down from 0.9.
    EXPECT_FLOAT_EQ ((float) p.slot.plasma().smoothedFuzz (false), 0.1f);
}

TEST (FuzzSlot, FuzzMarkerPicksTheVoicingAndResetsPlasma)
{
    // Marker below 2: the first voicing, exactly as PLASMA alone plays it.
    Player p;
    const auto slotOut = p.play (controls (true, false, 1), 30);
    Plasma alone;
    alone.prepare (kRate);
    std::vector<float> x (p.note.begin(), p.note.begin() + 30 * kBlock);
    const auto c = controls (true, false, 1);
    std::vector<float> dry = x;
    inBlocks (x, kBlock, [&] (float* b, int n) { alone.process (b, n, c.fzFuzz, c.fzTone, c.fzLevel, c.fzStarve, c.fzBass, true); });
    // From the first chunk after the fade-in the slot output is the engine's output.
    for (size_t i = 6 * kBlock; i < x.size(); ++i)
        ASSERT_EQ (slotOut[i], x[i]) << i;

    // A marker change while playing clears PLASMA: its smoothed controls start over.
    auto next = controls (true, false, 2);
    next.fzFuzz = 0.3f;
    p.play (next, 1);
    EXPECT_FLOAT_EQ ((float) p.slot.plasma().smoothedFuzz (false), 0.3f);
}

TEST (FuzzSlot, PlasmaSwitchedOffFadesOutAsPlasma)
{
    // DUREVUDAVEV was played long ago and left with a stale state; PLASMA now plays. Switching
    // PLASMA off must fade PLASMA out, not the stale DUREVUDAVEV.
    Player p;
    p.play (controls (false, true), 20);
    p.play (controls (false, false), 10);
    p.play (controls (true, false), 20);
    const float staleLevel = p.slot.durevudavev().levelGain();

    // A twin PLASMA fed the same chunks tells what the fade-out must blend.
    Player twin;
    twin.play (controls (false, true), 20);
    twin.play (controls (false, false), 10);
    twin.play (controls (true, false), 20);
    std::vector<float> wet (twin.note.begin() + (long) twin.pos, twin.note.begin() + (long) twin.pos + 6 * kBlock);
    const std::vector<float> dry = wet;
    const auto c = controls (true, false);
    inBlocks (wet, kBlock, [&] (float* b, int n) { twin.slot.plasma().process (b, n, c.fzFuzz, c.fzTone, c.fzLevel, c.fzStarve, c.fzBass, false); });

    const auto out = p.play (controls (false, false), 6);
    EXPECT_EQ (p.slot.durevudavev().levelGain(), staleLevel);   // never ran
    float m = 1.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        m = std::max (m - 1.0f / kFadeSamples, 0.0f);
        const float w = m * m * (3.0f - 2.0f * m);
        ASSERT_NEAR (out[i], dry[i] + w * (wet[i] - dry[i]), 1e-5f) << i;
    }
    EXPECT_EQ (p.slot.playing(), Engine::none);
}
} // namespace fuzz_slot_test
