/*
 * Checks the state-variable filter's gains and frequency limits, then the random generator and two
 * small maths helpers. The filter is designed once and stepped with a sine, while the generator is
 * compared with a twin that must make the same draws in the same order.
 */
#include "dsp/synth/VoduruSvf.h"
#include "dsp/synth/VoduruXorshift32.h"

#include <gtest/gtest.h>

#include <cmath>

namespace voduru_svf_test
{
using namespace vorn::dsp::voduru;

// A sine at the design frequency: the low-pass passes -3 dB (Q 0.707), the unit-peak band-pass
// exactly 1, the high-pass -3 dB; a frequency below 5 Hz is designed at 5 Hz.
TEST (VoduruSvf, ResponsesAtTheDesignFrequency)
{
    const double rate = 48000.0, f = 1000.0;
    struct Case
    {
        const char* what;
        // A pointer to member picks the output, so one loop serves all three.
        float Svf::Out::*output;
        double expectedGain;
    };
    const Case cases[] = {
        { "low-pass", &Svf::Out::lp, std::sqrt (0.5) },
        { "high-pass", &Svf::Out::hp, std::sqrt (0.5) },
        { "unit band-pass", &Svf::Out::bpUnit, 1.0 },
    };
    for (const auto& c : cases)
    {
        Svf svf;
        svf.design (f, std::sqrt (0.5), rate);
        double peak = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            // Peaks count only after half a second, when the start-up transient has gone.
            const auto out = svf.step ((float) std::sin (2.0 * M_PI * f * i / rate));
            if (i > 24000)
                peak = std::max (peak, (double) std::abs (out.*(c.output)));
        }
        EXPECT_NEAR (peak, c.expectedGain, 0.01) << c.what;
    }
    Svf low;
    low.design (1.0, 1.0, rate);
    EXPECT_FLOAT_EQ (low.g, (float) std::tan (M_PI * 5.0 / rate));
    Svf high;
    high.design (40000.0, 1.0, rate);
    // Frequencies are capped at 0.48 of the rate, here 23040 Hz, because the tangent grows without
    // bound towards half the rate.
    EXPECT_FLOAT_EQ (high.g, (float) std::tan (M_PI * 0.48));
}

TEST (VoduruSvf, XorshiftIsSeededAndInRange)
{
    Xorshift32 a, b;
    // The seed must not be zero, as xorshift would then return zero for ever.
    a.state = b.state = 0x9E3779B1u;
    float lo = 1.0f, hi = -1.0f, ulo = 1.0f, uhi = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float s = a.signedDraw();
        ASSERT_EQ (s, b.signedDraw());
        lo = std::min (lo, s);
        hi = std::max (hi, s);
        const float u = a.unitDraw();
        // Drawn and dropped to keep b in step with a.
        b.unitDraw();
        ulo = std::min (ulo, u);
        uhi = std::max (uhi, u);
    }
    EXPECT_GE (lo, -1.0f);
    EXPECT_LT (hi, 1.0f);
    EXPECT_LT (lo, -0.99f);
    EXPECT_GT (hi, 0.99f);
    EXPECT_GE (ulo, 0.0f);
    EXPECT_LT (uhi, 1.0f);
    Xorshift32 c;
    c.state = 1u;
    EXPECT_EQ (c.next(), 270369u); // 1 ^ 1<<13, then >>17, then <<5
    EXPECT_DOUBLE_EQ (midiToHz (69.0), 440.0);
    EXPECT_NEAR (midiToHz (38.0), 73.416, 0.001);
    EXPECT_FLOAT_EQ (softClip (5.0f), 1.0f);
}
} // namespace voduru_svf_test
