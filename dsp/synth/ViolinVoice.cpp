/*
 * Plays a sampled violin out of a borrowed block of memory. loadViolinBank() checks the block's
 * header and zones and, only if they pass, points the voice at its samples; the block therefore
 * has to outlive the voice. After that nearestMF() picks a zone for a pitch, and readAt() steps a
 * position kept by the caller through that zone and its loop.
 */
#include "ViolinVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vorn::dsp::voduru
{
namespace
{
std::uint32_t readU32 (const unsigned char* p) noexcept
{
    // The casts come before the shifts because a byte of 128 or more shifted by 24 would overflow
    // a signed int.
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::int32_t readI32 (const unsigned char* p) noexcept
{
    const auto u = readU32 (p);
    std::int32_t v;
    std::memcpy (&v, &u, sizeof v);
    return v;
}

// A rendition of `length` samples at `offset` must lie wholly inside the sample data.
bool runFits (std::int64_t offset, std::int64_t length, std::int64_t sampleCount) noexcept
{
    // The sum is 64-bit, so that two large 32-bit fields cannot overflow and slip past the
    // comparison.
    return offset >= 0 && length > 0 && offset + length <= sampleCount;
}
}

bool loadViolinBank (ViolinVoice& voice, const void* data, std::size_t size) noexcept
{
    if (voice.loaded)
        return true;

    // The bank is embedded, but its size and zone table are still checked before anything is
    // trusted: a zone that points past the end would make the voice read outside the resource.
    if (data == nullptr || size < kViolinSampleOffset)
        return false;

    auto* bytes = static_cast<const unsigned char*> (data);
    if (readU32 (bytes) != 0x4E4C5641u || readU32 (bytes + 4) != 1u
        || readU32 (bytes + 8) != (std::uint32_t) ViolinVoice::kZoneCount || readU32 (bytes + 12) != 48000u)
        return false;

    const auto sampleCount = (std::int64_t) ((size - kViolinSampleOffset) / 2);
    // Zones are gathered locally first, so a bad record leaves the voice as it was.
    ViolinZone zones[ViolinVoice::kZoneCount];

    for (int i = 0; i < ViolinVoice::kZoneCount; ++i)
    {
        auto* r = bytes + kViolinHeaderBytes + (std::size_t) i * kViolinZoneBytes;
        auto& z = zones[i];
        z.layer = r[0];
        z.rootNote = r[1];
        z.offsetA = readI32 (r + 4);
        z.offsetB = readI32 (r + 8);
        z.loopStart = readI32 (r + 12);
        z.loopEnd = readI32 (r + 16);
        z.length = readI32 (r + 20);

        if (! runFits (z.offsetA, z.length, sampleCount) || ! runFits (z.offsetB, z.length, sampleCount)
            || z.loopStart < 0 || z.loopStart > z.loopEnd || z.loopEnd > z.length)
            return false;
    }

    std::memcpy (voice.zones, zones, sizeof zones);
    voice.samples = reinterpret_cast<const std::int16_t*> (bytes + kViolinSampleOffset);
    voice.sampleCount = sampleCount;
    voice.loaded = true;
    return true;
}

int ViolinVoice::nearestMF (float midi) const noexcept
{
    int best = 0;
    float bestDistance = 1e30f;
    for (int k = 0; k < kZoneCount / 2; ++k)
    {
        const float d = std::abs ((float) zones[k].rootNote - midi);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

float ViolinVoice::readAt (int zone, double& pos, float rate) const noexcept
{
    const auto& z = zones[zone];
    const std::int64_t base = rate > 1.12f ? z.offsetB : z.offsetA;
    const double loopLength = (double) z.loopEnd - (double) z.loopStart;
    // With a loop from 500 to 1000, position 1100 becomes 600. fmod also covers an overshoot of
    // several loops; a loop shorter than 2 samples is not wrapped.
    if (pos >= z.loopEnd && loopLength >= 2.0)
        pos = std::fmod (pos - z.loopStart, loopLength) + z.loopStart;
    const double at = pos;
    const std::int64_t i = (std::int64_t) at;
    auto sample = [&] (std::int64_t k) noexcept
    {
        const std::int64_t index = base + std::max<std::int64_t> (k, 0);
        return index >= 0 && index < sampleCount ? (float) samples[index] * (1.0f / 32768.0f) : 0.0f;
    };
    const float s0 = sample (i - 1), s1 = sample (i), s2 = sample (i + 1), s3 = sample (i + 2);
    double p = at + rate;
    if (p >= z.loopEnd && loopLength >= 2.0)
        p = std::fmod (p - z.loopStart, loopLength) + z.loopStart;
    pos = p;
    const float t = (float) (at - (double) i);
    // Cubic through s1 and s2 (t = 0 gives s1, t = 1 gives s2), with slopes taken from the
    // neighbours on both sides, so the curve has no kinks at the samples.
    return s1 + t * (0.5f * (s2 - s0) + t * ((s0 - 2.5f * s1 + 2.0f * s2 - 0.5f * s3) + t * (1.5f * (s1 - s2) + 0.5f * (s3 - s0))));
}

int ViolinVoice::touchPages() const noexcept
{
    if (! loaded || samples == nullptr || sampleCount <= 0)
        return 0;
    constexpr std::int64_t pageSamples = 4096 / (std::int64_t) sizeof (std::int16_t);
    // volatile keeps the compiler from dropping reads made only for their effect on memory.
    const volatile std::int16_t* s = samples;
    int sum = 0;
    for (std::int64_t i = 0; i < sampleCount; i += pageSamples)
        sum += s[i];
    // The samples need not start on a page boundary, so the 2048-sample stride can miss the last
    // page; this read covers it.
    return sum + s[sampleCount - 1];
}
}
