// The violin bank loader: it takes the shipped bank, and refuses banks that are cut short or
// whose zones point outside the samples, without reading past the end of what it is given.

#include "dsp/synth/ViolinVoice.h"
#include "VornArt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace violin_voice_test
{
using namespace vorn::dsp::voduru;

namespace
{
// Writes the value in the byte order of the host and does not check bounds, so at + 4 must stay
// within the vector. Copying bytes avoids any alignment demand on the offset.
void put32 (std::vector<unsigned char>& b, size_t at, std::uint32_t v)
{
    std::memcpy (b.data() + at, &v, 4);
}

/** A copy of `n` bytes in a heap block of exactly that size, so that any read past the end
    lands outside the allocation (and in front of AddressSanitizer, when it runs). */
std::unique_ptr<unsigned char[]> exactCopy (const std::vector<unsigned char>& bytes, size_t n)
{
    // The caller must keep n within bytes.size(), as the copy reads n bytes from it.
    auto block = std::make_unique<unsigned char[]> (n);
    std::memcpy (block.get(), bytes.data(), n);
    return block;
}

/** A small well-formed bank: 28 zones of two 64-sample runs each. */
std::vector<unsigned char> smallBank()
{
    const int length = 64;
    // Two bytes per sample: 28 x 2 x 64 = 3584 samples, or 7168 bytes after the sample offset. The
    // samples stay zero, so this bank tests layout and not sound.
    std::vector<unsigned char> b (kViolinSampleOffset + 2 * (size_t) (28 * 2 * length));
    put32 (b, 0, 0x4E4C5641u);
    put32 (b, 4, 1);
    put32 (b, 8, 28);
    put32 (b, 12, 48000);
    for (int z = 0; z < 28; ++z)
    {
        // Zones 0 to 13 are layer 0 and 14 to 27 layer 1, each with roots from 55 to 94 in steps
        // of 3. Offsets count samples, not bytes: zone 5 has its runs at 640 and 704, and the last
        // run ends exactly at 3584.
        const size_t r = kViolinHeaderBytes + (size_t) z * kViolinZoneBytes;
        b[r] = (unsigned char) (z / 14);
        b[r + 1] = (unsigned char) (55 + 3 * (z % 14));
        put32 (b, r + 4, (std::uint32_t) (z * 2 * length));
        put32 (b, r + 8, (std::uint32_t) (z * 2 * length + length));
        put32 (b, r + 12, 16);
        put32 (b, r + 16, length - 8);
        put32 (b, r + 20, length);
    }
    return b;
}
}

TEST (ViolinVoice, ShippedBankLoadsWithItsLayout)
{
    ViolinVoice v;
    ASSERT_TRUE (loadViolinBank (v, VornArt::voduru_violin_bin, (size_t) VornArt::voduru_violin_binSize));
    EXPECT_TRUE (v.loaded);
    EXPECT_EQ (v.sampleCount, kViolinBankSamples);
    // The voice points straight into the bytes it was given and makes no copy, so they must
    // outlive it. 688 is 16 bytes of header plus 28 records of 24.
    EXPECT_EQ ((const void*) v.samples, (const void*) (VornArt::voduru_violin_bin + 688));

    std::int32_t next = 0;
    for (int z = 0; z < 28; ++z)
    {
        const auto& zone = v.zones[z];
        EXPECT_EQ (zone.layer, z < 14 ? 0 : 1);
        EXPECT_EQ (zone.rootNote, 55 + 3 * (z % 14));
        EXPECT_EQ (zone.rootNote, v.zones[z % 14].rootNote);
        // The running offset proves that the runs lie back to back, A then B, zone after zone;
        // ending on the bank's total rules out gaps, overlaps and leftovers.
        EXPECT_EQ (zone.offsetA, next);
        EXPECT_EQ (zone.offsetB, zone.offsetA + zone.length);
        EXPECT_EQ (zone.loopStart, 35040);
        EXPECT_EQ (zone.loopEnd, zone.length - 8);
        EXPECT_GE (zone.length, 89898);
        EXPECT_LE (zone.length, 90457);
        next = zone.offsetB + zone.length;
    }
    EXPECT_EQ (next, kViolinBankSamples);

    // Sound, not silence, in every rendition of every zone.
    for (const auto& zone : v.zones)
        for (auto start : { zone.offsetA, zone.offsetB })
        {
            int peak = 0;
            for (int i = zone.loopStart; i < zone.loopEnd; i += 7)
                peak = std::max (peak, std::abs ((int) v.samples[start + i]));
            EXPECT_GT (peak, 3000);
        }
}

TEST (ViolinVoice, LoaderRefusesBadBanksWithoutReadingPastTheEnd)
{
    const auto good = smallBank();
    {
        auto block = exactCopy (good, good.size());
        ViolinVoice v;
        ASSERT_TRUE (loadViolinBank (v, block.get(), good.size()));
        EXPECT_EQ (v.sampleCount, 28 * 2 * 64);
    }

    struct Case { const char* what; size_t at; std::uint32_t value; size_t size; };
    const size_t zone5 = kViolinHeaderBytes + 5 * kViolinZoneBytes;
    // Each row breaks the good bank in one way, by patching one 32-bit word or by shortening the
    // stated size. Run A is moved to 3574, where 64 samples end at 3638, past 3584. Run B's offset
    // plus 64 exceeds the signed 32-bit range, so a bounds check done in that type would overflow.
    const Case cases[] = {
        { "empty", 0, 0, 0 },
        { "header only", 0, 0, 16 },
        { "zone table cut short", 0, 0, kViolinSampleOffset - 1 },
        { "zone table but no samples", 0, 0, kViolinSampleOffset },
        { "last run cut by one sample", 0, 0, good.size() - 2 },
        { "version 2", 4, 2, good.size() },
        { "27 zones", 8, 27, good.size() },
        { "recorded at 44100", 12, 44100, good.size() },
        { "run A past the end", zone5 + 4, 28 * 2 * 64 - 10, good.size() },
        { "run B past the end", zone5 + 8, 0x7FFFFFF0u, good.size() },
        { "negative offset", zone5 + 4, 0xFFFFFF00u, good.size() },
        { "zero length", zone5 + 20, 0, good.size() },
        { "loop end beyond the run", zone5 + 16, 65, good.size() },
        { "loop start after loop end", zone5 + 12, 60, good.size() },
    };
    for (const auto& c : cases)
    {
        auto bytes = good;
        // Offset 0 means no patch, so this table cannot alter the first word of the bank.
        if (c.at != 0)
            put32 (bytes, c.at, c.value);
        // The empty case still gets a real one-byte block, so it is refused for its size of 0 and
        // not for a null pointer, which is tested separately below.
        auto block = exactCopy (bytes, std::max<size_t> (c.size, 1));
        ViolinVoice v;
        EXPECT_FALSE (loadViolinBank (v, block.get(), c.size)) << c.what;
        // A refused bank must leave the voice as it was built, with no pointer into the block that
        // is freed at the end of this pass.
        EXPECT_FALSE (v.loaded) << c.what;
        EXPECT_EQ (v.samples, nullptr) << c.what;
    }

    ViolinVoice none;
    EXPECT_FALSE (loadViolinBank (none, nullptr, 1000));
}

TEST (ViolinVoice, AcceptedBankIsNotParsedAgain)
{
    const auto good = smallBank();
    ViolinVoice v;
    ASSERT_TRUE (loadViolinBank (v, good.data(), good.size()));
    const auto* first = v.samples;
    // A second buffer with equal content but its own address, so the pointer check shows which of
    // the two the voice uses. The second call reports success yet keeps the first bank.
    auto other = smallBank();
    EXPECT_TRUE (loadViolinBank (v, other.data(), other.size()));
    EXPECT_EQ (v.samples, first);
}
} // namespace violin_voice_test
