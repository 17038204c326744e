#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::dsp::voduru
{
/** One zone of the violin bank: a recorded note, two renditions of equal length. */
struct ViolinZone
{
    std::uint8_t layer = 0;         // 0 soft, 1 loud
    std::uint8_t rootNote = 55;     // MIDI note of the recording
    std::int32_t offsetA = 0;       // first sample of rendition A, in bank samples
    std::int32_t offsetB = 0;       // first sample of rendition B
    std::int32_t loopStart = 35040; // loop start, samples from the rendition's start
    std::int32_t loopEnd = 0;       // loop end (exclusive), samples from the rendition's start
    std::int32_t length = 0;        // rendition length in samples
};

/** Read-only view of the violin sample bank, borrowed in place from the embedded resource. */
struct ViolinVoice
{
    static constexpr int kZoneCount = 28;

    const std::int16_t* samples = nullptr;
    std::int64_t sampleCount = 0;
    ViolinZone zones[kZoneCount];
    bool loaded = false;

    /** The soft-layer zone (0..13) whose root is nearest to `midi`; the lower one on a tie. */
    int nearestMF (float midi) const noexcept;

    /** One sample of `zone` at fractional position `pos` (samples from the rendition's start),
        4-point cubic, advancing pos by `rate` and wrapping it inside the loop. Transposing up by
        more than 1.12 reads rendition B. Reads past the bank give 0. */
    float readAt (int zone, double& pos, float rate) const noexcept;

    /** Reads one sample of every memory page of the bank, so that the pages are resident before
        the audio thread plays them (they are mapped from the program image and would otherwise
        fault in on the first notes). Returns the sum of the samples read. Preparing thread. */
    int touchPages() const noexcept;
};

/** Bank layout: "AVLN", version 1, zone count 28 and rate 48000 (each a little-endian 32-bit
    value), then 28 zone records of 24 bytes, then signed 16-bit mono samples. */
constexpr std::size_t kViolinHeaderBytes = 16;
constexpr std::size_t kViolinZoneBytes = 24;
constexpr std::size_t kViolinSampleOffset = kViolinHeaderBytes + ViolinVoice::kZoneCount * kViolinZoneBytes; // 688
constexpr std::int64_t kViolinBankSamples = 5054140;   // what the shipped bank holds

/** Takes the bank at data (size bytes) into voice when its header is right, it is long enough
    for the zone table, and every zone's two renditions and loop lie inside the sample data that
    is really there; otherwise leaves voice unloaded and untouched. Does nothing once loaded.
    Reads only inside [data, data + size); copies the zone table, borrows the samples.
    Message or preparing thread; returns whether the voice is loaded afterwards. */
bool loadViolinBank (ViolinVoice& voice, const void* data, std::size_t size) noexcept;
}
