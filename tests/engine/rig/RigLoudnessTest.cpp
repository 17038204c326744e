#include "engine/rig/RigLoudness.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rig_loudness_test
{
using vorn::RigLoudness;
using vorn::VornProcessor;

namespace
{
constexpr double kRate = RigLoudness::kSampleRate;
constexpr int kBlocksOf16s = 768000;

std::vector<float> sine (double hz, float amplitude, int samples)
{
    std::vector<float> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / kRate);
    return x;
}

bool onHundredthGrid (float x) { return std::abs (x * 100.0f - std::round (x * 100.0f)) < 1e-3f; }

void setPlain (VornProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

} // namespace

TEST (RigLoudness, TrimMovesTowardsTheTargetWithinTheCeilings)
{
    struct Case
    {
        double loudness;
        float peak;
        bool bass;
        float trim;
    };
    const Case cases[] = {
        { -20.0, -10.0f, false, 3.3f },   // 6.63 to the target; the positive-trim ceiling allows 3.3
        { -20.0, -10.0f, true, -3.8f },   // bass: its own target, 3.8 under
        { -14.0, 0.5f, false, -2.0f },    // the peak ceiling wins over 0.63
        { -14.0, 0.5f, true, -9.8f },     // the bass target lies under the peak ceiling
        { -0.5, 0.0f, false, -12.0f },    // -12.87 is beyond the range
        { -0.5, 0.0f, true, -12.0f },
        { -40.0, -30.0f, false, 12.0f },  // 26.63, limited
        { -40.0, -30.0f, true, 12.0f },
        { -30.0, -6.0f, false, 0.0f },    // guitar peaking above -6.7 is never raised
        { -30.0, -6.0f, true, 4.5f },     // bass: no positive-trim ceiling, the peak one holds
        { -28.304, -30.0f, true, 4.5f },  // 4.504 and 4.506 round to the nearer hundredth
        { -28.306, -30.0f, true, 4.51f },
        { -88.0, -88.0f, false, 0.0f },   // silent rig
        { -88.0, -40.0f, true, 0.0f },    // below the absolute gate, with a real peak
    };
    for (const auto& c : cases)
        EXPECT_EQ (RigLoudness::trimDb (c.loudness, c.peak, c.bass), c.trim)
            << "L " << c.loudness << ", Q " << c.peak << (c.bass ? ", bass" : ", guitar");
}

TEST (RigLoudness, TrimIsOnTheGridInRangeAndKeepsTheTrimmedPeakUnderItsCeilings)
{
    for (const bool bass : { false, true })
        for (double l = -80.0; l <= 10.0; l += 0.37)
            for (float q = -60.0f; q <= 6.0f; q += 0.53f)
            {
                const float trim = RigLoudness::trimDb (l, q, bass);
                SCOPED_TRACE (testing::Message() << "L " << l << ", Q " << q << (bass ? ", bass" : ", guitar"));
                ASSERT_TRUE (onHundredthGrid (trim)) << trim;
                ASSERT_GE (trim, -12.0f);
                ASSERT_LE (trim, 12.0f);
                const double target = bass ? RigLoudness::kBassTargetLufs : RigLoudness::kGuitarTargetLufs;
                if (trim > -12.0f)
                {
                    ASSERT_LE (trim, target - l + 0.005);  // never past the target
                    ASSERT_LE (q + trim, -1.5f + 0.005f);
                }
                if (! bass && trim > 0.0f)
                {
                    ASSERT_LE (q + trim, -6.7f + 0.005f);
                }
                if (! bass && q > -6.7f)
                {
                    ASSERT_LE (trim, 0.0f);
                }
            }
}

TEST (RigLoudness, RoundingToHundredthsTakesHalvesAwayFromZero)
{
    const std::pair<float, float> cases[] = { { 0.125f, 0.13f }, { -0.125f, -0.13f }, { 0.375f, 0.38f }, { -0.375f, -0.38f },
                                              { 1.004f, 1.0f },  { -2.996f, -3.0f },  { 0.0f, 0.0f } };
    for (const auto& [x, rounded] : cases)
        EXPECT_EQ (RigLoudness::roundToHundredth (x), rounded) << x;
}

TEST (RigLoudness, IntegratedLoudnessOfReferenceSignals)
{
    const int n = 10 * (int) kRate;
    const auto fullScale = sine (997.0, 1.0f, n), silence = std::vector<float> ((size_t) n, 0.0f);
    // A loud first half and a second half 30 dB down: the relative gate drops the quiet blocks;
    // 47 loud blocks and the three that straddle the change (3/4, 1/2, 1/4 loud) remain of 50.
    // A second half 15 dB down lies under the relative gate (the loud blocks keep the mean some
    // 3 dB under full scale, the gate 10 dB below that); 8 dB down it passes and counts.
    const auto secondHalfDown = [&fullScale, n] (double db)
    {
        auto x = fullScale;
        for (int i = n / 2; i < n; ++i)
            x[(size_t) i] *= (float) std::pow (10.0, -db / 20.0);
        return x;
    };
    const auto halves = secondHalfDown (30.0), halves15 = secondHalfDown (15.0), halves8 = secondHalfDown (8.0);
    const double down15 = std::pow (10.0, -1.5), down8 = std::pow (10.0, -0.8);
    // Tones at -66 and -68 dBFS read -69 and -71 LUFS, either side of the absolute gate at -70.
    const auto tone = [n] (float db) { return sine (997.0, std::pow (10.0f, db / 20.0f), n); };
    const auto quiet = tone (-75.0f), overGate = tone (-66.0f), underGate = tone (-68.0f);
    struct Case
    {
        const char* name;
        const std::vector<float>& left;
        const std::vector<float>& right;
        int samples;
        double loudness;
        float peak;
    };
    const Case cases[] = {
        { "full-scale 997 Hz on the left", fullScale, silence, n, -3.01, 0.0f },
        { "full-scale 997 Hz on the right", silence, fullScale, n, -3.01, 0.0f },
        { "on both channels the powers add", fullScale, fullScale, n, 0.0, 0.0f },
        { "gated halves", halves, silence, n, -3.01 + 10.0 * std::log10 (48.5 / 50.0), 0.0f },
        { "a half 15 dB down is gated", halves15, silence, n, -3.01 + 10.0 * std::log10 ((48.5 + 1.5 * down15) / 50.0), 0.0f },
        { "a half 8 dB down counts", halves8, silence, n, -3.01 + 10.0 * std::log10 (48.5 * (1.0 + down8) / 97.0), 0.0f },
        { "silence", silence, silence, n, -88.0, -88.0f },
        { "below the absolute gate", quiet, silence, n, -88.0, -75.0f },
        { "just over the absolute gate", overGate, silence, n, -69.01, -66.0f },
        { "just under the absolute gate", underGate, silence, n, -88.0, -68.0f },
        { "one sample short of a block", fullScale, fullScale, 19199, -88.0, 0.0f },
        { "one block", fullScale, silence, 19200, -3.01, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (RigLoudness::integratedLoudness (c.left.data(), c.right.data(), c.samples), c.loudness, 0.02);
        EXPECT_NEAR (RigLoudness::samplePeakDb (c.left.data(), c.right.data(), c.samples), c.peak, 0.01);
    }
}

TEST (RigLoudness, CorrectionAppliesToMeasuredValuesOnly)
{
    const int n = 2 * (int) kRate;
    const auto x = sine (997.0, 0.5f, n), silence = std::vector<float> ((size_t) n, 0.0f);
    EXPECT_DOUBLE_EQ (RigLoudness::integratedLoudness (x.data(), silence.data(), n, 12.0),
                      RigLoudness::integratedLoudness (x.data(), silence.data(), n) + 12.0);
    EXPECT_FLOAT_EQ (RigLoudness::samplePeakDb (x.data(), silence.data(), n, 12.0f),
                     RigLoudness::samplePeakDb (x.data(), silence.data(), n) + 12.0f);
    EXPECT_EQ (RigLoudness::integratedLoudness (silence.data(), silence.data(), n, 12.0), -88.0);
    EXPECT_EQ (RigLoudness::samplePeakDb (silence.data(), silence.data(), n, 12.0f), -88.0f);
    // The peak floor of -100 dBFS is a measured value too.
    const std::vector<float> tiny ((size_t) n, 1e-7f);
    EXPECT_FLOAT_EQ (RigLoudness::samplePeakDb (tiny.data(), silence.data(), n, 12.0f), -88.0f);
    EXPECT_FLOAT_EQ (RigLoudness::samplePeakDb (tiny.data(), silence.data(), n), -100.0f);
}

TEST (RigLoudness, GatingBlocksAre400msEvery100ms)
{
    const std::pair<int, int> cases[] = { { kBlocksOf16s, 157 }, { 19199, 0 }, { 19200, 1 }, { 23999, 1 }, { 24000, 2 }, { 0, 0 } };
    for (const auto& [samples, blocks] : cases)
        EXPECT_EQ (RigLoudness::gatingBlockCount (samples), blocks) << samples;
}

TEST (RigLoudness, BassRigIsBassModeTheDiveziDoAmpOrTheCabinetsSummedLows)
{
    // The summed lows mark the bass group's guitar-amp rig (BASSMAN BASS) and the rigs saved from it.
    auto& p = sharedProcessor();
    struct Case
    {
        float bassOn, ampModel;
        bool sumLows, bass;
    };
    const Case cases[] = { { 0.0f, 0.0f, false, false }, { 1.0f, 0.0f, false, true }, { 0.0f, 4.0f, false, true },
                           { 0.0f, 3.0f, false, false }, { 1.0f, 4.0f, false, true }, { 0.0f, 3.0f, true, true },
                           { 0.0f, 0.0f, true, true } };
    for (const auto& c : cases)
    {
        setPlain (p, "bassOn", c.bassOn);
        setPlain (p, "ampModel", c.ampModel);
        p.apvts.state.setProperty ("cabSumLows", c.sumLows, nullptr);
        EXPECT_EQ (RigLoudness::isBassRig (p), c.bass)
            << "bassOn " << c.bassOn << ", ampModel " << c.ampModel << ", cabSumLows " << c.sumLows;
    }
    p.apvts.state.removeProperty ("cabSumLows", nullptr);
    EXPECT_FALSE (RigLoudness::isBassRig (p));
}
} // namespace rig_loudness_test
