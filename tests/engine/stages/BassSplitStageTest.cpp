// Bass mode's split ahead of the pedal board: a 30 ms fade, a clean low band and a DI signal
// for the recombination behind the cabinet, a crossover that glides toward the knob a quarter
// of the way per chunk (and the low keepers with it), and a tear-down once the mode rests.

#include "support/ProcessorTestSupport.h"
#include "engine/stages/BassSplitStage.h"
#include "engine/stages/FxLoopStage.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace bass_split_stage_test
{
using vorn::BassSplitStage;
using vorn::VornProcessor;

namespace rp = vorn::rp;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 160;   // 1440 samples of a 30 ms ramp are nine chunks

void setPlain (VornProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Puts the parameters a test touched back on the shared processor. */
struct ParamRestore
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> saved;
    explicit ParamRestore (VornProcessor& p)
    {
        for (auto* id : { "bassOn", "bxXover", "bxComp", "quOn", "keysOn", "ncOn", "tlOn", "slOn", "bxLow", "bxDi" })
            if (auto* param = p.apvts.getParameter (id))
                saved.emplace_back (param, param->getValue());
    }
    ~ParamRestore()
    {
        for (const auto& [param, v] : saved)
            param->setValueNotifyingHost (v);
    }
};

/** The shared processor prepared at 48 kHz with the given bass settings and VODOVE off. */
VornProcessor& prepared (bool bassOn, float xover, float comp)
{
    auto& p = sharedProcessor();
    setPlain (p, "bassOn", bassOn ? 1.0f : 0.0f);
    setPlain (p, "bxXover", xover);
    setPlain (p, "bxComp", comp);
    setPlain (p, "quOn", 0.0f);
    p.bassAmount.setCurrentAndTargetValue (0.0f);   // preparation snaps the amount to its target
    p.prepareToPlay (kRate, kBlock);
    return p;
}

/** Amplitude of the hz component of x[from..to) (a whole number of its periods long). */
double toneAmplitude (const float* x, int from, int to, double hz)
{
    double s = 0.0, c = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double ph = 2.0 * vorntest::kPi * hz * i / kRate;
        s += x[i] * std::sin (ph);
        c += x[i] * std::cos (ph);
    }
    return 2.0 * std::hypot (s, c) / (to - from);
}

/** Runs the stage chunk by chunk over `in`; returns the working signal, the low band and the DI. */
struct SplitRun
{
    std::vector<float> high, low, di;
    void run (VornProcessor& p, const std::vector<float>& in, bool keysPass = false)
    {
        high.assign (in.begin(), in.end());
        low.assign (in.size(), 0.0f);
        di.assign (in.size(), 0.0f);
        for (size_t start = 0; start + kBlock <= in.size(); start += kBlock)
        {
            BassSplitStage::run (p, high.data() + start, kBlock, keysPass);
            std::memcpy (low.data() + start, p.bassSplit.getReadPointer (0), sizeof (float) * kBlock);
            std::memcpy (di.data() + start, p.bassSplit.getReadPointer (1), sizeof (float) * kBlock);
        }
    }
};

std::vector<float> bassAndTreble (size_t n)
{
    auto x = vorntest::sineWave (50.0, kRate, n, 0.3f);
    const auto top = vorntest::sineWave (3000.0, kRate, n, 0.3f);
    for (size_t i = 0; i < n; ++i)
        x[i] += top[i];
    return x;
}
} // namespace

TEST (BassSplitStage, FadesInOverThirtyMsAndSplitsAtTheCrossover)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p);

    for (const float comp : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (comp);
        prepared (true, 120.0f, comp);
        const auto in = bassAndTreble ((size_t) kBlock * 60);

        // The amount rises for 1440 samples (30 ms), nine chunks of 160.
        std::vector<float> x (in.begin(), in.begin() + kBlock);
        for (int chunk = 0; chunk < 9; ++chunk)
        {
            EXPECT_TRUE (chunk == 0 || p.bassAmount.isSmoothing());
            BassSplitStage::run (p, x.data(), kBlock, false);
        }
        EXPECT_FALSE (p.bassAmount.isSmoothing());
        EXPECT_EQ (p.bassAmount.getCurrentValue(), 1.0f);
        EXPECT_FLOAT_EQ (p.bassXoverDesigned, 120.0f);

        SplitRun split;
        split.run (p, in);
        const int from = kBlock * 30, to = kBlock * 60;   // 4800 samples: whole periods of both tones
        // Fourth-order crossover at 120 Hz: 50 Hz stays below (-0.13 dB), 3 kHz above.
        if (comp == 0.0f)
            EXPECT_NEAR (toneAmplitude (split.low.data(), from, to, 50.0), 0.3 * 0.9707, 0.002);
        else
            EXPECT_GT (toneAmplitude (split.low.data(), from, to, 50.0), 0.01);
        EXPECT_LT (toneAmplitude (split.low.data(), from, to, 3000.0), 1.0e-4);
        EXPECT_NEAR (toneAmplitude (split.high.data(), from, to, 3000.0), 0.3, 0.002);
        EXPECT_LT (toneAmplitude (split.high.data(), from, to, 50.0), 0.3 * 0.035);

        // bxComp 0 blends the compressor out: the DI is the input itself.
        if (comp == 0.0f)
            EXPECT_EQ (0, std::memcmp (split.di.data(), in.data(), sizeof (float) * in.size()));
        else
            EXPECT_NE (0, std::memcmp (split.di.data(), in.data(), sizeof (float) * in.size()));
    }
}

TEST (BassSplitStage, CrossoverGlidesAQuarterPerChunkAndTheLowKeepersFollowIt)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p);
    prepared (true, 120.0f, 0.0f);

    std::vector<float> x (kBlock, 0.1f);
    BassSplitStage::run (p, x.data(), kBlock, false);
    EXPECT_FLOAT_EQ (p.bassXoverHz, 120.0f);

    setPlain (p, "bxXover", 400.0f);
    const float expected[] { 190.0f, 242.5f, 281.875f };
    for (const float hz : expected)
    {
        BassSplitStage::run (p, x.data(), kBlock, false);
        EXPECT_FLOAT_EQ (p.bassXoverHz, hz);
        EXPECT_EQ (p.bassXoverDesigned, p.bassXoverHz);
        EXPECT_EQ (vorn::FxLoopStage::crossoverHz (p), p.bassXoverHz);
    }

    // Close to the knob the steps shrink below 0.2 Hz: the design waits until the glide has
    // gathered more than that, and never lags further.
    int redesigns = 0, chunks = 0;
    for (; chunks < 60; ++chunks)
    {
        const float before = p.bassXoverDesigned;
        BassSplitStage::run (p, x.data(), kBlock, false);
        EXPECT_LE (std::abs (p.bassXoverHz - p.bassXoverDesigned), BassSplitStage::kRedesignHz);
        if (p.bassXoverDesigned != before)
        {
            ++redesigns;
            EXPECT_GT (std::abs (p.bassXoverDesigned - before), BassSplitStage::kRedesignHz);
        }
    }
    EXPECT_LT (redesigns, chunks);
    EXPECT_NEAR (p.bassXoverHz, 400.0f, 0.01f);

    // The sections hold the Butterworth design at the designed frequency.
    vorn::dsp::Biquad lp, hp;
    lp.lowPass (kRate, p.bassXoverDesigned, BassSplitStage::kQ);
    hp.highPass (kRate, p.bassXoverDesigned, BassSplitStage::kQ);
    EXPECT_EQ (p.bassLowpass[1].b0, lp.b0);
    EXPECT_EQ (p.bassLowpass[1].a2, lp.a2);
    EXPECT_EQ (p.bassHighpass[0].b1, hp.b1);
    EXPECT_EQ (p.bassHighpass[0].a1, hp.a1);
}

TEST (BassSplitStage, SwitchingOffFadesOutThenTearsDownOnce)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p);
    prepared (true, 120.0f, 1.0f);
    const auto in = bassAndTreble ((size_t) kBlock * 40);
    SplitRun split;
    split.run (p, in);
    std::fill (p.bassRing.begin(), p.bassRing.end(), 0.25f);

    setPlain (p, "bassOn", 0.0f);
    std::vector<float> x (in.begin(), in.begin() + kBlock);
    for (int chunk = 0; chunk < 9; ++chunk)   // the 30 ms fade-out
    {
        BassSplitStage::run (p, x.data(), kBlock, false);
        EXPECT_GE (p.bassXoverDesigned, 0.0f);
    }
    EXPECT_EQ (p.bassAmount.getCurrentValue(), 0.0f);
    EXPECT_EQ (p.bassRing[100], 0.25f);

    // The first chunk at rest: the crossover, the compressor and the delay ring go back to rest
    // and the working signal passes untouched.
    x.assign (in.begin(), in.begin() + kBlock);
    BassSplitStage::run (p, x.data(), kBlock, false);
    EXPECT_EQ (p.bassXoverDesigned, -1.0f);
    for (const auto* bank : { &p.bassLowpass, &p.bassHighpass })
        for (const auto& s : *bank)
            EXPECT_TRUE (s.z1 == 0.0 && s.z2 == 0.0);
    EXPECT_EQ (p.neutron[1].fastEnv, 0.0f);
    EXPECT_EQ (p.neutron[1].squeezeNow, -1.0f);
    EXPECT_EQ (p.bassRing[100], 0.0f);
    EXPECT_EQ (0, std::memcmp (x.data(), in.data(), sizeof (float) * kBlock));
}

TEST (BassSplitStage, VodovePlaysAheadOfTheSplitOnlyInTheFirstPass)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p);

    for (const bool keysPass : { false, true })
    {
        SCOPED_TRACE (keysPass);
        prepared (true, 120.0f, 0.0f);
        setPlain (p, "quOn", 1.0f);
        SplitRun split;
        split.run (p, bassAndTreble ((size_t) kBlock * 4), keysPass);
        // Both passes split (the amount is moving); only the first one moves VODOVE's fade.
        EXPECT_TRUE (p.bassAmount.isSmoothing());
        EXPECT_FLOAT_EQ (p.bassXoverDesigned, 120.0f);
        EXPECT_EQ (p.unitFade[vorn::fadeVodove] > 0.0f, ! keysPass);
    }

    // In the keys pass a resting, switched-off split stays off.
    prepared (false, 120.0f, 0.0f);
    const auto in = bassAndTreble (kBlock);
    SplitRun split;
    split.run (p, in, true);
    EXPECT_EQ (p.bassXoverDesigned, -1.0f);
    EXPECT_EQ (0, std::memcmp (split.high.data(), in.data(), sizeof (float) * kBlock));
}

TEST (BassSplitStage, BassModeThroughTheWholeChainIsFiniteLoudAndAllocatesNothing)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p);
    setPlain (p, "tlOn", 0.0f);
    setPlain (p, "slOn", 0.0f);
    setPlain (p, "bxLow", 0.8f);
    setPlain (p, "bxDi", 0.5f);
    prepared (true, 120.0f, 0.4f);
    pumpMessages (20);

    // Every 40 blocks the next change: a crossover jump, the compressor, VODOVE ahead of the
    // split, the keys fully up with a pedal (the keys pedal pass), back, bass mode off and on.
    const struct { const char* id; float value; } script[] = {
        { "bxXover", 300.0f }, { "bxComp", 1.0f }, { "quOn", 1.0f }, { "ncOn", 1.0f }, { "keysOn", 1.0f },
        { "keysOn", 0.0f }, { "bassOn", 0.0f }, { "bassOn", 1.0f },
    };
    const auto di = vorntest::pluckedDi (kRate, 40.0 * kBlock * (double) (std::size (script) + 2) / kRate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    long allocations = 0;
    float peak = 0.0f;
    bool finite = true;
    for (int round = 0; round < 40 * ((int) std::size (script) + 1); ++round)
    {
        if (round % 40 == 0 && round > 0)
        {
            const auto& step = script[(size_t) (round / 40 - 1)];
            setPlain (p, step.id, step.value);
        }
        std::memcpy (buffer.getWritePointer (0), di.data() + (size_t) round * kBlock, sizeof (float) * kBlock);
        buffer.clear (1, 0, kBlock);
        {
            testalloc::Scope counter;
            p.processBlock (buffer, midi);
            allocations += counter.allocations();
        }
        for (int i = 0; i < kBlock; ++i)
            finite = finite && std::isfinite (buffer.getSample (0, i));
        if (round >= 40)
            peak = std::max (peak, buffer.getMagnitude (0, 0, kBlock));
    }
#ifdef VORN_COUNT_ALLOCATIONS
    EXPECT_EQ (allocations, 0);
#endif
    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (p.bassAmount.getCurrentValue(), 1.0f);
    EXPECT_NEAR (p.bassXoverDesigned, 300.0f, 0.2f);
    pumpMessages (20);
}
} // namespace bass_split_stage_test
