/*
 * Loads the captures listed in kCaptures and holds each to two kinds of evidence: the audio it
 * renders from input.wav against its own reference recording, and the metadata it reports against
 * its table row. The table drives both loops, so a new row also needs a WAV of the same base name
 * in the reference directory. The last test covers the error path of a capture that states no
 * loudness.
 */
#include "support/NamTestSupport.h"

#include "nam/GetDsp.h"
#include "nam/SlimmableModel.h"

#include <gtest/gtest.h>

namespace nam_conformance_test
{
namespace
{

struct Capture
{
    const char* file;
    double expectedRate;   // 0 or less: none stated
    // When this is false, loudness is only a filler 0.0 that the metadata test skips;
    // hasInputLevel guards inputLevel in the same way.
    bool hasLoudness;
    double loudness;       // dB
    bool hasInputLevel;
    double inputLevel;     // dBu
    bool slimmable;
};

// The conformance table published beside the captures.
const Capture kCaptures[] = {
    { "wavenet.nam",             48000.0, true,  -20.0207, true,  18.3,  false },
    { "lstm.nam",                48000.0, true,  -37.8407, true,  18.3,  false },
    { "A2.nam",                  48000.0, true,  -26.3839, true,  14.76, true },
    { "wavenet_a1_standard.nam", -1.0,    false, 0.0,      false, 0.0,   false },
    { "slimmable_wavenet.nam",   48000.0, false, 0.0,      false, 0.0,   true },
    { "slimmable_container.nam", 48000.0, false, 0.0,      false, 0.0,   true },
};

TEST (NamConformance, EveryCaptureReproducesItsReferenceOutput)
{
    const auto input = namtest::readWav (namtest::namDataDir() / "input.wav");
    ASSERT_FALSE (input.empty());

    for (const auto& c : kCaptures)
    {
        SCOPED_TRACE (c.file);
        auto model = nam::get_dsp (namtest::modelPath (c.file), nam::DspLoadOptions { false });
        // A failed ASSERT returns from the whole test, so the captures after this one are not
        // tried.
        ASSERT_NE (model, nullptr);

        // Cuts the four characters of ".nam" off the name: "lstm.nam" has 8, keeps "lstm" and
        // leads to reference/lstm.wav. File names in the table must therefore end in a
        // four-character extension.
        const auto reference = namtest::readWav (namtest::namDataDir() / "reference" / (std::string (c.file, std::strlen (c.file) - 4) + ".wav"));
        ASSERT_EQ (reference.size(), input.size());

        const auto out = namtest::renderLikeReference (*model, input);
        const double esr = namtest::esrDb (out, reference);
        std::printf ("  %-26s error-to-signal %.1f dB\n", c.file, esr);
        EXPECT_LT (esr, -80.0);
    }
}

TEST (NamConformance, MetadataMatchesTheTable)
{
    for (const auto& c : kCaptures)
    {
        SCOPED_TRACE (c.file);
        auto model = nam::get_dsp (namtest::modelPath (c.file), nam::DspLoadOptions { false });
        ASSERT_NE (model, nullptr);

        if (c.expectedRate > 0.0)
        {
            EXPECT_DOUBLE_EQ (model->GetExpectedSampleRate(), c.expectedRate);
        }
        else
        {
            // Zero and any negative rate both mean unstated, so the table's -1.0 is not compared
            // exactly.
            EXPECT_LE (model->GetExpectedSampleRate(), 0.0);
        }

        EXPECT_EQ (model->HasLoudness(), c.hasLoudness);
        if (c.hasLoudness)
        {
            EXPECT_NEAR (model->GetLoudness(), c.loudness, 1e-4);
        }

        EXPECT_EQ (model->HasInputLevel(), c.hasInputLevel);
        if (c.hasInputLevel)
        {
            EXPECT_NEAR (model->GetInputLevel(), c.inputLevel, 1e-9);
        }

        EXPECT_EQ (dynamic_cast<nam::SlimmableModel*> (model.get()) != nullptr, c.slimmable);
        EXPECT_FALSE (model->GetPrewarmOnReset());
    }
}

TEST (NamConformance, LoudnessOfAModelWithoutOneThrowsTheKitText)
{
    auto model = nam::get_dsp (namtest::modelPath ("wavenet_a1_standard.nam"));
    try
    {
        model->GetLoudness();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Asked for loudness of a model that doesn't know how loud it is!");
    }
}

} // namespace
} // namespace nam_conformance_test
