// Cab B blended with cab A inside the cabinet stage: its 20 ms fades and clean restart, the
// quarter second before the single-mic path returns, the alignment and match limits, the freeze
// after a polarity flip, width 0, the 165 Hz split that keeps cab B's lows centred, the 300 Hz
// shelf that gives back the louder cabinet's lows, and how two identical cabinets sum.

#include "support/ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

#include "engine/stages/DualCabStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace dual_cab_mix_test
{
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 48; // 1 ms

/** A processor with the gate and amp off and cab A on one built-in mic, so the cabinet stage
    hears the input as played; cab B mirrors cab A's mic. */
struct Rig
{
    RuntimeDirScope scope;
    VornProcessor p { false };
    double phase = 0.0;

    explicit Rig (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        startFromLayoutDefaults (p);
        for (auto [id, value] : { std::pair<const char*, float> { "ampOn", 0.0f }, { "outGain", -2.0f },
                                  { "gateOn", 0.0f }, { "cabOn", 1.0f }, { "mic1On", 1.0f }, { "mic2On", 0.0f },
                                  { "mic1Level", 0.0f }, { "micBlend", 0.0f }, { "mic1Pos", 0.35f }, { "mic1IrOn", 0.0f },
                                  { "mic1Dist", 1.0f }, { "cabTimeAlign", 1.0f }, { "cabStereo", 0.0f },
                                  { "cabType", 0.0f }, { "cabBType", 0.0f }, { "cabBVoice", 0.0f }, { "cabBPos", 0.35f },
                                  { "cabBm1On", 1.0f }, { "cabBm2On", 0.0f }, { "cabBm1Level", 0.0f },
                                  { "cabBIrOn", 0.0f }, { "cabALevel", 0.0f }, { "cabBLevel", 0.0f },
                                  { "cabBBlend", 0.5f }, { "cabBMatch", 1.0f }, { "cabBAutoLevel", 1.0f },
                                  { "cabBAutoAlign", 1.0f }, { "cabBAlign", 0.0f },
                                  { "slOn", 0.0f }, { "tlOn", 0.0f } })   // no reverb or delay over the cabinets
            set (id, value);
        for (auto [id, value] : settings)
            set (id, value);
        p.prepareToPlay (kRate, kBlock);
    }

    void set (const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    /** Plays `ms` blocks of a sine; returns the RMS of both outputs over the last 20 ms. */
    std::pair<double, double> play (int ms, double hz = 220.0, float amplitude = 0.002f)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        double sum[2] {};
        int count = 0;
        for (int b = 0; b < ms; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const float x = amplitude * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * hz / kRate;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            p.processBlock (buffer, midi);
            if (b >= ms - 20)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        sum[c] += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
                count += kBlock;
            }
        }
        return { std::sqrt (sum[0] / count), std::sqrt (sum[1] / count) };
    }

    bool linesSilent() const
    {
        for (const auto& line : p.cabB.lines)
            for (float v : line)
                if (v != 0.0f)
                    return false;
        return true;
    }
};

vorn::dsp::DualCab::Analysis analysis (float eA, float eB, float cross, float lowA = 1.0f, float lowB = 1.0f,
                                       float lowCross = 0.0f)
{
    vorn::dsp::DualCab::Analysis a;
    a.energyA = eA;
    a.energyB = eB;
    a.crossAB = cross;
    a.lowEnergyA = lowA;
    a.lowEnergyB = lowB;
    a.lowCross = lowCross;
    a.valid = true;
    return a;
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

TEST (DualCabMix, FadesOver20MsAndRestartsCleanAtTheEndOfTheFadeOut)
{
    Rig rig;
    rig.play (50);
    EXPECT_EQ (rig.p.cabB.fade, 0.0f);
    EXPECT_FALSE (rig.p.dualCabOn);

    rig.set ("cabBOn", 1.0f);
    rig.play (19);
    EXPECT_GT (rig.p.cabB.fade, 0.9f);
    EXPECT_LT (rig.p.cabB.fade, 1.0f);
    rig.play (2);
    EXPECT_EQ (rig.p.cabB.fade, 1.0f);
    EXPECT_TRUE (rig.p.dualCabOn && rig.p.dualCabBOn && rig.p.dualCabActive);
    rig.set ("cabBm2On", 1.0f); // the full path: settling starts
    rig.play (30);
    EXPECT_TRUE (rig.p.cabB.settling);

    rig.set ("cabBOn", 0.0f);
    rig.play (19);
    EXPECT_GT (rig.p.cabB.fade, 0.0f);
    EXPECT_FALSE (rig.linesSilent());
    EXPECT_TRUE (rig.p.dualCabOn); // still fading: the mix runs on
    rig.play (2);
    EXPECT_EQ (rig.p.cabB.fade, 0.0f);
    EXPECT_TRUE (rig.linesSilent());
    EXPECT_FALSE (rig.p.cabB.settling);
    rig.play (1);
    EXPECT_FALSE (rig.p.dualCabOn);
    EXPECT_EQ (rig.p.dualGainCeiling, 1.0f);
}

TEST (DualCabMix, SingleMicPathReturnsAQuarterSecondAfterTheDefaults)
{
    Rig rig ({ { "cabBOn", 1.0f } });
    rig.play (30);
    EXPECT_FALSE (rig.p.cabB.settling);
    rig.set ("cabBm1Inv", 1.0f);
    rig.play (5);
    rig.set ("cabBm1Inv", 0.0f);
    rig.play (240); // 250 chunks of 1 ms make the quarter second
    EXPECT_TRUE (rig.p.cabB.settling);
    rig.play (15);
    EXPECT_FALSE (rig.p.cabB.settling);
}

TEST (DualCabMix, AlignmentAndMatchStayInTheirLimits)
{
    Rig rig ({ { "cabBOn", 1.0f } });
    rig.play (30);
    auto& b = rig.p.cabB;

    const struct { float alignMs; int autoSamples; bool autoOn; float samples; } aligns[] = {
        { 5.0f, 0, true, 144.0f },       // the player's part stops at 3 ms
        { -5.0f, 0, true, -144.0f },
        { 3.0f, 200, true, 288.0f },     // with the automatic part, 6 ms in all
        { -3.0f, -200, true, -288.0f },
        { 1.0f, 48, false, 48.0f },      // automatic alignment off
    };
    for (const auto& c : aligns)
    {
        SCOPED_TRACE (c.alignMs);
        auto a = analysis (1.0f, 1.0f, 1.0f);
        a.alignSamples = c.autoSamples;
        b.publish (a);
        rig.set ("cabBAlign", c.alignMs);
        rig.set ("cabBAutoAlign", c.autoOn ? 1.0f : 0.0f);
        rig.play (2);
        EXPECT_NEAR (b.alignSamples.getTargetValue(), c.samples, 1e-3f);
    }
    rig.set ("cabBAlign", 0.0f);

    // Blend 0.5 unless given; levels 0 dB; the analysis's level gain 1. The low factor brings
    // back the louder cabinet's low band against the blend's, after the match.
    const struct { const char* name; float blend; vorn::dsp::DualCab::Analysis a; float match, low; } matches[] = {
        { "B far louder: both at their limits", 0.5f, analysis (1.0f, 1.0e6f, 0.0f), 0.25f, 2.0f },
        { "B silent, blend 0.9: match at its ceiling", 0.9f, analysis (1.0f, 1.0e-8f, 0.0f), 4.0f, 1.1235f },
        { "in phase", 0.5f, analysis (1.0f, 1.0f, 0.5f), 1.1547f, 1.2460f },
        { "lows cancelling: low shelf at its ceiling", 0.5f, analysis (1.0f, 1.0f, 1.0f, 1.0f, 100.0f, -50.0f), 1.0f, 2.0f },
        { "identical lows", 0.5f, analysis (1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 1.0173f },
    };
    for (const auto& c : matches)
    {
        SCOPED_TRACE (c.name);
        rig.set ("cabBBlend", c.blend);
        b.publish (c.a);
        rig.play (2);
        EXPECT_NEAR (b.matchFactor.getTargetValue(), c.match, 1e-3f);
        EXPECT_NEAR (b.lowFactor.getTargetValue(), c.low, 1e-3f);
    }
    rig.set ("cabBBlend", 0.5f);

    // A polarity flip: the match holds its target for half a second, then follows.
    b.publish (analysis (1.0f, 1.0f, 0.5f));
    rig.play (10);
    EXPECT_NEAR (b.matchFactor.getTargetValue(), 1.1547f, 1e-3f);
    rig.set ("cabBInv", 1.0f);
    rig.play (480);
    EXPECT_NEAR (b.matchFactor.getTargetValue(), 1.1547f, 1e-3f);
    rig.play (30);
    EXPECT_NEAR (b.matchFactor.getTargetValue(), 2.0f, 1e-3f);
}

TEST (DualCabMix, WidthZeroSendsBothCabinetsUnsplitToBothChannels)
{
    Rig rig ({ { "cabBOn", 1.0f }, { "cabBPan", 0.8f }, { "cabBBlend", 0.7f } });
    rig.play (100);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < kBlock; ++i)
        buffer.setSample (0, i, 0.002f * (float) std::sin (0.1 * i)), buffer.setSample (1, i, buffer.getSample (0, i));
    rig.p.processBlock (buffer, midi);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
}

TEST (DualCabMix, CabBsLowsStayCentredBelow165Hz)
{
    // Cab B alone (blend 1), panned hard right: the left side hears only the low branch of its
    // split, the right side the low branch and twice the high one. The two branches are in phase
    // and add up to 1, so the low branch's gain is 2 L / (L + R).
    Rig rig ({ { "cabBOn", 1.0f }, { "cabBBlend", 1.0f }, { "cabBPan", 1.0f }, { "cabStereo", 1.0f } });
    settleCabinets (rig.p, kBlock);   // both cabinets on their responses before anything is measured
    rig.p.cabB.publish (analysis (1.0f, 1.0f, 1.0f));
    rig.play (100);
    for (double hz : { 60.0, 165.0, 330.0 })
    {
        SCOPED_TRACE (hz);
        const auto [l, r] = rig.play (150, hz);
        ASSERT_GT (r, 1e-6);
        EXPECT_NEAR (2.0 * l / (l + r), 1.0 / (1.0 + std::pow (hz / 165.0, 8.0)), 0.02);
    }
}

TEST (DualCabMix, TheLowFactorLiftsTheBlendBelowA300HzShelf)
{
    // Two analyses that differ only in their low band: one whose lows cancel in the blend (the
    // factor at its ceiling of 2, +6 dB) and one whose lows add up (the factor at 1). Between
    // them, the shelf: its full lift low down, half of it at 300 Hz, none high up.
    Rig rig ({ { "cabBOn", 1.0f } });
    settleCabinets (rig.p, kBlock);   // a response swapped in between two readings would move their ratio
    const auto cancelling = analysis (1.0f, 1.0f, 1.0f, 1.0f, 100.0f, -50.0f);
    const auto adding = analysis (1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f);
    rig.p.cabB.publish (adding);
    rig.play (100);
    const struct { double hz, dB; } cases[] = { { 50.0, 5.97 }, { 300.0, 3.01 }, { 600.0, 0.67 }, { 3000.0, 0.02 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        rig.p.cabB.publish (adding);
        const double flat = rig.play (150, c.hz).first;
        ASSERT_NEAR (rig.p.cabB.lowFactor.getCurrentValue(), 1.0f, 1e-4f);
        rig.p.cabB.publish (cancelling);
        const double lifted = rig.play (150, c.hz).first;
        ASSERT_NEAR (rig.p.cabB.lowFactor.getCurrentValue(), 2.0f, 1e-4f);
        EXPECT_NEAR (db (lifted / flat), c.dB, 0.1);
    }
}

TEST (DualCabMix, EachSettingReadsTheParameterOfItsName)
{
    using S = vorn::dsp::DualCabSettings;
    for (int i = 0; i < S::numParams; ++i)
        EXPECT_EQ (vorn::rawParamIds()[(size_t) vorn::DualCabStage::kSettingSlots[i]], S::kParamIds[i]);
}

TEST (DualCabMix, TwoIdenticalCabinetsSumToOneAndNotchWhenOneIsLate)
{
    Rig rig;
    rig.play (200);

    // Cab B off: a change is noted for the output analysis, but nothing is compared.
    rig.p.updateDualCabAnalysis (false);
    rig.p.dualCabDirty = false;
    rig.set ("mic2Level", -3.0f);
    rig.p.dualCabDirty = false; // the listener's own flag
    rig.p.updateDualCabAnalysis (false);
    EXPECT_TRUE (rig.p.dualCabDirty.load());
    vorn::dsp::DualCab::Analysis none;
    ASSERT_TRUE (rig.p.cabB.readAnalysis (none));
    EXPECT_FALSE (none.valid);

    // Both cabinets take their tones for sharing the amp's tap and keep them through the
    // switching below, so the two stay identical.
    rig.set ("cabBOn", 1.0f);
    rig.p.syncNonRealtimeState();
    settleCabinets (rig.p, kBlock);
    rig.p.updateDualCabAnalysis (true);
    vorn::dsp::DualCab::Analysis a;
    ASSERT_TRUE (rig.p.cabB.readAnalysis (a));
    ASSERT_TRUE (a.valid);
    EXPECT_EQ (a.alignSamples, 0);
    EXPECT_NEAR (a.levelGain, 1.0f, 1e-4f);

    // Cab A alone against the blend, tone by tone.
    for (double hz : { 100.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
    {
        SCOPED_TRACE (hz);
        rig.set ("cabBOn", 0.0f);
        const double alone = rig.play (150, hz).first;
        rig.set ("cabBOn", 1.0f);
        const double both = rig.play (150, hz).first;
        ASSERT_GT (alone, 1e-6);
        EXPECT_NEAR (db (both / alone), 0.0, 0.5);
    }

    // Cab B 1 ms late: the two cancel at 500 Hz.
    rig.set ("cabBAlign", 1.0f);
    rig.set ("cabBOn", 0.0f);
    const double alone = rig.play (150, 500.0).first;
    rig.set ("cabBOn", 1.0f);
    const double both = rig.play (150, 500.0).first;
    EXPECT_LT (db (both / alone), -20.0);
}

TEST (DualCabMix, RunsWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    Rig rig ({ { "cabStereo", 1.0f }, { "mic2On", 1.0f } });
    // Every 40 ms the next change, with the message thread's comparison in between.
    const std::pair<const char*, float> script[] = {
        { "cabBOn", 1.0f }, { "cabBm2On", 1.0f }, { "cabBInv", 1.0f }, { "cabBAlign", -2.0f }, { "cabBPan", 0.5f },
        { "cabBMatch", 0.0f }, { "cabBm2On", 0.0f }, { "bassOn", 1.0f }, { "ampOn", 1.0f }, { "ampModel", 4.0f },
        { "qbUltraLo", 1.0f }, { "qbUltraHi", 1.0f }, { "cabBOn", 0.0f },
    };
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    int allocations = 0;
    for (int round = 0; round < 40 * ((int) std::size (script) + 1); ++round)
    {
        if (round % 40 == 0 && round / 40 < (int) std::size (script))
        {
            rig.set (script[round / 40].first, script[round / 40].second);
            rig.p.updateDualCabAnalysis (false);
        }
        for (int i = 0; i < kBlock; ++i)
        {
            const float v = 0.2f * (float) std::sin (0.03 * (round * kBlock + i));
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        testalloc::Scope counter;
        rig.p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (buffer.getMagnitude (0, 0, kBlock), 0.0f);
    pumpMessages (20);
}

TEST (DualCabMix, LoudnessAndPeakFactorsStayInTheirBoundsAndBelongToTheMatch)
{
    Rig rig ({ { "cabBOn", 1.0f } });
    rig.play (30);
    auto& b = rig.p.cabB;

    auto withPink = [] (vorn::dsp::DualCab::Analysis a, float pinkA, float pinkB, float pinkCross) {
        a.pinkEnergyA = pinkA;
        a.pinkEnergyB = pinkB;
        a.pinkCross = pinkCross;
        return a;
    };
    const auto same = withPink (analysis (1.0f, 1.0f, 1.0f), 1.0f, 1.0f, 1.0f);
    auto invalid = same;
    invalid.valid = false;

    // Blend 0.5. The loudness factor is the matched blend's pink-weighted loudness against cab A
    // alone; the peak factor the cabinets' levels as the blend weights them.
    const struct { const char* name; float aDb, bDb; bool match; vorn::dsp::DualCab::Analysis a; float loud, peak; } cases[] = {
        { "identical cabinets at 0 dB", 0.0f, 0.0f, true, same, 1.0f, 1.0f },
        { "B 12 dB up: the match holds the loudness, the peaks rise", 0.0f, 12.0f, true, same, 1.0f, 2.0f },
        { "both 12 dB down: the peaks fall to their floor", -12.0f, -12.0f, true, same, 1.0f, 0.5f },
        { "A 6 dB down, B twice as loud by nature", -6.0206f, 0.0f, true, withPink (analysis (1.0f, 4.0f, 2.0f), 1.0f, 4.0f, 2.0f), 1.0f, 1.25f },
        { "pink terms nearly cancel: trace 1 stays above 0", 0.0f, 0.0f, true, withPink (analysis (1.0f, 1.0f, 0.5f), 1.0f, 1.0f, -0.99f), 0.25f, 1.0f },
        { "pink terms cancel: no factor", 0.0f, 0.0f, true, withPink (analysis (1.0f, 1.0f, 0.5f), 1.0f, 1.0f, -1.0f), 1.0f, 1.0f },
        { "match off", 0.0f, 12.0f, false, same, 1.0f, 1.0f },
        { "no analysis", 0.0f, 12.0f, true, invalid, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.set ("cabALevel", c.aDb);
        rig.set ("cabBLevel", c.bDb);
        rig.set ("cabBMatch", c.match ? 1.0f : 0.0f);
        b.publish (c.a);
        rig.play (100);
        EXPECT_NEAR (b.loudness.getTargetValue(), c.loud, 1e-3f);
        EXPECT_NEAR (b.peakFactor.getTargetValue(), c.peak, 1e-3f);
        EXPECT_NEAR (b.trace1.front(), c.loud, 1e-3f);
        EXPECT_NEAR (b.trace2.front(), c.peak, 1e-3f);
    }
}

TEST (DualCabMix, ALouderCabBLowersTheLevelTargetAtOnceSoTheOutputDoesNotJump)
{
    Rig rig ({ { "cabBOn", 1.0f } });
    auto same = analysis (1.0f, 1.0f, 1.0f);
    same.pinkCross = 1.0f;
    rig.p.cabB.publish (same);
    const double before = rig.play (300).first;
    EXPECT_EQ (rig.p.dualGainCeiling, 1.0f);
    ASSERT_GT (before, 1e-6);

    rig.set ("cabBLevel", 12.0f);
    const double after = rig.play (100).first;
    EXPECT_NEAR (rig.p.dualGainCeiling, 2.0f, 1e-3f);
    EXPECT_LT (rig.p.dualGainTarget, 0.6f); // halved, and rising only slowly from there
    EXPECT_NEAR (db (after / before), 0.0, 1.5);

    rig.set ("cabBOn", 0.0f);
    rig.play (30);
    EXPECT_EQ (rig.p.dualGainCeiling, 1.0f);
}

TEST (DualCabMix, APolarityFlipOfCabBNeverClicks)
{
    // A low sine through two identical cabinets: whatever the flip does to the level, it may not
    // put energy far above the tone, where a step in the signal or a filter state would show.
    Rig rig ({ { "cabBOn", 1.0f } });
    rig.p.cabB.publish (analysis (1.0f, 1.0f, 0.5f));
    rig.play (300, 150.0, 0.05f);

    auto highBand = [&rig] (int ms, int flipAtMs) {
        vorn::dsp::Biquad hp[3];
        for (auto& s : hp)
            s.highPass (kRate, 3000.0, 0.7071);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        double top = 0.0, signal = 0.0;
        for (int blockIndex = 0; blockIndex < ms; ++blockIndex)
        {
            if (blockIndex == flipAtMs)
                rig.set ("cabBInv", rig.p.raw (vorn::rp::cabBInv) > 0.5f ? 0.0f : 1.0f);
            for (int i = 0; i < kBlock; ++i)
            {
                const float x = 0.05f * (float) std::sin (rig.phase);
                rig.phase += juce::MathConstants<double>::twoPi * 150.0 / kRate;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            rig.p.processBlock (buffer, midi);
            for (int i = 0; i < kBlock; ++i)
            {
                double y = buffer.getSample (0, i);
                signal = std::max (signal, std::abs (y));
                for (auto& s : hp)
                    y = s.process (y);
                if (blockIndex >= 10) // past the filters' own start
                    top = std::max (top, std::abs (y));
            }
        }
        return std::make_pair (top, signal);
    };
    const auto steady = highBand (100, -1);
    ASSERT_GT (steady.second, 1e-4);
    for (int flip = 0; flip < 2; ++flip)
    {
        SCOPED_TRACE (flip == 0 ? "to inverted" : "back");
        const auto flipped = highBand (100, 20);
        EXPECT_LT (flipped.first, steady.first + 0.002 * steady.second);
        rig.play (600, 150.0, 0.05f);
    }

    // Switched on while inverted, cab B starts at its own level: no ramp, no frozen match.
    rig.set ("cabBOn", 0.0f);
    rig.play (50, 150.0, 0.05f);
    ASSERT_EQ (rig.p.cabB.fade, 0.0f);
    rig.set ("cabBInv", 1.0f);
    rig.set ("cabBOn", 1.0f);
    rig.play (5, 150.0, 0.05f);
    EXPECT_EQ (rig.p.cabB.polarity.getCurrentValue(), -1.0f);
    EXPECT_NEAR (rig.p.cabB.matchFactor.getTargetValue(), 2.0f, 1e-3f);
}
} // namespace dual_cab_mix_test
