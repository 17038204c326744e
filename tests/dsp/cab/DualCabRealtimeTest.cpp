/*
 * Runs 1500 audio blocks through a cabinet, a settings read and a load glide, and counts what
 * those three calls allocate while new tones are handed over. The cabinet is prepared and settled
 * first, so start-up work stays out of the count. At the end the glide must have arrived and the
 * rebuild count must have risen, or the run would have covered no bake.
 */
#include "dsp/cab/DualCab.h"
#include "dsp/cab/SpeakerLoad.h"
#include "support/AllocationCounter.h"
#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace dual_cab_realtime_test
{
using namespace cabtest;

// Cab B's audio side, its settings read and the load glide allocate nothing while its tone
// thread bakes full tones (load, swap, distance, EQ, angle) into both mics.
TEST (DualCabRealtime, AudioSideAllocatesNothingWhileTonesBake)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    vorn::dsp::DualCab dual;
    dual.cab.prepare (48000.0, 128);
    Settings s = bothMics();
    s.stereo = true;
    settle (dual.cab, 128, s);

    std::atomic<float> values[vorn::dsp::DualCabSettings::numParams];
    vorn::dsp::DualCabSettings::Params params {};
    for (int i = 0; i < vorn::dsp::DualCabSettings::numParams; ++i)
    {
        values[i] = 0.4f;
        params[(size_t) i] = &values[i];
    }
    // Tap choice 1 is 8 ohms and cabinet choice 2 is 16 ohms, so the ratio to glide to is 16 / 8 =
    // 2, starting from 1.
    std::atomic<float> tap { 1.0f }, cabOhms { 2.0f };
    const vorn::dsp::SpeakerLoad::Params loadParams { nullptr, &tap, &cabOhms, nullptr, nullptr, nullptr };
    vorn::dsp::SpeakerLoad load;
    load.prepare (48000.0, 1.0f);

    vorn::dsp::MicTone full;
    full.ampTapOhms = 16;
    full.otherCabOhms = 8;
    full.speaker = 4;
    full.distIn = 3.0f;
    full.lowDb = 2.0f;
    full.angleDeg = 20.0f;
    // Settling may already have rebuilt tones, so only a rise from this count shows that the tones
    // set below were baked.
    const int before = dual.cab.toneRebuilds.load();

    std::vector<float> left (128), right (128);
    const auto x = noise (128, 5);
    long total = 0;
    float sink = 0.0f;
    for (int i = 0; i < 1500; ++i)
    {
        // Tones are set outside the counting scope, so whatever the hand-over itself allocates is
        // not charged to the audio side.
        if (i == 50)
            dual.cab.setTone (0, full);
        if (i == 400)
        {
            full.angleDeg = 60.0f;
            dual.cab.setTone (1, full);
        }
        std::copy (x.begin(), x.end(), left.begin());
        {
            const testalloc::Scope counting;
            const auto settings = vorn::dsp::DualCabSettings::read (params, (i / 100) % 2 == 0);
            sink += settings.bPan + load.glide (128, vorn::dsp::SpeakerLoad::ratio (loadParams));
            dual.cab.process (left.data(), 128, s.micOn, s.levelDb, s.position, s.irOn, s.blend, right.data(), true,
                              &s.extras);
            total += counting.allocations();
        }
        // Without these pauses the loop could finish before the tone thread has baked anything.
        if (i % 4 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    EXPECT_EQ (total, 0);
    EXPECT_GT (dual.cab.toneRebuilds.load(), before);
    EXPECT_EQ (load.current(), 2.0f);
    EXPECT_TRUE (std::isfinite (sink));
#endif
}
} // namespace dual_cab_realtime_test
