// The dual rig mix: chain B beside chain A with levels, pans, polarity and delay, the latency of
// the pair, the shared bass of a hard split, the short-delay reads, chain B's forced values, the
// glide out, and listening-style alignment checks on a played signal.

#include "support/ProcessorTestSupport.h"
#include "engine/stages/DualRigMix.h"
#include "support/AllocationCounter.h"
#include "support/Noise.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dual_rig_mix_test
{
using vorn::DualRigMix;
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

void setPlain (VornProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Puts the parameters a test touched back on the shared processor. */
struct ParamRestore
{
    VornProcessor& p;
    std::vector<std::pair<juce::RangedAudioParameter*, float>> saved;
    ParamRestore (VornProcessor& proc, std::initializer_list<const char*> ids) : p (proc)
    {
        for (auto* id : ids)
            for (auto* q : { &p, p.chainB.get() })
                if (auto* param = q->apvts.getParameter (id))
                    saved.emplace_back (param, param->getValue());
    }
    ~ParamRestore()
    {
        for (const auto& [param, v] : saved)
            param->setValueNotifyingHost (v);
    }
};

/** The mix settings of a case, in plain units. */
struct Settings
{
    float aLevel = 0.0f, aPan = -1.0f, bLevel = 0.0f, bPan = 1.0f;
    bool bPhase = false;
    float bDelayMs = 0.0f;
};

/** Prepares the shared processor and sets the mix to `s` with every ramp at rest on it. */
VornProcessor& freshMix (const Settings& s)
{
    auto& p = sharedProcessor();
    setPlain (p, "aLevel", s.aLevel);
    setPlain (p, "aPan", s.aPan);
    setPlain (p, "bLevel", s.bLevel);
    setPlain (p, "bPan", s.bPan);
    setPlain (p, "bPhase", s.bPhase ? 1.0f : 0.0f);
    setPlain (p, "bDelay", s.bDelayMs);
    p.prepareToPlay (kRate, kBlock);
    p.dualAmount.setCurrentAndTargetValue (1.0f);
    p.dualGainA.setCurrentAndTargetValue (std::pow (10.0f, s.aLevel / 20.0f));
    p.dualGainB.setCurrentAndTargetValue (std::pow (10.0f, s.bLevel / 20.0f));
    p.dualPanA.setCurrentAndTargetValue (s.aPan);
    p.dualPanB.setCurrentAndTargetValue (s.bPan);
    p.dualPhaseB.setCurrentAndTargetValue (s.bPhase ? -1.0f : 1.0f);
    p.dualSplit = { 0.0f, 0.0f };
    return p;
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Chain A's result `a` (both channels) and chain B's `b` (both channels) mixed block by block,
    as the chain's tail does once chain B has run. */
Stereo mixSignals (VornProcessor& p, const std::vector<float>& a, const std::vector<float>& b, int nOut = 2)
{
    Stereo out { std::vector<float> (a.size()), std::vector<float> (a.size()) };
    juce::AudioBuffer<float> io (2, kBlock);
    for (size_t start = 0; start < a.size(); start += kBlock)
    {
        const int n = (int) std::min<size_t> (kBlock, a.size() - start);
        for (int c = 0; c < 2; ++c)
        {
            std::copy_n (a.data() + start, n, io.getWritePointer (c));
            std::copy_n (b.data() + start, n, p.chainBInput.getWritePointer (c));
        }
        DualRigMix::mixChains (p, io.getArrayOfWritePointers(), 2, nOut, n);
        std::copy_n (io.getReadPointer (0), n, out.left.data() + start);
        std::copy_n (io.getReadPointer (1), n, out.right.data() + start);
    }
    return out;
}

/** Amplitude of the hz component over the last `n` samples. */
double amplitudeAt (const std::vector<float>& x, double hz, size_t n)
{
    double re = 0.0, im = 0.0;
    const size_t from = x.size() - n;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double w = 2.0 * vorntest::kPi * hz * (double) i / kRate;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) n;
}

/** The lag (samples, positive: `late` behind `early`) of the cross-correlation peak over the last
    `n` samples, searched in [lo, hi]. */
int correlationPeak (const std::vector<float>& early, const std::vector<float>& late, size_t n, int lo, int hi)
{
    int best = lo;
    double bestValue = -1.0e300;
    const size_t from = early.size() - n - (size_t) std::max (hi, 0);
    for (int lag = lo; lag <= hi; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + n; ++i)
            sum += (double) early[i] * late[(size_t) ((long) i + lag)];
        if (sum > bestValue)
            bestValue = sum, best = lag;
    }
    return best;
}

std::vector<float> sum (const std::vector<float>& x, const std::vector<float>& y)
{
    std::vector<float> v (x.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = x[i] + y[i];
    return v;
}

std::vector<float> delayed (const std::vector<float>& x, int samples)
{
    std::vector<float> v (x.size(), 0.0f);
    for (size_t i = (size_t) samples; i < v.size(); ++i)
        v[i] = x[i - (size_t) samples];
    return v;
}
} // namespace

TEST (DualRigMix, DelayedReadsMeetTheirNeighbours)
{
    // A ramp line: every read is its own distance behind the slot just written (slot 10 holds 10).
    std::array<float, 16> line {};
    for (int i = 0; i < 16; ++i)
        line[(size_t) i] = (float) i;
    const struct { float delay, expected; } cases[] = {
        { 0.0f, 10.0f }, { 0.0005f, 10.0f }, { 0.5f, 9.5f }, { 1.0f, 9.0f }, { 1.5f, 8.5f },
        { 1.999f, 8.001f }, { 2.0f, 8.0f }, { 2.5f, 7.5f }, { 3.25f, 6.75f }, { 9.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (DualRigMix::readDelayed (line.data(), 15, 10, c.delay), c.expected, 1.0e-4f) << c.delay;

    // Short delays never reach the oldest slots: with noise everywhere but the last two written
    // samples, 0.5 and 1.5 fall between their neighbours.
    auto noise = vorntest::whiteNoise (16, 3, 100.0f);
    noise[10] = 1.0f, noise[9] = 2.0f, noise[8] = 4.0f;
    EXPECT_FLOAT_EQ (DualRigMix::readDelayed (noise.data(), 15, 10, 0.5f), 1.5f);
    EXPECT_FLOAT_EQ (DualRigMix::readDelayed (noise.data(), 15, 10, 1.5f), 3.0f);
}

TEST (DualRigMix, ThePairReportsTheSlowerChainAndDelaysTheFaster)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, { "aLevel", "aPan", "bLevel", "bPan", "bPhase", "bDelay" });
    const struct { int latA, latB; float bDelayMs; int published; float delayA, delayB; } cases[] = {
        { 0, 0, 0.0f, 0, 0.0f, 0.0f },
        { 100, 36, 0.0f, 100, 0.0f, 64.0f },
        { 36, 100, 0.0f, 100, 64.0f, 0.0f },
        { 100, 36, 5.0f, 100, 0.0f, 304.0f },   // bDelay adds 5 ms (240 samples) to B
        { 0, 0, 20.0f, 0, 0.0f, 960.0f },
        { 0, 5000, 0.0f, 5000, 1020.0f, 0.0f }, // A's line holds 1024: its delay is clamped
    };
    for (const auto& c : cases)
    {
        Settings s;
        s.bDelayMs = c.bDelayMs;
        freshMix (s);
        p.ampLatency = c.latA;
        p.chainB->ampLatency = c.latB;
        std::vector<float> one (1, 0.0f);
        mixSignals (p, one, one);
        EXPECT_EQ (p.ampLatencyPublished.load(), c.published);
        EXPECT_FLOAT_EQ (p.dualDelayA.getTargetValue(), c.delayA) << c.latA << " " << c.latB;
        EXPECT_NEAR (p.dualDelayB.getTargetValue(), c.delayB, 1.0e-3f) << c.latA << " " << c.latB;
    }
    // The message thread notices the new latency within a few milliseconds and reports it.
    pumpMessages (60);
    EXPECT_EQ (p.getLatencySamples(), 5000);
    p.prepareToPlay (kRate, kBlock);
}

TEST (DualRigMix, PansLevelsPhaseAndTheSharedBass)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, { "aLevel", "aPan", "bLevel", "bPan", "bPhase", "bDelay" });
    const size_t n = (size_t) kRate;
    const auto lowA = vorntest::sineWave (60.0, kRate, n, 0.3f);
    const auto highB = vorntest::sineWave (1000.0, kRate, n, 0.3f);
    const size_t tail = 24000;

    // Defaults: A left, B right, and A's lows (the louder chain at equal levels) in both.
    {
        auto& q = freshMix ({});
        const auto out = mixSignals (q, lowA, highB);
        EXPECT_LT (amplitudeAt (out.left, 1000.0, tail), 0.001);    // no B on the left
        EXPECT_GT (amplitudeAt (out.right, 1000.0, tail), 0.35);    // B at pan 1: sqrt 2 x 0.3
        const double leftLow = amplitudeAt (out.left, 60.0, tail), rightLow = amplitudeAt (out.right, 60.0, tail);
        EXPECT_GT (leftLow, 0.3);
        EXPECT_NEAR (rightLow / leftLow, 1.0, 0.1);
    }
    // The split weight moves by 0.0005 per sample: 1 - e^-1 of the way after 2000 samples.
    {
        auto& q = freshMix ({});
        mixSignals (q, std::vector<float> (2000, 0.0f), std::vector<float> (2000, 0.0f));
        EXPECT_NEAR (q.dualSplit[0], 1.0 - std::pow (1.0 - 0.0005, 2000.0), 1.0e-4);
        EXPECT_NEAR (q.dualSplit[1], q.dualSplit[0], 1.0e-4);   // A counts as louder: its weight rises alike
    }
    // Not quite hard left: each chain's bass stays on its own side.
    {
        Settings s;
        s.aPan = -0.98f;
        auto& q = freshMix (s);
        const auto out = mixSignals (q, lowA, highB);
        EXPECT_LT (amplitudeAt (out.right, 60.0, tail), 0.03 * amplitudeAt (out.left, 60.0, tail));
        EXPECT_EQ (q.dualSplit[0], 0.0f);
    }
    // bPhase inverts B, and with B the louder chain also its share of the mono bass.
    {
        Settings s;
        s.aLevel = -6.0f;
        const auto b = sum (vorntest::sineWave (60.0, kRate, n, 0.2f), highB);
        const std::vector<float> silentA (n, 0.0f);
        const auto normal = mixSignals (freshMix (s), silentA, b);
        s.bPhase = true;
        const auto inverted = mixSignals (freshMix (s), silentA, b);
        EXPECT_GT (amplitudeAt (normal.right, 60.0, tail), 0.1);
        EXPECT_GT (amplitudeAt (normal.left, 60.0, tail), 0.1);      // B's lows on A's side too
        for (size_t i = 0; i < n; i += 97)
        {
            ASSERT_NEAR (inverted.right[i], -normal.right[i], 1.0e-5f) << i;
            ASSERT_NEAR (inverted.left[i], normal.left[i], 1.0e-5f) << i;
        }
    }
}

TEST (DualRigMix, MonoOutputFoldsTheMix)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, { "aLevel", "aPan", "bLevel", "bPan", "bPhase", "bDelay" });
    const auto a = vorntest::whiteNoise (4096, 1);
    const auto b = vorntest::whiteNoise (4096, 2);
    Settings s;
    s.aPan = -0.3f, s.bPan = 0.6f, s.bLevel = -3.0f;
    const auto mono = mixSignals (freshMix (s), a, b, 1);

    // The stereo mix of the same chains, without the shared bass (which a mono output skips).
    auto& q = freshMix (s);
    juce::AudioBuffer<float> io (2, kBlock);
    std::vector<float> folded (a.size());
    for (size_t start = 0; start < a.size(); start += kBlock)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::copy_n (a.data() + start, kBlock, io.getWritePointer (c));
            std::copy_n (b.data() + start, kBlock, q.chainBInput.getWritePointer (c));
        }
        DualRigMix::mix (q, io.getArrayOfWritePointers(), 2, 2, kBlock, true, false);
        for (int i = 0; i < kBlock; ++i)
            folded[start + (size_t) i] = 0.5f * (io.getSample (0, i) + io.getSample (1, i));
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_NEAR (mono.left[i], folded[i], 1.0e-6f) << i;
        ASSERT_EQ (mono.right[i], mono.left[i]) << i;
    }
}

TEST (DualRigMix, TheSameRigInBothChainsAlignsAfterTheGlide)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, { "aLevel", "aPan", "bLevel", "bPan", "bPhase", "bDelay" });
    const size_t n = (size_t) (1.2 * kRate);
    const auto played = vorntest::pluckedDi (kRate, 1.2);

    // B runs a capture pedal that adds 64 samples: A waits for it, gliding there over 0.8 s.
    {
        auto& q = freshMix ({});
        q.ampLatency = 0;
        q.chainB->ampLatency = 64;
        const auto out = mixSignals (q, played, delayed (played, 64));
        EXPECT_EQ (correlationPeak (out.left, out.right, 8192, -200, 200), 0);
        (void) n;
    }
    // bDelay 5 ms puts B 240 samples behind A.
    {
        Settings s;
        s.bDelayMs = 5.0f;
        auto& q = freshMix (s);
        q.ampLatency = q.chainB->ampLatency = 0;
        const auto out = mixSignals (q, played, played);
        EXPECT_EQ (correlationPeak (out.left, out.right, 8192, -100, 400), 240);
    }
}

TEST (DualRigMix, ChainBRunsWithItsForcedValuesAndStopsAfterTheGlideOut)
{
    auto& p = sharedProcessor();
    ParamRestore restore (p, { "dualOn", "gateOn", "inCal" });
    auto& b = *p.chainB;
    setPlain (p, "dualOn", 1.0f);
    setPlain (p, "inCal", 7.0f);
    p.prepareToPlay (kRate, kBlock);
    setPlain (b, "gateOn", 1.0f);   // an edit in chain B while the dual rig plays

    const auto signal = vorntest::pluckedDi (kRate, 0.5);
    const auto out = runMono (p, signal, kBlock, false);
    EXPECT_EQ (b.apvts.getRawParameterValue ("gateOn")->load(), 0.0f);
    EXPECT_EQ (b.apvts.getRawParameterValue ("inCal")->load(), 7.0f);
    EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.01f);

    // Off: the mix glides back to A over 30 ms (1440 samples), then chain B stops.
    setPlain (p, "dualOn", 0.0f);
    runMono (p, std::vector<float> (1408, 0.1f), kBlock, false);
    EXPECT_GT (p.dualAmount.getCurrentValue(), 0.0f);
    runMono (p, std::vector<float> (128, 0.1f), kBlock, false);
    EXPECT_EQ (p.dualAmount.getCurrentValue(), 0.0f);
    runMono (p, std::vector<float> (128, 0.1f), kBlock, false);   // the last chunk that still ran B
    const int windowBefore = b.hostBlockWindow;
    runMono (p, std::vector<float> (1280, 0.1f), kBlock, false);
    EXPECT_EQ (b.hostBlockWindow, windowBefore);
}

TEST (DualRigMix, MidiAndTheDualRigRunWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    RuntimeDirScope scope;
    VornProcessor p (false);
    p.prepareToPlay (kRate, kBlock);
    auto set = [&p] (const char* id, float plain) { setPlain (p, id, plain); };
    set ("dualOn", 1.0f);
    pumpMessages (20);

    const struct { const char* id; float value; } script[] = {
        { "bDelay", 7.5f }, { "aPan", -0.5f }, { "bPhase", 1.0f }, { "aLevel", -12.0f }, { "bPan", 0.2f },
        { "aPan", -1.0f }, { "bPan", 1.0f }, { "dualOn", 0.0f }, { "dualOn", 1.0f },
    };
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    int allocations = 0, sounding = 0;
    const auto signal = vorntest::pluckedDi (kRate, 0.5);
    const int rounds = 40 * ((int) std::size (script) + 1);
    for (int round = 0; round < rounds; ++round)
    {
        if (round % 40 == 0 && round / 40 < (int) std::size (script))
            set (script[round / 40].id, script[round / 40].value);
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 80 + round % 14, round % 128), 0);
        if (round % 40 == 5)
            p.learnTarget = p.codeOf ("outGain", true);               // learn on the next controller
        if (round % 40 == 9)
            midi.addEvent (juce::MidiMessage::programChange (1, 3), 1);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 1), 2); // bank select: ignored
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (c, i, signal[(size_t) ((round * kBlock + i) % (int) signal.size())]);
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
        sounding += buffer.getMagnitude (0, 0, kBlock) + buffer.getMagnitude (1, 0, kBlock) > 0.0f ? 1 : 0;
        if (round % 10 == 0)
            pumpMessages (1);
    }
    EXPECT_EQ (allocations, 0);
    // Still playing: each program change mutes the chain while its rig comes in, for a stretch
    // of blocks whose place depends on when the message thread gets to the load, so the chain is
    // held to sounding in most blocks rather than in the last one.
    EXPECT_GT (sounding, rounds / 2);
    pumpMessages (20);
}
} // namespace dual_rig_mix_test
