#pragma once

// One run of a capture file through a capture slot set up as the rig sets one up, shared by the
// capture-loader fuzz target and the unit test that replays what the fuzzer found. A file must
// either be refused with a message in plain words, or load and play finite audio through quiet,
// loud and quiet input, in its full and its lite size, and again after the device changes rate
// and block.

#include "engine/NamSlot.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace vorn::test
{

struct PlaythroughResult
{
    juce::String error;   // the slot's refusal; empty when the capture loaded
    juce::String fault;   // what went wrong after loading; empty when every sample was finite
};

/** How the slot is set up: as a capture pedal's slot (the loader and the signal path alone), or
    as the amp-capture slot (drive and saturation probes at load, hiss limiter and whistle trap). */
enum class SlotRole
{
    pedal,
    ampCapture
};

/** Plays quiet noise, a +6 dBFS tone and quiet noise again through the slot in blocks of
    its host block; returns a description of the first non-finite output sample, or empty. */
inline juce::String playQuietLoudQuiet (NamSlot& slot, const char* pass)
{
    const int block = slot.hostBlock;
    const double rate = slot.hostRate;
    std::vector<float> buf ((size_t) block);
    std::uint32_t noise = 0x2545F491u;
    // 5 ms of quiet, 10 of loud, 5 of quiet at the least: a model that overflows on loud input does
    // so within its first samples, and the renders are most of a fuzzed input's time.
    const int quietBlocks = (int) std::ceil (0.005 * rate / block);
    const int loudBlocks = 2 * quietBlocks;
    long sample = 0;
    for (int b = 0; b < 2 * quietBlocks + loudBlocks; ++b)
    {
        const bool loud = b >= quietBlocks && b < quietBlocks + loudBlocks;
        for (int i = 0; i < block; ++i, ++sample)
        {
            noise = noise * 1664525u + 1013904223u;
            const float hiss = 1.0e-3f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
            buf[(size_t) i] = loud ? 2.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (double) sample / rate)
                                   : hiss;
        }
        slot.process (buf.data(), block, true);
        for (int i = 0; i < block; ++i)
            if (! std::isfinite (buf[(size_t) i]))
                return juce::String (pass) + ": sample " + juce::String (b * block + i) + " is not finite ("
                       + (loud ? "loud" : "quiet") + " input)";
    }
    return {};
}

inline PlaythroughResult loadAndPlay (const juce::File& file, SlotRole role)
{
    PlaythroughResult result;
    NamSlot slot;
    slot.driveCompProbe = role == SlotRole::ampCapture;
    slot.hissLimit = role == SlotRole::ampCapture;
    slot.maxTwins = 1;   // one oversampling twin, as the multi-capture amp's slots: the same loader, half the work
    slot.prepare (48000.0, 256);

    auto prepared = slot.prepareLoad (file);
    if (prepared.error.isNotEmpty())
    {
        result.error = prepared.error;
        if (prepared.engine != nullptr)
            result.fault = "refused, yet handed back an engine";
        // The message is for a player: it names what is wrong with the file, not our code.
        for (const char* libraryText : { "std::", "bad_alloc", "json.exception" })
            if (result.error.contains (libraryText))
                result.fault = "the refusal shows library text: " + result.error;
        return result;
    }
    if (prepared.engine == nullptr)
    {
        result.fault = "neither refused nor loaded";
        return result;
    }
    result.error = slot.commitPrepared (std::move (prepared));
    if (result.error.isNotEmpty())
        return result;

    result.fault = playQuietLoudQuiet (slot, "full size, 48 kHz");
    if (result.fault.isEmpty() && slot.getInfo().isA2)   // slimmable: it has a lite size too
    {
        slot.setLite (true);
        result.fault = playQuietLoudQuiet (slot, "lite size, 48 kHz");
    }
    if (result.fault.isEmpty())
    {
        slot.prepare (44100.0, 1024);
        slot.setLite (false);
        result.fault = playQuietLoudQuiet (slot, "full size, 44.1 kHz, block 1024");
    }
    slot.collectGarbage();
    return result;
}

} // namespace vorn::test
