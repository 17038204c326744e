/*
 * Feeds a unit impulse through DualCab::applyPosition and checks the spectrum that comes back:
 * flat at position 0.15, otherwise untouched at 100 Hz and shelved at 20 kHz. Channel 1 carries
 * the same impulse as a control that must come back unchanged.
 */
#include "dsp/DualCab.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

using vorn::dsp::DualCab;

TEST (DualCab, PositionShelfRunsFromCentreToEdgeAndClamps)
{
    constexpr double sr = 48000.0;
    auto run = [] (float position) {
        juce::AudioBuffer<float> ir (2, 2048);
        ir.clear();
        ir.setSample (0, 0, 1.0f);
        ir.setSample (1, 0, 1.0f);
        DualCab::applyPosition (ir, sr, position);
        EXPECT_EQ (ir.getSample (1, 0), 1.0f); // only channel 0 is filtered
        EXPECT_FALSE (ir.hasBeenCleared());
        return std::vector<float> (ir.getReadPointer (0), ir.getReadPointer (0) + 2048);
    };

    const auto flat = run (0.15f); // 0 dB, up to the float position's rounding
    EXPECT_NEAR (flat[0], 1.0f, 1e-6f);
    for (size_t i = 1; i < flat.size(); ++i)
        ASSERT_NEAR (flat[i], 0.0f, 1e-6f) << i;

    // The expected gains follow 1.5 - 10 * position dB: 0.5 gives -3.5. Positions -2 and 3 expect
    // the values of 0 and 1.
    for (const auto& [position, topDb] : { std::pair { 0.0f, 1.5 }, std::pair { -2.0f, 1.5 }, std::pair { 1.0f, -8.5 },
                                           std::pair { 3.0f, -8.5 }, std::pair { 0.5f, -3.5 } })
    {
        const auto h = run (position);
        EXPECT_NEAR (vorntest::impulseResponseDb (h, sr, 100.0), 0.0, 0.1) << position;
        EXPECT_NEAR (vorntest::impulseResponseDb (h, sr, 20000.0), topDb, 0.4) << position;
    }
}
