// The post stages of the chunk: the graphic EQ, peak bands and TEN EQ with the heal after them,
// the BINARY doubler, the reverb feed and the DUZOZ UDU reverb, each under its on/off crossfade
// with its start-from-off actions and resets.

#include "support/ProcessorTestSupport.h"
#include "engine/stages/DoublerStage.h"
#include "engine/Params.h"
#include "engine/stages/PostEqStage.h"
#include "engine/stages/SpaceLabStage.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/SpaceLabTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace post_stages_test
{
using vorn::VornProcessor;

namespace rp = vorn::rp;

namespace
{
constexpr double kRate = 48000.0;

/** A fresh main processor whose gate, amp and cabinet are off and whose output is trimmed by the
    bypass make-up, so what reaches the post stages is the input itself. TIME LAB, on in the
    start rig, is switched off. */
struct Fresh
{
    RuntimeDirScope scope;
    VornProcessor p { false };

    explicit Fresh (int block = 128)
    {
        startFromLayoutDefaults (p);
        for (auto* proc : { &p, p.chainB.get() })
        {
            set (*proc, "ampOn", 0.0f);
            set (*proc, "outGain", -2.0f);
            set (*proc, "gateOn", 0.0f);
            set (*proc, "cabOn", 0.0f);
            set (*proc, "tlOn", 0.0f);   // the start rig's delay is not under test here
        }
        p.prepareToPlay (kRate, block);
    }

    void set (const char* id, float plainValue) { set (p, id, plainValue); }

    static void set (VornProcessor& proc, const char* id, float plainValue)
    {
        auto* param = proc.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }
};

/** A stereo signal held as two vectors, with the channel pointers of a chunk. */
struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo (std::vector<float> mono) : l (mono), r (std::move (mono)) {}
    explicit Stereo (size_t n) : l (n, 0.0f), r (n, 0.0f) {}
    size_t size() const { return l.size(); }
};

/** Runs a stage over the whole of `s` in chunks of `chunk` samples, in place. */
template <typename Stage>
void runStage (Stereo& s, int chunk, Stage&& stage, int channels = 2)
{
    for (size_t start = 0; start < s.size(); start += (size_t) chunk)
    {
        const int n = (int) std::min<size_t> ((size_t) chunk, s.size() - start);
        float* io[2] = { s.l.data() + start, s.r.data() + start };
        stage (io, channels, n);
    }
}

double rmsOf (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

/** A burst of white noise, then silence. */
std::vector<float> burst (size_t burstSamples, size_t total, float amp)
{
    auto noise = vorntest::whiteNoise (burstSamples, 11, amp);
    std::vector<float> v (total, 0.0f);
    std::copy (noise.begin(), noise.end(), v.begin());
    return v;
}
} // namespace

TEST (PostStages, GraphicEqSwitchedOffFadesOutOverFifteenMillisecondsThenIsSkipped)
{
    Fresh f;
    auto& p = f.p;
    f.set ("eq5", 6.0f);

    // The same EQ beside the chain, fed the same input: the wet side of the crossfade.
    vorn::dsp::GraphicEQ wet;
    wet.prepare (kRate);
    float gains[9] {};
    gains[4] = 6.0f;
    wet.setTargets (gains, 20.0f, 20000.0f, vorn::kEqFreqs);

    const auto input = vorntest::sineWave (1000.0, kRate, 9600, 0.25f);
    Stereo chain (input), reference (input);
    auto stage = [&p] (float* const* io, int nCh, int n) { vorn::PostEqStage::run (p, io, nCh, n); };
    auto twin = [&wet] (float* const* io, int nCh, int n) { wet.process (io, nCh, n); };

    Stereo settle (std::vector<float> (input.begin(), input.begin() + 4800));
    Stereo settleRef = settle;
    runStage (settle, 32, stage);
    runStage (settleRef, 32, twin);
    ASSERT_EQ (p.unitFade[vorn::fadeGraphicEq], 1.0f);
    EXPECT_TRUE (std::equal (settle.l.begin() + 1024, settle.l.end(), settleRef.l.begin() + 1024)); // faded in: the EQ alone

    f.set ("eqOn", 0.0f);
    Stereo tail (std::vector<float> (input.begin() + 4800, input.end()));
    Stereo tailRef = tail;
    runStage (tail, 32, stage);
    runStage (tailRef, 32, twin);

    // Smoothstep from wet to dry, one fadeStep a sample, then the input untouched.
    float m = 1.0f;
    size_t silentFrom = 0;
    for (size_t i = 0; i < tail.size(); ++i)
    {
        m = juce::jlimit (0.0f, 1.0f, m - p.fadeStep);
        const float w = m * m * (3.0f - 2.0f * m);
        const float dry = input[4800 + i];
        ASSERT_NEAR (tail.l[i], dry + w * (tailRef.l[i] - dry), 1.0e-6f) << i;
        if (m > 0.0f)
            silentFrom = i + 1;
    }
    EXPECT_NEAR ((double) silentFrom, 0.015 * kRate, 1.0);
    for (size_t i = silentFrom + 32; i < tail.size(); ++i)
        ASSERT_EQ (tail.l[i], input[4800 + i]) << i;
    EXPECT_EQ (p.unitFade[vorn::fadeGraphicEq], 0.0f);
}

TEST (PostStages, PeakEqFadesInOnItsCurrentSettings)
{
    Fresh f;
    auto& p = f.p;
    auto stage = [&p] (float* const* io, int nCh, int n) { vorn::PostEqStage::run (p, io, nCh, n); };
    Stereo s (vorntest::sineWave (700.0, kRate, 2048, 0.2f));
    runStage (s, 128, stage);

    // Set while the bands are off; the first chunk of the fade-in plays them at once.
    f.set ("pk1Freq", 900.0f);
    f.set ("pk1Gain", 9.0f);
    f.set ("pk1Q", 1.5f);
    f.set ("pk2Gain", -4.0f);
    runStage (s, 128, stage);
    f.set ("pkOn", 1.0f);
    Stereo one (vorntest::sineWave (700.0, kRate, 64, 0.2f));
    runStage (one, 64, stage);

    EXPECT_GT (p.unitFade[vorn::fadePeakEq], 0.0f);
    const float freq = p.raw (rp::pk1Freq), gain = p.raw (rp::pk1Gain), q = p.raw (rp::pk1Q);
    EXPECT_EQ (p.peakBands.currentGain (0), gain);
    EXPECT_EQ (p.peakBands.currentFreq (0), freq);
    EXPECT_EQ (p.peakBands.currentQ (0), q);
    EXPECT_EQ (p.peakBands.currentGain (1), p.raw (rp::pk2Gain));
    const auto designed = vorn::dsp::PeakBands::design (kRate, freq, gain, q);
    EXPECT_EQ (p.peakBands.coefficients (0).b0, designed.b0);
    EXPECT_EQ (p.peakBands.coefficients (0).a1, designed.a1);
    f.set ("pkOn", 0.0f);
}

TEST (PostStages, NaNFromTheTenEqSilencesItCountsOneHealAndLeadsToOneFaultReset)
{
    Fresh f (480);
    auto& p = f.p;
    f.set ("teqOn", 1.0f);
    f.set ("slOn", 0.0f); // no reverb tail over the silenced samples
    runMono (p, std::vector<float> (9600, 0.1f), 480, true);
    ASSERT_EQ (p.unitFade[vorn::fadeTenEq], 1.0f);

    // A broken output gain turns every sample the EQ makes into a NaN.
    auto* out = p.apvts.getRawParameterValue ("teqOut");
    out->store (std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, 64);
    p.processChunk (buffer, 0, 64, 2, 2);
    out->store (0.0f);

    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
    EXPECT_EQ (p.heals.load(), 1);
    EXPECT_TRUE (p.faultFlag.load());
    EXPECT_FALSE (p.graphicEq.isSeeded()); // the heal started the graphic EQ over

    pumpMessages (100);
    EXPECT_EQ (p.faultResets.load(), 1);
    const auto after = runMono (p, std::vector<float> (9600, 0.1f), 480, true);
    pumpMessages (50);
    EXPECT_EQ (p.heals.load(), 1);
    EXPECT_EQ (p.faultResets.load(), 1);
    EXPECT_GT (after.back(), 0.01f); // playing again
}

TEST (PostStages, HotAudioAfterThePostEffectsClearsTheReverbTail)
{
    Fresh f (480);
    auto& p = f.p;
    f.set ("teqOn", 1.0f);
    runMono (p, burst (24000, 28800, 0.3f), 480, true);

    // The 10-band EQ runs away (its output gain gone to +100 dB) and the reverb after it hears it.
    auto* out = p.apvts.getRawParameterValue ("teqOut");
    out->store (100.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 7, 0.3f);
    buffer.setSample (1, 7, 0.3f); // straight into the chunk
    p.processChunk (buffer, 0, 64, 2, 2);
    out->store (0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (p.heals.load(), 1);

    // Cleared, the reverb has no tail to play into the silence after (the EQ's own filters,
    // untouched, ring out a little).
    buffer.clear();
    p.processChunk (buffer, 0, 64, 2, 2);
    EXPECT_LT (buffer.getMagnitude (0, 64), 1.0e-3f);
}

TEST (PostStages, DoublerStageNeedsTwoChannelsAndFollowsThePublishedVersion)
{
    Fresh f;
    auto& p = f.p;
    f.set ("dbOn", 1.0f);
    auto stage = [&p] (float* const* io, int nCh, int n) { vorn::DoublerStage::run (p, io, nCh, n); };

    // One channel: the doubler is never reached and its fade stays where it was.
    Stereo mono (vorntest::pluckedDi (kRate, 0.1));
    const auto untouched = mono.l;
    runStage (mono, 128, stage, 1);
    EXPECT_EQ (mono.l, untouched);
    EXPECT_EQ (p.unitFade[vorn::fadeDoubler], 0.0f);

    Stereo s (vorntest::pluckedDi (kRate, 0.5));
    runStage (s, 128, stage);
    EXPECT_EQ (p.unitFade[vorn::fadeDoubler], 1.0f);
    EXPECT_EQ (p.doubler.currentEngine(), 2);
    EXPECT_NE (s.l, s.r);

    // The rig asks for the CLASSIC engine while it plays: a 20 ms crossfade starts.
    p.binaryVersion.engine = 1;
    Stereo more (vorntest::pluckedDi (kRate, 0.01));
    runStage (more, 128, stage);
    EXPECT_EQ (p.doubler.currentEngine(), 1);
    EXPECT_EQ (p.doubler.crossfadeLength(), 960);
    EXPECT_TRUE (p.doubler.isCrossfading());
    p.binaryVersion.engine = 2;
    f.set ("dbOn", 0.0f);
}

TEST (PostStages, ReverbFeedTakesTheDoublerGainOutAndFollowsTimeLabsPingPong)
{
    Fresh f;
    auto& p = f.p;
    f.set ("dbOn", 1.0f);
    f.set ("dbWidth", 190.0f);
    Stereo s (vorntest::pluckedDi (kRate, 1.0));
    runStage (s, 128, [&p] (float* const* io, int nCh, int n) { vorn::DoublerStage::run (p, io, nCh, n); });
    const float g = p.doubler.outputGain();
    ASSERT_LT (g, 0.99f);

    auto smooth = [] (float d) { return d * d * (3.0f - 2.0f * d); };
    const struct { int channels; float doublerFade, timeLabFade; bool pingPong; float gain, follow; } cases[] = {
        { 2, 1.0f, 0.0f, false, 1.0f / g, 0.0f },
        { 2, 0.0f, 0.0f, false, 1.0f, 0.0f },
        { 2, 0.5f, 0.0f, false, 1.0f + smooth (0.5f) * (1.0f / g - 1.0f), 0.0f },
        { 2, 1.0f, 0.25f, true, 1.0f / g, 0.25f },
        { 2, 1.0f, 0.25f, false, 1.0f / g, 0.0f },
        { 1, 1.0f, 1.0f, true, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        p.unitFade[vorn::fadeDoubler] = c.doublerFade;
        p.unitFade[vorn::fadeTimeLab] = c.timeLabFade;
        f.set ("tlPingPong", c.pingPong ? 1.0f : 0.0f);
        vorn::SpaceLabStage::feed (p, c.channels);
        EXPECT_FLOAT_EQ (p.spaceLab.inputTrim, c.gain) << c.channels << " " << c.doublerFade;
        EXPECT_EQ (p.spaceLab.followAmount, c.follow) << c.channels << " " << c.timeLabFade;
    }
    p.unitFade[vorn::fadeTimeLab] = 0.0f;
    f.set ("tlPingPong", 0.0f);
    f.set ("dbOn", 0.0f);
}

TEST (PostStages, ReverbFadesInFifteenMillisecondsAndOutFiftyOnceSettled)
{
    Fresh f;
    auto& p = f.p;
    auto stage = [&p] (float* const* io, int nCh, int n) { vorn::SpaceLabStage::run (p, io, nCh, n); };
    ASSERT_FALSE (p.fadesSettled);

    auto samplesUntil = [&] (float target)
    {
        int samples = 0;
        Stereo chunk (vorntest::whiteNoise (16, 3));
        while (p.unitFade[vorn::fadeSpaceLab] != target && samples < 48000)
        {
            float* io[2] = { chunk.l.data(), chunk.r.data() };
            stage (io, 2, 16);
            samples += 16;
        }
        return samples;
    };

    EXPECT_NEAR (samplesUntil (1.0f), 0.015 * kRate, 16.0);
    EXPECT_TRUE (p.fadesSettled);
    EXPECT_TRUE (p.spaceLabOn.load());
    f.set ("slOn", 0.0f);
    EXPECT_NEAR (samplesUntil (0.0f), 0.05 * kRate, 16.0);
    EXPECT_FALSE (p.spaceLabOn.load());
    f.set ("slOn", 1.0f);
}

TEST (PostStages, ReverbStartsClearOnSwitchOnResetRequestAndEngineChange)
{
    enum Restart { switchOn, requestWhileOn, engineChange, requestWhileOff };
    for (const auto restart : { switchOn, requestWhileOn, engineChange, requestWhileOff })
    {
        Fresh f;
        auto& p = f.p;
        auto stage = [&p] (float* const* io, int nCh, int n) { vorn::SpaceLabStage::run (p, io, nCh, n); };

        // A tail in the reverb.
        Stereo played (burst (4800, 14400, 0.5f));
        runStage (played, 128, stage);
        ASSERT_GT (rmsOf (played.l, 9600, 14400), 1.0e-3);

        if (restart == switchOn || restart == requestWhileOff)
        {
            f.set ("slOn", 0.0f);
            Stereo fading (4800);
            runStage (fading, 128, stage);
            ASSERT_EQ (p.unitFade[vorn::fadeSpaceLab], 0.0f);
        }
        if (restart == requestWhileOn || restart == requestWhileOff)
            p.spaceLabResetRequest = true;
        if (restart == engineChange)
            p.legacySpaceRequest = true;
        if (restart == switchOn)
            f.set ("slOn", 1.0f);

        Stereo after (1024);
        vorn::SpaceLabStage::switchEngine (p);
        runStage (after, 128, stage);
        EXPECT_FALSE (p.spaceLabResetRequest) << restart;
        EXPECT_EQ (rmsOf (after.l, 0, after.size()), 0.0) << restart;
        if (restart == switchOn)
        {
            // Switched on after the fades settled: the input eases in again.
            EXPECT_FLOAT_EQ (p.spaceLab.healFadeStep, 1.0f / (0.05f * (float) kRate));
        }
        if (restart == engineChange)
        {
            EXPECT_TRUE (p.legacySpaceActive);
        }
        if (restart == requestWhileOff)
        {
            EXPECT_EQ (p.unitFade[vorn::fadeSpaceLab], 0.0f); // off, the request is only cleared
        }
    }
}

TEST (PostStages, ReverbTailInBassModeKeepsNothingBelowTheCrossover)
{
    double tails[2] {};
    for (int bass = 0; bass < 2; ++bass)
    {
        Fresh f;
        auto& p = f.p;
        p.bassAmountPrev = p.bassAmountNow = (float) bass;
        // Half a second of 50 Hz with soft edges, then silence.
        Stereo s (vorntest::sineWave (50.0, kRate, 48000, 0.5f));
        for (size_t i = 0; i < s.size(); ++i)
        {
            const double edge = std::min ((double) i, 24000.0 - (double) i) / 4800.0;
            const float w = i >= 24000 ? 0.0f : (float) (0.5 - 0.5 * std::cos (vorntest::kPi * std::min (1.0, edge)));
            s.l[i] *= w;
            s.r[i] *= w;
        }
        runStage (s, 128, [&p] (float* const* io, int nCh, int n) { vorn::SpaceLabStage::run (p, io, nCh, n); });
        tails[bass] = rmsOf (s.l, 26400, 48000);
    }
    ASSERT_GT (tails[0], 1.0e-3);
    EXPECT_LT (20.0 * std::log10 (tails[1] / tails[0]), -25.0);
}

TEST (PostStages, ImpulseThroughTheProcessorLeavesADecayingTailOnlyWithTheReverbOn)
{
    double early[2] {}, late[2] {};
    for (const int reverb : { 1, 0 })
    {
        Fresh f;
        f.set ("slOn", (float) reverb);
        std::vector<float> in (96000, 0.0f);
        const size_t at = 19200; // after the first fade-in
        for (size_t i = 0; i < 240; ++i)
            in[at + i] = 0.5f * (float) std::sin (0.2 * (double) i);
        const auto out = runMono (f.p, in, 128, true);
        early[reverb] = rmsOf (out, at + 14400, at + 28800);  // 0.3 .. 0.6 s after
        late[reverb] = rmsOf (out, at + 57600, at + 72000);   // 1.2 .. 1.5 s after
    }
    EXPECT_GT (early[1], 1.0e-4);
    EXPECT_GT (early[1], 2.0 * late[1]);
    EXPECT_GT (late[1], 0.0);
    EXPECT_LT (early[0], 1.0e-3 * early[1]);
    EXPECT_LT (late[0], 1.0e-3 * early[1]);
}

TEST (PostStages, EveryPostStageOnAndSwitchingAllocatesNothing)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    Fresh f;
    auto& p = f.p;
    const std::function<void()> script[] = {
        [&] { f.set ("pkOn", 1.0f), f.set ("teqOn", 1.0f), f.set ("dbOn", 1.0f), f.set ("eq3", -6.0f); },
        [&] { f.set ("teqDyn3", 1.0f), f.set ("teqG3", 9.0f), f.set ("teqMode", 1.0f), f.set ("eqHpf", 120.0f); },
        [&] { p.binaryVersion.engine = 1, f.set ("slAlgo", 2.0f), f.set ("pk1Gain", 8.0f), f.set ("slShimOn", 1.0f); },
        [&] { f.set ("slFreeze", 1.0f), f.set ("dbWidth", 170.0f), f.set ("eqLpf", 6000.0f); },
        [&] { f.set ("slFreeze", 0.0f), p.binaryVersion.legacyEffects = true, p.bassAmountNow = 1.0f; },
        [&] { f.set ("slOn", 0.0f), f.set ("eqOn", 0.0f), f.set ("slAlgo", 1.0f), p.legacySpaceRequest = true; },
        [&] { f.set ("slOn", 1.0f), p.spaceLabResetRequest = true, f.set ("eqOn", 1.0f), f.set ("stereo", 0.0f), p.slShimStyle = 6; },
        [&] { f.set ("dbOn", 0.0f), f.set ("teqOn", 0.0f), f.set ("pkOn", 0.0f), p.reprepareRequest = true; },
        // Back to the current engine, whose onset admission is judged below.
        [&] { p.legacySpaceRequest = false, p.slShimStyle = 9; },
    };
    const auto guitar = vorntest::pluckedDi (kRate, 6.0);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    int allocations = 0;
    bool judged = false;
    // After the script, a pause of 0.55 s and playing again: the reverb sleeps, then judges the
    // onset on its twin.
    const int scripted = 30 * ((int) std::size (script) + 1), pauseEnd = scripted + 206;
    for (int round = 0; round < pauseEnd + 60; ++round)
    {
        if (round % 30 == 0 && round / 30 < (int) std::size (script))
            script[(size_t) (round / 30)]();
        const bool pause = round >= scripted && round < pauseEnd;
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), guitar.data() + (size_t) round * 128, 128);
        if (pause)
            buffer.clear();
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
        judged = judged || vorntest::Inspect::twinActive (p.spaceLab);
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (judged);
    EXPECT_EQ (p.doubler.currentEngine(), 1);
    EXPECT_FALSE (p.legacySpaceActive);
    EXPECT_GT (buffer.getMagnitude (0, 0, 128), 0.0f);
    pumpMessages (20);
#endif
}
} // namespace post_stages_test
