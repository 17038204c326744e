#include "support/AllocationCounter.h"
#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace cab_sim_realtime_test
{
using namespace cabtest;

// The audio side of the cabinet allocates nothing: with user IRs, swaps running, stereo,
// moving positions, polarity and alignment changes, mics switching and refused blocks.
TEST (CabSimRealtime, ProcessAllocatesNothing)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    TempDir tmp;
    CabSim cab;
    cab.prepare (48000.0, 128);
    ASSERT_EQ (cab.loadIr (0, tmp.wav ("a.wav", shortIr (4800, 1), 48000.0)), "");
    ASSERT_EQ (cab.loadIr (1, tmp.wav ("b.wav", shortIr (14400, 2), 44100.0)), "");
    Settings s = bothMics();
    s.stereo = true;
    settle (cab, 128, s);

    std::vector<float> left (200), right (200); // blocks of 200 are refused
    const auto x = noise (128, 3);
    long total = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // Swaps start on the tone thread while the audio side runs.
        if (i == 100)
            cab.setMicVoice (0, 3);
        if (i == 400)
            cab.setMicVoice (1, 6);
        s.position[0] = (float) (i % 200) / 200.0f;
        s.extras.invert[1] = (i / 150) % 2 == 1;
        s.extras.alignMs[0] = (i / 300) % 2 == 1 ? 0.7f : 0.0f;
        s.extras.pan[1] = (i / 500) % 2 == 1 ? 0.3f : 1.0f;
        s.irOn[0] = (i / 700) % 2 == 0;
        s.micOn[1] = (i / 900) % 3 != 2;
        s.stereo = (i / 1100) % 2 == 0;
        const int n = i % 50 == 7 ? 200 : 128 - (i % 3);

        std::copy (x.begin(), x.end(), left.begin());
        {
            const testalloc::Scope counting;
            cab.process (left.data(), n, s.micOn, s.levelDb, s.position, s.irOn, s.blend, right.data(), s.stereo, &s.extras);
            total += counting.allocations();
        }
        if (i % 4 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    EXPECT_EQ (total, 0);
    EXPECT_GT (cab.toneRebuilds.load(), 0);
#endif
}
} // namespace cab_sim_realtime_test
