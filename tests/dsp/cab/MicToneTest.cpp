/*
 * Pins down when a mic tone needs a bake and when two tones count as equal. Both questions ignore
 * settings that cannot be heard, so a change to one of those alone leads to no bake and no
 * difference. The first test changes a fresh default tone per case, and the second compares pairs
 * that differ in an inactive or an active setting.
 */
#include "dsp/cab/MicTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace mic_tone_test
{
using vorn::dsp::MicTone;

TEST (MicTone, OnlySettingsWithAnEffectNeedABake)
{
    struct Case
    {
        const char* what;
        std::function<void (MicTone&)> change;
        bool bake;
    };
    // Neighbouring cases sit on either side of a threshold: 20.5 and 20.6 Hz, 19950 and 19949 Hz,
    // 0.049 and 0.05 dB. The speaker choice is one above its table row, with 0 for no swap, so
    // choice 2 on an IR of row 1 is the IR's own speaker and choice 1 is a real swap to row 0.
    const Case cases[] = {
        { "default", [] (MicTone&) {}, false },
        { "low cut 20.5", [] (MicTone& t) { t.lowCutHz = 20.5f; }, false },
        { "low cut 20.6", [] (MicTone& t) { t.lowCutHz = 20.6f; }, true },
        { "high cut 19950", [] (MicTone& t) { t.highCutHz = 19950.0f; }, false },
        { "high cut 19949", [] (MicTone& t) { t.highCutHz = 19949.0f; }, true },
        { "mid 0.049 dB", [] (MicTone& t) { t.midDb = 0.049f; }, false },
        { "mid 0.05 dB", [] (MicTone& t) { t.midDb = 0.05f; }, true },
        { "EQ off", [] (MicTone& t) { t.eqOn = false; t.lowDb = 6.0f; }, false },
        { "distance 1.0005", [] (MicTone& t) { t.distIn = 1.0005f; }, false },
        { "distance 1.002", [] (MicTone& t) { t.distIn = 1.002f; }, true },
        { "angle", [] (MicTone& t) { t.angleDeg = 0.05f; }, true },
        { "own speaker", [] (MicTone& t) { t.speaker = 2; t.irSpeaker = 1; }, false },
        { "other speaker", [] (MicTone& t) { t.speaker = 1; t.irSpeaker = 1; }, true },
        { "unknown IR speaker", [] (MicTone& t) { t.speaker = 1; t.irSpeaker = -1; }, false },
        { "mismatched load", [] (MicTone& t) { t.ampTapOhms = 16; }, true },
        { "bass cabinet load", [] (MicTone& t) { t.ampTapOhms = 16; t.irSpeaker = -2; }, false },
        { "second cabinet", [] (MicTone& t) { t.otherCabOhms = 8; }, true },
    };
    for (const auto& c : cases)
    {
        MicTone t;
        c.change (t);
        EXPECT_EQ (t.needsBake(), c.bake) << c.what;
    }
}

TEST (MicTone, EqualityIgnoresInactiveSwapLoadAndProximity)
{
    MicTone a, b;
    // Both tones stay at the default distance, where proximity has nothing to act on.
    b.proximity = 1.0f;
    EXPECT_EQ (a, b);

    // An ohms-only difference counts unless the IR is a bass cabinet (no load model there).
    for (const auto& [irSpeaker, equal] : { std::pair { -2, true }, std::pair { 1, false }, std::pair { 5, false } })
    {
        MicTone x, y;
        x.irSpeaker = y.irSpeaker = irSpeaker;
        x.ampTapOhms = 4;
        y.ampTapOhms = 16;
        EXPECT_EQ (x == y, equal) << irSpeaker;
    }

    MicTone swapOff1, swapOff2; // no swap either way: the chosen speaker does not matter
    swapOff1.speaker = 0;
    swapOff2.speaker = 2; // row 1 is the IR's own
    EXPECT_EQ (swapOff1, swapOff2);

    // NaN is unequal to itself, so equality must compare the values and not take a shortcut when
    // both sides are the same object.
    MicTone nan;
    nan.distIn = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE (nan, nan);
}
} // namespace mic_tone_test
