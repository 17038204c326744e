// VODOVE and ZAZOZUVE on the pedal board: the footswitch edge and the published glide state,
// the shifter generation marker, VODOVE's FX-loop and bass-mode rules, and the audio thread
// staying allocation-free with both pedals playing.

#include "engine/stages/PedalBoardStage.h"
#include "engine/stages/VodoveStage.h"
#include "support/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace octave_pedals_board_test
{
using vorn::PedalBoardStage;
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
// A block lasts 64 / 48000 s, about 1.33 ms. 64 is also a multiple of 16, so the tick counts
// expected below come out whole: 64 / 16 = 4 per block.
constexpr int kBlock = 64;

struct Board
{
    // Declared before p, so it is set up before the processor is built and torn down after it is
    // gone.
    RuntimeDirScope scope;
    VornProcessor p { false };

    Board() { p.prepareToPlay (kRate, kBlock); }

    void set (const char* id, float plainValue)
    {
        // setValueNotifyingHost takes a normalised value, so the plain value goes through the
        // parameter's own range first.
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    /** Runs the board on `blocks` blocks of a 196 Hz sine; returns the output. */
    std::vector<float> play (int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> x (kBlock);
            for (int i = 0; i < kBlock; ++i)
                x[(size_t) i] = 0.3f * (float) std::sin (2.0 * vorntest::kPi * 196.0 * (clock++) / kRate);
            PedalBoardStage::run (p, x.data(), kBlock, false);
            out.insert (out.end(), x.begin(), x.end());
        }
        return out;
    }
    // Counts on across play() calls, so the sine stays continuous from one call to the next and a
    // test's steps add no phase jump.
    long clock = 0;
};
} // namespace

TEST (OctavePedalsBoard, LatchTogglesOnEachPressAndThePageSeesTheGlideState)
{
    Board b;
    b.set ("wmOn", 1.0f);
    b.set ("wmMode", 2.0f);
    // Only a 0 to 1 step of the switch flips the latch: the second 1.0 is a held switch and
    // changes nothing, the 0.0 after it keeps the latch on, and the next 1.0 turns it off.
    const struct { float trig; bool latched; } presses[] {
        { 0.0f, false }, { 1.0f, true }, { 1.0f, true }, { 0.0f, true }, { 1.0f, false }, { 0.0f, false },
    };
    for (const auto& step : presses)
    {
        b.set ("wmTrig", step.trig);
        b.play (1);
        EXPECT_EQ (b.p.whammy.latched, step.latched);
        EXPECT_EQ (b.p.zazozuveState.load(), step.latched);
    }

    b.set ("wmMode", 1.0f);   // MOMENTARY shows the held switch
    b.set ("wmTrig", 1.0f);
    b.play (1);
    EXPECT_TRUE (b.p.zazozuveState.load());
    // The switch is still held at 1 here, so the false below comes from the mode alone.
    b.set ("wmMode", 0.0f);   // TREADLE shows nothing
    b.play (1);
    EXPECT_FALSE (b.p.zazozuveState.load());
}

TEST (OctavePedalsBoard, ShifterMarkerAndSwitchOnStartFromCleanBuffers)
{
    Board b;
    b.set ("wmOn", 1.0f);
    b.set ("wmTreadle", 1.0f);
    b.play (20);
    EXPECT_FALSE (b.p.whammy.legacy);
    // The counter moves once per sample from switch-on: 20 * 64 = 1280.
    EXPECT_EQ (b.p.whammy.writeCount, 20 * kBlock);

    b.p.wmMarker = 1;      // an older rig: the two-tap shifter for every interval
    b.play (1);
    EXPECT_TRUE (b.p.whammy.legacy);
    // Without the reset this would read 21 * 64 = 1344; 64 means the switch of shifter cleared the
    // count and then ran the block.
    EXPECT_EQ (b.p.whammy.writeCount, kBlock) << "reset before the chunk";

    b.set ("wmOn", 0.0f);
    b.play (30);           // fully faded out
    b.set ("wmOn", 1.0f);
    b.play (1);
    // Switching on from fully off restarts the count too, so only the one block just played is in
    // it.
    EXPECT_EQ (b.p.whammy.writeCount, kBlock);
}

TEST (OctavePedalsBoard, VodoveLeavesTheBoardForTheLoopAndForBassMode)
{
    Board b;
    b.set ("quOn", 1.0f);
    b.set ("quSub", 1.0f);
    // 30 blocks are 1920 samples or 40 ms, well past the 15 ms (720 sample) fade, so the fade can
    // be compared with exactly 1.
    b.play (30);
    EXPECT_EQ (b.p.unitFade[(size_t) vorn::fadeVodove], 1.0f);
    EXPECT_EQ (b.p.vodove.trackMix, 1.0f) << "guitar mode plays the grid generator";
    const int ticks = b.p.vodove.tick;
    // One tick per 16 samples, counted from the first block while the unit is still fading in:
    // 1920 / 16 = 120.
    EXPECT_EQ (ticks, 30 * kBlock / 16);

    b.set ("fxLoop", 1.0f);  // fades out of the board over 15 ms, then stops running
    b.play (30);
    EXPECT_EQ (b.p.unitFade[(size_t) vorn::fadeVodove], 0.0f);
    // Read only after the fade has ended, because the unit keeps running, and ticking, while it
    // fades out.
    const int stopped = b.p.vodove.tick;
    b.play (4);
    EXPECT_EQ (b.p.vodove.tick, stopped);
    EXPECT_EQ (b.p.vodoveLoop[0].trackMix, 1.0f);

    // Bass mode: the front unit plays the flip-flop ahead of the board, which skips it.
    b.set ("fxLoop", 0.0f);
    b.set ("bassOn", 1.0f);
    b.play (4);
    // fxLoop is off again, so bass mode alone keeps the unit off the board; four blocks there
    // would have added 16 ticks.
    EXPECT_EQ (b.p.vodove.tick, stopped);
    EXPECT_EQ (b.p.vodove.trackMix, 0.0f);
    std::vector<float> x (kBlock, 0.1f);
    vorn::VodoveStage::runBassFront (b.p, x.data(), kBlock);
    EXPECT_EQ (b.p.vodove.tick, stopped + kBlock / 16);

    // The classic rig extra moves the loop units to the flip-flop.
    b.p.quClassic = true;
    // One board run is enough to pass the new setting on to the loop units, though the loop itself
    // is never run in this test.
    b.play (1);
    EXPECT_EQ (b.p.vodoveLoop[1].trackMix, 0.0f);
    EXPECT_TRUE (b.p.vodove.classic);
}

TEST (OctavePedalsBoard, BothPedalsPlayWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    RuntimeDirScope scope;
    VornProcessor p (false);
    const int block = 128;
    p.prepareToPlay (48000.0, block);
    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    set ("quOn", 1.0f), set ("quSub", 0.8f), set ("quUp", 0.5f);
    set ("wmOn", 1.0f), set ("wmInterval", 2.0f), set ("wmMode", 2.0f), set ("wmTreadle", 1.0f);
    p.quSubDrive = 0.5f, p.quSubTone = 800.0f, p.quSubGrowl = 0.5f;
    p.pedalTrimFlags = 4;
    pumpMessages (20);

    const auto di = vorntest::pluckedDi (48000.0, 3.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int allocations = 0;
    // Takes whole blocks only: 300 samples would give rounds 0 and 1 and drop the last 44.
    for (int round = 0; round * block + block <= (int) di.size(); ++round)
    {
        // Presses fall on rounds 0, 100, 200 and so on, with releases halfway between, so the
        // latch changes state every 100 rounds.
        if (round % 50 == 0)
            set ("wmTrig", (round / 50) % 2 == 0 ? 1.0f : 0.0f);   // the latch toggles
        if (round == 200)
            set ("transpose", -12.0f);
        if (round == 300)
            set ("wmInterval", 0.0f), p.wmMarker = 1;
        if (round == 400)
            set ("bassOn", 1.0f);
        buffer.copyFrom (0, 0, di.data() + round * block, block);
        buffer.copyFrom (1, 0, di.data() + round * block, block);
        // Opened after the parameter changes and the copies, so only what processBlock allocates
        // is counted, including in the blocks that react to a change.
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    // A zero count would prove nothing if the pedals had stayed idle; these checks show that both
    // ran and that the last block was not silent.
    EXPECT_GT (p.vodove.tick, 0);
    EXPECT_GT (p.whammy.writeCount, 0);
    EXPECT_GT (buffer.getMagnitude (0, 0, block), 0.0f);
    pumpMessages (20);
}

TEST (OctavePedalsBoard, LoopStageTracksEachChannelAndTrimsBoth)
{
    Board b;
    b.set ("quSub", 1.0f);
    b.p.pedalTrimFlags = 4;
    // No board run happens in this test, so the units get their settings from this direct call.
    vorn::VodoveStage::configure (b.p, false);
    const auto low = vorntest::sineWave (98.0, kRate, 24000, 0.3f);
    const auto high = vorntest::sineWave (330.0, kRate, 24000, 0.3f);
    auto left = low, right = high;
    // 24000 is 375 * 64, so the last block ends exactly at the end of the vectors; a length that
    // is no multiple of kBlock would run past it.
    for (size_t p = 0; p < left.size(); p += (size_t) kBlock)
    {
        float* ch[] { left.data() + p, right.data() + p };
        vorn::VodoveStage::runLoop (b.p, ch, 2, kBlock);
    }
    // The two channels carry different pitches, so a tracker shared between them could not meet
    // both limits, about 1.5 Hz around 98 and 5 Hz around 330.
    EXPECT_NEAR (b.p.vodoveLoop[0].f0, 98.0f, 98.0f * 0.015f);
    EXPECT_NEAR (b.p.vodoveLoop[1].f0, 330.0f, 330.0f * 0.015f);
    EXPECT_EQ (b.p.pedalTrim[(size_t) PedalBoardStage::trimVodove], vorn::VodoveStage::kTrim);
    EXPECT_EQ (b.p.vodove.tick, 0) << "the board's unit is not the loop's";
}
} // namespace octave_pedals_board_test
