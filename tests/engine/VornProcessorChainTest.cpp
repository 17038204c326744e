// The real-time road of the engine object: preparation, block bookkeeping and chunking, the input
// scrub, the swap fade with its watchdog, the heals with the fault reset, the output stages and
// the transport-jump guard.

#include "support/ProcessorTestSupport.h"
#include "engine/stages/TransposeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace vorn_processor_chain_test
{
using vorn::VornProcessor;

namespace rp = vorn::rp;

namespace
{
/** A fresh main processor (with chain B) built with the private folder in a scratch place. Its
    gate, amp, cabinet, reverb and warmth are switched off and the output trimmed by the bypass
    make-up, so the chain passes the input at exactly unity gain and the tests see the processor's
    own stages alone. */
struct Fresh
{
    RuntimeDirScope scope;
    VornProcessor p { false };

    Fresh()
    {
        startFromLayoutDefaults (p);
        warmth (false);
        for (auto* proc : { &p, p.chainB.get() })
        {
            set (*proc, "ampOn", 0.0f);
            set (*proc, "outGain", -2.0f);
            set (*proc, "gateOn", 0.0f);
            set (*proc, "cabOn", 0.0f);
            set (*proc, "slOn", 0.0f);
            set (*proc, "tlOn", 0.0f);   // the start rig's delay would blur the levels measured here
        }
    }

    void set (const char* id, float plainValue) { set (p, id, plainValue); }

    void warmth (bool on)
    {
        p.apvts.state.setProperty ("harmWarmth", on, nullptr);
        p.syncNonRealtimeState();
    }

    static void set (VornProcessor& proc, const char* id, float plainValue)
    {
        auto* param = proc.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }
};

/** Runs a mono signal (on both inputs) through processBlock in blocks; returns output channel 0. */
std::vector<float> run (VornProcessor& p, const std::vector<float>& in, int block)
{
    return runMono (p, in, block, true);
}

std::vector<float> dc (float value, int n) { return std::vector<float> ((size_t) n, value); }

float fadeGain (float position) { return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * position); }

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}

/** `tone` through the shifter alone in 480-sample chunks, shifted by `semitones`, after a run at
    each of `before` (the shifts the processor went through first). */
std::vector<float> shifterAlone (const std::vector<float>& tone, std::initializer_list<float> before, float semitones)
{
    vorn::dsp::Transpose t;
    t.prepare (48000.0);
    auto pass = [&t, &tone] (float shift)
    {
        auto y = tone;
        for (size_t i = 0; i < y.size(); i += 480)
            vorn::TransposeStage::shift (t, y.data() + i, (int) std::min<size_t> (480, y.size() - i), shift);
        return y;
    };
    for (float shift : before)
        pass (shift);
    return pass (semitones);
}

/** The level change (dB, from sample `from`) that the shifter alone gives `tone`. */
double shifterDb (const std::vector<float>& tone, std::initializer_list<float> before, float semitones, size_t from)
{
    return 20.0 * std::log10 (rms (shifterAlone (tone, before, semitones), from) / rms (tone, from));
}

/** Amplitude of the hz component of x from sample `from` on (48 kHz). */
double amplitudeAt (const std::vector<float>& x, double hz, size_t from)
{
    std::complex<double> sum {};
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * M_PI * hz * (double) i / 48000.0);
    return 2.0 * std::abs (sum) / (double) (x.size() - from);
}

/** Runs a mono signal (on both inputs) through processBlock in host blocks of the given lengths,
    taken in turn; returns output channel 0. */
std::vector<float> runInBlocks (VornProcessor& p, const std::vector<float>& in, const std::vector<int>& lengths)
{
    std::vector<float> out (in.size());
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    size_t start = 0;
    for (size_t k = 0; start < in.size(); ++k)
    {
        const int n = (int) std::min<size_t> ((size_t) lengths[k % lengths.size()], in.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), in.data() + start, n);
        p.processBlock (buffer, midi);
        juce::FloatVectorOperations::copy (out.data() + start, buffer.getReadPointer (0), n);
        start += (size_t) n;
    }
    return out;
}

/** A host whose play head reports a tempo, with the transport stopped. */
struct TempoHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (false);
        return info;
    }
};

/** The length of a ramp in samples: steps from a fresh target until it arrives (on a copy). */
int rampSteps (juce::SmoothedValue<float> ramp)
{
    ramp.setTargetValue (ramp.getTargetValue() + 1.0f);
    int steps = 0;
    while (ramp.isSmoothing() && steps < 1000000)
    {
        ramp.getNextValue();
        ++steps;
    }
    return steps;
}
} // namespace

TEST (VornProcessorChain, HostBlocksAreCutIntoChunksOfTheInternalBlock)
{
    std::vector<int> lengths;
    VornProcessor::forEachChunk (700, 256, [&] (int, int length) { lengths.push_back (length); });
    EXPECT_EQ (lengths, (std::vector<int> { 256, 256, 188 }));

    Fresh f;
    const struct { int host, internal; } cases[] = { { 16, 32 }, { 32, 32 }, { 33, 33 }, { 512, 512 } };
    for (const auto& c : cases)
    {
        f.p.prepareToPlay (48000.0, c.host);
        EXPECT_EQ (f.p.internalBlock, c.internal) << c.host;
        EXPECT_EQ (f.p.hostBlock, c.host);
        // Chain B runs inside chain A's chunks, so it gets the main instance's internal block.
        EXPECT_EQ (f.p.chainB->hostBlock, c.internal);
        EXPECT_EQ (f.p.chainB->sampleRate, 48000.0);
        EXPECT_TRUE (f.p.reprepareRequest.load());
    }

    // Host blocks of odd lengths, shorter and longer than the internal block, come out exactly as
    // the same signal in internal-sized blocks: every sample processed once, in place and in order.
    // The start-up fade-in and a -6 dB output show any sample left out, repeated or misplaced.
    std::vector<float> tone (9000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * M_PI * 441.0 * (double) i / 48000.0);
    auto through = [&tone] (const std::vector<int>& hostBlocks)
    {
        Fresh g;
        g.set ("outGain", -8.0f); // with the bypassed amp's +2 dB: -6 dB
        g.p.prepareToPlay (48000.0, 256);
        return runInBlocks (g.p, tone, hostBlocks);
    };
    const auto reference = through ({ 256 });
    const auto odd = through ({ 700, 37, 1000, 1, 511, 257, 300 });
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_NEAR (odd[i], reference[i], 1.0e-6f) << i;
    const float half = std::pow (10.0f, -6.0f / 20.0f);
    for (size_t i = 2400; i < tone.size(); ++i) // past the 50 ms fade-in
        ASSERT_NEAR (reference[i], half * tone[i], 1.0e-4f) << i;
}

TEST (VornProcessorChain, HostTempoCountsOnlyStrictlyBetween20And400Bpm)
{
    Fresh f;
    f.p.prepareToPlay (48000.0, 256);
    TempoHead head;
    f.p.setPlayHead (&head);
    // In turn: the tempo the host reports -> the tempo in force after the block.
    const struct { double host, kept; } cases[] = {
        { 20.5, 20.5 },   { 20.0, 20.5 },   { 19.0, 20.5 },  { 399.5, 399.5 }, { 400.0, 399.5 },
        { 401.0, 399.5 }, { 0.0, 399.5 },   { -90.0, 399.5 }, { 120.0, 120.0 },
    };
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        head.bpm = c.host;
        buffer.clear();
        f.p.processBlock (buffer, midi);
        EXPECT_EQ (f.p.tempoBpm.load(), c.kept) << c.host;
    }
    f.p.setPlayHead (nullptr);
}

TEST (VornProcessorChain, PreparationFiguresAt44100)
{
    Fresh f;
    f.set ("oversample", 2.0f); // 4x
    f.p.prepareToPlay (44100.0, 512);
    EXPECT_FLOAT_EQ (f.p.fadeStep, 1.0f / 661.5f);
    EXPECT_EQ (f.p.dualLineB[0].size(), 2048u); // int(1102.5) + 516 rounded up to a power of two
    EXPECT_EQ (f.p.dualLineA[1].size(), 1024u);
    EXPECT_EQ (f.p.oversampleActive, 2);
    EXPECT_DOUBLE_EQ (f.p.builtInAmp.sampleRate, 4 * 44100.0); // before any chunk ran
    // The reported latency depends on the rate only, whatever capture is loaded.
    EXPECT_EQ (f.p.getLatencySamples(), vorn::NamSlot::latencyFor (44100.0, 48000.0));
    EXPECT_EQ (f.p.ampLatencyPublished.load(), f.p.getLatencySamples());

    EXPECT_EQ (f.p.levelTestWindow, 882);
    EXPECT_EQ (f.p.orbitHistory.size(), 926u);
    EXPECT_EQ (rampSteps (f.p.driveGain), 882);       // 20 ms
    EXPECT_EQ (rampSteps (f.p.captureOutGain[3]), 882);
    EXPECT_EQ (rampSteps (f.p.outputGain), 1323);     // 30 ms
    EXPECT_EQ (rampSteps (f.p.ampOutGain), 2205);     // 50 ms
    EXPECT_EQ (rampSteps (f.p.dualDelayB), 35280);    // 0.8 s

    const int count = f.p.prepareCount.load();
    f.p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (f.p.prepareCount.load(), count + 1);
    EXPECT_EQ (f.p.chainBuffer.getNumSamples(), 512);
}

TEST (VornProcessorChain, KeysModeStartsFullyInOnlyInTheMainInstance)
{
    Fresh f;
    f.set ("ampOn", 1.0f);
    f.set ("keysOn", 1.0f);
    f.p.chainB->apvts.getParameter ("keysOn")->setValueNotifyingHost (1.0f);
    f.p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (f.p.keysMix.getCurrentValue(), 1.0f);
    EXPECT_FALSE (f.p.keysMix.isSmoothing());
    EXPECT_EQ (f.p.chainB->keysMix.getCurrentValue(), 0.0f);
    EXPECT_FALSE (f.p.ampBypassed);
}

TEST (VornProcessorChain, InputScrubAndBlockStatistics)
{
    Fresh f;
    f.p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 11, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 12, 100.0f);
    f.p.processBlock (buffer, midi);
    EXPECT_EQ (f.p.inputScrubs.load(), 3);
    EXPECT_FLOAT_EQ (f.p.inputPeak.load(), 31.6f);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    EXPECT_EQ (f.p.hostBlockSize.load(), 512);  // published at the first block
    EXPECT_GT (f.p.cpuLoad.load(), 0.0f);
}

TEST (VornProcessorChain, SwapFadeInOutHoldAndFadeInAgain)
{
    Fresh f;
    const int block = 480;
    f.p.prepareToPlay (48000.0, block);

    // The captures loaded at construction went live at preparation: a 50 ms raised-cosine fade-in.
    auto out = run (f.p, dc (0.5f, 10 * block), block);
    EXPECT_EQ (out[0], 0.0f);
    for (int k : { 1, 600, 1200, 2000, 2399 })
        EXPECT_NEAR (out[(size_t) k], 0.5f * fadeGain ((float) k / 2400.0f), 2.0e-4f) << k;
    EXPECT_FLOAT_EQ (out.back(), 0.5f);

    // A swap requested while audible: 15 ms out, 30 ms held, then 50 ms in from the next chunk.
    // At the silence both chains' cab B forgets the levels it heard.
    for (auto* proc : { &f.p, f.p.chainB.get() })
    {
        auto& b = proc->cabB;
        b.q1 = b.q2 = 0.7f;
        b.w1 = b.w2 = 0.2;
        b.m = 3.0f;
        b.matchFactor.setCurrentAndTargetValue (3.0f);
    }
    f.p.reprepareRequest = true;
    out = run (f.p, dc (0.5f, 12 * block), block);
    for (auto* proc : { &f.p, f.p.chainB.get() })
    {
        const auto& b = proc->cabB;
        EXPECT_EQ (b.q1 + b.q2, 0.0f);
        EXPECT_EQ (b.w1 + b.w2, 0.0);
        EXPECT_EQ (b.m, 1.0f);
        EXPECT_EQ (b.matchFactor.getCurrentValue(), 1.0f);
        EXPECT_FALSE (b.matchFactor.isSmoothing());
    }
    EXPECT_NEAR (out[359], 0.5f * fadeGain (1.0f - 360.0f / 720.0f), 2.0e-4f);
    EXPECT_GT (out[718], 0.0f);
    for (int i = 719; i < 2400; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    EXPECT_GT (out[2400], 0.0f);
    EXPECT_NEAR (out[2400 + 1199], 0.25f, 2.0e-4f);
    EXPECT_FLOAT_EQ (out.back(), 0.5f);
    EXPECT_FALSE (f.p.paramsFrozen);
    EXPECT_EQ (f.p.muteWatchdog.load(), 0);

    // A device that comes back (a JACK server started again) prepares the chain afresh after its
    // audio stopped: the sound fades in from silence instead of starting at full level.
    f.p.requestSilentStart();
    f.p.prepareToPlay (48000.0, block);
    out = run (f.p, dc (0.5f, 10 * block), block);
    EXPECT_EQ (out[0], 0.0f);
    for (int k : { 1, 1200, 2399 })
        EXPECT_NEAR (out[(size_t) k], 0.5f * fadeGain ((float) k / 2400.0f), 2.0e-4f) << k;
    EXPECT_FLOAT_EQ (out.back(), 0.5f);
}

TEST (VornProcessorChain, WatchdogForcesTheOutputBackAfterOneAndAHalfSeconds)
{
    Fresh f;
    // With the dual rig on, chain B's captures count. Chain B adopts its models in its own
    // chunks; one loaded while chain B cannot run (here: not prepared, so its blocks are only
    // cleared) stays pending, and the output waits for it.
    f.set ("dualOn", 1.0f);
    f.set ("aPan", 0.0f); // chain A through the mix at unity
    const int block = 480;
    f.p.prepareToPlay (48000.0, block);
    auto& slotB = f.p.chainB->frontSlots[0];
    ASSERT_EQ (slotB.load (juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet_a1_standard.nam")), "");
    f.p.chainB->prepared = false;
    const auto out = run (f.p, dc (0.5f, 160 * block), block);
    EXPECT_TRUE (slotB.swapPending.load());
    for (int i = 0; i < 72000; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    EXPECT_GT (out[72000], 0.0f);
    EXPECT_GE (f.p.muteWatchdog.load(), 1);

    // Back at full level, the model still pending takes the output down again, in 4 ms.
    size_t full = 72000;
    while (full < out.size() && out[full] < 0.4999f) // 0.5 through the mix at unity, to float rounding
        ++full;
    ASSERT_LT (full, out.size());
    size_t silentAgain = full;
    while (silentAgain < out.size() && out[silentAgain] > 0.0f)
        ++silentAgain;
    EXPECT_LE (silentAgain - full, (size_t) (block + 193));
}

TEST (VornProcessorChain, NonFiniteAudioHealsAndLeadsToOneFaultReset)
{
    Fresh f;
    keepEventsInMemory (f.p);
    f.p.prepareToPlay (48000.0, 480);
    run (f.p, dc (0.1f, 4800), 480);
    pumpMessages (20);
    ASSERT_FALSE (f.p.isUpdatePending());
    const int prepares = f.p.prepareCount.load();

    // Straight into the chunk (the input scrub would have caught it at the block's entry).
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    f.p.processChunk (buffer, 0, 64, 2, 2);
    EXPECT_EQ (buffer.getSample (0, 5), 0.0f);
    EXPECT_EQ (f.p.heals.load(), 1);
    EXPECT_TRUE (f.p.faultFlag.load());
    EXPECT_TRUE (f.p.swapFading); // the heal's request starts a swap cycle in the same chunk
    EXPECT_FALSE (f.p.isUpdatePending()); // the audio thread posts nothing: the news poll finds the flag

    pumpMessages (100);
    EXPECT_FALSE (f.p.faultFlag.load());
    EXPECT_EQ (f.p.faultResets.load(), 1);
    EXPECT_EQ (f.p.prepareCount.load(), prepares + 1);
    EXPECT_FALSE (f.p.isSuspended());
    const std::lock_guard<std::mutex> lock (f.p.eventLogLock);
    EXPECT_TRUE (f.p.eventLog[f.p.eventLog.size() - 1].endsWith (
        "|EVENT safety reset: non-finite audio -> chain re-prepared (" + juce::String (48000.0) + " Hz / 480)"))
        << f.p.eventLog.joinIntoString ("\n");
}

TEST (VornProcessorChain, HotAudioAfterThePostStagesSilencesTheChunkWithoutAFault)
{
    Fresh f;
    f.warmth (true);   // the saturator after the heal must not ring on into the silenced chunk
    f.set ("teqOn", 1.0f);
    f.p.prepareToPlay (48000.0, 480);
    run (f.p, dc (0.1f, 9600), 480);
    juce::AudioBuffer<float> buffer (2, 64);
    auto fill = [&buffer]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.3f, 64);
    };

    // A chain that its controls made loud is played, clipped round by the safety soft clip:
    // what enters the post stages is what they are judged against.
    fill();
    buffer.setSample (0, 7, 40.0f);
    buffer.setSample (1, 7, 40.0f); // on both inputs, so the input stage passes it whole
    f.p.processChunk (buffer, 0, 64, 2, 2);
    EXPECT_EQ (f.p.heals.load(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.8f);
    EXPECT_FALSE (f.p.swapFading);

    // A post stage that runs away (the 10-band EQ's output gain gone to +100 dB) is silenced.
    auto* out = f.p.apvts.getRawParameterValue ("teqOut");
    out->store (100.0f);
    fill();
    f.p.processChunk (buffer, 0, 64, 2, 2);
    out->store (0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (f.p.heals.load(), 1);
    EXPECT_FALSE (f.p.faultFlag.load());
    EXPECT_TRUE (f.p.swapFading);
}

TEST (VornProcessorChain, SoftClipInTheMainInstanceAndTheFinalClamp)
{
    Fresh f;
    f.p.prepareToPlay (48000.0, 480);
    const auto out = run (f.p, dc (1.2f, 9600), 480);
    const float expected = 0.841f + 0.05f * std::tanh ((1.2f - 0.841f) / 0.05f);
    EXPECT_NEAR (out.back(), expected, 1.0e-5f);
    EXPECT_GT (f.p.softClips, 0u);
    EXPECT_EQ (f.p.clipCount, 0u);

    // Chain B has no soft clip of its own: the clamp takes 1.2 to 1.0 and counts it.
    auto& b = *f.p.chainB;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.2f, 64);
    b.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 63), 1.0f);
    EXPECT_EQ (b.clipCount, 128u);
}

TEST (VornProcessorChain, SoftClipKneeRisesWhileTheOlderReverbRuns)
{
    const struct { bool legacy; float in, out; } cases[] = {
        { true, 0.9f, 0.9f }, { true, 2.0f, 0.9995f }, { false, 0.9f, 0.882f }, { false, 2.0f, 0.891f },
    };
    for (const auto& c : cases)
    {
        Fresh f;
        f.p.apvts.state.setProperty ("fxV", c.legacy ? 1 : 2, nullptr);
        f.p.prepareToPlay (48000.0, 480);
        const auto out = run (f.p, dc (c.in, 4800), 480);
        EXPECT_EQ (f.p.legacySpaceActive, c.legacy);
        EXPECT_NEAR (out.back(), c.out, 1.0e-3f) << c.legacy << " " << c.in;
    }
}

TEST (VornProcessorChain, OutputStagesFollowTheirParameters)
{
    Fresh f;
    f.p.prepareToPlay (48000.0, 480);
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.2f * (float) std::sin (2.0 * M_PI * 5000.0 * (double) i / 48000.0);
    const double reference = rms (run (f.p, tone, 480), 24000);
    // The bypassed amp's level is made up by 2 dB, which the fixture's output trim takes back.
    EXPECT_NEAR (20.0 * std::log10 (reference / rms (tone, 24000)), 0.0, 0.01);

    const struct { const char* id; float value; double expectedDb; } cases[] = {
        { "outGain", -8.0f, -6.0 },
        { "transpose", -12.0f, -2.4 },  // shifting down an octave costs 2.4 dB of level
        { "outGain", 0.0f, 2.0 },
        { "tunerMute", 1.0f, 0.0 },     // muting needs the tuner on as well
    };
    for (const auto& c : cases)
    {
        const float before = f.p.apvts.getRawParameterValue (c.id)->load();
        f.set (c.id, c.value);
        const double db = 20.0 * std::log10 (rms (run (f.p, tone, 480), 24000) / reference);
        // Transposed, the shifter's own level change comes on top (the low-end restore adds a
        // few hundredths of a dB at the shifted tone's 2.5 kHz).
        const bool shifted = std::string (c.id) == "transpose";
        const double shift = shifted ? shifterDb (tone, { 0.0f }, c.value, 24000) : 0.0;
        EXPECT_NEAR (db, c.expectedDb + shift, shifted ? 0.1 : 0.05) << c.id;
        f.set (c.id, before);
        run (f.p, tone, 480);
    }

    f.set ("tunerOn", 1.0f);
    EXPECT_LT (rms (run (f.p, tone, 480), 24000), 1.0e-6);
    f.set ("tunerOn", 0.0f);
}

TEST (VornProcessorChain, WarmthAddsTheSaturatorsHarmonicsAtTheRigsDrive)
{
    Fresh f;
    f.p.prepareToPlay (48000.0, 480);

    // On with an empty state; a rig or session that says otherwise turns it off.
    EXPECT_FALSE (f.p.harmWarmth.load());
    f.p.apvts.state.removeProperty ("harmWarmth", nullptr);
    f.p.syncNonRealtimeState();
    ASSERT_TRUE (f.p.harmWarmth.load());

    // A 500 Hz sine through the saturator alone. The added curve is f(u) = 0.48u^2 - 0.48u^3
    // + 0.16u^4 - 0.08u^5 of the drive u = g x, divided back by g: for a sine of amplitude U = g A
    // the second harmonic is 0.24U^2 + 0.08U^4 and the third 0.12U^3 + 0.025U^5, before the
    // one-pole filters (1.5 kHz before the curve; 200 Hz high-pass and 6 kHz low-pass after).
    const double rate = 48000.0, hz = 500.0, amplitude = 0.4;
    auto onePoleLow = [rate] (double corner, double at)
    {
        const double a = std::exp (-2.0 * M_PI * corner / rate);
        return std::abs ((1.0 - a) / (1.0 - a * std::polar (1.0, -2.0 * M_PI * at / rate)));
    };
    auto onePoleHigh = [rate] (double corner, double at)
    {
        const double c = std::exp (-2.0 * M_PI * corner / rate);
        const auto z = std::polar (1.0, -2.0 * M_PI * at / rate);
        return std::abs ((1.0 + c) / 2.0 * (1.0 - z) / (1.0 - c * z));
    };
    auto harmonic = [rate, hz] (const std::vector<float>& y, int k)
    {
        std::complex<double> sum {};
        const size_t from = 9600, count = 9600; // whole cycles of every harmonic
        for (size_t i = from; i < from + count; ++i)
            sum += (double) y[i] * std::polar (1.0, -2.0 * M_PI * k * hz * (double) i / rate);
        return 2.0 * std::abs (sum) / (double) count;
    };

    std::vector<float> tone (24000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) (amplitude * std::sin (2.0 * M_PI * hz * (double) i / rate));
    for (float rigTrimDb : { -2.0f, 4.0f })   // the amp is off: +2 dB, so drives of 1 and 2
    {
        f.p.rigTrimDb = rigTrimDb;
        const double g = std::pow (10.0, (rigTrimDb + 2.0) / 20.0);
        const double outGain = std::pow (10.0, rigTrimDb / 20.0);  // the fixture's -2 dB, +2, the trim
        const auto out = run (f.p, tone, 480);
        const double u = g * amplitude * onePoleLow (1500.0, hz);
        const double second = (0.24 * u * u + 0.08 * std::pow (u, 4)) / g;
        const double third = (0.12 * std::pow (u, 3) + 0.025 * std::pow (u, 5)) / g;
        auto filters = [&] (int k) { return outGain * onePoleHigh (200.0, k * hz) * onePoleLow (6000.0, k * hz); };
        EXPECT_NEAR (harmonic (out, 2) / (second * filters (2)), 1.0, 0.05) << "drive " << g;
        EXPECT_NEAR (harmonic (out, 3) / (third * filters (3)), 1.0, 0.05) << "drive " << g;
    }
    f.p.rigTrimDb = 0.0f;
}

TEST (VornProcessorChain, TranspositionRestoresTheLowEnd)
{
    // Shifting down by t semitones (x = -t / 12) lifts the low end with a peak at 200 Hz (Q 1) of
    // 2.5 x^2 dB and a low shelf at 150 Hz (slope 1) of 1.6 times that, and takes 0.87 x^2 + 1.53 x^3
    // dB off the output. Each tone leaves the shifter at 100 Hz, where both sections act; the
    // shifter's own level there is taken out by running the same tone through the shifter alone.
    const double rate = 48000.0, heardHz = 100.0;
    auto restoreDb = [rate, heardHz] (double x)
    {
        // The two sections' analog prototypes, at the frequency the bilinear transform maps to heardHz.
        using C = std::complex<double>;
        auto at = [rate, heardHz] (double f0) { return C (0.0, std::tan (M_PI * heardHz / rate) / std::tan (M_PI * f0 / rate)); };
        const double gainDb = 2.5 * x * x;
        const double a = std::pow (10.0, gainDb / 40.0), b = std::pow (10.0, 1.6 * gainDb / 40.0);
        const C s = at (200.0), u = at (150.0);
        const C peak = (s * s + s * a + 1.0) / (s * s + s / a + 1.0);
        const C shelf = b * (u * u + std::sqrt (2.0 * b) * u + b) / (b * u * u + std::sqrt (2.0 * b) * u + 1.0);
        return 20.0 * std::log10 (std::abs (peak * shelf)) - (0.87 * x * x + 1.53 * x * x * x);
    };
    for (int t : { -12, -8, -4 })
    {
        Fresh f;
        f.p.prepareToPlay (rate, 480);
        std::vector<float> tone (48000);
        const double toneHz = heardHz * std::pow (2.0, -t / 12.0);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.2f * (float) std::sin (2.0 * M_PI * toneHz * (double) i / rate);
        const double flat = amplitudeAt (run (f.p, tone, 480), toneHz, 24000) / amplitudeAt (tone, toneHz, 24000);
        f.set ("transpose", (float) t);
        const auto lifted = run (f.p, tone, 480);
        const auto alone = shifterAlone (tone, { 0.0f }, (float) t);
        const double db = 20.0 * std::log10 (amplitudeAt (lifted, heardHz, 24000) / amplitudeAt (alone, heardHz, 24000) / flat);
        EXPECT_NEAR (db, restoreDb (-t / 12.0), 0.02) << "transpose " << t;
    }

    Fresh f;
    f.p.prepareToPlay (rate, 480);
    std::vector<float> low (48000);
    for (size_t i = 0; i < low.size(); ++i)
        low[i] = 0.2f * (float) std::sin (2.0 * M_PI * 200.0 * (double) i / rate);
    const double flat = rms (run (f.p, low, 480), 24000);
    f.set ("transpose", 5.0f); // up: neither the restore nor the trim, only the shifter
    EXPECT_NEAR (20.0 * std::log10 (rms (run (f.p, low, 480), 24000) / flat),
                 shifterDb (low, { 0.0f }, 5.0f, 24000), 0.05);
}

TEST (VornProcessorChain, TransportGuard)
{
    Fresh f;
    f.p.prepareToPlay (48000.0, 512);
    auto& p = f.p;

    // Pressing play resets once; play again within a second of audio does not.
    p.transportGuard (true, true, 0, 512);
    EXPECT_EQ (p.transportResets.load(), 1);
    EXPECT_TRUE (p.transportFadeFlag);
    p.transportGuard (false, true, 512, 512);
    p.transportGuard (true, true, 1024, 512);
    EXPECT_EQ (p.transportResets.load(), 1);

    // Continuous play, a small seek inside the tolerance, then a loop back from 480000 to 0.
    juce::int64 pos = 1536;
    while (pos < 480000)
    {
        p.transportGuard (true, true, pos, 512);
        pos += 512;
    }
    p.transportGuard (true, true, pos + 8000, 512); // a seek of 8000 samples: continuous
    EXPECT_EQ (p.transportResets.load(), 1);
    pos += 8512;
    p.transportGuard (true, true, pos, 512);
    int blocks = 0;
    for (juce::int64 t = 0; p.transportResets.load() == 1 && blocks < 40; t += 512)
    {
        p.transportGuard (true, true, t, 512);
        ++blocks;
    }
    EXPECT_EQ (blocks, 10); // six blocks and 100 ms on the new timeline
    EXPECT_EQ (p.transportResets.load(), 2);

    // A reset leaves the amp stage's filters at rest.
    for (auto* section : { &p.brightPeak, &p.inputHp70, &p.brightCap.voicePeak, &p.brightCap.voiceShelf })
        section->z1 = section->z2 = 0.5;
    p.resetGuitarChainState();
    for (auto* section : { &p.brightPeak, &p.inputHp70, &p.brightCap.voicePeak, &p.brightCap.voiceShelf })
        EXPECT_EQ (section->z1 + section->z2, 0.0);

    // A one-block glitch of the position does not reset.
    p.transportGuard (false, false, 0, 512);
    for (int i = 0; i < 200; ++i)
        p.transportGuard (false, false, 0, 512); // let the cooldown run out while stopped
    p.transportGuard (true, true, 0, 512);
    const int afterPlay = p.transportResets.load();
    EXPECT_EQ (afterPlay, 3);
    for (juce::int64 t = 512; t < 512 * 200; t += 512)
        p.transportGuard (true, true, t == 512 * 50 ? 900000 : t, 512);
    EXPECT_EQ (p.transportResets.load(), afterPlay);
}

TEST (VornProcessorChain, ALoopResetsOnceSixBlocksAndATenthOfASecondHeldOnTheNewTimeline)
{
    // Host block -> blocks on the new timeline until the reset, at 48 kHz: the later of the two
    // conditions decides (100 ms is 4800 samples: 10 blocks of 512, 5 of 1024, 2 of 4096).
    const struct { int n, blocks; } cases[] = { { 512, 10 }, { 1024, 6 }, { 4096, 6 } };
    for (const auto& c : cases)
    {
        Fresh f;
        f.p.prepareToPlay (48000.0, c.n);
        auto& p = f.p;
        for (juce::int64 pos = 0; pos < 96000; pos += c.n) // play, then past the start reset's cooldown
            p.transportGuard (true, true, pos, c.n);
        ASSERT_EQ (p.transportResets.load(), 1) << c.n;
        int blocks = 0;
        for (juce::int64 t = 0; p.transportResets.load() == 1 && blocks < 40; t += c.n)
        {
            p.transportGuard (true, true, t, c.n); // looped back to the start
            ++blocks;
        }
        EXPECT_EQ (blocks, c.blocks) << c.n;
    }
}

TEST (VornProcessorChain, TransportGuardLatchesOnAHostLoopingEveryOneAndAHalfSeconds)
{
    Fresh f;
    f.p.prepareToPlay (48000.0, 512);
    auto& p = f.p;
    juce::int64 pos = 0;
    std::vector<int> resetsAtLoop;
    for (int i = 0; i < 48000 * 14 / 512; ++i)
    {
        p.transportGuard (true, true, pos, 512);
        pos += 512;
        if (pos >= 72000)
        {
            pos -= 72000;
            resetsAtLoop.push_back (p.transportResets.load());
        }
    }
    // Play, then the first three loops reset; the fourth latches in the same 8 s window; no more.
    ASSERT_GE (resetsAtLoop.size(), 8u);
    EXPECT_EQ (resetsAtLoop[0], 1);
    EXPECT_EQ (resetsAtLoop[1], 2);
    EXPECT_EQ (resetsAtLoop[2], 3);
    EXPECT_EQ (resetsAtLoop[3], 4);
    EXPECT_EQ (p.transportResets.load(), 4);
    EXPECT_TRUE (p.resetLatched);
}
} // namespace vorn_processor_chain_test
