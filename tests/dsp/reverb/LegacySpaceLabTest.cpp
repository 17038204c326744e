// The older reverb engine of rigs saved before version 2: its loop-hold freeze, its string-tank
// shimmer with the string gate, its style rules, and the processor's switch between the engines.

#include "support/ProcessorTestSupport.h"
#include "engine/stages/SpaceLabStage.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/SpaceLabTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace legacy_space_lab_test
{
using LegacyLab = vorn::dsp::legacy174::SpaceLab;
using LegacySettings = vorn::dsp::legacy174::ReverbSettings;
using vorn::dsp::legacy174::LegacySpaceLabInspector;
using namespace vorntest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** Plays `seconds` of a tone (amp 0 for silence), calling probe (time, left block) after each block. */
template <typename Probe>
void play (LegacyLab& lab, const LegacySettings& s, double seconds, double hz, float amp, Probe&& probe)
{
    // Length is rounded up to whole blocks: 0.1 s is 4800 samples, played as 38 blocks or 4864
    // samples. The tone's phase starts at zero in each call, so two calls in a row may join with a
    // step.
    float l[kBlock], r[kBlock];
    const size_t total = (size_t) (seconds * kRate);
    for (size_t pos = 0; pos < total; pos += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
            l[i] = r[i] = amp * (float) std::sin (2.0 * kPi * hz * (double) (pos + (size_t) i) / kRate);
        // The lab works in place, so after process the probe sees the left output, not the tone.
        // Its time is that of the block's end.
        float* ch[2] { l, r };
        lab.process (ch, 2, kBlock, s);
        probe ((double) (pos + kBlock) / kRate, l);
    }
}

void play (LegacyLab& lab, const LegacySettings& s, double seconds, double hz, float amp)
{
    play (lab, s, seconds, hz, amp, [] (double, const float*) {});
}
} // namespace

TEST (LegacySpaceLab, FrozenHallHoldsItsLevel)
{
    LegacyLab lab;
    lab.prepare (kRate, kBlock);
    LegacySettings s;
    s.mix = 1.0f;
    const auto di = pluckedDi (kRate, 1.0);
    // Both sides get the same pluck, in whole blocks; a remainder shorter than a block would not
    // be played.
    for (size_t pos = 0; pos + kBlock <= di.size(); pos += kBlock)
    {
        float bl[kBlock], br[kBlock];
        std::copy (di.begin() + (long) pos, di.begin() + (long) pos + kBlock, bl);
        std::copy (bl, bl + kBlock, br);
        float* ch[2] { bl, br };
        lab.process (ch, 2, kBlock, s);
    }
    s.freeze = true;
    std::vector<double> windows;
    double sum = 0.0;
    size_t count = 0;
    // The input is silent from here, so the level is that of the held tail alone. The first second
    // is left out. A window closes after 188 blocks, the first count to reach 24000 samples, so
    // the 3751 remaining blocks give 19 full windows and the unfinished last one is dropped.
    play (lab, s, 11.0, 0.0, 0.0f, [&] (double t, const float* block) {
        if (t < 1.0)
            return;
        for (int i = 0; i < kBlock; ++i)
            sum += (double) block[i] * block[i];
        count += kBlock;
        if (count >= (size_t) (0.5 * kRate))
        {
            windows.push_back (10.0 * std::log10 (sum / (double) count));
            sum = 0.0;
            count = 0;
        }
    });
    ASSERT_GE (windows.size(), 19u);
    // A tail that had died away could be steady too, so the first window must hold real sound
    // before the others are compared with it.
    EXPECT_GT (windows.front(), -60.0);
    for (double w : windows)
        EXPECT_NEAR (w, windows.front(), 1.0);
    // A hold gain other than 1 shows that the freeze is correcting the loop while it holds.
    EXPECT_NE (Inspect::holdGain (LegacySpaceLabInspector::engine (lab)), 1.0f);

    // Released, the tail decays again and the loop gain is back at 1 at once.
    s.freeze = false;
    play (lab, s, 0.1, 0.0, 0.0f);
    EXPECT_EQ (Inspect::holdGain (LegacySpaceLabInspector::engine (lab)), 1.0f);
}

TEST (LegacySpaceLab, StringTankPlaysOctavesForEveryStyleButClassicFb)
{
    struct Case
    {
        int style, expected;
    };
    // Style 6 is the one case here that keeps its number; 0, 3 and 9 all arrive as 0. Bloom must
    // pass through unchanged whatever the style.
    for (const Case c : { Case { 0, 0 }, Case { 6, 6 }, Case { 9, 0 }, Case { 3, 0 } })
    {
        vorn::dsp::ReverbSettings current;
        current.shimStyle = c.style;
        current.bloom = 0.7f;
        const auto older = vorn::SpaceLabStage::legacySettings (current);
        EXPECT_EQ (older.shimStyle, c.expected) << c.style;
        EXPECT_EQ (older.bloom, 0.7f);
    }

    // Each call builds a new lab, so the two runs share no tail. The input is 220 Hz and the
    // reading is taken at 440 Hz over the second half, when the shimmer has had 1.5 s to build.
    auto octave = [] (bool shimOn)
    {
        LegacyLab lab;
        lab.prepare (kRate, kBlock);
        LegacySettings s;
        s.shimOn = shimOn;
        s.shimmer = 1.0f;
        s.shimStyle = 0;
        std::vector<float> out;
        play (lab, s, 3.0, 220.0, 0.25f, [&] (double, const float* b) { out.insert (out.end(), b, b + kBlock); });
        return toneAmplitude (out, (size_t) (1.5 * kRate), out.size(), 440.0, kRate);
    };
    // More than 20 dB means the octave is over ten times as strong with the shimmer on.
    EXPECT_GT (20.0 * std::log10 (octave (true) / octave (false)), 20.0);
}

TEST (LegacySpaceLab, StyleChangesClearOnlyOnTheWayToClassicFb)
{
    LegacyLab lab;
    lab.prepare (kRate, kBlock);
    auto& engine = LegacySpaceLabInspector::engine (lab);
    // Both references look into the lab's live state, so later reads see what the blocks in
    // between have done.
    auto& net = Inspect::net (engine);
    LegacySettings s;
    s.shimOn = true;
    s.shimmer = 1.0f;
    s.shimStyle = 6;
    play (lab, s, 1.5, 330.0, 0.25f);
    // Kept as a copy, because net.cfbSwell itself may move while the next styles play.
    const float swell = net.cfbSwell;
    EXPECT_GT (swell, 0.5f);

    // 6 -> 0: CLASSIC FB's state is left as it was; the string tank plays on.
    s.shimStyle = 0;
    play (lab, s, 0.5, 330.0, 0.25f);
    EXPECT_EQ (net.cfbSwell, swell);
    EXPECT_GT (Inspect::tankEnvHold (engine), 0.0f);

    // 0 -> 6: all shimmer state starts clear.
    s.shimStyle = 6;
    float holdAfterSwitch = -1.0f, swellAfterSwitch = -1.0f;
    // This length is exactly one block, so the probe reads the state right after the switch. The
    // hold starts at -1, so a probe that never ran would fail the check for zero.
    play (lab, s, kBlock / kRate, 330.0, 0.25f, [&] (double, const float*) {
        holdAfterSwitch = Inspect::tankEnvHold (engine);
        swellAfterSwitch = net.cfbSwell;
    });
    EXPECT_EQ (holdAfterSwitch, 0.0f);
    // The swell has a bound instead of an exact zero because one block of tone has already played
    // since the clear.
    EXPECT_LT (swellAfterSwitch, 0.1f);
}

TEST (LegacySpaceLab, StringGateClosesAfterAQuietSpellAndReopensFast)
{
    LegacyLab lab;
    lab.prepare (kRate, kBlock);
    const auto& engine = LegacySpaceLabInspector::engine (lab);
    LegacySettings s;
    s.shimOn = true;
    s.shimmer = 1.0f;
    s.decay = 6.0f;
    play (lab, s, 1.0, 330.0, 0.25f);
    EXPECT_NEAR (Inspect::tankGate (engine), 1.0f, 1.0e-3f);

    // Silence: the send falls under 24 dB of its held peak within a few ms of the pre-delay.
    float at025 = -1.0f, at11 = -1.0f;
    play (lab, s, 1.2, 330.0, 0.0f, [&] (double t, const float*) {
        if (at025 < 0.0f && t >= 0.25)
            at025 = Inspect::tankGate (engine);
        if (at11 < 0.0f && t >= 1.15)
            at11 = Inspect::tankGate (engine);
    });
    EXPECT_NEAR (at025, 1.0f, 1.0e-3f);
    // About 0.8 s of fall after the 0.3 s hold: one time constant.
    EXPECT_NEAR (at11, std::exp (-1.0f), 0.08f);

    // The send back within 24 dB: the gate opens with 10 ms.
    play (lab, s, 0.1, 330.0, 0.25f);
    // From about 0.35, a 10 ms time constant passes 0.95 in some 26 ms, so 0.1 s leaves room for
    // the pre-delay.
    EXPECT_GT (Inspect::tankGate (engine), 0.95f);
}

TEST (LegacySpaceLab, ProcessorSwitchRunsTheOlderEngineAndSilencesBoth)
{
    // Declared before the processor so that it is destroyed after it; the directory scope must
    // outlast the processor.
    RuntimeDirScope dir;
    vorn::VornProcessor p { false };
    // Takes values in the parameter's own units and converts them, since the host call expects 0
    // to 1. The id must exist, as the pointer is used unchecked.
    auto set = [&p] (const char* id, float v)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    };
    set ("tlOn", 0.0f);
    set ("slOn", 1.0f);
    set ("slMix", 0.5f);
    p.prepareToPlay (kRate, kBlock);

    auto runStage = [&p] (float amp, double seconds)
    {
        std::vector<float> l ((size_t) (seconds * kRate)), r;
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = amp * (float) std::sin (2.0 * kPi * 220.0 * (double) i / kRate);
        r = l;
        // Each block takes up a pending engine request first, then feeds, then runs. A part block
        // at the end keeps its raw input: 0.5 s is 187 blocks and 64 samples over, which are zeros
        // in the silent runs.
        for (size_t pos = 0; pos + kBlock <= l.size(); pos += kBlock)
        {
            vorn::SpaceLabStage::switchEngine (p);
            float* io[2] { l.data() + pos, r.data() + pos };
            vorn::SpaceLabStage::feed (p, 2);
            vorn::SpaceLabStage::run (p, io, 2, kBlock);
        }
        return l;
    };
    // The current engine rings; a switch to the older one cuts both tails.
    runStage (0.25f, 1.0);
    // This only asks for the older engine; the switch itself happens in the first block of the
    // next run.
    p.legacySpaceRequest = true;
    const auto afterSwitch = runStage (0.0f, 0.2);
    EXPECT_TRUE (p.legacySpaceActive);
    // The input is silent and the measure includes the first block, so any remainder of the
    // ringing tail would show.
    EXPECT_LT (rms (afterSwitch), 1.0e-6);

    // The older engine now plays the reverb and takes the feed.
    const auto played = runStage (0.25f, 1.0);
    const auto tail = runStage (0.0f, 0.5);
    EXPECT_GT (rms (tail), 1.0e-3);
    EXPECT_EQ (p.legacySpaceLab.inputTrim, 1.0f);

    p.legacySpaceRequest = false;
    const auto back = runStage (0.0f, 0.2);
    EXPECT_FALSE (p.legacySpaceActive);
    // This also covers the current engine's own tail from before the first switch, which must not
    // come back when that engine plays again.
    EXPECT_LT (rms (back), 1.0e-6);
}

#if VORN_COUNT_ALLOCATIONS
TEST (LegacySpaceLab, ProcessingNeverAllocates)
{
    LegacyLab lab;
    lab.prepare (kRate, kBlock);
    LegacySettings s;
    s.shimOn = true;
    // Counting starts after prepare, which may allocate. The style order 0, 6, 0 then crosses the
    // clearing switch and the plain one, before freeze and a change of algorithm while frozen.
    testalloc::Scope scope;
    for (int style : { 0, 6, 0 })
    {
        s.shimStyle = style;
        play (lab, s, 0.3, 220.0, 0.25f);
    }
    s.freeze = true;
    play (lab, s, 0.8, 220.0, 0.25f);
    s.algo = 4;
    play (lab, s, 0.1, 220.0, 0.25f);
    EXPECT_EQ (scope.allocations(), 0);
}
#endif
} // namespace legacy_space_lab_test
