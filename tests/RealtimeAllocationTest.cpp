// The audio thread never allocates: processBlock runs under the test executable's allocation
// counter (malloc itself, so JUCE's HeapBlock, std containers and operator new are all seen)
// through fade-ins, a swap, host blocks longer than the internal block and parameter changes.

#include "support/AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

using vorn::VornProcessor;

TEST (RealtimeAllocation, TheCountingHookSeesAllocations)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    juce::AudioBuffer<float> buffer;
    long seen = 0;
    {
        testalloc::Scope counter;
        buffer.setSize (2, 4096); // what a chain buffer growing on the audio thread would do
        seen = counter.allocations();
    }
    EXPECT_GE (seen, 1);
    EXPECT_EQ (buffer.getNumSamples(), 4096);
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

    int allocations = 0;
    for (int round = 0; round < 200; ++round)
    {
        const int n = round % 3 == 0 ? 700 : block; // also host blocks longer than the internal block
        fill (n, round * 700);
        if (round == 50)
            p.reprepareRequest = true;               // a swap cycle: fade out, hold, fade in
        if (round == 80)
            set ("transpose", -12.0f);                // the low-end restore starts
        if (round == 120)
            set ("stereo", 0.0f);                     // mono collapse
        if (round == 150)
            set ("oversample", 2.0f), p.syncNonRealtimeState(); // the amp's oversampling changes
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (p.oversampleActive, 2);
    EXPECT_GT (buffer.getMagnitude (0, 0, block), 0.0f);
    pumpMessages (20);
}
