#include "engine/NamSlot.h"
#include "support/FakeModels.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace nam_slot_signal_path_test
{
using vorn::NamSlot;

namespace
{
/** A slot with a live pass-through capture whose saturation points are given. */
struct HissFixture
{
    explicit HissFixture (std::array<float, 9> sat, double rate = 48000.0, double modelRate = 0.0)
    {
        if (modelRate <= 0.0)
            modelRate = rate;
        slot.hissLimit = true;
        slot.prepare (rate, 64);
        NamSlot::Prepared p;
        p.engine = std::make_unique<NamSlot::Engine>();
        p.engine->model = std::make_unique<vorn::test::FakeModel> (std::make_shared<vorn::test::ModelLog>(), 1.0f, modelRate);
        p.engine->modelRate = modelRate;
        std::copy (sat.begin(), sat.end(), p.engine->satDb);
        p.engine->satMeasured = true;
        p.engine->compDb[0] = 6.0f;
        p.engine->compDb[1] = 2.0f;
        p.engine->compDb[5] = -9.0f;
        slot.commitPrepared (std::move (p));
    }

    void run (int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> buf (64, 0.01f);
            slot.process (buf.data(), 64, true);
        }
    }

    NamSlot slot;
};

std::array<float, 9> flat (float s) { return { s, s, s, s, s, s, s, s, s }; }

/** Gain (dB) of the slot for a tone, measured once the limiter and the capture have settled. */
double toneGainDb (NamSlot& slot, double hz, double rate)
{
    double in = 0.0, out = 0.0;
    long n = 0;
    for (int b = 0; b < 400; ++b)
    {
        std::vector<float> buf (64);
        for (auto& s : buf)
            s = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (n++) / rate);
        const auto before = buf;
        slot.process (buf.data(), 64, true);
        if (b >= 200)
            for (size_t i = 0; i < buf.size(); ++i)
            {
                in += (double) before[i] * before[i];
                out += (double) buf[i] * buf[i];
            }
    }
    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (NamSlotSignalPath, HissCornerLaw)
{
    NamSlot slot;
    slot.prepare (48000.0, 64);
    const struct { float saturation; float corner; } cases[] = {
        { 11.99f, 0.0f }, { 12.0f, 12000.0f }, { 21.0f, 8124.0f }, { 30.0f, 5500.0f }, { 45.0f, 5500.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (slot.hissCornerFor (c.saturation), c.corner, 1.0f) << c.saturation;

    NamSlot slow;
    slow.prepare (22050.0, 64);
    EXPECT_FLOAT_EQ (slow.hissCornerFor (12.0f), 9922.5f) << "capped at 0.45 of the host rate";
}

TEST (NamSlotSignalPath, HissTargetAndOverride)
{
    const struct { float saturation; float overrideHz; float target; } cases[] = {
        { 21.0f, -1.0f, 8124.0f }, { 21.0f, 0.0f, 0.0f }, { 21.0f, 3000.0f, 3000.0f }, { 5.0f, 3000.0f, 0.0f },
        { 21.0f, 30000.0f, 21600.0f },
    };
    for (const auto& c : cases)
    {
        HissFixture f (flat (c.saturation));
        f.slot.hissOverrideHz = c.overrideHz;
        f.run();
        EXPECT_NEAR (f.slot.hissTargetHz, c.target, 1.0f) << c.saturation << " / " << c.overrideHz;
        EXPECT_NEAR (f.slot.hissCurrentHz, c.target, 1.0f) << "the first engaged block starts at the target";
    }
}

TEST (NamSlotSignalPath, HissCornerGlidesIn78Blocks)
{
    // Saturation 12 dB at -24 dB drive, 30 dB from -18 dB on: moving the drive sweeps 12 kHz to 5.5 kHz.
    HissFixture f ({ 12, 30, 30, 30, 30, 30, 30, 30, 30 });
    f.slot.driveDb = -24.0f;
    f.run();
    ASSERT_NEAR (f.slot.hissCurrentHz, 12000.0f, 0.5f);

    for (float target : { 5500.0f, 12000.0f })
    {
        f.slot.driveDb = target < 6000.0f ? -18.0f : -24.0f;
        int blocks = 0;
        while (std::abs (f.slot.hissCurrentHz - target) > 0.002f * target && blocks < 200)
        {
            f.run();
            ++blocks;
        }
        EXPECT_EQ (blocks, 78) << target;
    }

    // Within 0.2 % nothing moves.
    f.slot.driveDb = -23.99f;
    const float before = f.slot.hissCurrentHz;
    f.run (5);
    EXPECT_EQ (f.slot.hissCurrentHz, before);

    f.slot.hissOverrideHz = 0.0f;
    f.run (14);
    EXPECT_GT (f.slot.hissCurrentHz, 0.0f) << "still fading out (20 ms)";
    f.run (2);
    EXPECT_EQ (f.slot.hissCurrentHz, 0.0f) << "switched off once faded out";
}

TEST (NamSlotSignalPath, HissLimiterFiltersTheHighEnd)
{
    HissFixture f (flat (30.0f)); // 5.5 kHz corner
    double inHigh = 0.0, outHigh = 0.0;
    long n = 0;
    for (int b = 0; b < 200; ++b)
    {
        std::vector<float> hi (64);
        for (int i = 0; i < 64; ++i, ++n)
            hi[(size_t) i] = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 12000.0 * (double) n / 48000.0);
        auto hiIn = hi;
        f.slot.process (hi.data(), 64, true);
        if (b > 100)
            for (int i = 0; i < 64; ++i)
            {
                inHigh += (double) hiIn[(size_t) i] * hiIn[(size_t) i];
                outHigh += (double) hi[(size_t) i] * hi[(size_t) i];
            }
    }
    EXPECT_LT (10.0 * std::log10 (outHigh / inHigh), -40.0) << "12 kHz is an octave above a steep 5.5 kHz low-pass";
}

TEST (NamSlotSignalPath, HissLimiterFollowsARateChange)
{
    // An 8.1 kHz corner engaged at 48 kHz, then the device moves to 96 kHz: the sections must be
    // designed for the new rate, or 12 kHz passes almost untouched.
    HissFixture moved (flat (21.0f), 48000.0);
    moved.run (20);
    ASSERT_NEAR (moved.slot.hissCurrentHz, 8124.0f, 1.0f);
    moved.slot.prepare (96000.0, 64);

    HissFixture fresh (flat (21.0f), 96000.0, 48000.0);
    const double expected = toneGainDb (fresh.slot, 12000.0, 96000.0);
    EXPECT_LT (expected, -20.0);
    EXPECT_NEAR (toneGainDb (moved.slot, 12000.0, 96000.0), expected, 1.0);
}

TEST (NamSlotSignalPath, DriveCompensationInterpolates)
{
    HissFixture f (flat (0.0f));
    f.run();
    const struct { float drive; float makeUp; } cases[] = {
        { -30.0f, 6.0f }, { -18.0f, 6.0f }, { -15.0f, 4.0f }, { 12.0f, -9.0f }, { 40.0f, -9.0f }, { std::nanf (""), -9.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (f.slot.driveCompDb (c.drive), c.makeUp) << c.drive;
}

TEST (NamSlotSignalPath, PreLowPassFollowsTheEnvironmentAtEachPrepare)
{
    // 8 kHz is below 0.45 of 48 kHz, above 0.45 of 16 kHz; 0, negative and words mean none.
    const struct { const char* value; double rate; bool filters; } cases[] = {
        { "8000", 48000.0, true }, { "8000", 16000.0, false }, { "0", 48000.0, false },
        { "-5", 48000.0, false }, { "loud", 48000.0, false },
    };
    for (const auto& c : cases)
    {
        setenv ("VORN_PRELP", c.value, 1);
        NamSlot slot;
        slot.prepare (c.rate, 64);
        NamSlot::Prepared p;
        p.engine = std::make_unique<NamSlot::Engine>();
        p.engine->model = std::make_unique<vorn::test::FakeModel> (std::make_shared<vorn::test::ModelLog>(), 1.0f, c.rate);
        p.engine->modelRate = c.rate;
        slot.commitPrepared (std::move (p));

        double inE = 0.0, outE = 0.0;
        long n = 0;
        for (int b = 0; b < 100; ++b)
        {
            std::vector<float> buf (64);
            for (auto& s : buf)
                s = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.4 * (double) n++); // 0.4 of the rate
            const auto in = buf;
            slot.process (buf.data(), 64, true);
            if (b > 50)
                for (int i = 0; i < 64; ++i)
                {
                    inE += (double) in[(size_t) i] * in[(size_t) i];
                    outE += (double) buf[(size_t) i] * buf[(size_t) i];
                }
        }
        const double db = 10.0 * std::log10 (outE / inE);
        if (c.filters)
            EXPECT_LT (db, -10.0) << c.value << " at " << c.rate;
        else
            EXPECT_NEAR (db, 0.0, 0.5) << c.value << " at " << c.rate;
    }
    unsetenv ("VORN_PRELP");
}

namespace
{
/** A capture whose output is its own hiss with a quiet 3 kHz whistle in it, whatever comes in. */
class WhistlingModel : public nam::DSP
{
public:
    WhistlingModel() : nam::DSP (1, 1, 48000.0) {}
    void process (float**, float** out, int n) override
    {
        for (int i = 0; i < n; ++i, ++t)
            out[0][i] = 0.05f * noise (rng)
                      + 0.01f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * (double) t / 48000.0);
    }
    std::mt19937 rng { 7 };
    std::normal_distribution<float> noise { 0.0f, 1.0f };
    long t = 0;
};

/** Level (dB) of the 3 kHz whistle in a stretch of output. */
double whistleDb (const std::vector<float>& x, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * 3000.0 * (double) i / 48000.0;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    return 20.0 * std::log10 (2.0 * std::hypot (re, im) / (double) (to - from) + 1e-12);
}
} // namespace

TEST (NamSlotSignalPath, WhistleInTheCaptureOutputIsNotchedOnlyWithTheHissLimiter)
{
    for (bool limiter : { true, false })
    {
        NamSlot slot;
        slot.hissLimit = limiter;
        slot.prepare (48000.0, 128);
        NamSlot::Prepared p;
        p.engine = std::make_unique<NamSlot::Engine>();
        p.engine->model = std::make_unique<WhistlingModel>();
        std::fill (std::begin (p.engine->satDb), std::end (p.engine->satDb), 20.0f); // engages the limiter
        p.engine->satMeasured = true;
        slot.commitPrepared (std::move (p));

        std::vector<float> out;
        std::mt19937 rng (3);
        std::normal_distribution<float> floorNoise (0.0f, 1.0e-4f); // the guitar at rest
        for (int b = 0; b < 48000 * 8 / 128; ++b)
        {
            std::vector<float> buf (128);
            for (auto& s : buf)
                s = floorNoise (rng);
            slot.process (buf.data(), 128, true);
            out.insert (out.end(), buf.begin(), buf.end());
        }
        const double early = whistleDb (out, 4800, 24000);
        const double late = whistleDb (out, out.size() - 48000, out.size());
        EXPECT_NEAR (early, 20.0 * std::log10 (0.01), 1.5) << "the whistle plays before the trap confirms it";
        if (limiter)
            EXPECT_LT (late, early - 20.0) << "confirmed and notched";
        else
            EXPECT_NEAR (late, early, 1.5) << "slots without the hiss limiter have no trap";
    }
}

namespace
{
/** In a fresh process: set one switch, then report the slot's reading of both switches. */
[[noreturn]] void exitWithSlotSwitches (const char* name, const char* text)
{
    setenv (name, text, 1);
    const int code = (NamSlot::hissLimitOffForTests() ? 1 : 0) | (NamSlot::twinCount() == 1 ? 2 : 0);
    std::_Exit (code);
}
} // namespace

TEST (NamSlotSignalPath, SwitchesCompareTheWholeTextOncePerProcess)
{
    const auto style = GTEST_FLAG_GET (death_test_style);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const struct { const char* name; const char* text; int expected; } cases[] = {
        { "VORN_HISSLIMIT", "0", 1 }, { "VORN_HISSLIMIT", "00", 0 }, { "VORN_HISSLIMIT", " 0", 0 },
        { "VORN_NAM_OSX", "2", 2 },   { "VORN_NAM_OSX", "02", 0 },   { "VORN_NAM_OSX", "3", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EXIT (exitWithSlotSwitches (c.name, c.text), ::testing::ExitedWithCode (c.expected), "")
            << c.name << "=\"" << c.text << "\"";
    GTEST_FLAG_SET (death_test_style, style);
}

// The limiter switched in and out under a steady tone (the chain's dual-rig corner can turn it
// off and on again at once): each change crossfades over 20 ms, so its sections never start
// from rest in the signal path and nothing reaches the band above 8 kHz.
TEST (NamSlotSignalPath, HissLimiterComesInAndGoesOutWithoutAClick)
{
    HissFixture f (flat (12.0f)); // 12 kHz corner
    std::vector<float> out;
    long n = 0;
    for (int part = 0; part < 5; ++part)
    {
        f.slot.hissOverrideHz = part % 2 == 1 ? -1.0f : 0.0f;
        for (int b = 0; b < 75; ++b)
        {
            std::vector<float> buf (64);
            for (auto& s : buf)
                s = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 500.0 * (double) (n++) / 48000.0);
            f.slot.process (buf.data(), 64, true);
            out.insert (out.end(), buf.begin(), buf.end());
        }
        EXPECT_EQ (f.slot.hissCurrentHz > 0.0f, part % 2 == 1) << part;
    }
    const auto band = vorntest::highBandMagnitude (out, 48000.0);
    const double peak = *std::max_element (band.begin() + 480, band.end());
    EXPECT_LT (20.0 * std::log10 (peak / vorntest::rms (out)), -50.0);
}
} // namespace nam_slot_signal_path_test
