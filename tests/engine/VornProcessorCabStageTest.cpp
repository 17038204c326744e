// The cabinet stage inside the processor: mono while off, the full-rig bypass, the distance
// compensation, the polarity flip, the high-gain voicing's timing and the loudness match.

#include "support/ProcessorTestSupport.h"
#include "support/FakeModels.h"

#include "dsp/cab/HighGainVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 48; // 1 ms

/** A processor whose gate, amp and reverb are off and whose output trim cancels the bypass
    make-up, so the cabinet stage hears the input as played and is heard alone. */
struct Cab
{
    RuntimeDirScope scope;
    VornProcessor p { false };
    double phase = 0.0;

    explicit Cab (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        set ("ampOn", 0.0f);
        set ("outGain", -2.0f);
        set ("gateOn", 0.0f);
        set ("slOn", 0.0f);
        set ("tlOn", 0.0f);   // the start rig's delay would blur the levels measured here
        for (auto [id, value] : settings)
            set (id, value);
        p.prepareToPlay (kRate, kBlock);
    }

    void set (const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    /** One block of a 220 Hz sine at `amplitude` on both inputs; returns the stereo output. */
    std::pair<std::vector<float>, std::vector<float>> block (float amplitude, int n = kBlock)
    {
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        for (int i = 0; i < n; ++i)
        {
            const float x = amplitude * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / kRate;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        return { std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + n),
                 std::vector<float> (buffer.getReadPointer (1), buffer.getReadPointer (1) + n) };
    }

    /** Plays `seconds` of the sine; returns the left output's RMS over the last 50 ms. */
    double play (double seconds, float amplitude)
    {
        const int blocks = (int) (seconds * kRate / kBlock);
        double sum = 0.0;
        int count = 0;
        for (int b = 0; b < blocks; ++b)
        {
            const auto out = block (amplitude).first;
            if (b >= blocks - 50)
                for (float v : out)
                {
                    sum += (double) v * v;
                    ++count;
                }
        }
        return std::sqrt (sum / std::max (1, count));
    }
};

double db (double ratio) { return 20.0 * std::log10 (ratio); }

/** Commits a plain-gain fake into the capture amp's slot, flagged as the capture file would be. */
void commitCapture (VornProcessor& p, bool declared, bool guessed)
{
    auto& slot = p.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    vorn::NamSlot::Prepared prepared;
    prepared.engine = std::make_unique<vorn::NamSlot::Engine>();
    prepared.engine->model = std::make_unique<vorn::test::FakeModel> (std::make_shared<vorn::test::ModelLog>(), 1.0f);
    prepared.info.path = "rig.nam";
    prepared.info.fullRigDeclared = declared;
    prepared.info.fullRigGuessed = guessed;
    prepared.engine->fullRigDeclared = declared;
    prepared.engine->fullRigGuessed = guessed;
    slot.configure (*prepared.engine);
    prepared.preparedRate = slot.hostRate;
    prepared.preparedBlock = slot.hostBlock;
    ASSERT_TRUE (slot.commitPrepared (std::move (prepared)).isEmpty());
}
} // namespace

TEST (VornProcessorCabStage, OffIsMonoAndOnlyTheHighGainVoiceActs)
{
    Cab c { { "cabOn", 0.0f }, { "cabStereo", 1.0f } };
    c.play (0.1, 0.3f);
    auto [l, r] = c.block (0.3f);
    EXPECT_FALSE (c.p.chainStereo);
    EXPECT_EQ (l, r);

    // The high-gain voicing still runs on the mono chain.
    c.p.hgVoice = 3;
    c.play (0.5, 0.3f);
    EXPECT_EQ (c.p.hgVariant, 3);
    std::tie (l, r) = c.block (0.3f);
    EXPECT_FALSE (c.p.chainStereo);
    EXPECT_EQ (l, r);

    // On and stereo, each side hears its own mic.
    c.set ("cabOn", 1.0f);
    c.play (0.2, 0.3f);
    std::tie (l, r) = c.block (0.3f);
    EXPECT_TRUE (c.p.chainStereo);
    EXPECT_NE (l, r);
}

TEST (VornProcessorCabStage, FullRigCaptureSkipsTheCabinetWithAutoOn)
{
    const struct { bool declared, guessed; int answer; float cabAuto; bool cabIn; } cases[] = {
        { true, false, -1, 1.0f, false },  // declared full rig
        { false, true, 1, 1.0f, false },   // guessed, and the player agreed
        { false, true, -1, 1.0f, true },   // guessed, not answered
        { false, true, 0, 1.0f, true },    // guessed, the player said no
        { false, false, 1, 1.0f, true },   // an amp-only capture
        { true, false, -1, 0.0f, true },   // auto off
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.declared << k.guessed << k.answer << k.cabAuto);
        Cab c { { "ampOn", 1.0f }, { "ampModel", 3.0f }, { "cabOn", 1.0f }, { "cabAuto", k.cabAuto } };
        c.p.fullRigAnswer = k.answer;
        c.play (0.2, 0.2f);
        ASSERT_EQ (c.p.cabMix, 1.0f);
        commitCapture (c.p, k.declared, k.guessed);

        // The model arrives in a swap window; from then the cabinet fades out over 15 ms.
        int firstFalling = -1, gone = -1;
        for (int i = 0; i < 4800 && gone < 0; ++i)
        {
            c.block (0.2f, 1);
            if (firstFalling < 0 && c.p.cabMix < 1.0f)
                firstFalling = i;
            if (c.p.cabMix <= 0.0f)
                gone = i;
        }
        if (k.cabIn)
        {
            EXPECT_EQ (c.p.cabMix, 1.0f);
            EXPECT_TRUE (c.p.chainStereo);
        }
        else
        {
            ASSERT_GE (firstFalling, 0);
            ASSERT_GE (gone, 0);
            EXPECT_NEAR (gone - firstFalling + 1, 0.015 * kRate, 2.0);
            c.block (0.2f);
            EXPECT_FALSE (c.p.chainStereo);
        }
    }
}

TEST (VornProcessorCabStage, MultiCaptureAmpKeepsTheCabinetForAFullRigCapture)
{
    Cab c { { "ampOn", 1.0f }, { "ampModel", 3.0f }, { "cabOn", 1.0f }, { "cabAuto", 1.0f }, { "anOn", 1.0f } };
    c.p.rizuvirurLoader.findPlaces = [] { return vorn::RizuvirurLoadPlaces {}; };
    ASSERT_TRUE (queueFakeRizuvirurBank (c.p, 0));
    commitCapture (c.p, true, false);
    c.play (0.3, 0.2f);
    ASSERT_GE (c.p.rizuvirurBankActive, 0);
    EXPECT_EQ (c.p.cabMix, 1.0f);
    EXPECT_TRUE (c.p.chainStereo);
}

TEST (VornProcessorCabStage, DistanceCompensation)
{
    const struct { float inches; double dB; } table[] = {
        { 1.0f, 0.0 }, { 1.0005f, 0.0 }, { 12.0f, -11.4923 }, { 20.0f, -11.4923 }, { 0.0f, 2.5045 }, { -2.0f, 2.5045 },
        { 6.0f, 20.0 * std::log10 (101.4 / (25.4 * 6.0 + 76.0)) },
    };
    for (const auto& t : table)
        EXPECT_NEAR (VornProcessor::distanceCompensationDb (t.inches), t.dB, 1.0e-3) << t.inches;

    // In the chain: one mic moved from 1 to 12 inches comes out 11.49 dB quieter, after a glide.
    // Playing below the match's key threshold keeps the loudness match out of it.
    const float quiet = 0.002f; // -54 dB
    Cab c { { "cabOn", 1.0f }, { "cabStereo", 0.0f }, { "mic2On", 0.0f }, { "mic1On", 1.0f }, { "mic1Dist", 1.0f } };
    const double near = c.play (0.5, quiet);
    EXPECT_EQ (c.p.matchGain, 1.0f);
    c.set ("mic1Dist", 12.0f);
    c.play (0.01, quiet);
    EXPECT_GT (c.p.distCompGain, 0.4f); // 15 ms glide, not a jump
    const double far = c.play (0.3, quiet);
    EXPECT_NEAR (db (far / near), -11.49, 0.05);
    EXPECT_EQ (c.p.matchGain, 1.0f);

    // Both mics: the nearer one sets the common gain.
    c.set ("mic2On", 1.0f);
    c.set ("mic1Dist", 0.0f);
    c.set ("mic2Dist", 6.0f);
    c.play (0.3, quiet);
    EXPECT_NEAR (db (c.p.distCompGain), 2.5045, 1.0e-3);
}

TEST (VornProcessorCabStage, PolarityFlipDipsThroughSilenceOver20Ms)
{
    Cab c { { "cabOn", 1.0f }, { "cabStereo", 0.0f } };
    c.play (0.5, 0.3f);
    const float before = c.p.matchGain;
    c.set ("cabAInv", 1.0f);
    std::vector<float> fades;
    std::vector<double> levels;
    for (int b = 0; b < 30; ++b)
    {
        const auto out = c.block (0.3f, kBlock).first;
        double peak = 0.0;
        for (float v : out)
            peak = std::max (peak, (double) std::abs (v));
        levels.push_back (peak);
        fades.push_back (c.p.cabAInvFade);
    }
    // Down to silence at 10 ms, fully inverted at 20 ms.
    EXPECT_NEAR (fades[9], 0.5f, 1.0e-3f);
    EXPECT_LT (fades[18], 0.999f);
    EXPECT_NEAR (fades[19], 1.0f, 1.0e-4f);
    EXPECT_EQ (fades[20], 1.0f);
    EXPECT_LT (levels[9], 0.1 * levels[0]);
    EXPECT_NEAR (levels[25], levels[0], 0.05 * levels[0]);
    EXPECT_NEAR (c.p.matchGain, before, 0.05f * before);

    c.set ("cabAInv", 0.0f);
    for (int b = 0; b < 19; ++b)
        c.block (0.3f);
    EXPECT_GT (c.p.cabAInvFade, 0.0f);
    c.block (0.3f);
    c.block (0.3f);
    EXPECT_EQ (c.p.cabAInvFade, 0.0f);
}

TEST (VornProcessorCabStage, HighGainVoiceChangesLateWhilePlayingAndAtOnceInSilence)
{
    Cab c { { "cabOn", 1.0f } };
    c.play (0.2, 0.2f);
    ASSERT_EQ (c.p.swapGain, 1.0f);

    // While heard: the new variant waits a quarter second, then ramps in over 15 ms.
    c.p.hgVoice = 7;
    int adopted = -1, full = -1;
    for (int b = 0; b < 400 && full < 0; ++b)
    {
        c.block (0.2f);
        if (adopted < 0 && c.p.hgVariant == 7)
            adopted = b;
        if (adopted >= 0 && c.p.hgMix >= 1.0f)
            full = b;
    }
    EXPECT_NEAR (adopted, 250, 1);
    EXPECT_NEAR (full - adopted, 15, 1);

    // In silence (the output faded out for a re-preparation) every variant applies at once,
    // with all fourteen sections only for the one rig voiced on them.
    auto untilSilent = [&c]
    {
        c.p.prepareToPlay (kRate, kBlock);
        for (int b = 0; b < 100 && c.p.swapGain > 0.0f; ++b)
            c.block (0.2f);
        ASSERT_EQ (c.p.swapGain, 0.0f);
    };
    const auto& curves = vorn::dsp::HighGainVoice::curves();
    for (int v = 1; v <= vorn::dsp::HighGainVoice::numVariants; ++v)
    {
        untilSilent();
        c.p.hgVoice = v;
        c.block (0.2f);
        EXPECT_EQ (c.p.hgVariant, v);
        EXPECT_EQ (c.p.hgMix, 1.0f);
        const bool fatso = juce::String::fromUTF8 (curves[(size_t) v - 1].name) == "CHUG - DRAVIK'S FATSO";
        EXPECT_EQ (c.p.hgCount, fatso ? 14 : 6) << v;
    }
    untilSilent();
    c.p.hgVoice = 0;
    c.block (0.2f);
    EXPECT_EQ (c.p.hgVariant, 0);
    EXPECT_EQ (c.p.hgMix, 0.0f);
}

TEST (VornProcessorCabStage, LoudnessMatch)
{
    // Below the -48 dB key nothing is learnt.
    {
        Cab c { { "cabOn", 1.0f }, { "cabStereo", 0.0f }, { "mic2On", 0.0f } };
        c.play (2.0, 0.002f);
        EXPECT_EQ (c.p.matchGain, 1.0f);
        c.play (2.0, 0.1f);
        EXPECT_NE (c.p.matchGain, 1.0f);
    }

    // A cabinet far quieter than its input: the gain stops at 4 and never leaves [1/4, 4].
    {
        Cab c { { "cabOn", 1.0f }, { "cabStereo", 0.0f }, { "mic2On", 0.0f }, { "mic1Level", -30.0f } };
        float lo = 1.0f, hi = 1.0f;
        for (int b = 0; b < 3000; ++b)
        {
            c.block (0.1f);
            lo = std::min (lo, c.p.matchGain);
            hi = std::max (hi, c.p.matchGain);
        }
        EXPECT_GE (lo, 0.25f);
        EXPECT_LE (hi, 4.0f);
        EXPECT_NEAR (c.p.matchGain, 4.0f, 0.02f);
    }

    // Fast for the first 4 s after a reset, slow afterwards: 3 s after the cabinet grows 6 dB
    // louder, most of it is made up in the window and hardly any of it outside.
    {
        Cab c { { "cabOn", 1.0f }, { "cabStereo", 0.0f }, { "mic2On", 0.0f }, { "mic1Level", 0.0f } };
        c.play (5.0, 0.1f);
        EXPECT_EQ (c.p.matchFastCount, 0);
        const float settled = c.p.matchGain;
        c.set ("mic1Level", 6.0f);
        c.play (3.0, 0.1f);
        const double slowMove = db (c.p.matchGain / settled);
        EXPECT_GT (slowMove, -1.0);

        c.p.clearCabIr (0); // as an IR load or removal does
        c.block (0.1f);
        EXPECT_EQ (c.p.matchFastCount, (int) (4.0 * kRate) - kBlock);
        c.play (3.0, 0.1f);
        EXPECT_LT (db (c.p.matchGain / settled), -4.0);
    }
}
