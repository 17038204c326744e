/*
 * Follows audio through CabSim::process, from the two mics' responses through level, polarity,
 * delay and position shelf to the mono blend or stereo output. Most checks compare two renders of
 * the same noise, so the source and the cabinet's own colour cancel and only the setting under
 * test remains. Others read smoother states or targets through CabSimTestAccess, where a single
 * block is enough to set the target. Since changes glide in, renders are compared only after the
 * ramps have ended, unless the ramp itself is being measured.
 */
#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

namespace cab_sim_path_test
{
using namespace cabtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** Power of x in [lo, hi] Hz (DFT over the whole vector). */
double bandPower (const std::vector<float>& x, double lo, double hi, double rate = kRate)
{
    const int n = (int) x.size();
    int order = 0;
    // Rounds up to the next power of two and zero-pads: the 39808 samples left of a 48000-sample
    // render use 65536 points, giving bins about 0.73 Hz apart.
    while ((1 << order) < n)
        ++order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order), 0.0f);
    std::copy (x.begin(), x.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    double p = 0.0;
    const double bin = rate / (1 << order);
    for (int k = (int) std::ceil (lo / bin); k <= (int) (hi / bin); ++k)
        p += (double) data[(size_t) k] * data[(size_t) k];
    return p;
}

std::vector<float> tail (const std::vector<float>& x, size_t from) { return { x.begin() + (long) from, x.end() }; }

/** Counts the samples until a smoother stops ramping, stepping in blocks of 16. */
template <typename Get>
int rampSamples (CabSim& cab, Settings& s, Get smoother)
{
    // The count comes out in multiples of 16, so it is exact only for fades that are too: 1920,
    // 960 and 1440 samples are 120, 60 and 90 blocks. The buffer is refilled for each block
    // because process overwrites it, and the limit of 48000 ends the loop if a smoother never
    // stops.
    std::vector<float> buf (16, 0.1f);
    int samples = 0;
    do
    {
        std::fill (buf.begin(), buf.end(), 0.1f);
        cab.process (buf.data(), 16, s.micOn, s.levelDb, s.position, s.irOn, s.blend, nullptr, s.stereo, &s.extras);
        samples += 16;
    } while (smoother().isSmoothing() && samples < 48000);
    return samples;
}
} // namespace

TEST (CabSimPath, PrepareSizesTheAlignmentRingsForTheRate)
{
    for (const auto& [rate, length] : { std::pair { 44100.0, 1024 }, std::pair { 48000.0, 1024 },
                                        std::pair { 96000.0, 2048 } })
    {
        CabSim cab;
        cab.prepare (rate, 256);
        EXPECT_EQ (CabSimTestAccess::ringLength (cab, 0), length) << rate;
        EXPECT_EQ (CabSimTestAccess::ringLength (cab, 1), length) << rate;
    }
}

// A fresh cabinet gets 4x12 responses for both mics, and its very first block already sounds
// through them rather than dry.
TEST (CabSimPath, TheFirstBlockAfterPreparePlaysTheCabinet)
{
    CabSim cab;
    cab.prepare (kRate, kBlock);
    EXPECT_EQ (CabSimTestAccess::builtInType (cab, 0), 0);
    EXPECT_EQ (CabSimTestAccess::builtInType (cab, 1), 0);

    std::vector<float> block ((size_t) kBlock, 0.0f);
    block[0] = 1.0f;
    Settings s;
    s.position[0] = 0.15f; // a flat shelf
    const auto out = run (cab, block, s, kBlock);

    // Level and weight both ramp in from 0 over 30 ms (1440 samples) after preparation.
    const auto& ir = CabSimTestAccess::builtInRaw (cab, 0);
    const float gain = CabSimTestAccess::builtInGain (cab, 0);
    double energy = 0.0;
    // Level and weight multiply, so their two equal ramps appear squared: at sample 127 the factor
    // is (128 / 1440)^2, about 0.008. Sample 0 is skipped because a dry impulse would sound there
    // too.
    for (int i = 1; i < kBlock; ++i)
    {
        const double ramp = (i + 1) / 1440.0;
        EXPECT_NEAR (out[(size_t) i], ramp * ramp * gain * ir.getSample (0, i), 1e-6) << i;
        energy += out[(size_t) i] * out[(size_t) i];
    }
    EXPECT_GT (energy, 0.0) << "a dry impulse would be silent after its first sample";
}

TEST (CabSimPath, ARateChangeRemakesBothBuiltInResponses)
{
    CabSim cab;
    // The type is chosen before the first prepare and must survive both that call and the rate
    // change.
    cab.setCabType (1);
    cab.prepare (kRate, kBlock);
    EXPECT_EQ (CabSimTestAccess::builtInRate (cab), kRate);
    cab.prepare (96000.0, kBlock);
    EXPECT_EQ (CabSimTestAccess::builtInRate (cab), 96000.0);
    EXPECT_EQ (CabSimTestAccess::builtInType (cab, 0), 1);
    EXPECT_EQ (CabSimTestAccess::builtInType (cab, 1), 1);
}

TEST (CabSimPath, BlendGivesMonoWeightsThatAddToOne)
{
    struct Case
    {
        float blend, w0, w1;
    };
    // The weights are not linear in the blend: 0.25 gives 2/3 and 1/3, not 3/4 and 1/4. Values
    // outside 0 to 1 act like the nearer end.
    for (const auto c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.25f, 2.0f / 3.0f, 1.0f / 3.0f }, Case { 0.5f, 0.5f, 0.5f },
                          Case { 1.0f, 0.0f, 1.0f }, Case { -1.0f, 1.0f, 0.0f }, Case { 2.0f, 0.0f, 1.0f } })
    {
        CabSim cab;
        cab.prepare (kRate, kBlock);
        Settings s = bothMics();
        s.blend = c.blend;
        run (cab, std::vector<float> ((size_t) kBlock, 0.0f), s, kBlock);
        EXPECT_FLOAT_EQ (CabSimTestAccess::mic1WeightTarget (cab), c.w0) << c.blend;
        EXPECT_FLOAT_EQ (CabSimTestAccess::mic2WeightTarget (cab), c.w1) << c.blend;
    }

    // Heard: blend 0.25 with mic 1 silent gives two thirds of mic 0 alone.
    CabSim alone, blended;
    alone.prepare (kRate, kBlock);
    blended.prepare (kRate, kBlock);
    Settings s;
    // Mic 1 stays on at -200 dB, so it still takes its share of the weights while adding
    // practically nothing to the sum.
    s.micOn[1] = true;
    s.levelDb[1] = -200.0f;
    const auto x = noise (9600, 3);
    // The first 4800 samples, 100 ms, are dropped so that the 30 ms start-up ramps do not disturb
    // the ratio.
    const auto a = tail (run (alone, x, s, kBlock), 4800);
    s.blend = 0.25f;
    const auto b = tail (run (blended, x, s, kBlock), 4800);
    for (size_t i = 0; i < a.size(); i += 97)
        EXPECT_NEAR (b[i], a[i] * 2.0f / 3.0f, 1e-5f);
}

TEST (CabSimPath, MicUserIrAndPolarityChangesRampOverTheirFadeTimes)
{
    TempDir tmp;
    CabSim cab;
    cab.prepare (kRate, kBlock);
    ASSERT_EQ (cab.loadIr (0, tmp.wav ("ir.wav", shortIr (480, 2), kRate)), "");
    Settings s;
    s.irOn[0] = false;
    // Settles on the built-in response first, so the switch below starts from the far end and
    // takes its full 40 ms. Each later change likewise waits until the previous ramp has been
    // counted.
    settle (cab, kBlock, s);

    s.irOn[0] = true; // built-in to user IR: 40 ms
    EXPECT_EQ (rampSamples (cab, s, [&] { return CabSimTestAccess::userMix (cab, 0); }), 1920);
    s.extras.invert[0] = true; // through zero in 20 ms
    EXPECT_EQ (rampSamples (cab, s, [&] { return CabSimTestAccess::polarity (cab, 0); }), 960);
    s.micOn[0] = false; // out in 30 ms, then silent
    EXPECT_EQ (rampSamples (cab, s, [&] { return CabSimTestAccess::level (cab, 0); }), 1440);
    const auto out = run (cab, noise (1024, 4), s, kBlock);
    // Exact zeros are required, not just a low level: a mic that has faded out must add nothing at
    // all.
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));
}

// A convolver the settled user-IR mix weights by zero rests; when the mix moves again it first
// restarts from the recent input, so the crossfade is exactly the blend of the two responses played
// alone (at position 0.15 and 0 dB the rest of the mic path is flat), from its first sample.
TEST (CabSimPath, AResponseThatRestedUnderTheUserMixFadesBackAsIfItNeverStopped)
{
    TempDir tmp;
    const auto x = noise (48000, 9);
    constexpr size_t kSwitch = 24064; // on a block boundary
    // A short user IR, and a 300 ms one, which rests too and restarts from the kept input.
    for (const auto& [irLength, toUser] : { std::pair { 480, false }, std::pair { 480, true }, std::pair { 14400, true } })
    {
        SCOPED_TRACE (std::string (toUser ? "built-in to user IR " : "user IR to built-in ") + std::to_string (irLength));
        const auto irFile = tmp.wav ("ir" + std::to_string (irLength) + ".wav", shortIr (irLength, 2), kRate);
        CabSim cabs[3]; // switched, built-in alone, user IR alone
        Settings s[3];
        std::vector<float> out[3];
        for (int k = 0; k < 3; ++k)
        {
            cabs[k].prepare (kRate, kBlock);
            ASSERT_EQ (cabs[k].loadIr (0, irFile), "");
            // Cabinet 0 starts on the response it will leave, while cabinets 1 and 2 stay on the
            // built-in and the user response throughout.
            s[k].irOn[0] = k == 0 ? ! toUser : k == 2;
            settle (cabs[k], kBlock, s[k]);
            out[k] = x;
        }
        // A model of the cabinet's own crossfade: 40 ms at 48 kHz is 1920 steps, so the ramp must
        // have the same length and start on the same sample for the comparison to hold.
        juce::SmoothedValue<float> mix;
        mix.reset (kRate, 0.04);
        mix.setCurrentAndTargetValue (toUser ? 0.0f : 1.0f);
        std::vector<float> u (x.size());
        for (size_t pos = 0; pos < x.size(); pos += kBlock)
        {
            if (pos == kSwitch)
            {
                // The convolver about to fade in must really be resting here; otherwise the
                // restart would not be exercised and the test would pass without proving anything.
                EXPECT_TRUE (cabs[0].toneConv[toUser ? 2 : 0].isResting());
                s[0].irOn[0] = toUser;
                mix.setTargetValue (toUser ? 1.0f : 0.0f);
            }
            // After the switch the mix moves before each sample is used, so the first one already
            // has a step of 1 / 1920.
            for (size_t i = pos; i < pos + kBlock; ++i)
                u[i] = pos < kSwitch ? mix.getCurrentValue() : mix.getNextValue();
            for (int k = 0; k < 3; ++k)
                cabs[k].process (out[k].data() + pos, kBlock, s[k].micOn, s[k].levelDb, s[k].position, s[k].irOn,
                                 s[k].blend, nullptr, false, &s[k].extras);
        }
        double peak = 0.0, worst = 0.0;
        // Starts 4800 samples before the switch, so the steady state, the first sample of the fade
        // and the time after it are all covered.
        for (size_t i = kSwitch - 4800; i < x.size(); ++i)
        {
            const double expected = (1.0 - u[i]) * out[1][i] + u[i] * out[2][i];
            peak = std::max (peak, std::abs (expected));
            worst = std::max (worst, std::abs (out[0][i] - expected));
        }
        // Makes sure there is a real signal, as the error limit below is relative to this peak.
        EXPECT_GT (peak, 0.05);
        EXPECT_LT (worst, 1.0e-5 * peak);
    }
}

TEST (CabSimPath, AlignmentDelaysTheLaterMicOnly)
{
    const auto x = noise (14400, 5);
    auto render = [&x] (float align0, float align1)
    {
        CabSim cab;
        cab.prepare (kRate, kBlock);
        Settings s = bothMics(); // both on, only mic 0 heard (blend 0)
        s.extras.alignMs[0] = align0;
        s.extras.alignMs[1] = align1;
        return run (cab, x, s, kBlock);
    };
    const auto none = render (0.0f, 0.0f);
    const auto two = render (2.0f, 0.0f);
    const auto three = render (3.0f, 0.0f);
    const auto both = render (1.0f, 1.0f);
    // Only the difference between the mics counts, and it is limited to 2 ms: 3 and 0 act as 2 and
    // 0, while 1 and 1 cancel out.
    EXPECT_EQ (three, two) << "3 ms acts as 2";
    EXPECT_EQ (both, none) << "the earlier mic has no delay";
    // Two milliseconds at 48 kHz are a whole 96 samples, so the delayed output can be compared
    // exactly with the undelayed one.
    for (size_t i = 4800; i < x.size(); ++i) // after the 50 ms glide
        ASSERT_EQ (two[i], none[i - 96]) << i;
}

TEST (CabSimPath, DistanceDelaysTheFartherMicWhenNotTimeAligned)
{
    // Inches become metres and then travel time at 343 m/s: about 0.074 ms for one inch and 0.296
    // ms for four. The difference of 0.222 ms is about 10.7 samples, so this delay is not a whole
    // number of samples.
    const float ms1in = 1.0f * 0.0254f / 343.0f * 1000.0f, ms4in = 4.0f * 0.0254f / 343.0f * 1000.0f;
    struct Case
    {
        bool timeAligned, mic1On;
        float expectedMs;
    };
    for (const auto c : { Case { false, true, ms4in - ms1in }, Case { true, true, 0.0f }, Case { false, false, 0.0f } })
    {
        CabSim cab;
        cab.prepare (kRate, kBlock);
        Settings s = bothMics();
        s.micOn[1] = c.mic1On;
        s.extras.timeAligned = c.timeAligned;
        s.extras.distanceMs[0] = ms1in;
        s.extras.distanceMs[1] = ms4in;
        run (cab, std::vector<float> ((size_t) kBlock, 0.0f), s, kBlock);
        // Reads the target rather than the current delay, which may still be gliding after a
        // single block. The delay is kept in samples, so it is converted to milliseconds here.
        EXPECT_NEAR (CabSimTestAccess::delaySamples (cab, 1).getTargetValue() / kRate * 1000.0, c.expectedMs, 1e-5);
        EXPECT_EQ (CabSimTestAccess::delaySamples (cab, 0).getTargetValue(), 0.0f);
    }
    EXPECT_NEAR (ms4in - ms1in, 0.222, 0.001);
}

TEST (CabSimPath, PositionShelfIsFlatAt015AndCutsHighsTowardTheEdge)
{
    const auto x = noise (48000, 6);
    auto render = [&x] (float position)
    {
        CabSim cab;
        cab.prepare (kRate, kBlock);
        Settings s;
        s.position[0] = position;
        return tail (run (cab, x, s, kBlock), 8192);
    };
    const auto flat = render (0.15f);
    // The expected gains match 10 * (0.15 - position) dB: +1.5 at the centre, 0 at 0.15 and -8.5
    // at the edge. The low band must hardly move at any of the three.
    for (const auto& [position, highDb] : { std::pair { 0.0f, 1.5 }, std::pair { 1.0f, -8.5 }, std::pair { 0.15f, 0.0 } })
    {
        const auto y = render (position);
        const double hi = 10.0 * std::log10 (bandPower (y, 12000, 16000) / bandPower (flat, 12000, 16000));
        const double lo = 10.0 * std::log10 (bandPower (y, 100, 400) / bandPower (flat, 100, 400));
        EXPECT_NEAR (hi, highDb, 0.35) << position;
        EXPECT_NEAR (lo, 0.0, 0.3) << position;
    }
}

// Mic 0 alone, panned hard left by default: the right channel keeps only the shared lows.
TEST (CabSimPath, StereoOutputIsMonoBelowTheCrossover)
{
    CabSim cab;
    cab.prepare (kRate, kBlock);
    Settings s;
    s.stereo = true;
    std::vector<float> right;
    const auto left = tail (run (cab, noise (48000, 7), s, kBlock, &right), 8192);
    right = tail (right, 8192);
    // Above the crossover the right channel must be at least 60 dB below the left; in the lows the
    // two may differ by no more than a tenth in power.
    EXPECT_LT (bandPower (right, 1000, 10000) / bandPower (left, 1000, 10000), 1e-6);
    EXPECT_NEAR (bandPower (right, 40, 80) / bandPower (left, 40, 80), 1.0, 0.1);
}

TEST (CabSimPath, ABlockLongerThanPreparedIsRefusedAndCounted)
{
    CabSim cab;
    Settings s;
    std::vector<float> x = noise (129, 8), copy = x;
    // In steps of 64 the 129 samples make blocks of 64, 64 and 1, hence a count of 3.
    run (cab, x, s, 64); // before prepare every block is refused
    EXPECT_EQ (cab.shortBlocks.load(), 3);
    cab.prepare (kRate, kBlock);
    // One sample more than the prepared 128 refuses the whole block, and the buffer must come back
    // unchanged rather than partly processed or silenced.
    cab.process (x.data(), 129, s.micOn, s.levelDb, s.position, s.irOn, s.blend, nullptr, false, nullptr);
    EXPECT_EQ (cab.shortBlocks.load(), 4);
    EXPECT_EQ (x, copy);
}
} // namespace cab_sim_path_test
