#include "dsp/time/Looper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using vorn::dsp::Looper;

// The practice page copies the loop (to the slow-down player) while the audio thread overdubs
// onto it and takes commands: under ThreadSanitizer the copy races with nothing, and it never
// waits for the audio thread.
TEST (LooperCopyTsan, CopyingTheLoopDuringAnOverdubIsRaceFree)
{
    Looper looper;
    looper.prepare (8000.0, 2.0);

    std::vector<float> l (64, 0.25f), r (64, 0.25f);
    auto chunk = [&]
    {
        float* io[] { l.data(), r.data() };
        looper.process (io, 2, 64, 0.0f);
    };
    looper.command = Looper::rec;
    for (int i = 0; i < 50; ++i)
        chunk();
    looper.command = Looper::rec;   // close the loop: 3200 samples
    chunk();
    looper.command = Looper::rec;   // and overdub onto it
    chunk();
    ASSERT_EQ (looper.state.load(), Looper::overdub);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
                           int n = 0;
                           while (! stop.load())
                           {
                               // Now and then end and restart the overdub, or undo it, as a player would.
                               if (++n % 40 == 0)
                                   looper.command = n % 80 == 0 ? Looper::undo : Looper::rec;
                               chunk();
                           }
                       });

    std::vector<float> left ((size_t) looper.capacity), right ((size_t) looper.capacity);
    for (int i = 0; i < 200; ++i)
    {
        const int n = looper.copyLoop (left.data(), right.data(), looper.capacity);
        EXPECT_EQ (n, 3200);
    }
    stop = true;
    audio.join();
}
