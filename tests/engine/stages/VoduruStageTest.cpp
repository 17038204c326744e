// The guitar-driven synth in the chain: its BLEND law, a played note heard at the patch's pitch
// through the processor in both placements, the switch-off tail that comes back to the untouched
// guitar, the patch-change fade, and a chain that never allocates with the synth playing.

#include "support/AllocationCounter.h"
#include "support/PluckSupport.h"
#include "support/ProcessorTestSupport.h"

#include "engine/stages/VoduruStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace voduru_stage_test
{
using vorn::VoduruStage;
using vorn::VornProcessor;

namespace voduru = vorn::dsp::voduru;

namespace
{
constexpr double kRate = 48000.0;

int patchNamed (const char* name)
{
    const auto& table = voduru::factoryPatches();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::strcmp (table[i].name, name) == 0)
            return (int) i;
    return -1;
}

/** A prepared main processor with the delay and reverb off, so that the output is the chain's. */
struct Rig
{
    RuntimeDirScope scope;
    VornProcessor p { false };

    explicit Rig (int block = 128)
    {
        p.prepareToPlay (kRate, block);
        set ("tlOn", 0.0f);
        set ("slOn", 0.0f);
    }

    void set (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    /** One chunk of the stage alone: `in` is the conditioned input copy and the pedal buffer. */
    std::vector<float> stage (const float* in, int n)
    {
        juce::FloatVectorOperations::copy (p.conditionedInput.getWritePointer (0), in, n);
        std::vector<float> x (in, in + n);
        VoduruStage::run (p, x.data(), n);
        return x;
    }
};
} // namespace

TEST (VoduruStage, BlendLawEnds)
{
    struct Case
    {
        float level;
        int voice;
        float matchDb;
    };
    for (const auto& c : { Case { 0.0f, 0, -7.24f }, Case { 50.0f, 3, 0.0f }, Case { 100.0f, 13, 4.0f }, Case { 100.0f, 6, -20.0f } })
    {
        const auto g = VoduruStage::blendGains (c.level, c.voice, c.matchDb);
        const float v = voduru::Blend::voiceFactor (c.voice);
        const float m = std::pow (10.0f, c.matchDb / 20.0f);
        const float theta0 = std::atan (0.5f / (0.6095369f * v));
        if (c.level == 0.0f)
        {
            EXPECT_EQ (g.dry, 1.0f);
            EXPECT_EQ (g.wet, 0.0f);
        }
        else if (c.level == 50.0f)
        {
            EXPECT_NEAR (g.dry, std::cos (theta0), 1e-6f);
            EXPECT_NEAR (g.wet, m * v * std::sin (theta0), 1e-6f);
        }
        else
        {
            EXPECT_EQ (g.dry, 0.0f) << c.voice;   // exactly: nothing of the guitar is left
            EXPECT_NEAR (g.wet, m * v, 1e-5f * m * v) << c.voice;
        }
    }
}

TEST (VoduruStage, PlayedNoteSoundsAtThePatchPitchThroughTheChain)
{
    // The plucked A3 with Glide on (the default); BLEND 100 % leaves only the synth, so the
    // output's pitch is the synth's, before the amp (PRE) or after the cabinet (POST).
    const int midi = 57;
    const double lead = 0.3;
    const auto x = plucksupport::pluck (kRate, midi, 4.0, lead);
    struct Case
    {
        const char* patch;
        double shiftSemis;
        double fromSeconds;
        bool pre;
    };
    for (const auto& c : { Case { "5-17 ENGINE TEST", -24.0, 0.4, false }, Case { "TIDE SWELL", 0.0, 1.6, false },
                           Case { "TIDE SWELL", 0.0, 1.6, true }, Case { "SOLO VIOLIN", 0.0, 0.6, false } })
    {
        SCOPED_TRACE (std::string (c.patch) + (c.pre ? " PRE" : " POST"));
        Rig rig;
        rig.set ("auVoice", (float) patchNamed (c.patch));
        rig.set ("auOn", 1.0f);
        rig.set ("auPre", c.pre ? 1.0f : 0.0f);
        rig.set ("auLevel", 100.0f);
        rig.set ("outGain", -3.0f);
        const auto y = runMono (rig.p, x, 128, false);

        bool finite = true;
        for (float v : y)
            finite = finite && std::isfinite (v);
        EXPECT_TRUE (finite);
        const size_t from = (size_t) ((lead + c.fromSeconds) * kRate);
        EXPECT_GT (20.0 * std::log10 (vorntest::rms (y, from, from + (size_t) (0.5 * kRate)) + 1e-30), -40.0);
        const double hz = plucksupport::lowestStrongPartialHz (y, y, from, (size_t) (0.5 * kRate), kRate);
        const double expected = 440.0 * std::pow (2.0, (midi + c.shiftSemis - 69.0) / 12.0);
        EXPECT_NEAR (1200.0 * std::log2 (hz / expected), 0.0, 10.0) << hz << " Hz, expected " << expected;

        // Only the learner of the placement in use learns; POST measures at the output level.
        const auto& used = rig.p.voduruBlend[c.pre ? 1 : 0];
        const auto& idle = rig.p.voduruBlend[c.pre ? 0 : 1];
        EXPECT_TRUE (used.primed);
        EXPECT_NE (used.learnedDb, 0.0f);
        EXPECT_FALSE (idle.primed);
        EXPECT_FLOAT_EQ (used.userDb, c.pre ? 0.0f : -3.0f + rig.p.rigTrimDb);
        EXPECT_FLOAT_EQ (rig.p.voduruBlend[1].refDb, -20.0f);
        EXPECT_FLOAT_EQ (rig.p.voduruBlend[0].refDb, -7.24f);
    }
}

TEST (VoduruStage, OffLeavesTheGuitarUntouchedAndASwitchOffTailComesToRest)
{
    Rig rig;
    const int n = 128;
    const auto x = plucksupport::pluck (kRate, 52, 6.0, 0.5);   // struck after the switch-on
    size_t at = 0;
    auto next = [&] { const auto y = rig.stage (x.data() + at, n); at += n; return y; };

    // Off from the start: the stage never runs and the pedal buffer passes bit for bit.
    auto passesUntouched = [&]
    {
        const auto y = next();
        return std::memcmp (y.data(), x.data() + at - n, n * sizeof (float)) == 0;
    };
    for (int k = 0; k < 40; ++k)
        ASSERT_TRUE (passesUntouched()) << k;
    EXPECT_FALSE (rig.p.voduruWasRunning);
    EXPECT_EQ (rig.p.voduruVoiceNow, -1);

    // On before the amp at BLEND 50 %: the synth is mixed in.
    rig.set ("auOn", 1.0f);
    rig.set ("auPre", 1.0f);
    rig.set ("auLevel", 50.0f);
    float moved = 0.0f;
    for (int k = 0; k < 375; ++k)   // 1 s
    {
        const auto y = next();
        for (int i = 0; i < n; ++i)
            moved = std::max (moved, std::abs (y[(size_t) i] - x[at - n + (size_t) i]));
    }
    EXPECT_GT (moved, 1e-3f);
    EXPECT_LT (rig.p.voduruPreDry, 1.0f);
    bool sounding = false;
    for (const auto& v : rig.p.voduru.voices)
        sounding = sounding || v.sounding();
    ASSERT_TRUE (sounding);

    // Off: the synth plays on while the mix glides back; on again inside that tail, the engine
    // is not reset (its voices keep sounding).
    rig.set ("auOn", 0.0f);
    next();
    EXPECT_TRUE (rig.p.voduruWasRunning);
    rig.set ("auOn", 1.0f);
    next();
    sounding = false;
    for (const auto& v : rig.p.voduru.voices)
        sounding = sounding || v.sounding();
    EXPECT_TRUE (sounding);

    // Off for good: the mix glides at 0.002 per sample, so within 100 ms (and a chunk) it snaps to
    // exactly dry, the synth stops and the guitar passes bit for bit again.
    rig.set ("auOn", 0.0f);
    int chunks = 0;
    while (rig.p.voduruWasRunning && chunks < 100)
        next(), ++chunks;
    EXPECT_LE (chunks * n, (int) (0.1 * kRate) + n);
    EXPECT_EQ (rig.p.voduruPreDry, 1.0f);
    EXPECT_EQ (rig.p.voduruPreSynth, 0.0f);
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE (passesUntouched()) << k;
}

TEST (VoduruStage, PatchChangeFadesTheOldVoiceOutBeforeSwitching)
{
    Rig rig;
    const int n = 128;
    rig.set ("auChorus", 0.0f);
    rig.set ("auOn", 1.0f);
    rig.set ("auPre", 0.0f);
    const auto x = plucksupport::pluck (kRate, 57, 3.0, 0.1);
    size_t at = 0;
    for (int k = 0; k < 150; ++k, at += n)
        rig.stage (x.data() + at, n);
    ASSERT_EQ (rig.p.voduru.patchIndex, 0);
    ASSERT_GT (rig.p.voduruOut.getMagnitude (0, 0, n), 1e-4f);

    // 12 ms at 48 kHz is 576 samples: the old voice fades for four and a half chunks and the new
    // patch is chosen only in the chunk after the fade reached 0; it then fades in.
    rig.set ("auVoice", 4.0f);
    const float step = 1.0f / 576.0f;
    float fade = 1.0f;
    bool switched = false;
    for (int k = 0; k < 12; ++k, at += n)
    {
        const bool switchesNow = ! switched && fade <= 0.0f;
        rig.stage (x.data() + at, n);
        switched = switched || switchesNow;
        EXPECT_EQ (rig.p.voduru.patchIndex, switched ? 4 : 0) << k;
        fade = switched ? std::min (fade + n * step, 1.0f) : std::max (fade - n * step, 0.0f);
        EXPECT_NEAR (rig.p.voduruVoiceFade, fade, 1e-4f) << k;
        const float* l = rig.p.voduruOut.getReadPointer (0);
        if (! switched && fade <= 0.0f)
            EXPECT_EQ (l[n - 1], 0.0f) << k;            // faded out completely before the switch
        if (switchesNow)
            EXPECT_LT (std::abs (l[0]), 1e-4f) << k;    // the new patch starts from silence
    }
    EXPECT_TRUE (switched);
    EXPECT_EQ (rig.p.voduruVoiceFade, 1.0f);
    EXPECT_EQ (rig.p.voduruVoiceNow, 4);
}

TEST (VoduruStage, ChainBNeverPlaysTheSynth)
{
    Rig rig;
    ASSERT_NE (rig.p.chainB, nullptr);
    auto& b = *rig.p.chainB;
    auto* on = b.apvts.getParameter ("auOn");
    on->setValueNotifyingHost (1.0f);
    const auto x = plucksupport::pluck (kRate, 57, 0.2, 0.05);
    const int n = 128;
    juce::FloatVectorOperations::copy (b.conditionedInput.getWritePointer (0), x.data(), n);
    std::vector<float> y (x.begin(), x.begin() + n);
    VoduruStage::run (b, y.data(), n);
    EXPECT_FALSE (b.voduruWasRunning);
    EXPECT_EQ (0, std::memcmp (y.data(), x.data(), n * sizeof (float)));
}

TEST (VoduruStage, TheChainNeverAllocatesWithTheSynthPlaying)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    Rig rig (256);
    const auto x = plucksupport::pluck (kRate, 55, 8.0, 0.1);
    pumpMessages (20);
    int allocations = 0;
    const int block = 256;
    int round = 0;
    for (size_t at = 0; at + block <= x.size(); at += block, ++round)
    {
        // First start, both placements, a patch change, the violin, a switch-off tail and a
        // switch-on inside it, the chorus off and on.
        switch (round)
        {
            case 10: rig.set ("auOn", 1.0f); break;
            case 200: rig.set ("auPre", 1.0f); break;
            case 400: rig.set ("auVoice", (float) patchNamed ("SOLO VIOLIN")); break;
            case 600: rig.set ("auChorus", 0.0f); break;
            case 700: rig.set ("auOn", 0.0f); break;
            case 705: rig.set ("auOn", 1.0f), rig.set ("auChorus", 0.6f); break;
            case 900: rig.set ("auVoice", 9.0f), rig.set ("auPre", 0.0f); break;
            case 1300: rig.set ("auOn", 0.0f); break;
            default: break;
        }
        juce::AudioBuffer<float> buffer (2, block);
        buffer.copyFrom (0, 0, x.data() + at, block);
        buffer.copyFrom (1, 0, x.data() + at, block);
        juce::MidiBuffer midi;
        testalloc::Scope counter;
        rig.p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (rig.p.voduruVoiceNow, 9);
    pumpMessages (20);
#endif
}
} // namespace voduru_stage_test
