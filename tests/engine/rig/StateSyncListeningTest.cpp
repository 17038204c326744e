#include "dsp/core/RadixTwoFft.h"
#include "support/ProcessorTestSupport.h"
#include "support/RuntimeDirScope.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>

namespace state_sync_listening_test
{
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** A prepared processor whose reverb and delay are off, so what the rig extras do is heard alone. */
struct Rig
{
    RuntimeDirScope scope;
    VornProcessor p { false };

    explicit Rig (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        startFromLayoutDefaults (p);
        set ("gateOn", 0.0f);
        set ("slOn", 0.0f);
        set ("tlOn", 0.0f);
        for (auto [id, value] : settings)
            set (id, value);
        p.setPlayConfigDetails (2, 2, kRate, kBlock);
        p.prepareToPlay (kRate, kBlock);
    }

    void set (const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    /** Plays x on both inputs; returns the stereo output. */
    std::pair<std::vector<float>, std::vector<float>> play (const std::vector<float>& x)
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

    /** RMS in dB of each output channel over the last half second of `seconds` of a quiet sine. */
    std::pair<double, double> sineLevels (double seconds = 1.5)
    {
        const auto out = play (vorntest::sineWave (200.0, kRate, (size_t) (seconds * kRate), 0.02f));
        const size_t from = out.first.size() - (size_t) (0.5 * kRate);
        return { 20.0 * std::log10 (vorntest::rms (out.first, from)), 20.0 * std::log10 (vorntest::rms (out.second, from)) };
    }
};

/** Half-octave band levels (dB) from 88 Hz to 7 kHz of the left output, relative to their mean:
    the spectrum's shape, whatever the loudness match made of the level. */
std::vector<double> bandShape (const std::vector<float>& x, size_t from)
{
    constexpr int order = 16;
    vorn::dsp::RadixTwoFft fft;
    fft.prepare (order);
    const size_t size = (size_t) fft.getSize();
    std::vector<std::complex<float>> in (size), out (size);
    for (size_t i = 0; i < size && from + i < x.size(); ++i)
        in[i] = x[from + i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) size));
    fft.perform (in.data(), out.data());
    std::vector<double> bands;
    for (double lo = 88.0; lo < 7000.0; lo *= std::sqrt (2.0))
    {
        double power = 1e-30;
        for (size_t k = (size_t) (lo * size / kRate); k < (size_t) (lo * std::sqrt (2.0) * size / kRate); ++k)
            power += std::norm (std::complex<double> (out[k]));
        bands.push_back (10.0 * std::log10 (power));
    }
    double mean = 0.0;
    for (double b : bands)
        mean += b / (double) bands.size();
    for (double& b : bands)
        b -= mean;
    return bands;
}

double largestDifferenceDb (const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}
} // namespace

TEST (StateSyncListening, RigTrimLeftRightTrimAndLoudnessMatchAreHeardAsStored)
{
    // Each rig plays the same quiet sine from the same start as a twin without the extras, so
    // the difference is what the extras do and nothing the chain does over time.
    auto levels = [] (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        Rig rig { { "ampOn", 0.0f } };
        for (const auto& [id, value] : properties)
            rig.p.apvts.state.setProperty (id, value, nullptr);
        rig.p.syncNonRealtimeState();
        return rig.sineLevels();
    };
    const auto base = levels ({});
    const struct
    {
        std::initializer_list<std::pair<const char*, juce::var>> properties;
        double leftDb, rightDb;
    } cases[] = {
        { { { "rigTrimDb", -6.0 } }, -6.0, -6.0 },
        { { { "lrTrim", 6.0 } }, -3.0, 3.0 },   // 10^(-6/40) and 10^(6/40) on the two sides
        { { { "matchDb", 3.0 }, { "matchOn", false } }, 0.0, 0.0 },
        { { { "matchDb", 3.0 }, { "matchOn", true } }, 3.0, 3.0 },
    };
    for (const auto& c : cases)
    {
        const auto heard = levels (c.properties);
        SCOPED_TRACE (c.properties.begin()->first);
        EXPECT_NEAR (heard.first - base.first, c.leftDb, 0.05);
        EXPECT_NEAR (heard.second - base.second, c.rightDb, 0.05);
    }
}

TEST (StateSyncListening, ACaptureSwapHoldsTheRigTrimThroughItsFade)
{
    // A trimmed rig and its untrimmed twin go through the same capture swap: the output fades
    // out, holds, swaps and fades back in, and the trim must hold all along, block for block.
    const auto tone = vorntest::sineWave (200.0, kRate, (size_t) (1.0 * kRate), 0.02f);
    const auto capture = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet_a1_standard.nam");
    std::vector<float> takes[2];
    for (int trimmed = 0; trimmed < 2; ++trimmed)
    {
        Rig rig { { "ampOn", 0.0f } };
        rig.p.apvts.state.setProperty ("rigTrimDb", trimmed == 1 ? -6.0 : 0.0, nullptr);
        rig.p.syncNonRealtimeState();
        rig.play (tone);
        ASSERT_EQ (rig.p.loadPedalCapture (0, capture), ""); // a pedal that is off: the sound comes back the same
        takes[trimmed] = rig.play (tone).first;
    }
    int compared = 0;
    for (size_t at = 0; at + kBlock <= takes[0].size(); at += kBlock)
    {
        const double plain = vorntest::rms (takes[0], at, at + kBlock), trimmed = vorntest::rms (takes[1], at, at + kBlock);
        if (plain < 1.0e-4)
            continue; // the silent middle of the swap
        EXPECT_NEAR (20.0 * std::log10 (trimmed / plain), -6.0, 0.3) << "at " << (double) at / kRate << " s";
        ++compared;
    }
    EXPECT_GT (compared, 50);
}

TEST (StateSyncListening, EveryCabinetControlIsHeard)
{
    RuntimeDirScope scope;
    const auto irFile = scope.root.getChildFile ("room.wav");
    {
        juce::AudioBuffer<float> ir (1, 2400);
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (0, i, (float) (std::exp (-i / 300.0) * std::sin (0.3 * i)));
        auto stream = irFile.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kRate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples()));
    }

    const auto di = vorntest::pluckedDi (kRate, 1.8);
    const size_t from = (size_t) (0.3 * kRate);
    enum Setup { cabA, cabAUserIr, cabB, cabBUserIr };
    const struct
    {
        const char* id;
        float value;
        Setup setup;
    } cases[] = {
        { "cabType", 1.0f, cabA },      { "mic1Voice", 4.0f, cabA },      { "cabSpk2", 3.0f, cabA },
        { "mic1Angle", 60.0f, cabA },   { "mic1EqLow", 9.0f, cabA },      { "cabSpkSrc", 6.0f, cabAUserIr },
        { "cabBType", 0.0f, cabB },     { "cabBVoice", 5.0f, cabB },      { "cabBSpeaker", 3.0f, cabB },
        { "cabBAngle", 60.0f, cabB },   { "cabBm1EqHigh", -9.0f, cabB },  { "cabBm1SpkSrc", 6.0f, cabBUserIr },
    };
    for (auto setup : { cabA, cabAUserIr, cabB, cabBUserIr })
    {
        const bool withB = setup == cabB || setup == cabBUserIr;
        // The IR's own speaker counts once a speaker is chosen to correct it to.
        Rig rig { { "ampOn", 0.0f }, { "cabBOn", withB ? 1.0f : 0.0f },
                  { "cabSpk2", setup == cabAUserIr ? 3.0f : 0.0f }, { "cabBSpeaker", setup == cabBUserIr ? 3.0f : 0.0f } };
        if (setup == cabAUserIr)
        {
            ASSERT_EQ (rig.p.loadIr (0, irFile), "");
            rig.set ("mic1IrOn", 1.0f);
        }
        if (setup == cabBUserIr)
        {
            ASSERT_EQ (rig.p.loadIrB (irFile, 0), "");
            rig.set ("cabBIrOn", 1.0f);
        }
        rig.p.syncNonRealtimeState();
        settleCabinets (rig.p, kBlock, 400);
        const auto reference = bandShape (rig.play (di).first, from);

        juce::RangedAudioParameter* moved = nullptr;
        for (const auto& c : cases)
        {
            if (c.setup != setup)
                continue;
            // The control moved before goes back to its default in the same sync.
            if (moved != nullptr)
                moved->setValueNotifyingHost (moved->getDefaultValue());
            moved = rig.p.apvts.getParameter (c.id);
            rig.set (c.id, c.value);
            rig.p.syncNonRealtimeState();
            settleCabinets (rig.p, kBlock, 400);
            // Renders of an unchanged rig part by a few hundredths of a dB.
            EXPECT_GT (largestDifferenceDb (bandShape (rig.play (di).first, from), reference), 0.25) << c.id << " is not heard";
        }
    }
}
} // namespace state_sync_listening_test
