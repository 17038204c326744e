/*
 * Checks the position filter on impulse responses and the step that turns raw parameters into
 * cabinet settings. The filter is measured by feeding it a unit impulse and reading the response
 * at a low and a high frequency. The settings tests fill a small parameter set by id, pass its
 * pointers to the read call and compare the result, which covers absent parameters, on/off
 * thresholds, snapping and the way mic pans combine.
 */
#include "dsp/cab/DualCab.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

namespace dual_cab_test
{
using vorn::dsp::DualCab;

TEST (DualCab, PositionShelfRunsFromCentreToEdgeAndClamps)
{
    constexpr double sr = 48000.0;
    // Filters a unit impulse, so channel 0 comes back as the filter's own impulse response.
    // Channel 1 holds the same impulse as an untouched reference.
    auto run = [] (float position) {
        juce::AudioBuffer<float> ir (2, 2048);
        ir.clear();
        ir.setSample (0, 0, 1.0f);
        ir.setSample (1, 0, 1.0f);
        DualCab::applyPosition (ir, sr, position);
        EXPECT_EQ (ir.getSample (1, 0), 1.0f); // only channel 0 is filtered
        // JUCE buffer calls may treat a buffer still marked as cleared as silence, so the mark
        // must be off once it holds a response.
        EXPECT_FALSE (ir.hasBeenCleared());
        return std::vector<float> (ir.getReadPointer (0), ir.getReadPointer (0) + 2048);
    };

    const auto flat = run (0.15f); // 0 dB, up to the float position's rounding
    EXPECT_NEAR (flat[0], 1.0f, 1e-6f);
    for (size_t i = 1; i < flat.size(); ++i)
        ASSERT_NEAR (flat[i], 0.0f, 1e-6f) << i;

    // The level at 20 kHz follows 1.5 - 10 * position in dB: 0.5 gives -3.5, and 0.15 gives the
    // flat case above. Positions of -2 and 3 must act like 0 and 1, and 100 Hz stays at 0 dB
    // throughout.
    for (const auto& [position, topDb] : { std::pair { 0.0f, 1.5 }, std::pair { -2.0f, 1.5 }, std::pair { 1.0f, -8.5 },
                                           std::pair { 3.0f, -8.5 }, std::pair { 0.5f, -3.5 } })
    {
        const auto h = run (position);
        EXPECT_NEAR (vorntest::impulseResponseDb (h, sr, 100.0), 0.0, 0.1) << position;
        EXPECT_NEAR (vorntest::impulseResponseDb (h, sr, 20000.0), topDb, 0.4) << position;
    }
}

namespace
{
using vorn::dsp::DualCabSettings;

/** Parameter values by id; ids not set stay absent. */
struct ParamSet
{
    std::atomic<float> values[DualCabSettings::numParams];
    // These point into this object's own values, so a set must outlive the use of its pointers.
    // The atomics also make it impossible to copy.
    DualCabSettings::Params ptrs {};

    ParamSet& set (const char* id, float v)
    {
        for (int i = 0; i < DualCabSettings::numParams; ++i)
            if (juce::String (DualCabSettings::kParamIds[i]) == id)
            {
                values[i] = v;
                ptrs[(size_t) i] = &values[i];
                return *this;
            }
        // A misspelt id fails the test here instead of silently leaving the default in place.
        ADD_FAILURE() << "no parameter " << id;
        return *this;
    }
};
} // namespace

TEST (DualCab, SettingsKeepTheirDefaultsForAbsentParametersAndSnapNearZero)
{
    ParamSet none;
    const auto d = DualCabSettings::read (none.ptrs, false);
    EXPECT_FALSE (d.on);
    EXPECT_TRUE (d.autoAlign && d.autoLevel && d.loudnessMatch && d.stereo && d.bIrOn && d.bMic1On && d.bMic2IrOn);
    EXPECT_FALSE (d.bMic2On);
    EXPECT_EQ (d.blend, 0.5f);
    EXPECT_EQ (d.bPos, 0.35f);
    EXPECT_EQ (d.bMic2Pos, 0.55f);
    EXPECT_EQ (d.bMic2LevelDb, -2.0f);

    // Switches turn on between 0.4 and 0.6. A mic trim or alignment of 9e-5 reads as exactly 0,
    // while 0.3 passes unchanged.
    ParamSet p;
    p.set ("cabBOn", 0.6f).set ("cabStereo", 0.4f).set ("cabBm1Level", 9e-5f).set ("cabBm1Align", -9e-5f)
        .set ("cabBm2Align", 0.3f).set ("cabBLevel", 5e-5f).set ("cabBm2Level", 0.0f);
    const auto s = DualCabSettings::read (p.ptrs, false);
    EXPECT_TRUE (s.on);
    EXPECT_FALSE (s.stereo);
    EXPECT_EQ (s.bMic1LevelDb, 0.0f);
    EXPECT_EQ (s.bMic1AlignMs, 0.0f);
    EXPECT_EQ (s.bMic2AlignMs, 0.3f);
    EXPECT_EQ (s.bLevelDb, 5e-5f); // only the mic trims and alignments snap
    EXPECT_EQ (s.bMic2LevelDb, 0.0f);
}

TEST (DualCab, MicPansMoveCabBAndCabAMirrorsIt)
{
    struct Case
    {
        const char* what;
        float cabPan, p1, p2;
        bool mic1, mic2;
        float micBlend;
        float bPan;
    };
    // The pan of cabinet B is its own pan plus the weighted mean of the pans of the mics that are
    // on, held to -1..1. Mic 1 alone gives 0.2 - 0.5 = -0.3. At blend 0.75 the expected 1/3 fits
    // weights of 0.5 and 1: (-0.5 + 1) / 1.5. The clamped case would reach 0.8 + 0.6 = 1.4.
    const Case cases[] = {
        { "centred mics", 0.3f, 0.0f, 0.0f, true, true, 0.5f, 0.3f },
        { "opposite mics, even blend", 0.3f, -1.0f, 1.0f, true, true, 0.5f, 0.3f },
        { "mic 1 alone", 0.2f, -0.5f, 1.0f, true, false, 0.5f, -0.3f },
        { "mic 2 alone", 0.2f, -0.5f, 0.5f, false, true, 0.1f, 0.7f },
        { "blend leaning to mic 2", 0.0f, -1.0f, 1.0f, true, true, 0.75f, 1.0f / 3.0f },
        { "clamped", 0.8f, 0.6f, 0.6f, true, true, 0.5f, 1.0f },
        { "no mic on", 0.4f, 1.0f, 1.0f, false, false, 0.5f, 0.4f },
    };
    for (const auto& c : cases)
        for (const bool mirror : { false, true })
        {
            ParamSet p;
            p.set ("cabBPan", c.cabPan).set ("cabBm1Pan", c.p1).set ("cabBm2Pan", c.p2)
                .set ("cabBm1On", c.mic1 ? 1.0f : 0.0f).set ("cabBm2On", c.mic2 ? 1.0f : 0.0f)
                .set ("cabBMicBlend", c.micBlend);
            const auto s = DualCabSettings::read (p.ptrs, mirror);
            EXPECT_NEAR (s.bPan, c.bPan, 1e-6f) << c.what;
            EXPECT_EQ (s.aPan, mirror ? -s.bPan : 0.0f) << c.what;
        }
}
} // namespace dual_cab_test
