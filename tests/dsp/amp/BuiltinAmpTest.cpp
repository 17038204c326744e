#include "support/AmpTestSupport.h"

#include "dsp/amp/BuiltInAmp.h"
#include "dsp/amp/BuiltinGainTaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace builtin_amp_test
{
using namespace amptest;
using vorn::dsp::AmpSettings;
using vorn::dsp::BuiltInAmp;
using vorn::dsp::BuiltinGainTaper;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr const char* kModelNames[] = { "VADUDA", "DOZO", "RIVAVOVORA" };

AmpSettings knobs (int model, float gain, float bass, float mid, float treble, float master,
                   float presence, bool bright = false)
{
    AmpSettings s;
    s.model = model;
    s.gain = gain;
    s.bass = bass;
    s.mid = mid;
    s.treble = treble;
    s.master = master;
    s.presence = presence;
    s.bright = bright;
    return s;
}

AmpSettings allKnobsAt (int model, float v, bool bright = false)
{
    return knobs (model, v, v, v, v, v, v, bright);
}

// Runs the whole signal through the amp in blocks of kBlock.
void play (BuiltInAmp& amp, std::vector<float>& signal, const AmpSettings& s)
{
    for (size_t i = 0; i < signal.size(); i += kBlock)
        amp.process (signal.data() + i, (int) std::min<size_t> (kBlock, signal.size() - i), s);
}

// Designs the amp for `s` without processing audio.
void designFor (BuiltInAmp& amp, const AmpSettings& s)
{
    float none = 0.0f;
    amp.process (&none, 0, s);
}

// The thirteen sections of a voicing as the voicing table writes them.
std::vector<Shape> voicingShapes (const AmpSettings& s, double fs)
{
    const double b = (s.bass - 5.0) / 5.0, m = (s.mid - 5.0) / 5.0;
    const double t = (s.treble - 5.0) / 5.0, p = (s.presence - 5.0) / 5.0;
    const double outLp = std::min (16000.0, 0.45 * fs);

    switch (s.model)
    {
        case 0:
            return { Shape::HP (35, 0.7071), s.bright ? Shape::HS (2500, 6, 0.8) : Shape::Pass(), Shape::Pass(),
                     Shape::LP (12000, 0.6), Shape::Pass(), Shape::Pass(), Shape::HP (30, 0.7071),
                     Shape::LS (110, 10 * b, 0.8), Shape::Peak (500, 0.6, 8 * m - 2), Shape::HS (2800, 10 * t + 1, 0.8),
                     Shape::HS (3800, 8 * p, 0.8), Shape::LP (outLp, 0.7), Shape::HP (12, 0.7071) };
        case 1:
            return { Shape::HP (90, 0.7071), s.bright ? Shape::HS (2000, 5, 0.8) : Shape::Pass(), Shape::Peak (750, 0.8, 3),
                     Shape::LP (7500, 0.6), Shape::LP (6500, 0.6), Shape::Pass(), Shape::HP (70, 0.7071),
                     Shape::LS (120, 9 * b, 0.8), Shape::Peak (650, 0.8, 9 * m + 1.5), Shape::HS (2600, 9 * t + 1, 0.8),
                     Shape::HS (3800, 8 * p, 0.8), Shape::LP (outLp, 0.7), Shape::HP (12, 0.7071) };
        default:
            return { Shape::HP (120, 0.7071), s.bright ? Shape::HS (2200, 4, 0.8) : Shape::Pass(), Shape::Peak (1100, 0.9, 5),
                     Shape::HP (220, 0.6), Shape::LP (6200, 0.6), Shape::LP (5200, 0.7), Shape::HP (90, 0.7071),
                     Shape::LS (100, 9 * b + 1, 0.8), Shape::Peak (520, 0.7, 10 * m - 2), Shape::HS (2700, 9 * t, 0.8),
                     Shape::HS (3800, 8 * p, 0.8), Shape::LP (outLp, 0.7), Shape::HP (12, 0.7071) };
    }
}

// Slope at rest of a biased preamp stage: the small-signal gain it adds.
double stageSlope (double bias)
{
    if (bias >= 0.0)
        return 1.0 - std::tanh (bias) * std::tanh (bias);
    const double th = std::tanh (1.1764705 * bias);
    return 0.85 * 1.1764705 * (1.0 - th * th);
}
} // namespace

// Every section of every voicing against the shape its table gives (corner, quality, gain),
// at the usual rate, an oversampled rate and a low rate where the output low-pass is pulled
// down to 0.45 of the rate.
TEST (BuiltInAmp, SectionsFollowTheVoicingTables)
{
    const double freqs[] = { 20, 50, 100, 200, 500, 1000, 2000, 4000, 8000, 12000, 16000 };
    const double rates[] = { 48000.0, 192000.0, 32000.0 };

    for (double fs : rates)
        for (int model = 0; model < 3; ++model)
            for (float v : { 0.0f, 5.0f, 10.0f })
                for (bool bright : { false, true })
                {
                    const auto s = knobs (model, v, v, 10.0f - v, v, v, 10.0f - v, bright);
                    BuiltInAmp amp;
                    amp.prepare (fs);
                    designFor (amp, s);
                    const auto shapes = voicingShapes (s, fs);

                    for (int i = 0; i < BuiltInAmp::numSections; ++i)
                    {
                        SCOPED_TRACE (std::string (kModelNames[model]) + " section " + std::to_string (i)
                                      + " knobs " + std::to_string (v) + " rate " + std::to_string (fs));
                        const auto& section = amp.sections[i];
                        EXPECT_TRUE (isStable (section));
                        if (shapes[(size_t) i].kind == Shape::pass)
                        {
                            EXPECT_TRUE (isPassThrough (section));
                            continue;
                        }
                        // Below a third of the rate, where neither design has cramped yet.
                        double worst = 0.0;
                        for (double hz : freqs)
                            if (hz < fs / 3.0)
                                worst = std::max (worst, std::abs (sectionDb (section, fs, hz) - shapes[(size_t) i].analogDb (hz)));
                        EXPECT_LT (worst, 0.5);
                    }
                }
}

// The tone controls at their reference settings, read where each control acts alone.
TEST (BuiltInAmp, ToneStackAtReferenceSettings)
{
    struct Case
    {
        int model;
        float knob;            // bass, mid, treble and presence all here
        double bassDcDb;       // low shelf gain at DC
        double midHz, midDb;   // mid peak at its centre
        double trebleDb;       // treble shelf gain far above its corner (analog asymptote)
        double presenceDb;
    };
    const Case cases[] = {
        { 0, 5.0f, 0.0, 500, -2.0, 1.0, 0.0 },   { 0, 0.0f, -10.0, 500, -10.0, -9.0, -8.0 },
        { 0, 10.0f, 10.0, 500, 6.0, 11.0, 8.0 }, { 1, 5.0f, 0.0, 650, 1.5, 1.0, 0.0 },
        { 1, 0.0f, -9.0, 650, -7.5, -8.0, -8.0 }, { 1, 10.0f, 9.0, 650, 10.5, 10.0, 8.0 },
        { 2, 5.0f, 1.0, 520, -2.0, 0.0, 0.0 },   { 2, 0.0f, -8.0, 520, -12.0, -9.0, -8.0 },
        { 2, 10.0f, 10.0, 520, 8.0, 9.0, 8.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (kModelNames[c.model]) + " knobs " + std::to_string (c.knob));
        BuiltInAmp amp;
        amp.prepare (kRate);
        designFor (amp, knobs (c.model, 5.0f, c.knob, c.knob, c.knob, 5.0f, c.knob));

        EXPECT_NEAR (sectionDb (amp.sections[BuiltInAmp::bassShelf], kRate, 0.0), c.bassDcDb, 1e-6);
        EXPECT_NEAR (sectionDb (amp.sections[BuiltInAmp::midPeak], kRate, c.midHz), c.midDb, 1e-3);
        // 20 kHz is more than two octaves above both shelves: within a few tenths of full gain.
        EXPECT_NEAR (sectionDb (amp.sections[BuiltInAmp::trebleShelf], kRate, 20000.0), c.trebleDb, 0.35);
        EXPECT_NEAR (sectionDb (amp.sections[BuiltInAmp::presenceShelf], kRate, 20000.0), c.presenceDb, 0.35);
    }
}

TEST (BuiltInAmp, BrightSwitchChangesOnlyItsShelf)
{
    for (int model = 0; model < 3; ++model)
    {
        SCOPED_TRACE (kModelNames[model]);
        BuiltInAmp off, on;
        off.prepare (kRate);
        on.prepare (kRate);
        designFor (off, allKnobsAt (model, 6.0f, false));
        designFor (on, allKnobsAt (model, 6.0f, true));

        EXPECT_TRUE (isPassThrough (off.sections[BuiltInAmp::brightShelf]));
        EXPECT_FALSE (isPassThrough (on.sections[BuiltInAmp::brightShelf]));
        for (int i = 0; i < BuiltInAmp::numSections; ++i)
        {
            if (i == BuiltInAmp::brightShelf)
                continue;
            EXPECT_EQ (off.sections[i].b0, on.sections[i].b0) << i;
            EXPECT_EQ (off.sections[i].b1, on.sections[i].b1) << i;
            EXPECT_EQ (off.sections[i].b2, on.sections[i].b2) << i;
            EXPECT_EQ (off.sections[i].a1, on.sections[i].a1) << i;
            EXPECT_EQ (off.sections[i].a2, on.sections[i].a2) << i;
        }
        EXPECT_EQ (off.preGain, on.preGain);
        EXPECT_EQ (off.drive, on.drive);
    }
}

// A sine far below clipping passes every stage at its small-signal gain: the filters'
// magnitudes, the gain laws of the voicing table and the slopes at rest of the biased stages.
TEST (BuiltInAmp, SmallSignalGainFollowsTheGainStaging)
{
    const double hz = 1000.0;
    const int n = (int) kRate / 2;
    const int tail = 4800; // the last 100 cycles

    for (int model = 0; model < 3; ++model)
        for (float gain : { 0.0f, 5.0f, 10.0f })
            for (float master : { 0.0f, 5.0f, 10.0f })
            {
                SCOPED_TRACE (std::string (kModelNames[model]) + " gain " + std::to_string (gain)
                              + " master " + std::to_string (master));
                const auto s = knobs (model, gain, 5.0f, 5.0f, 5.0f, master, 5.0f);
                BuiltInAmp amp;
                amp.prepare (kRate);
                auto signal = sine (hz, kRate, n, 1e-6f);
                play (amp, signal, s);

                const double g = gain / 10.0, mst = master / 10.0;
                double preDb, driveDb, trimDb, stages = 1.0;
                auto mag = [&] (int section) { return std::pow (10.0, sectionDb (amp.sections[section], kRate, hz) / 20.0); };

                switch (model)
                {
                    case 0:
                        preDb = 26 * g - 4; driveDb = 18 * mst - 6; trimDb = 2;
                        stages = mag (BuiltInAmp::interStage1);
                        break;
                    case 1:
                        preDb = 30 * g + 6; driveDb = 18 * mst - 3; trimDb = -8;
                        stages = stageSlope (0.2) * mag (BuiltInAmp::interStage1) * std::pow (10.0, 10 / 20.0)
                               * stageSlope (-0.1) * mag (BuiltInAmp::interStage2);
                        break;
                    default:
                        preDb = 30 * g + 18; driveDb = 16 * mst - 2; trimDb = -7.5;
                        stages = stageSlope (0.25) * mag (BuiltInAmp::interStage1) * std::pow (10.0, 16 / 20.0)
                               * stageSlope (-0.15) * mag (BuiltInAmp::interStage2) * std::pow (10.0, 8 / 20.0) * 0.5
                               * stageSlope (0.1) * mag (BuiltInAmp::interStage3);
                        break;
                }

                const double drive = std::pow (10.0, driveDb / 20.0);
                const double powerStage = drive / std::max (std::tanh (drive), 0.6);
                double expected = std::pow (10.0, preDb / 20.0) * stages * powerStage * std::pow (10.0, trimDb / 20.0);
                for (int i : { BuiltInAmp::inputHighPass, BuiltInAmp::brightShelf, BuiltInAmp::preEmphasis,
                               BuiltInAmp::postHighPass, BuiltInAmp::bassShelf, BuiltInAmp::midPeak,
                               BuiltInAmp::trebleShelf, BuiltInAmp::presenceShelf, BuiltInAmp::outputLowPass,
                               BuiltInAmp::dcHighPass })
                    expected *= mag (i);

                const double measured = rms (signal.data() + n - tail, tail) / (1e-6 / std::sqrt (2.0));
                EXPECT_NEAR (toDb (measured), toDb (expected), 0.05);
            }
}

// Driven hard, the preamp stages and the power stage compress: 30 dB more input gives at most
// 12 dB more output (RIVAVOVORA is already saturated at -30 dBFS and barely moves), and the output never leaves the power stage's ceiling (tanh over
// max(tanh(drive), 0.6)) by more than the filters after it can add.
TEST (BuiltInAmp, LoudInputCompresses)
{
    const int n = (int) kRate / 2;
    const int tail = 4800;

    for (int model = 0; model < 3; ++model)
    {
        SCOPED_TRACE (kModelNames[model]);
        const auto s = knobs (model, 10.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f);
        double levelDb[2];
        for (int k = 0; k < 2; ++k)
        {
            BuiltInAmp amp;
            amp.prepare (kRate);
            auto signal = sine (220.0, kRate, n, k == 0 ? 0.0316f : 1.0f);
            play (amp, signal, s);
            levelDb[k] = toDb (rms (signal.data() + n - tail, tail));

            float peak = 0.0f;
            for (float v : signal)
                peak = std::max (peak, std::abs (v));
            const double ceiling = 1.0 / std::max (std::tanh (amp.drive), 0.6f) * amp.outputTrim;
            EXPECT_LT (peak, 2.0 * ceiling);
        }
        EXPECT_LT (levelDb[1] - levelDb[0], 12.0);
        EXPECT_GT (levelDb[1] - levelDb[0], -1.0);
    }
}

// Silence in gives exactly silence out (every biased stage subtracts its resting output), and
// after a loud note the states decay to exact zeros without passing through subnormal
// numbers, even with the processor's flush-to-zero off.
TEST (BuiltInAmp, SilenceStaysSilentAndDecaysToZero)
{
    for (int model = 0; model < 3; ++model)
        for (float v : { 0.0f, 10.0f })
        {
            SCOPED_TRACE (std::string (kModelNames[model]) + " knobs " + std::to_string (v));
            const auto s = allKnobsAt (model, v, true);
            BuiltInAmp amp;
            amp.prepare (kRate);
            amp.loadRatio = 0.5f;

            std::vector<float> quiet ((size_t) kRate, 0.0f);
            play (amp, quiet, s);
            for (float x : quiet)
                ASSERT_EQ (x, 0.0f);

            auto note = sine (110.0, kRate, (int) kRate / 4, 1.0f);
            play (amp, note, s);

            bool subnormal = false;
            std::vector<float> block (kBlock);
            for (int b = 0; b < (int) (30 * kRate) / kBlock; ++b)
            {
                std::fill (block.begin(), block.end(), 0.0f);
                amp.process (block.data(), kBlock, s);
                for (float x : block)
                    subnormal = subnormal || isSubnormal (x);
                for (const auto& section : amp.sections)
                    subnormal = subnormal || isSubnormal (section.z1) || isSubnormal (section.z2);
                subnormal = subnormal || isSubnormal (amp.envelope);
            }
            EXPECT_FALSE (subnormal);
            EXPECT_EQ (amp.envelope, 0.0f);
            for (const auto& section : amp.sections)
            {
                EXPECT_EQ (section.z1, 0.0);
                EXPECT_EQ (section.z2, 0.0);
            }
        }
}

// Knobs at and beyond their ends, non-finite knobs and loads, and input well over full
// scale: the output stays finite and bounded.
TEST (BuiltInAmp, ExtremeSettingsAndFullScaleStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float knobValues[] = { 0.0f, 10.0f, -50.0f, 1e6f, nan, inf, -inf };
    const float loads[] = { 1.0f, 0.0f, 0.1f, 10.0f, nan, inf };

    std::vector<float> input ((size_t) kRate / 4);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (i / 200) % 2 == 0 ? 4.0f : -4.0f; // a square at +12 dBFS
    for (size_t i = 0; i < 2000; ++i)
        input[i] = 0.0f; // silence first, where a NaN gain would show as 0 x inf

    for (int model : { 0, 1, 2, 4, -3 })
        for (float v : knobValues)
            for (float load : loads)
            {
                SCOPED_TRACE ("model " + std::to_string (model) + " knob " + std::to_string (v)
                              + " load " + std::to_string (load));
                BuiltInAmp amp;
                amp.prepare (kRate);
                amp.loadRatio = load;
                amp.loadExponent = 0.5f;
                auto signal = input;
                play (amp, signal, allKnobsAt (model, v, true));
                float peak = 0.0f;
                for (float x : signal)
                {
                    ASSERT_TRUE (std::isfinite (x));
                    peak = std::max (peak, std::abs (x));
                }
                EXPECT_LT (peak, 20.0f);
            }
}

TEST (BuiltInAmp, RedesignsOnlyWhenTheSettingsChange)
{
    BuiltInAmp amp;
    amp.prepare (kRate);
    auto s = allKnobsAt (1, 7.0f);
    designFor (amp, s);
    const double designedB0 = amp.sections[BuiltInAmp::midPeak].b0;

    // Same settings: the (tampered) design stays.
    amp.sections[BuiltInAmp::midPeak].b0 = 123.0;
    designFor (amp, s);
    EXPECT_EQ (amp.sections[BuiltInAmp::midPeak].b0, 123.0);

    // A zero-length block still redesigns for changed settings and leaves the buffer alone.
    float buffer[4] = { 0.5f, -0.5f, 0.25f, 1.0f };
    s.mid = 3.0f;
    amp.process (buffer, 0, s);
    EXPECT_NE (amp.sections[BuiltInAmp::midPeak].b0, 123.0);
    EXPECT_EQ (buffer[0], 0.5f);
    EXPECT_EQ (buffer[3], 1.0f);

    // A NaN field never equals the design: every block redesigns.
    s.mid = 7.0f;
    s.presence = std::numeric_limits<float>::quiet_NaN();
    designFor (amp, s);
    amp.sections[BuiltInAmp::midPeak].b0 = 123.0;
    designFor (amp, s);
    EXPECT_EQ (amp.sections[BuiltInAmp::midPeak].b0, designedB0);

    // Preparing asks for a fresh design and clears the states.
    s.presence = 5.0f;
    auto note = sine (440.0, kRate, 512, 0.5f);
    play (amp, note, s);
    amp.sections[BuiltInAmp::midPeak].b0 = 123.0;
    amp.prepare (kRate);
    EXPECT_TRUE (amp.needsDesign);
    EXPECT_EQ (amp.envelope, 0.0f);
    for (const auto& section : amp.sections)
        EXPECT_EQ (section.z1, 0.0);
    designFor (amp, s);
    EXPECT_EQ (amp.sections[BuiltInAmp::midPeak].b0, designedB0);
}

// Matched load (exactly 1) is the reference; the load is held to 0.25..4, so 0.1 plays as
// 0.25 and 10 as 4, and a NaN ratio plays as matched. Above 1 the stage is driven harder
// (louder at small signals), below 1 it sags more on loud notes.
TEST (BuiltInAmp, LoadRatioIsHeldToItsRange)
{
    auto render = [] (float load, float amplitude)
    {
        BuiltInAmp amp;
        amp.prepare (kRate);
        amp.loadRatio = load;
        amp.loadExponent = 0.5f;
        auto signal = sine (220.0, kRate, (int) kRate / 4, amplitude);
        play (amp, signal, allKnobsAt (1, 5.0f));
        return signal;
    };
    auto levelDb = [] (const std::vector<float>& v) { return toDb (rms (v.data() + v.size() - 4800, 4800)); };

    EXPECT_EQ (render (0.1f, 0.5f), render (0.25f, 0.5f));
    EXPECT_EQ (render (10.0f, 0.5f), render (4.0f, 0.5f));
    EXPECT_EQ (render (std::numeric_limits<float>::quiet_NaN(), 0.5f), render (1.0f, 0.5f));

    EXPECT_GT (levelDb (render (4.0f, 1e-4f)), levelDb (render (1.0f, 1e-4f)) + 1.0);
    EXPECT_LT (levelDb (render (0.25f, 0.5f)), levelDb (render (1.0f, 0.5f)) - 0.5);
}

TEST (BuiltinGainTaper, CutBelowTheKnee)
{
    // RIVAVOVORA's curve between knots, by the cubic Hermite form.
    auto hermite = [] (double x0, double x1, double y0, double y1, double s0, double s1, double x)
    {
        const double h = x1 - x0, t = (x - x0) / h;
        return (2 * t * t * t - 3 * t * t + 1) * y0 + h * (t * t * t - 2 * t * t + t) * s0
             + (-2 * t * t * t + 3 * t * t) * y1 + h * (t * t * t - t * t) * s1;
    };

    struct Case
    {
        int model;
        float gain;
        double cutDb;
    };
    const Case cases[] = {
        { 0, 0.0f, 0.0 },  { 0, 3.0f, 0.0 },   { 0, 10.0f, 0.0 },
        { 1, 0.0f, 24.0 }, { 1, 2.5f, 24.0 * std::pow (0.5, 1.3) }, { 1, 5.0f, 0.0 }, { 1, 7.0f, 0.0 },
        { 2, 0.0f, 37.5 }, { 2, 1.0f, 33.5 }, { 2, 2.0f, 29.5 },  { 2, 3.0f, 23.0 }, { 2, 4.0f, 7.0 },
        { 2, 4.5f, 0.0 },  { 2, 9.0f, 0.0 },  { 2, -2.0f, 37.5 },
        { 2, 2.5f, hermite (2, 3, 29.5, 23, -4.952381, -9.244444, 2.5) },
        { 2, 4.25f, hermite (4, 4.5, 7, 0, -14.933333, 0, 4.25) },
        { 3, 1.0f, 0.0 },  { 4, 0.0f, 0.0 },  { -1, 0.0f, 0.0 },
        { 1, std::numeric_limits<float>::quiet_NaN(), 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (BuiltinGainTaper::cutDb (c.model, c.gain), c.cutDb, 1e-4)
            << "model " << c.model << " gain " << c.gain;

    // The knob never makes the cut jump: RIVAVOVORA's curve falls steadily to the knee.
    float previous = BuiltinGainTaper::cutDb (2, 0.0f);
    for (float g = 0.01f; g <= 4.5f; g += 0.01f)
    {
        const float cut = BuiltinGainTaper::cutDb (2, g);
        EXPECT_LE (cut, previous + 1e-4f) << g;
        EXPECT_LT (previous - cut, 0.2f) << g;
        previous = cut;
    }
}
} // namespace builtin_amp_test
