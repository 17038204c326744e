/*
 * Checks the base64 text form, a decimal byte count, a dot and then the characters, against JUCE's
 * own reader and writer. Encoding and decoding run over the same list of sizes with seeded random
 * data, so a failure comes back on the next run. A last table holds malformed texts, which must be
 * refused without touching the caller's block.
 */
#include "store/Base64Text.h"

#include <gtest/gtest.h>

#include <random>

namespace base64_text_test
{
using vorn::Base64Text;

namespace
{
// Takes the low byte of each draw and moves the caller's generator on, so the bytes depend on the
// seed and on all draws before them.
juce::MemoryBlock randomBytes (std::mt19937& rng, size_t size)
{
    juce::MemoryBlock bytes (size, false);
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = 0; i < size; ++i)
        b[i] = (juce::uint8) rng();
    return bytes;
}

/** Every size from 0 to 400 (each remainder of three many times over), then blocks of about a
    megabyte on either side of a multiple of three, as sessions carry. */
std::vector<size_t> sizes()
{
    std::vector<size_t> all;
    for (size_t n = 0; n <= 400; ++n)
        all.push_back (n);
    for (size_t n : { 1024 * 1024 - 1, 1024 * 1024, 1024 * 1024 + 1, 3 * 1024 * 1024 + 2 })
        all.push_back (n);
    return all;
}
} // namespace

TEST (Base64Text, EncodesToJucesOwnTextForEverySize)
{
    std::mt19937 rng (11);
    for (const auto n : sizes())
    {
        const auto bytes = randomBytes (rng, n);
        const auto ours = Base64Text::encode (bytes.getData(), bytes.getSize());
        ASSERT_EQ (ours, bytes.toBase64Encoding()) << n << " bytes";
        ASSERT_EQ ((size_t) ours.getNumBytesAsUTF8(), std::strlen (ours.toRawUTF8())) << "no stray terminator";
    }
    // All ones and all zeros reach both ends of the alphabet.
    for (const int fill : { 0x00, 0xff })
    {
        // 301 is 3 * 100 + 1, so the text also ends in a group that is not full.
        juce::MemoryBlock bytes (301, false);
        bytes.fillWith ((juce::uint8) fill);
        EXPECT_EQ (Base64Text::encode (bytes.getData(), bytes.getSize()), bytes.toBase64Encoding());
    }
}

TEST (Base64Text, DecodesTheSameBytesAsJuceIncludingLooseTailBits)
{
    std::mt19937 rng (12);
    static constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    for (const auto n : sizes())
    {
        // Any characters of the alphabet, so the last one often holds bits past the last byte
        // that a writer would leave zero and a reader must drop.
        juce::String text (juce::String ((juce::uint64) n) + ".");
        juce::MemoryOutputStream chars;
        // Rounds n * 8 / 6 up: 1 byte needs 13 / 6 = 2 characters, whose 12 bits leave 4 loose,
        // and 3 bytes need 29 / 6 = 4 with none loose.
        for (size_t i = 0; i < (n * 8 + 5) / 6; ++i)
            chars.writeByte (alphabet[rng() % 64]);
        text += chars.toString();

        juce::MemoryBlock juces, ours;
        ASSERT_TRUE (juces.fromBase64Encoding (text));
        ASSERT_TRUE (Base64Text::decode (text, ours, 1 << 30)) << n << " bytes";
        ASSERT_EQ (ours, juces) << n << " bytes";

        const auto bytes = randomBytes (rng, n);
        juce::MemoryBlock back;
        // JUCE writes this text itself, so here the decoder is held to the original bytes and not
        // just to JUCE's reading of them.
        ASSERT_TRUE (Base64Text::decode (bytes.toBase64Encoding(), back, 1 << 30));
        ASSERT_EQ (back, bytes) << n << " bytes round trip";
    }
}

TEST (Base64Text, RefusesAnythingButTheExactFormAndLeavesTheBlockAlone)
{
    const struct
    {
        const char* text;
        juce::int64 maxBytes;
        const char* why;
    } cases[] = {
        { "", 100, "empty" },
        { ".", 100, "no count" },
        { "3", 100, "no dot" },
        { "-1.", 100, "negative count" },
        { "+3.ABCD", 100, "sign before the count" },
        { "3.ABC", 100, "a character short" },
        { "3.ABCDE", 100, "a character over" },
        { "3.AB/D", 100, "outside the alphabet" },
        { "3.AB=D", 100, "padding is not JUCE's" },
        { "3.AB D", 100, "white space" },
        { "4.ABCDEF", 3, "count above the bound" },
        { "00000000003.ABCD", 100, "eleven digits" },
        { "9999999999.", 1 << 30, "a count that would allocate gigabytes" },
    };
    for (const auto& c : cases)
    {
        // A fresh block for each case, so that a refusal which cleared or resized it would show.
        juce::MemoryBlock out ("kept", 4);
        EXPECT_FALSE (Base64Text::decode (c.text, out, c.maxBytes)) << c.why;
        EXPECT_EQ (out, juce::MemoryBlock ("kept", 4)) << c.why;
    }

    juce::MemoryBlock out ("kept", 4);
    // The bound is inclusive: a count of 3 passes under 3, while the table has a count of 4
    // refused under 3.
    EXPECT_TRUE (Base64Text::decode ("0000000003.ABCD", out, 3)) << "ten digits with leading zeros, at the bound";
    EXPECT_EQ (out.getSize(), 3u);
    // The block still holds three bytes here, so a size of 0 shows that a successful decode
    // replaces the old content.
    EXPECT_TRUE (Base64Text::decode ("0.", out, 0));
    EXPECT_EQ (out.getSize(), 0u);
}
} // namespace base64_text_test
