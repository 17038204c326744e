// The cabinet stage inside the processor: mono while off, the full-rig bypass, the distance
// compensation and the mics' travel time, the polarity flip, the low-end clean-up, the timing of
// the clean and high-gain voicings and the loudness match.

#include "support/ProcessorTestSupport.h"
#include "support/FakeModels.h"

#include "dsp/cab/HighGainVoice.h"
#include "dsp/core/Biquad.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace vorn_processor_cab_stage_test
{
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
    double hz = 220.0; // the tone that block() plays

    explicit Cab (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        startFromLayoutDefaults (p);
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

    /** One block of the sine (220 Hz unless set) at `amplitude` on both inputs; returns the stereo output. */
    std::pair<std::vector<float>, std::vector<float>> block (float amplitude, int n = kBlock)
    {
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        for (int i = 0; i < n; ++i)
        {
            const float x = amplitude * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * hz / kRate;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        return { std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + n),
                 std::vector<float> (buffer.getReadPointer (1), buffer.getReadPointer (1) + n) };
    }

    /** Plays `seconds` of the sine; returns the left output's RMS over the last 50 ms (so tones
        with a whole number of periods in 50 ms measure exactly). */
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

/** Plays `x` (both inputs) through the processor in 1 ms blocks; returns the stereo output. */
std::pair<std::vector<float>, std::vector<float>> playSignal (VornProcessor& p, const std::vector<float>& x)
{
    std::vector<float> l (x.size()), r (x.size());
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (size_t at = 0; at + kBlock <= x.size(); at += kBlock)
    {
        buffer.copyFrom (0, 0, x.data() + at, kBlock);
        buffer.copyFrom (1, 0, x.data() + at, kBlock);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock, l.begin() + (long) at);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + kBlock, r.begin() + (long) at);
    }
    return { l, r };
}

/** How many samples `late` lags `early`, by the peak of their cross-correlation above 1 kHz
    (parabolic between the samples around it). */
double lagSamples (const std::vector<float>& late, const std::vector<float>& early)
{
    auto top = [] (const std::vector<float>& x)
    {
        vorn::dsp::Biquad hp[2];
        for (auto& s : hp)
            s.highPass (kRate, 1000.0, 0.7071);
        std::vector<double> y (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = hp[1].process (hp[0].process (x[i]));
        return y;
    };
    const auto a = top (late), b = top (early);
    const int maxLag = 120;
    std::vector<double> c (2 * maxLag + 1);
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 2 * maxLag; i + 2 * maxLag < a.size(); ++i)
            sum += a[i] * b[(size_t) ((long) i - lag)];
        c[(size_t) (lag + maxLag)] = sum;
    }
    const int k = (int) (std::max_element (c.begin() + 1, c.end() - 1) - c.begin());
    const double ym = c[(size_t) k - 1], y0 = c[(size_t) k], yp = c[(size_t) k + 1];
    return k - maxLag + 0.5 * (ym - yp) / (ym - 2.0 * y0 + yp);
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

TEST (VornProcessorCabStage, MicTravelTimeDelaysTheFartherMicWhenNotTimeAligned)
{
    // Sound takes 0.0254 / 343 s per inch to reach a mic. Each mic on its own side, against a
    // twin that compensates the travel times: the farther mic is late by the difference.
    const double samplesPerInch = 0.0254 / 343.0 * kRate;
    const struct { float inches1, inches2; double lateLeft, lateRight; } cases[] = {
        { 1.0f, 12.0f, 0.0, 11.0 * samplesPerInch },
        { 12.0f, 0.0f, 12.0 * samplesPerInch, 0.0 },
    };
    const auto noise = vorntest::whiteNoise ((size_t) (0.25 * kRate), 11, 0.1f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inches1 << " and " << c.inches2 << " in");
        auto make = [&c] (float timeAlign)
        {
            return std::make_unique<Cab> (std::initializer_list<std::pair<const char*, float>> {
                { "cabOn", 1.0f }, { "cabStereo", 1.0f }, { "mic1On", 1.0f }, { "mic2On", 1.0f },
                { "mic1Pos", 0.3f }, { "mic2Pos", 0.3f }, { "mic2Level", 0.0f },
                { "mic1Dist", c.inches1 }, { "mic2Dist", c.inches2 }, { "cabTimeAlign", timeAlign } });
        };
        auto loose = make (0.0f), aligned = make (1.0f);
        for (int round = 0; round < 3; ++round) // the mics' distance tones are baked off the audio thread
        {
            playSignal (loose->p, noise);
            playSignal (aligned->p, noise);
            pumpMessages (50);
        }
        const auto [looseL, looseR] = playSignal (loose->p, noise);
        const auto [alignedL, alignedR] = playSignal (aligned->p, noise);
        EXPECT_NEAR (lagSamples (looseL, alignedL), c.lateLeft, 0.25);
        EXPECT_NEAR (lagSamples (looseR, alignedR), c.lateRight, 0.25);
    }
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

TEST (VornProcessorCabStage, CleanLowsTradesTheCabinetsLowCornerForA40HzOne)
{
    // The clean-up divides out the cabinet's own second-order low corner (70, 80 or 95 Hz by
    // cabinet, Q 0.9) and puts a 40 Hz Butterworth one in its place. Measured tone by tone against
    // a twin without it, below the loudness match's key so both twins keep one level.
    auto expectedDb = [] (double hz, double cornerHz)
    {
        const double w = 2.0 * kRate * std::tan (juce::MathConstants<double>::pi * hz / kRate); // bilinear, unwarped
        const double wc = juce::MathConstants<double>::twoPi * cornerHz;
        const double w40 = juce::MathConstants<double>::twoPi * 40.0;
        const std::complex<double> num (wc * wc - w * w, w * wc / 0.9), den (w40 * w40 - w * w, w * w40 * std::sqrt (2.0));
        return db (std::abs (num) / std::abs (den));
    };
    const float quiet = 0.002f;
    const double cornerHz[3] { 70.0, 80.0, 95.0 };
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (testing::Message() << "cabinet " << type);
        const std::initializer_list<std::pair<const char*, float>> settings {
            { "cabOn", 1.0f }, { "cabStereo", 0.0f }, { "mic2On", 0.0f }, { "cabType", (float) type } };
        Cab clean (settings), plain (settings);
        clean.p.apvts.state.setProperty ("cabCleanLows", true, nullptr);
        clean.p.syncNonRealtimeState();
        for (auto* c : { &clean, &plain })
        {
            c->play (0.3, quiet);
            pumpMessages (20);
            c->play (0.3, quiet);
        }
        for (double hz : { 20.0, 40.0, 60.0, 100.0, 400.0 })
        {
            SCOPED_TRACE (hz);
            clean.hz = plain.hz = hz;
            const double measured = db (clean.play (0.3, quiet) / plain.play (0.3, quiet));
            EXPECT_NEAR (measured, expectedDb (hz, cornerHz[type]), 0.1);
        }
        EXPECT_EQ (clean.p.matchGain, 1.0f);
        EXPECT_EQ (plain.p.matchGain, 1.0f);
    }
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

TEST (VornProcessorCabStage, CleanVoiceChangesLateWhilePlayingAndAtOnceInSilence)
{
    // Against a twin that never changes, on a 1 kHz tone (a whole period per 1 ms block): while
    // heard, the voicing waits a quarter second of audio (250 blocks), then ramps in over 15 ms.
    const std::initializer_list<std::pair<const char*, float>> settings { { "cabOn", 1.0f }, { "cabStereo", 0.0f } };
    Cab voiced (settings), twin (settings);
    voiced.hz = twin.hz = 1000.0;
    voiced.play (0.2, 0.2f);
    twin.play (0.2, 0.2f);
    ASSERT_EQ (voiced.p.swapGain, 1.0f);
    voiced.p.cabVoice = true;
    std::vector<double> apart;
    for (int b = 0; b < 320; ++b)
    {
        const auto y = voiced.block (0.2f).first, x = twin.block (0.2f).first;
        double sum = 0.0;
        for (int i = 0; i < kBlock; ++i)
            sum += ((double) y[(size_t) i] - x[(size_t) i]) * ((double) y[(size_t) i] - x[(size_t) i]);
        apart.push_back (std::sqrt (sum / kBlock));
    }
    const double full = apart.back();
    ASSERT_GT (full, 1.0e-3);
    const int first = (int) (std::find_if (apart.begin(), apart.end(), [] (double d) { return d > 0.0; }) - apart.begin());
    const int whole = (int) (std::find_if (apart.begin(), apart.end(), [full] (double d) { return d > 0.98 * full; })
                             - apart.begin());
    EXPECT_EQ (first, 250);
    EXPECT_NEAR (whole - first, 14, 1); // the 15 ms S-curve is past 98 % in its last block

    // Silent (the output faded out for a re-preparation): on and off apply at once, and off
    // leaves the sections at rest.
    for (bool on : { false, true, false })
    {
        SCOPED_TRACE (on);
        voiced.p.prepareToPlay (kRate, kBlock);
        for (int b = 0; b < 100 && voiced.p.swapGain > 0.0f; ++b)
            voiced.block (0.2f);
        ASSERT_EQ (voiced.p.swapGain, 0.0f);
        voiced.p.cabVoice = on;
        voiced.block (0.2f);
        EXPECT_EQ (voiced.p.voiceMix, on ? 1.0f : 0.0f);
        if (! on)
        {
            for (const auto& bank : voiced.p.cleanVoice)
                for (const auto& section : bank)
                    EXPECT_TRUE (section.z1 == 0.0 && section.z2 == 0.0);
        }
    }

    // Chain B of an audible dual rig follows at once, and ramps.
    Cab dual { { "cabOn", 1.0f }, { "dualOn", 1.0f } };
    dual.play (0.3, 0.2f);
    ASSERT_EQ (dual.p.swapGain, 1.0f);
    auto& b = *dual.p.chainB;
    ASSERT_GT (b.cabMix, 0.0f);
    b.cabVoice = true;
    dual.block (0.2f);
    EXPECT_TRUE (b.voiceCurrent);
    EXPECT_NEAR (b.voiceMix, kBlock * b.fadeStep, 1.0e-4f);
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

        c.p.clearIr (0); // as an IR load or removal does
        c.block (0.1f);
        EXPECT_EQ (c.p.matchFastCount, (int) (4.0 * kRate) - kBlock);
        c.play (3.0, 0.1f);
        EXPECT_LT (db (c.p.matchGain / settled), -4.0);
    }
}
} // namespace vorn_processor_cab_stage_test
