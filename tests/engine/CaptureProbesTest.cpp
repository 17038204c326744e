/*
 * Runs the two capture measurements on models whose behaviour is known in advance: a plain gain, a
 * tone that ignores its input, and a hard clipper. The expected drive compensation and saturation
 * can then be worked out by hand.
 */
#include "engine/CaptureProbes.h"
#include "support/FakeModels.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace capture_probes_test
{
namespace
{
/** A model whose output is a fixed tone, whatever comes in. */
class ConstantLevelModel : public nam::DSP
{
public:
    ConstantLevelModel() : nam::DSP (1, 1, 48000.0) {}
    void process (float**, float** out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[0][i] = 0.3f * (float) std::sin (0.05 * (double) (t++));
    }
    // Runs on across calls, so the tone continues without a phase jump at block edges.
    long t = 0;
};

/** A hard clipper: linear near silence, flat-topped at full level. */
class ClipperModel : public nam::DSP
{
public:
    ClipperModel() : nam::DSP (1, 1, 48000.0) {}
    void process (float** in, float** out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[0][i] = juce::jlimit (-0.05f, 0.05f, in[0][i]);
    }
};
} // namespace

TEST (CaptureProbes, DriveCompensation)
{
    auto log = std::make_shared<vorn::test::ModelLog>();
    vorn::test::FakeModel identity (log, 1.0f);
    float out[6];
    vorn::measureDriveCompDb (identity, 48000.0, 64, out);
    // A linear model follows the drive exactly, so the compensation falls by 6 dB per step. The
    // fourth setting is the reference and must be exactly 0.
    const float expected[6] = { 18, 12, 6, 0, -6, -12 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (out[i], expected[i], 1e-3f) << i;
    EXPECT_EQ (out[3], 0.0f);
    // At 48 kHz the chord is 21600 frames and the tail 2400: 6 x 24000 = 144000.
    EXPECT_EQ (log->frames, 6 * (21600 + 2400)) << "six runs of the chord plus the 50 ms tail";

    ConstantLevelModel constant;
    vorn::measureDriveCompDb (constant, 48000.0, 100000, out); // a block longer than the run
    // Output that ignores the drive needs no compensation; the tolerance allows for the tone's
    // phase differing between runs.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (out[i], 0.0f, 0.05f) << i;
}

TEST (CaptureProbes, SaturationDepth)
{
    auto log = std::make_shared<vorn::test::ModelLog>();
    // A gain other than 1 shows that plain level does not count as saturation.
    vorn::test::FakeModel identity (log, 0.7f);
    float out[9];
    vorn::measureSaturationDb (identity, 48000.0, 128, out);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (out[i], 0.0f, 1e-3f) << "a linear capture does not saturate, drive " << i;

    ClipperModel clipper;
    vorn::measureSaturationDb (clipper, 44100.0, 256, out);
    // More drive pushes more of the signal past the 0.05 limit, so the depth must rise strictly.
    for (int i = 1; i < 9; ++i)
        EXPECT_GT (out[i], out[i - 1]) << "more drive, more saturation";
    EXPECT_GT (out[8], 20.0f);
}
} // namespace capture_probes_test
