// Capture and IR loads, clears, order changes, input setups and state syncs on the message
// thread while the audio thread plays blocks: nothing shared unguarded, and every pedal order
// the chain reads is a whole order.

#include "engine/rig/StateSync.h"
#include "support/ParameterStorm.h"
#include "support/RuntimeDirScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

namespace
{
// Each of the 13 four-bit fields sets the bit of its value, so only a permutation of 0..12 gives
// 0x1FFF. A repeated value leaves another one's bit clear, and a value of 13..15 sets a bit above
// the mask; bits 52 and up are not looked at.
bool isWholeOrder (std::uint64_t word)
{
    unsigned seen = 0;
    for (int i = 0; i < 13; ++i)
        seen |= 1u << ((word >> (4 * i)) & 0xF);
    return seen == 0x1FFF;
}

// The impulse is 2400 samples, 50 ms at 48 kHz: a sine whose envelope falls to 1/e every 300
// samples, about 0.0003 at the end.
juce::File writeIr (const juce::File& folder)
{
    const auto file = folder.getChildFile ("room.wav");
    juce::AudioBuffer<float> ir (1, 2400);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, (float) (std::exp (-i / 300.0) * std::sin (0.3 * i)));
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was created owns the stream and deletes it, so the unique_ptr must let go
        // or it would be deleted twice. With no writer the stream stays here and is freed here.
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }
    return file;
}
} // namespace

TEST (RigFilesTsan, LoadsOrdersAndSyncsBesideTheAudioThread)
{
    RuntimeDirScope scope;
    vorn::VornProcessor p (false);
    p.prepareToPlay (48000.0, 128);
    const auto capture = juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models/wavenet_a1_standard.nam");
    const auto ir = writeIr (scope.root);

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int block = 0; ! done.load(); ++block)
        {
            // The sample index runs on from block to block, so the sine has no jump at a block
            // edge.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.2f * (float) std::sin (0.03 * (block * 128 + i)));
            p.processBlock (buffer, midi);
            // Both chains are checked after every block, because the message thread may publish a
            // new order at any moment.
            if (! isWholeOrder (p.pedalOrderCode.load()) || ! isWholeOrder (p.chainB->pedalOrderCode.load()))
                ++torn;
            ++blocks;
        }
    });

    std::mt19937 rng (5);
    // Shuffling a permutation gives a permutation, so each order handed over is whole and a bad
    // word can only arise on the way to the reader.
    std::array<int, 13> order { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // Three rounds of every change, each while blocks run.
    for (int step = 0; step < 24; ++step)
    {
        switch (step % 8)
        {
            case 0: p.loadAmpCapture (capture, true); break;
            case 1: p.clearAmpCapture(); break;
            case 2: std::shuffle (order.begin(), order.end(), rng); p.setPedalOrder (order); break;
            case 3: p.loadIr (0, ir); p.loadIrB (ir, 1); break;
            case 4: p.clearIr (0); p.clearIrB (1); break;
            // Steps 5, 13 and 21 land here and give -1, -6 and 2, so the float argument differs in
            // each round.
            case 5: p.setInputSetup (1 + step % 2, "PLAY TEST", (float) (step % 13) - 6.0f, false); break;
            case 6: p.apvts.state.setProperty ("rigTrimDb", (double) (step % 7) - 3.0, nullptr);
                    p.apvts.state.setProperty ("postOrder", step % 3 == 0 ? "sd,mg" : "mi", nullptr);
                    p.apvts.state.setProperty ("pcapLite", juce::String (step % 4), nullptr);
                    p.syncNonRealtimeState();
                    break;
            default: p.loadPedalCapture (step % 4, capture); p.timerCallback(); break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }
    // The audio loop ends only on this flag; joining before it is set would wait for ever.
    done = true;
    audio.join();
    EXPECT_EQ (torn.load(), 0);
    // Enough blocks must have played, or zero torn orders would prove little.
    EXPECT_GT (blocks.load(), 100);
}
