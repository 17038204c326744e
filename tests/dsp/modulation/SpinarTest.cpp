/*
 * Tests the rotary speaker at two levels: Spinar, the horn and drum rotors with their drive, and
 * SpinarFx, which adds width, mix and mono handling around the same core. Rotor speeds cannot be
 * set directly; they glide towards slow or fast as audio is processed, so tests run silence
 * through an instance to bring it to a known speed. Both units process in place, and a fresh
 * prepare starts the rotors at their slow speeds.
 */
#include "dsp/modulation/SpinarFx.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace spinar_test
{
using namespace vorn::dsp;

namespace
{
constexpr double kSr = 48000.0;

std::vector<float> sine (double hz, size_t n, float amp = 0.3f)
{
    return vorntest::sineWave (hz, kSr, n, amp);
}

// Rotor speeds and filters stay in s between calls, so consecutive calls act as one continuous
// run. The tests rely on this to warm an instance up with silence and then measure it.
void runCore (Spinar& s, std::vector<float>& l, std::vector<float>& r, bool fast, float drive = 0.0f,
              float balance = 0.5f)
{
    for (size_t at = 0; at < l.size(); at += 128)
    {
        const int n = (int) std::min<size_t> (128, l.size() - at);
        s.process (l.data() + at, r.data() + at, n, fast, drive, balance);
    }
}

// Envelope rate of x: windowed RMS, upward crossings of its mean.
double modulationHz (const std::vector<float>& x, size_t from, size_t window)
{
    std::vector<double> env;
    for (size_t at = from; at + window <= x.size(); at += window)
        env.push_back (vorntest::rms (x, at, at + window));
    double mean = 0.0;
    for (double e : env)
        mean += e;
    mean /= (double) env.size();
    int first = -1, last = -1, crossings = 0;
    for (size_t k = 1; k < env.size(); ++k)
        if (env[k - 1] < mean && env[k] >= mean)
        {
            if (first < 0)
                first = (int) k;
            last = (int) k;
            ++crossings;
        }
    return (crossings - 1) / ((last - first) * (double) window / kSr);
}
} // namespace

TEST (Spinar, RotorsAccelerateAndBrakeWithTheirOwnInertia)
{
    // From slow: one time constant of each rotor towards fast; then from fast back to slow.
    Spinar s;
    s.prepare (kSr);
    std::vector<float> l ((size_t) (0.7 * kSr), 0.0f), r = l;
    runCore (s, l, r, true);
    // The horn glides from 0.8 to 6.8 Hz with a time constant of 0.7 s. After exactly that long,
    // 1/e of the 6 Hz gap is left: 6.8 - 2.21 = 4.59 Hz.
    EXPECT_NEAR (s.hornSpeed(), 6.8f - 6.0f * std::exp (-1.0f), 0.01f);

    Spinar d;
    d.prepare (kSr);
    std::vector<float> l2 ((size_t) (3.5 * kSr), 0.0f), r2 = l2;
    runCore (d, l2, r2, true);
    EXPECT_NEAR (d.drumSpeed(), 5.9f - 5.23f * std::exp (-1.0f), 0.01f);
    // With the 3.5 s already run this makes 23.5 s, nearly seven of the drum's time constants,
    // which leaves it less than 0.01 Hz below 5.9.
    std::vector<float> l3 ((size_t) (20.0 * kSr), 0.0f), r3 = l3;
    runCore (d, l3, r3, true);  // fully fast
    // Braking has its own constants: 4.5 s is one for the drum, so it should read about 2.59 Hz,
    // but 4.5 for the horn, whose constant is 1 s, so it is almost back at 0.8.
    std::vector<float> l4 ((size_t) (4.5 * kSr), 0.0f), r4 = l4;
    runCore (d, l4, r4, false);
    // The rotor speeds are floats gliding by tiny steps; their rounding costs about half a percent.
    EXPECT_NEAR (d.drumSpeed(), 0.67f + 5.23f * std::exp (-1.0f), 0.03f);
    EXPECT_NEAR (d.hornSpeed(), 0.8f + 6.0f * std::exp (-4.5f), 0.005f);
}

TEST (Spinar, ShadingTurnsAtTheRotorRates)
{
    // The window must hold whole cycles of the tone or the carrier itself would ripple the
    // envelope: 48 samples are three cycles at 3 kHz, 480 are one cycle at 100 Hz.
    struct Case { double toneHz; size_t window; float rotorHz; bool fast; };
    const Case cases[] = {
        { 3000.0, 48, 0.8f, false },   // horn band
        { 3000.0, 48, 6.8f, true },
        { 100.0, 480, 0.67f, false },  // drum band
        { 100.0, 480, 5.9f, true },
    };
    for (const auto& c : cases)
    {
        Spinar s;
        s.prepare (kSr);
        if (c.fast)
        {
            // Forty seconds is over eleven time constants of the slower drum, so the speed is
            // steady by the time the tone starts. The slow cases need no warm-up, as prepare
            // leaves the rotors there.
            std::vector<float> warm ((size_t) (40.0 * kSr), 0.0f), w2 = warm;
            runCore (s, warm, w2, true);
        }
        auto l = sine (c.toneHz, (size_t) (12.0 * kSr)), r = l;
        runCore (s, l, r, c.fast);
        EXPECT_NEAR (modulationHz (l, 4800, c.window), c.rotorHz, 0.01 * c.rotorHz) << c.toneHz << " fast " << c.fast;
    }
}

TEST (Spinar, DriveCurveAndConstantInputThroughTheDrum)
{
    // A constant input skips the horn (high-passed) and is shaded by the drum between 0.6 and 1.0
    // of 0.9 x 1 (balance 0.5), times the drive curve.
    struct Case { float drive; float in; float shaped; };
    // At drive 1 the input is multiplied by 10 before the tanh: 0.05 becomes 0.5, and the curve
    // returns about 0.60. The output should then swing between about 0.32 and 0.54.
    for (const Case& c : { Case { 0.0f, 0.05f, 0.05f }, Case { 1.0f, 0.05f, 1.3f * std::tanh (0.5f) / std::tanh (10.0f) } })
    {
        Spinar s;
        s.prepare (kSr);
        std::vector<float> l ((size_t) (6.0 * kSr), c.in), r = l;
        runCore (s, l, r, false, c.drive);
        float lo = 1.0f, hi = 0.0f;
        // The last 3 s hold about two turns of the drum at 0.67 Hz, so both the brightest and the
        // darkest point are passed.
        for (size_t i = l.size() / 2; i < l.size(); ++i)
        {
            lo = std::min (lo, l[i]);
            hi = std::max (hi, l[i]);
        }
        EXPECT_NEAR (hi, 0.9f * c.shaped, 0.002f) << c.drive;
        EXPECT_NEAR (lo, 0.9f * 0.6f * c.shaped, 0.002f) << c.drive;
    }
}

TEST (SpinarFx, MonoChunkLongerThanFourThousandSamplesIsProcessedWhole)
{
    const float mix = 0.6f;
    const size_t n = 6000;
    auto x = vorntest::whiteNoise (n, 21);

    SpinarFx fx;
    fx.prepare (kSr);
    auto out = x;
    float* ch[1] = { out.data() };
    fx.process (ch, 1, (int) n, false, 0.2f, 0.5f, 0.8f, mix);

    // The same rotor pair run by hand in pieces, fed the mono input on both sides.
    Spinar core;
    core.prepare (kSr);
    auto l = x, r = x;
    for (size_t at = 0; at < n; at += 256)
    {
        const int m = (int) std::min<size_t> (256, n - at);
        core.process (l.data() + at, r.data() + at, m, false, 0.2f, 0.5f);
    }
    for (size_t i = 0; i < n; ++i)
    {
        // The mono wet is the mean of the two sides times a fixed make-up gain, blended linearly
        // with the dry input. Width 0.8 has no part in it, and splitting the core's run into
        // 256-sample pieces must not change the result.
        const float expected = x[i] + mix * (1.53108752f * 0.5f * (l[i] + r[i]) - x[i]);
        ASSERT_NEAR (out[i], expected, 1.0e-5f) << i;
    }
}

TEST (SpinarFx, MixZeroIsDryAndWidthZeroIsMid)
{
    auto l = vorntest::whiteNoise (2048, 1), r = vorntest::whiteNoise (2048, 2);
    SpinarFx fx;
    fx.prepare (kSr);
    auto a = l, b = r;
    float* ch[2] = { a.data(), b.data() };
    fx.process (ch, 2, 2048, true, 0.5f, 0.5f, 1.0f, 0.0f);
    EXPECT_EQ (a, l);
    EXPECT_EQ (b, r);

    SpinarFx narrow;
    narrow.prepare (kSr);
    // Assigning vectors of equal length reuses their storage, so the pointers in ch still lead to
    // a and b.
    a = l;
    b = r;
    narrow.process (ch, 2, 2048, true, 0.5f, 0.5f, 0.0f, 1.0f);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-6f) << i;
}

TEST (SpinarFx, SilenceLoudNoiseAndNoAllocation)
{
    SpinarFx fx;
    fx.prepare (kSr);
    std::vector<float> ql (9600, 0.0f), qr = ql;
    float* q[2] = { ql.data(), qr.data() };
    fx.process (q, 2, 9600, true, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ (vorntest::rms (ql) + vorntest::rms (qr), 0.0);

    auto l = vorntest::whiteNoise (48000, 3, 4.0f), r = vorntest::whiteNoise (48000, 4, 4.0f);
    float* ch[2] = { l.data(), r.data() };
    {
#ifdef VORN_COUNT_ALLOCATIONS
        // Only the counting is conditional here. Builds without it still run the loop and the
        // bounds check below, and the noise is created before the scope so that its memory is not
        // counted.
        testalloc::Scope scope;
#endif
        for (bool fast : { true, false })
        {
            fx.process (ch, 2, 24000, fast, 1.0f, 0.0f, 1.0f, 1.0f);
            fx.prepare (kSr);
        }
#ifdef VORN_COUNT_ALLOCATIONS
        EXPECT_EQ (scope.allocations(), 0);
#endif
    }
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
        ASSERT_LT (std::abs (l[i]) + std::abs (r[i]), 20.0f);
    }
}
} // namespace spinar_test
