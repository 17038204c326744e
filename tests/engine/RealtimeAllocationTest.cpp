// The audio thread never allocates: processBlock runs under the test executable's allocation
// counter (malloc itself, so JUCE's HeapBlock, std containers and operator new are all seen)
// through fade-ins, a swap, host blocks longer than the internal block and parameter changes.

#include "support/AllocationCounter.h"
#include "support/ProcessorTestSupport.h"
#include "support/FakeModels.h"
#include "engine/rig/StateSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <vector>

namespace realtime_allocation_test
{
using vorn::VornProcessor;

// Keeps the compiler from proving an allocation unused and dropping it with its release.
template <typename T>
void escape (T* p)
{
    asm volatile ("" : : "g"(p) : "memory");
}

TEST (RealtimeAllocation, TheCountingHookSeesEveryAllocatorEntryAndMutexLock)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    struct Case
    {
        const char* name;
        long calls; // allocator calls the action makes
        std::function<void()> action;
    };
    const Case cases[] = {
        { "malloc + free", 2, [] { void* p = std::malloc (64); escape (p); std::free (p); } },
        { "calloc + free", 2, [] { void* p = std::calloc (4, 16); escape (p); std::free (p); } },
        { "realloc", 3, [] { void* p = std::malloc (8); escape (p); p = std::realloc (p, 4096); escape (p); std::free (p); } },
        { "posix_memalign", 2, [] { void* p = nullptr; EXPECT_EQ (posix_memalign (&p, 64, 256), 0); escape (p); std::free (p); } },
        { "aligned_alloc", 2, [] { void* p = aligned_alloc (64, 256); escape (p); std::free (p); } },
        { "memalign", 2, [] { void* p = memalign (32, 100); escape (p); std::free (p); } },
        { "valloc", 2, [] { void* p = valloc (100); escape (p); std::free (p); } },
        { "new + delete", 2, [] { auto* p = new int (3); escape (p); delete p; } },
        { "new[] + delete[]", 2, [] { auto* p = new float[99]; escape (p); delete[] p; } },
        { "aligned new + delete", 2, [] { struct alignas (64) Wide { float v[16]; }; auto* p = new Wide; escape (p); delete p; } },
        { "a buffer growing", 1, [] { static juce::AudioBuffer<float> b; b.setSize (2, 4096); } },
    };
    for (const auto& c : cases)
    {
        long seen = 0;
        {
            testalloc::Scope counter;
            c.action();
            seen = counter.allocations();
        }
        EXPECT_GE (seen, c.calls) << c.name;
    }

    std::mutex m;
    long locked = 0;
    {
        testalloc::Scope counter;
        { std::lock_guard<std::mutex> hold (m); }
        const bool got = m.try_lock(); // a try-lock never waits, so it is allowed
        if (got)
            m.unlock();
        locked = counter.mutexLocks();
    }
    EXPECT_EQ (locked, 1);
}

TEST (RealtimeAllocation, ProcessBlockNeverAllocates)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    RuntimeDirScope scope;
    VornProcessor p (false);
    const int block = 256;
    p.prepareToPlay (48000.0, block);

    juce::AudioBuffer<float> buffer (2, 700);
    juce::MidiBuffer midi;
    auto fill = [&buffer] (int n, int offset)
    {
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * (i + offset)));
    };
    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    pumpMessages (20);

    long allocations = 0, locks = 0;
    for (int round = 0; round < 200; ++round)
    {
        const int n = round % 3 == 0 ? 700 : block; // also host blocks longer than the internal block
        fill (n, round * 700);
        if (round == 50)
            p.requestRigReset();                     // a swap cycle as a rig load makes it: fade out,
                                                     // the rig's units reset in the silence, hold, fade in
        if (round == 80)
            set ("transpose", -12.0f);                // the low-end restore starts
        if (round == 120)
            set ("stereo", 0.0f);                     // mono collapse
        if (round == 150)
            set ("oversample", 2.0f), p.syncNonRealtimeState(); // the amp's oversampling changes
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
        locks += counter.mutexLocks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_FALSE (p.rigResetRequest.load()); // the reset was taken in the silence
    EXPECT_EQ (p.oversampleActive, 2);
    EXPECT_GT (buffer.getMagnitude (0, 0, block), 0.0f);
    pumpMessages (20);
}

TEST (RealtimeAllocation, EveryAmpPathAndTheInputStageRunWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    RuntimeDirScope scope;
    VornProcessor p (false);
    p.rizuvirurLoader.findPlaces = [] { return vorn::RizuvirurLoadPlaces {}; };
    const auto capture = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet_a1_standard.nam");
    ASSERT_EQ (p.frontSlots[VornProcessor::captureAmpSlot].load (capture), "");
    const int block = 128;
    p.prepareToPlay (48000.0, block);

    // A complete multi-capture bank of plain fakes, queued as the loader queues them.
    ASSERT_TRUE (queueFakeRizuvirurBank (p, 3));

    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    // Every 40 blocks (about 100 ms) the next change: each amp path, the amp switch, the input
    // stage's trims, level test and tuner feed, and the guitar moving to input 2. The bass amp
    // switches channel both ways with its tone section gliding.
    const struct { const char* id; float value; } script[] = {
        { "ampModel", 1.0f }, { "ampModel", 2.0f }, { "ampModel", 3.0f }, { "ampGain", 8.0f },
        { "ampBright", 1.0f }, { "ampModel", 4.0f }, { "qbChannel", 0.0f }, { "qbEq5", 6.0f },
        { "ampMid", 8.0f }, { "qbFreq", 4.0f }, { "bxLink", 1.0f }, { "qbChannel", 1.0f },
        { "oversample", 1.0f }, { "ampOn", 0.0f },
        { "ampOn", 1.0f }, { "anOn", 1.0f }, { "ampGain", 2.0f }, { "anOn", 0.0f }, { "inGain", 6.0f },
        { "tunerMute", 0.0f }, { "tunerOn", 1.0f }, { "dualOn", 1.0f },
    };
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    long allocations = 0, locks = 0;
    bool secondInput = false;
    for (int round = 0; round < 40 * ((int) std::size (script) + 2); ++round)
    {
        if (round % 40 == 0 && round / 40 < (int) std::size (script))
        {
            const auto& step = script[(size_t) (round / 40)];
            set (step.id, step.value);
            p.syncNonRealtimeState();
        }
        if (round == 40 * (int) std::size (script))
        {
            p.interfaceTrimDb = 6.0f;
            p.levelTestCount = 0;
            p.levelTestReset = true;
            p.levelTestArmed = true;
            secondInput = true;
        }
        for (int i = 0; i < block; ++i)
        {
            const float v = 0.2f * (float) std::sin (0.03 * (round * block + i));
            buffer.setSample (0, i, secondInput ? 0.0f : v);
            buffer.setSample (1, i, secondInput ? v : 0.0f);
        }
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
        locks += counter.mutexLocks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (p.inputChannelMode, 1); // input 1's held peak falls slowly: both inputs are mixed
    EXPECT_GT (p.levelTestCount.load(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 0, block), 0.0f);
    pumpMessages (20);
}

TEST (RealtimeAllocation, CabinetStageRunsWithoutAllocating)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    RuntimeDirScope scope;
    VornProcessor p (false);
    const int block = 128;
    p.prepareToPlay (48000.0, block);

    // A short user IR written into the scratch folder, loaded while blocks run.
    const auto irFile = scope.root.getChildFile ("room.wav");
    {
        juce::AudioBuffer<float> ir (1, 2400);
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (0, i, (float) (std::exp (-i / 300.0) * std::sin (0.3 * i)));
        std::unique_ptr<juce::OutputStream> stream (irFile.createOutputStream().release());
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples()));
    }

    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    // Every 30 blocks (80 ms) the next change: stereo, both mics, distances, polarity, the
    // clean-up, the voicings, the summed lows, a user IR in and out, the cabinet off and on.
    const std::function<void()> script[] = {
        [&] { set ("cabStereo", 1.0f); },
        [&] { set ("mic2On", 1.0f), set ("mic1Dist", 0.0f), set ("mic2Dist", 6.0f); },
        [&] { set ("cabAInv", 1.0f); },
        [&] { p.cabCleanLows = true, p.cabSumLows = true; },
        [&] { p.cabVoice = true, p.hgVoice = 4; },
        [&] { ASSERT_EQ (p.loadIr (0, irFile), ""); set ("mic1IrOn", 1.0f); },
        [&] { set ("cabAInv", 0.0f), p.cabCleanLows = false, p.cabVoice = false, p.hgVoice = 0; },
        [&] { p.clearIr (0); },
        [&] { set ("cabOn", 0.0f); },
        [&] { set ("cabOn", 1.0f), p.reprepareRequest = true; },
        // The built-in cabinets swapped on the tone thread, the mics' tone, the dual cab with
        // its own IRs, and chain B running beside chain A.
        [&] { set ("cabType", 2.0f), set ("mic1EqOn", 1.0f), set ("mic1EqLow", 6.0f); },
        [&] { set ("mic1Voice", 1.0f), set ("mic2Voice", 1.0f), set ("mic2EqOn", 1.0f); },
        [&] { set ("cabBOn", 1.0f), set ("cabBType", 0.0f); },
        [&] { ASSERT_EQ (p.loadIrB (irFile, 0), ""); set ("cabBIrOn", 1.0f); },
        [&] { set ("cabType", 1.0f), set ("cabBType", 2.0f), set ("cabTimeAlign", 1.0f); },
        [&] { set ("dualOn", 1.0f); },
        [&] { ASSERT_EQ (p.loadIr (1, irFile), ""); set ("mic2IrOn", 1.0f), set ("cabStereo", 0.0f); },
        [&] { p.clearIrB (0); set ("cabBOn", 0.0f); },
    };
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    long allocations = 0, locks = 0;
    for (int round = 0; round < 30 * ((int) std::size (script) + 1); ++round)
    {
        if (round % 30 == 0 && round / 30 < (int) std::size (script))
            script[(size_t) (round / 30)]();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.2f * (float) std::sin (0.03 * (round * block + i)));
        {
            testalloc::Scope counter;
            p.processBlock (buffer, midi);
            allocations += counter.allocations();
            locks += counter.mutexLocks();
        }
        if (round % 10 == 0)
            pumpMessages (1); // the tone threads' bakes and the processor's timer come through
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    ASSERT_NE (p.chainB, nullptr);
    EXPECT_GT (p.chainB->cabDiag.samples.load(), 0); // chain B played its cabinet too
    EXPECT_GT (p.cabDiag.samples.load(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 0, block), 0.0f);
    pumpMessages (20);
}

TEST (RealtimeAllocation, RigFileLoadsOrdersAndSyncsBetweenBlocks)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    RuntimeDirScope scope;
    VornProcessor p (false);
    const int block = 128;
    p.prepareToPlay (48000.0, block);
    const auto capture = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet_a1_standard.nam");
    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    auto property = [&p] (const char* id, const juce::var& value) { p.apvts.state.setProperty (id, value, nullptr); };

    // Every 30 blocks the next message-thread change, each followed by what the processor's
    // deferred update does: the sync.
    const std::function<void()> script[] = {
        [&] { ASSERT_EQ (p.loadAmpCapture (capture, true), ""); },
        [&] { p.setPedalOrder ({ 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }); },
        [&] { property ("postOrder", "sd,sg,mi,mg"), property ("rigTrimDb", -3.0), property ("pedU", 31); },
        [&] { set ("capQuality", 1.0f); },
        [&] { set ("oversample", 2.0f), property ("fxV", 1), property ("hgVoice", 4); },
        [&] { p.setInputSetup (1, "PLAY TEST", 6.0f, false); },
        [&] { ASSERT_EQ (p.loadPedalCapture (0, capture), ""); set ("pcap1On", 1.0f); },
        [&] { p.clearAmpCapture(); set ("capQuality", 0.0f), set ("oversample", 0.0f); },
        [&] { p.placeAmpCaptureFirst (0); },
    };
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    long allocations = 0, locks = 0;
    for (int round = 0; round < 30 * ((int) std::size (script) + 1); ++round)
    {
        if (round % 30 == 0 && round / 30 < (int) std::size (script))
        {
            script[(size_t) (round / 30)]();
            p.syncNonRealtimeState();
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.2f * (float) std::sin (0.03 * (round * block + i)));
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
        locks += counter.mutexLocks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (p.pedalOrderInUse, vorn::StateSync::packPedalOrder (p.getPedalOrder()));
    EXPECT_GT (buffer.getMagnitude (0, 0, block), 0.0f);
    pumpMessages (20);
}
} // namespace realtime_allocation_test
