// The practice looper: recording, closing the loop, overdub with undo, stop and restart,
// loaded loops and what a re-preparation keeps.

#include "dsp/time/Looper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace looper_test
{
using vorn::dsp::Looper;

namespace
{
constexpr double kSr = 48000.0;

// Runs `samples` of a constant stereo input through the looper in blocks of 480, sending `cmd`
// with the first block; returns the last block's left output.
std::vector<float> feed (Looper& looper, int samples, float in, int cmd = Looper::none, float levelDb = 0.0f)
{
    // With the default `none` the command member is left as it stands, so a call that sends
    // nothing does not overwrite a command still waiting there.
    if (cmd != Looper::none)
        looper.command = cmd;
    std::vector<float> l (480), r (480);
    // The body runs before the test, so `samples` = 0 still makes one process call with n = 0.
    // Tests use it to have a command taken without moving the loop by a single sample.
    do
    {
        const int n = std::min (480, samples);
        // The looper writes its output into the same buffers, so the input has to be filled in
        // again before every block.
        std::fill (l.begin(), l.end(), in);
        std::fill (r.begin(), r.end(), in);
        float* io[2] { l.data(), r.data() };
        looper.process (io, 2, n, levelDb);
        samples -= n;
    } while (samples > 0);
    // The vector is 480 long whatever the last block was. After a shorter block, the entries from
    // n on still hold the raw input, not looper output; 5000 samples end in a block of 200, for
    // example.
    return l;
}
} // namespace

TEST (Looper, RecordingForOneSecondMakesA48000SampleLoopWithFadedEdges)
{
    Looper looper;
    looper.prepare (kSr);
    feed (looper, 48000, 0.5f, Looper::rec);
    EXPECT_EQ (looper.state.load(), Looper::recording);
    EXPECT_FLOAT_EQ (looper.lengthSeconds.load(), 1.0f);

    // A second `rec` closes the loop before this block's audio, so the 480 zeros are not recorded
    // and the length stays 48000. The level of -6 dB is a gain of 10^(-6/20) = 0.5011872.
    const auto out = feed (looper, 480, 0.0f, Looper::rec, -6.0f);
    EXPECT_EQ (looper.state.load(), Looper::playing);
    ASSERT_EQ (looper.length, 48000);
    EXPECT_FLOAT_EQ (looper.lengthSeconds.load(), 1.0f);
    const auto& loop = looper.loop->left;
    // The edges ramp linearly over 96 samples, 2 ms at 48 kHz. Index 48 gives 0.5 * 48/96 = 0.25.
    // At the end the ramp counts back from the last sample: 47904 lies 95 before 47999, so it has
    // 95/96 of the level.
    const struct { int index; float value; } edges[] {
        { 0, 0.0f }, { 48, 0.25f }, { 95, 0.5f * 95.0f / 96.0f }, { 96, 0.5f },
        { 47903, 0.5f }, { 47904, 0.5f * 95.0f / 96.0f }, { 47999, 0.0f },
    };
    for (const auto& e : edges)
        EXPECT_FLOAT_EQ (loop[(size_t) e.index], e.value) << e.index;
    // Playback starts at once at full gain, at the loop level.
    EXPECT_NEAR (out[200], 0.5f * 0.5011872f, 1.0e-6f);
}

TEST (Looper, RecordingToTheCapacityClosesTheLoopByItself)
{
    Looper looper;
    looper.prepare (kSr, 0.1);   // 4800 samples
    // Ten blocks of 480 fill the 4800 samples exactly; the last 200 arrive after the loop is full
    // and must not lengthen it.
    feed (looper, 5000, 0.5f, Looper::rec);
    EXPECT_EQ (looper.state.load(), Looper::playing);
    EXPECT_EQ (looper.length, 4800);
}

TEST (Looper, UndoWaitsForAFullOverdubPassThenTogglesBetweenTheVersions)
{
    Looper looper;
    looper.prepare (kSr);
    feed (looper, 4800, 0.5f, Looper::rec);
    feed (looper, 0, 0.0f, Looper::rec);   // PLAYING
    const float original = looper.loop->left[2000];

    // Half a pass from the top covers index 2000, the one watched here, so it already holds
    // original + 0.25 when the full pass begins.
    feed (looper, 2400, 0.25f, Looper::rec);   // OVERDUB, half a pass
    EXPECT_EQ (looper.state.load(), Looper::overdub);
    feed (looper, 0, 0.0f, Looper::rec);       // PLAYING again
    // `loop` points at the version being played, so comparing pointers shows that the refused undo
    // did not swap versions.
    const auto* before = looper.loop;
    feed (looper, 0, 0.0f, Looper::undo);
    EXPECT_FALSE (looper.undoAvailable.load());
    EXPECT_EQ (looper.loop, before);           // nothing to undo yet

    // The pass starts in the middle of the loop and wraps round, so 4800 samples touch each index
    // once. Index 2000 gets its second 0.25, which makes original + 0.5.
    feed (looper, 4800, 0.25f, Looper::rec);   // a full overdub pass
    EXPECT_TRUE (looper.undoAvailable.load());
    feed (looper, 0, 0.0f, Looper::rec);
    const float overdubbed = looper.loop->left[2000];
    EXPECT_FLOAT_EQ (overdubbed, original + 0.5f);

    // Undo goes back one overdub, not to the bare recording: the earlier half pass stays in. A
    // second undo returns the newer version, so both have to be kept.
    feed (looper, 0, 0.0f, Looper::undo);
    EXPECT_FLOAT_EQ (looper.loop->left[2000], original + 0.25f);   // as it was before this overdub
    feed (looper, 0, 0.0f, Looper::undo);
    EXPECT_FLOAT_EQ (looper.loop->left[2000], overdubbed);
}

TEST (Looper, PlayStopsAndPlayInStoppedRestartsFromTheTop)
{
    Looper looper;
    looper.prepare (kSr);
    feed (looper, 4800, 0.5f, Looper::rec);
    feed (looper, 1000, 0.0f, Looper::play);   // closes the loop and plays
    EXPECT_EQ (looper.state.load(), Looper::playing);
    feed (looper, 1000, 0.0f, Looper::play);
    EXPECT_EQ (looper.state.load(), Looper::stopped);
    EXPECT_GT (looper.playPos, 1000);          // rolled on while the gain faded
    // No samples run here, so `playPos` can be compared with exactly 0; with audio it would
    // already have moved on.
    feed (looper, 0, 0.0f, Looper::play);
    EXPECT_EQ (looper.state.load(), Looper::playing);
    EXPECT_EQ (looper.playPos, 0);

    feed (looper, 0, 0.0f, Looper::clear);
    EXPECT_EQ (looper.state.load(), Looper::empty);
    EXPECT_EQ (looper.length, 0);
    EXPECT_EQ (looper.lengthSeconds.load(), 0.0f);
}

TEST (Looper, ALoadedLoopIsTakenWhileEmptyAndBoundedByTheCapacity)
{
    // The second request, 4.8 million samples, is far beyond the one second of capacity and is cut
    // to 48000.
    const struct { int request, length; } cases[] { { 24000, 24000 }, { 4800 * 1000, 48000 } };
    for (const auto& c : cases)
    {
        Looper looper;
        looper.prepare (kSr, 1.0);
        // The request is a length in samples. The next process call takes it and puts -1 back, so
        // that the same loop is not taken again on the following block.
        looper.loadRequest = c.request;
        feed (looper, 0, 0.0f);
        EXPECT_EQ (looper.state.load(), Looper::stopped) << c.request;
        EXPECT_EQ (looper.length, c.length) << c.request;
        EXPECT_EQ (looper.loadRequest.load(), -1);
    }
}

TEST (Looper, ASameRatePreparationKeepsTheLoopAndANewRateEmptiesIt)
{
    Looper looper;
    looper.prepare (kSr);
    feed (looper, 4800, 0.5f, Looper::rec);
    feed (looper, 0, 0.0f, Looper::rec);
    // Half a hertz off still counts as the same rate, so the comparison has to keep a tolerance:
    // the loop and its playing state both survive.
    looper.prepare (kSr + 0.5);
    EXPECT_EQ (looper.length, 4800);
    EXPECT_EQ (looper.state.load(), Looper::playing);
    looper.prepare (44100.0);
    EXPECT_EQ (looper.length, 0);
    EXPECT_EQ (looper.state.load(), Looper::empty);
    // Without a second argument to prepare, the capacity is 60 seconds: 60 * 44100 = 2646000
    // samples, worked out anew for the new rate.
    EXPECT_EQ (looper.capacity, (int) (60 * 44100.0));
}
} // namespace looper_test
