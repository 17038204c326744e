// The ZAZOZUVE pitch pedal: the interval law, which shifter plays, the pitch at toe, the return
// to the exact input at heel, the harmony mix and the footswitch modes.

#include "dsp/pitch/Whammy.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace whammy_test
{
using vorn::dsp::Whammy;

namespace
{
// The unit comes back prepared but otherwise at its defaults, so a test sets mode, legacy or the
// switch fields after this call and before the first block.
std::unique_ptr<Whammy> preparedUnit (double sr)
{
    auto unit = std::make_unique<Whammy>();
    unit->prepare (sr);
    return unit;
}

// An octave is 1200 cents, so f = 2 * ref gives 1200 and f = ref gives 0. Both frequencies must be
// above zero.
double cents (double f, double ref) { return 1200.0 * std::log2 (f / ref); }
} // namespace

TEST (Whammy, SemitonesPerIntervalAndTreadle)
{
    // Intervals 0 to 6 scale their semitones straight with the treadle: 12 * 0.5 = 6 and -24 *
    // 0.25 = -6. Interval 7 does not: half travel gives 0.15, not 0.125, and 0.002 already counts
    // as heel. Index 9 is read as 7 and -3 as 0.
    const struct { int interval; float treadle; float semis; } cases[] {
        { 0, 1.0f, 12.0f }, { 1, 1.0f, 24.0f }, { 2, 1.0f, -12.0f }, { 3, 1.0f, -24.0f }, { 4, 1.0f, 7.0f },
        { 5, 1.0f, 5.0f }, { 6, 1.0f, -7.0f }, { 0, 0.5f, 6.0f }, { 3, 0.25f, -6.0f },
        { 7, 1.0f, 0.25f }, { 7, 0.5f, 0.15f }, { 7, 0.002f, 0.0f }, { 7, 0.0f, 0.0f },
        { 9, 1.0f, 0.25f }, { -3, 1.0f, 12.0f },   // out-of-range indices clamp
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (Whammy::semitones (c.interval, c.treadle), c.semis) << c.interval << " at " << c.treadle;
}

TEST (Whammy, ShiftsASineToTheIntervalAtToe)
{
    // Grains are expected for the downward intervals without legacy. Interval 2 appears twice so
    // that legacy alone decides between the two shifters.
    const struct { double sr; int interval; bool legacy; bool grains; } cases[] {
        { 48000.0, 0, false, false }, { 48000.0, 2, false, true }, { 48000.0, 2, true, false },
        { 44100.0, 4, false, false }, { 44100.0, 6, false, true }, { 48000.0, 3, false, true },
        { 48000.0, 5, false, false }, { 44100.0, 1, false, false },
    };
    for (const auto& c : cases)
    {
        auto unit = preparedUnit (c.sr);
        unit->legacy = c.legacy;
        auto x = vorntest::sineWave (220.0, c.sr, (size_t) c.sr, 0.4f);
        // The last block may be short: 44100 samples are 344 blocks of 128 and one of 68.
        for (size_t p = 0; p < x.size(); p += 128)
            unit->process (x.data() + p, (int) std::min<size_t> (128, x.size() - p), c.interval, 1.0f, false);
        // The interval at toe as a frequency ratio: -12 semitones give 110 Hz, and 7 give about
        // 329.6 Hz.
        const double expected = 220.0 * std::exp2 (Whammy::semis (c.interval) / 12.0);
        // Measuring from 0.3 s on keeps the shifter's start out of the pitch reading.
        EXPECT_NEAR (cents (vorntest::crossingHz (x, (size_t) (0.3 * c.sr), c.sr), expected), 0.0, 5.0)
            << "interval " << c.interval << " at " << c.sr;
        // A sync count above zero is the trace that the grain shifter ran, which the pitch alone
        // would not show.
        EXPECT_EQ (unit->sync.count > 0, c.grains) << "interval " << c.interval << " legacy " << c.legacy;
    }
}

TEST (Whammy, HeelReturnsTheExactInput)
{
    const double sr = 48000.0;
    for (int interval : { 0, 2 })
    {
        auto unit = preparedUnit (sr);
        const auto in = vorntest::pluckedDi (sr, 1.5);
        auto x = in;
        const size_t half = (size_t) (0.5 * sr);
        unit->process (x.data(), (int) half, interval, 1.0f, false);
        // The treadle drops from toe to heel in one step at sample 24000, and the comparison
        // begins 24000 samples later.
        unit->process (x.data() + half, (int) (x.size() - half), interval, 0.0f, false);
        // The 12 ms treadle smoothing decays, then the 20 ms wet fade: exact input afterwards.
        for (size_t i = half + (size_t) (0.5 * sr); i < x.size(); ++i)
            ASSERT_EQ (x[i], in[i]) << "sample " << i << " interval " << interval;
        EXPECT_FALSE (unit->primed);
    }
}

TEST (Whammy, HarmonyMixesTheShiftedAndDirectNotes)
{
    const double sr = 48000.0;
    auto plain = preparedUnit (sr), harmony = preparedUnit (sr);
    const auto in = vorntest::pluckedDi (sr, 0.5);
    auto a = in, b = in;
    plain->process (a.data(), (int) a.size(), 2, 1.0f, false);
    harmony->process (b.data(), (int) b.size(), 2, 1.0f, true);
    // At toe the plain unit gives the shifted note alone, so a[i] stands for that part of the mix.
    // With a[i] = in[i] = 0.3 the harmony is 0.6 / 1.5 = 0.4.
    for (size_t i = (size_t) (0.05 * sr); i < in.size(); ++i)
        ASSERT_NEAR (b[i], (a[i] + in[i]) / 1.5f, 1e-5f) << i;
}

TEST (Whammy, FootswitchModesGlideTheTreadleDepth)
{
    const double sr = 48000.0;
    const int block = 48;
    std::vector<float> x (block, 0.0f);

    // MOMENTARY, 10 ms rise: full depth after 480 samples counted in whole blocks; the fall
    // takes its own time back.
    auto unit = preparedUnit (sr);
    unit->mode = 1;
    unit->riseMs = 10.0f;
    unit->fallMs = 20.0f;
    unit->pressed = true;
    // A block of 48 samples is 1 ms, so each one adds 1/10 of the rise: nine blocks reach 0.9 and
    // the tenth 1.0.
    for (int b = 0; b < 9; ++b)
        unit->process (x.data(), block, 0, 1.0f, false);
    EXPECT_FLOAT_EQ (unit->ramp, 0.9f);
    unit->process (x.data(), block, 0, 1.0f, false);
    EXPECT_FLOAT_EQ (unit->ramp, 1.0f);
    unit->pressed = false;
    // The 20 ms fall takes 0.05 per block, so ten blocks go from 1.0 down to 0.5.
    for (int b = 0; b < 10; ++b)
        unit->process (x.data(), block, 0, 1.0f, false);
    EXPECT_FLOAT_EQ (unit->ramp, 0.5f);

    // TREADLE ignores the switch: the treadle itself sets the pitch.
    auto treadle = preparedUnit (sr);
    treadle->mode = 0;
    treadle->pressed = false;
    treadle->process (x.data(), block, 0, 1.0f, false);
    EXPECT_EQ (treadle->treadleSmooth, 1.0f) << "the first call takes the treadle at once";
    EXPECT_EQ (treadle->ramp, 0.0f);

    // LATCH with the switch off: the depth stays at heel.
    auto latch = preparedUnit (sr);
    latch->mode = 2;
    latch->latched = false;
    latch->process (x.data(), block, 0, 1.0f, false);
    // The treadle is at toe and a first call takes its target at once, so an exact zero shows that
    // the latch held the depth down.
    EXPECT_EQ (latch->treadleSmooth, 0.0f);
}
} // namespace whammy_test
