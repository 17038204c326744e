// The peak-locked pitch shifter: a tone leaves at the transposed frequency at its own level.

#include "dsp/pitch/PeakLockShifter.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace peak_lock_shifter_test
{
// Each case runs just under three seconds of sine (143360 samples) through a fresh shifter, then
// compares the pitch and RMS of the output with the input's.
TEST (PeakLockShifter, ToneLeavesTransposedAtItsLevel)
{
    const double sr = 48000.0;
    struct Case
    {
        double hz;
        float factor;
    };
    for (const Case c : { Case { 440.0, 2.0f }, Case { 440.0, 1.5f }, Case { 1234.0, 0.5f } })
    {
        vorn::dsp::PeakLockShifter shifter;
        shifter.configure (1, (int) (0.12 * sr), (int) (0.03 * sr), sr);
        shifter.setTransposeFactor (c.factor, 1.0f);
        const auto in = vorntest::sineWave (c.hz, sr, 256 * 560, 0.5f);
        std::vector<float> out (in.size());
        const float* ins[1] { in.data() };
        float* outs[1] { out.data() };
        {
            // The buffers are sized before this scope opens, so the count covers the process calls
            // alone.
            testalloc::Scope scope;
            for (size_t pos = 0; pos < in.size(); pos += 256)
            {
                const float* i1[1] { ins[0] + pos };
                float* o1[1] { outs[0] + pos };
                shifter.process (i1, 256, o1, 256);
            }
            EXPECT_EQ (scope.allocations(), 0);
        }
        // The first second is left out of both measurements so that the start-up does not count.
        const size_t from = (size_t) sr;
        const double hz = vorntest::crossingHz (out, from, sr);
        // Five cents is a tight band: for 440 Hz at factor 2 it allows about 2.5 Hz either side of
        // 880.
        EXPECT_NEAR (1200.0 * std::log2 (hz / (c.hz * c.factor)), 0.0, 5.0) << c.hz << " x" << c.factor;
        const double db = 20.0 * std::log10 (vorntest::rms (out, from) / vorntest::rms (in, from));
        EXPECT_NEAR (db, 0.0, 1.0) << c.hz << " x" << c.factor;
    }
}

TEST (PeakLockShifter, ConfigureClearsTheMapAndResetSilences)
{
    vorn::dsp::PeakLockShifter shifter;
    shifter.configure (2, 5760, 1440);
    // The requested 5760 comes back as 8192, and since 1440 does not divide that, the hop cannot
    // stay as requested either.
    EXPECT_EQ (shifter.frameSize(), 8192);
    EXPECT_EQ (shifter.frameSize() % shifter.hopSize(), 0);
    shifter.frequencyMap = [] (float hz) { return 3.0f * hz; };
    shifter.configure (1, 5760, 1440);
    EXPECT_FALSE (shifter.frequencyMap);

    const auto in = vorntest::sineWave (300.0, 48000.0, 20000, 0.5f);
    std::vector<float> out (in.size());
    const float* ins[1] { in.data() };
    float* outs[1] { out.data() };
    shifter.process (ins, (int) in.size(), outs, (int) out.size());
    shifter.reset();
    // Prefilling with ones means a sample that process leaves unwritten fails the zero check. The
    // 20000 samples span more than two 8192-sample frames, leaving room for remains of the tone to
    // surface.
    std::vector<float> silence (20000, 0.0f), after (20000, 1.0f);
    const float* s1[1] { silence.data() };
    float* a1[1] { after.data() };
    shifter.process (s1, 20000, a1, 20000);
    for (float x : after)
        ASSERT_EQ (x, 0.0f);
}
} // namespace peak_lock_shifter_test
