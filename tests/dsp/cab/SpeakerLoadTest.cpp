/*
 * Checks the ratio of cabinet impedance to amplifier tap and the glide that moves the applied
 * ratio towards a new one. The ratio is worked out from parameter pointers, where null means
 * absent, and falls back to 1 when the tap or the first cabinet is unknown or bass mode is on. The
 * glide keeps its current value between calls, so preparation has to seed it first.
 */
#include "dsp/cab/SpeakerLoad.h"

#include <gtest/gtest.h>

#include <optional>

namespace speaker_load_test
{
using vorn::dsp::SpeakerLoad;

TEST (SpeakerLoad, RatioOfTheCabinetsToTheTap)
{
    // Choice values: 0 4 ohm, 1 8 ohm, 2 16 ohm; nullopt = the parameter is absent.
    struct Case
    {
        const char* what;
        std::optional<float> bassOn, tap, cabA, cabBOn, cabB, wiring;
        float ratio;
    };
    // Wiring 0 is parallel and 1 is series. For 4 and 16 ohms in parallel the load is 64 / 20 =
    // 3.2, and 3.2 / 4 gives 0.8. In the last case tap 0.6 rounds to choice 1 (8 ohms) and cabinet
    // -3 clamps to choice 0 (4 ohms), so the ratio is 0.5.
    const Case cases[] = {
        { "matched", 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f },
        { "8-ohm tap into 16", 0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 2.0f },
        { "16 into two 8 in parallel", 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.25f },
        { "8 into two 8 in series", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f },
        { "4 into 4 and 16 in parallel", 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 0.0f, 0.8f },
        { "cab B off ignores its ohms and wiring", 0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 2.0f },
        { "cab B without impedance", 0.0f, 1.0f, 2.0f, 1.0f, std::nullopt, 1.0f, 2.0f },
        { "bass mode", 1.0f, 0.0f, 2.0f, 1.0f, 2.0f, 1.0f, 1.0f },
        { "no tap", 0.0f, std::nullopt, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f },
        { "no cab A impedance", 0.0f, 1.0f, std::nullopt, 0.0f, 0.0f, 0.0f, 1.0f },
        { "rounded and clamped choices", 0.0f, 0.6f, -3.0f, 0.0f, 0.0f, 0.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        std::atomic<float> values[6];
        const std::optional<float>* in[6] = { &c.bassOn, &c.tap, &c.cabA, &c.cabBOn, &c.cabB, &c.wiring };
        // Pointers start as null and are set only for values the case provides.
        const std::atomic<float>* ptr[6] {};
        for (int i = 0; i < 6; ++i)
            if (in[i]->has_value())
            {
                values[i] = **in[i];
                ptr[i] = &values[i];
            }
        const SpeakerLoad::Params p { ptr[0], ptr[1], ptr[2], ptr[3], ptr[4], ptr[5] };
        EXPECT_FLOAT_EQ (SpeakerLoad::ratio (p), c.ratio) << c.what;
    }
}

TEST (SpeakerLoad, GlidesOverAbout30MsAndSnapsToTheTarget)
{
    SpeakerLoad load;
    load.prepare (48000.0, 2.0f);
    EXPECT_EQ (load.glide (128, 2.0f), 2.0f);

    // A block of 30 ms or longer arrives at once.
    EXPECT_EQ (load.glide (1440, 0.5f), 0.5f);
    EXPECT_EQ (load.glide (4000, 4.0f), 4.0f);

    // Shorter blocks approach step by step and land exactly.
    load.prepare (48000.0, 1.0f);
    // 144 samples are a tenth of the 1440 in 30 ms at 48 kHz, so the first step covers a tenth of
    // the way from 1 to 2.
    const float first = load.glide (144, 2.0f);
    EXPECT_NEAR (first, 1.1f, 1e-6f);
    float last = first;
    int blocks = 1;
    // The cap turns a glide that never lands into a failed check instead of an endless loop.
    while (last != 2.0f && blocks < 1000)
    {
        const float next = load.glide (144, 2.0f);
        EXPECT_GT (next, last);
        last = next;
        ++blocks;
    }
    EXPECT_EQ (last, 2.0f);
    // Closing a tenth of the remaining gap per block would still leave about 2.4e-4 after 79
    // blocks, so arriving exactly within this limit takes a snap.
    EXPECT_LT (blocks, 80);

    // Preparation re-seeds: no glide from a stale value at a new rate.
    load.prepare (96000.0, 0.25f);
    EXPECT_EQ (load.current(), 0.25f);
}
} // namespace speaker_load_test
