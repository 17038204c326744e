// TIME LAB and the practice units in the processor: the delay repeats in the post stages with
// its resets, the practice units add into the main output, and none of it allocates.

#include "support/AllocationCounter.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace time_lab_practice_stages_test
{
using vorn::VornProcessor;

namespace
{
// Drives a whole processor block by block with parameters, request flags and unit commands set
// between runs, then checks the output samples and the processor's own state. The rig first brings
// the chain to unity gain, so a level measured at the output belongs to the delay or a practice
// unit. Settings and commands show their effect in the blocks that follow them, so a run comes
// between a change and its check. The last test keeps the units busy together and counts
// allocations around the block call alone.
constexpr double kSr = 48000.0;

/** A fresh main processor whose chain passes its input at unity gain (gate, amp and cabinet
    off, the bypass make-up trimmed away, the start rig's reverb off), so the post and practice
    stages are heard alone. */
struct UnityRig
{
    // Declared before the processor, so it is constructed first and destroyed after it.
    RuntimeDirScope scope;
    VornProcessor p { false };

    UnityRig()
    {
        // Both chains get the same settings, and before the preparation, so the first block
        // already runs with them.
        for (auto* proc : { &p, p.chainB.get() })
            for (auto [id, value] : { std::pair { "ampOn", 0.0f }, { "outGain", -2.0f }, { "gateOn", 0.0f },
                                      { "cabOn", 0.0f }, { "slOn", 0.0f } })
                set (*proc, id, value);
        p.prepareToPlay (kSr, 128);
        runMono (p, std::vector<float> (9600, 0.0f), 128, true);   // past the first fade-in
    }

    void set (const char* id, float plain) { set (p, id, plain); }
    // Takes the value in the parameter's own units and normalises it, as the host call expects 0
    // to 1. Static with an explicit processor so that the constructor can reach chain B too; the
    // id must exist.
    static void set (VornProcessor& proc, const char* id, float plain)
    {
        auto* param = proc.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }
};

// Largest magnitude in [from, to), cut off at the end of the signal; an empty range gives 0.
float peak (const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < to && i < x.size(); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}
} // namespace

TEST (TimeLabInTheChain, RepeatsSoundInThePostStagesAndARequestClearsTheLines)
{
    UnityRig rig;
    rig.set ("tlMix", 1.0f);
    rig.set ("tlFb", 0.0f);
    rig.set ("tlSync", 0.0f);
    rig.set ("tlTime", 200.0f);   // 9600 samples
    // Twice the delay time, so the burst's repeat at 9600 falls inside the same run.
    std::vector<float> click (19200, 0.0f);
    for (int i = 0; i < 48; ++i)
        click[(size_t) i] = 0.3f * (float) std::sin (0.3 * i);

    rig.set ("tlOn", 0.0f);   // on in the start rig
    runMono (rig.p, std::vector<float> (4800, 0.0f), 128, true);
    const float dryPeak = peak (runMono (rig.p, click, 128, true), 0, 48);
    EXPECT_FALSE (rig.p.timeLabOn.load());
    // The click before this one ended with 9600 silent samples, so nothing of it reaches this
    // window.
    const auto off = runMono (rig.p, click, 128, true);
    EXPECT_LT (peak (off, 9600, 9700), 1.0e-6f);

    rig.set ("tlOn", 1.0f);
    runMono (rig.p, std::vector<float> (4800, 0.0f), 128, true);   // the 15 ms switch-on fade
    EXPECT_TRUE (rig.p.timeLabOn.load());
    const auto on = runMono (rig.p, click, 128, true);
    EXPECT_NEAR (peak (on, 0, 48), 0.6f * dryPeak, 0.02f);   // the delay's dry level at full mix
    // With feedback at 0 the repeat comes once, at full click level, while the direct click is
    // down to 0.6: a dry peak of 0.3 gives 0.18, then 0.3.
    EXPECT_NEAR (peak (on, 9600, 9700), dryPeak, 0.02f);

    rig.p.timeLabResetRequest = true;
    // The request is taken up by a processed block. Silent input keeps that block from writing new
    // signal into the lines, so the zeros can be checked exactly.
    runMono (rig.p, std::vector<float> (128, 0.0f), 128, true);
    EXPECT_FALSE (rig.p.timeLabResetRequest);
    for (float v : rig.p.timeLab.lineL)
        ASSERT_EQ (v, 0.0f);
    rig.set ("tlOn", 0.0f);
}

TEST (PracticeInTheChain, TheMetronomePlayerAndLooperAddIntoTheMainOutput)
{
    UnityRig rig;
    const std::vector<float> silence (24000, 0.0f);
    // Baseline: the chain alone is silent, so what is heard below comes from the practice units.
    EXPECT_LT (peak (runMono (rig.p, silence, 128, true), 0, 24000), 1.0e-6f);

    rig.set ("mtOn", 1.0f);
    rig.set ("mtVol", 0.0f);
    const auto clicks = runMono (rig.p, silence, 128, true);
    EXPECT_GT (peak (clicks, 0, 2000), 0.2f);   // the bar's first click
    EXPECT_GE (rig.p.metronome.beat.load(), 0);
    rig.set ("mtOn", 0.0f);
    // The beat falls back to -1 once a block has run with the metronome off.
    runMono (rig.p, silence, 128, true);
    EXPECT_EQ (rig.p.metronome.beat.load(), -1);

    auto track = std::make_shared<vorn::dsp::PlayerTrack>();
    track->trackBuffer.setSize (2, 48000);
    for (int i = 0; i < 48000; ++i)
        for (int c = 0; c < 2; ++c)
            track->trackBuffer.setSample (c, i, 0.2f * (float) std::sin (0.01 * i));
    rig.p.player.setTrack (track);
    // Zero is unity gain here, not mute: the output must match the track's samples.
    rig.set ("ppVol", 0.0f);
    rig.set ("ppSpeed", 100.0f);
    rig.p.player.command = vorn::dsp::Player::playPause;
    const auto played = runMono (rig.p, silence, 128, true);
    // Output index equals track index, so playback starts at sample 0 and runs at native speed.
    // The half second played stays within the one-second track.
    for (int i = 12000; i < 24000; i += 97)
        ASSERT_NEAR (played[(size_t) i], track->trackBuffer.getSample (0, i), 1.0e-4f) << i;
    rig.p.player.setTrack (nullptr);

    // The looper records the chain's output; a same-rate preparation keeps the loop.
    rig.p.looper.command = vorn::dsp::Looper::rec;
    runMono (rig.p, std::vector<float> (4800, 0.1f), 128, true);
    // The same command closes the take. It acts at the start of the next block, so the length is
    // exactly the 4800 samples recorded, though that is 37.5 blocks, and not 4928.
    rig.p.looper.command = vorn::dsp::Looper::rec;
    runMono (rig.p, std::vector<float> (128, 0.0f), 128, true);
    EXPECT_EQ (rig.p.looper.state.load(), vorn::dsp::Looper::playing);
    EXPECT_EQ (rig.p.looper.length, 4800);
    rig.p.prepareToPlay (kSr, 128);
    EXPECT_EQ (rig.p.looper.length, 4800);
    EXPECT_EQ (rig.p.chainB->looper.capacity, 0);   // chain B has no practice units
}

TEST (RealtimeAllocation, TimeLabAndThePracticeUnitsNeverAllocate)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    UnityRig rig;
    for (auto [id, value] : { std::pair { "tlOn", 1.0f }, { "tlPingPong", 1.0f }, { "tlMod", 1.0f }, { "tlFb", 0.6f },
                              { "tlMix", 0.5f }, { "tlSync", 1.0f }, { "mtOn", 1.0f }, { "mtGroove", 4.0f },
                              { "mtSub", 3.0f }, { "ppSpeed", 75.0f }, { "bassOn", 1.0f } })
        rig.set (id, value);

    std::vector<float> tone (48000 * 3);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * (float) std::sin (0.02 * (double) i);
    auto track = std::make_shared<vorn::dsp::PlayerTrack>();
    track->trackBuffer.setSize (2, (int) tone.size());
    for (int c = 0; c < 2; ++c)
        track->trackBuffer.copyFrom (c, 0, tone.data(), (int) tone.size());
    rig.p.player.setTrack (track);
    rig.p.player.loopA = 0.1f;
    // The 300 rounds hold 100 x 700 + 200 x 128 = 95600 samples, about 2 s; at 75 % speed that is
    // some 1.5 s of track, so a final position below 0.31 shows that the loop jumped back.
    rig.p.player.loopB = 0.3f;   // jumps back every 0.2 s of track
    rig.p.player.command = vorn::dsp::Player::playPause;
    pumpMessages (20);

    juce::AudioBuffer<float> buffer (2, 700);
    juce::MidiBuffer midi;
    long allocations = 0;
    for (int round = 0; round < 300; ++round)
    {
        // Mixes blocks of the prepared size with ones far above it that are no multiple of it.
        const int n = round % 3 == 0 ? 700 : 128;
        // The last argument keeps the memory already held when the size changes.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.2f * (float) std::sin (0.05 * (i + round * 700)));
        if (round == 10 || round == 100 || round == 150)
            rig.p.looper.command = vorn::dsp::Looper::rec;   // record, close, overdub
        if (round == 200)
            rig.p.timeLabResetRequest = true;
        if (round == 250)
            rig.set ("tlTime", 900.0f), rig.set ("tlSync", 0.0f);
        // Opened after the buffer fill and the parameter changes, so that only the processing is
        // counted.
        testalloc::Scope counter;
        rig.p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    // Three presses lead from recording through playing to overdub, which shows that the looper
    // was really working during the count.
    EXPECT_EQ (rig.p.looper.state.load(), vorn::dsp::Looper::overdub);
    EXPECT_TRUE (rig.p.player.playing.load());
    EXPECT_LT (rig.p.player.positionSeconds.load(), 0.31f);
}
} // namespace time_lab_practice_stages_test
