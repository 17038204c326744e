#include "Base64Text.h"

#include <array>
#include <cstring>

namespace vorn
{
namespace
{
constexpr char kAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

/** Each character's six-bit value, or -1 for a character outside the alphabet. */
constexpr std::array<signed char, 256> makeValues()
{
    std::array<signed char, 256> values {};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[(size_t) (unsigned char) kAlphabet[i]] = (signed char) i;
    return values;
}
constexpr auto kValues = makeValues();
} // namespace

juce::String Base64Text::encode (const void* data, size_t size)
{
    const auto numChars = (size * 8 + 5) / 6;
    juce::String text ((unsigned int) size);
    const auto prefix = (size_t) text.getNumBytesAsUTF8();
    text.preallocateBytes (prefix + 2 + numChars);

    // Written in place, as JUCE's own encoder does: the string was just made, so it is not shared.
    auto* d = text.getCharPointer().getAddress() + prefix;
    *d++ = '.';

    const auto* s = static_cast<const juce::uint8*> (data);
    const auto* const end = s + size;
    // Three bytes are four characters; the first byte gives the lowest bits.
    for (; end - s >= 3; s += 3)
    {
        const juce::uint32 v = (juce::uint32) s[0] | ((juce::uint32) s[1] << 8) | ((juce::uint32) s[2] << 16);
        d[0] = kAlphabet[v & 63];
        d[1] = kAlphabet[(v >> 6) & 63];
        d[2] = kAlphabet[(v >> 12) & 63];
        d[3] = kAlphabet[v >> 18];
        d += 4;
    }
    // One byte left is two characters, two bytes are three; the bits past the end are zero.
    if (end - s == 1)
    {
        *d++ = kAlphabet[s[0] & 63];
        *d++ = kAlphabet[s[0] >> 6];
    }
    else if (end - s == 2)
    {
        const juce::uint32 v = (juce::uint32) s[0] | ((juce::uint32) s[1] << 8);
        *d++ = kAlphabet[v & 63];
        *d++ = kAlphabet[(v >> 6) & 63];
        *d++ = kAlphabet[v >> 12];
    }
    *d = 0;
    return text;
}

bool Base64Text::decode (const juce::String& text, juce::MemoryBlock& out, juce::int64 maxBytes)
{
    const char* raw = text.toRawUTF8();
    const auto length = std::strlen (raw);
    size_t dot = 0;
    juce::int64 count = 0;
    for (; dot < length && raw[dot] != '.'; ++dot)
    {
        if (raw[dot] < '0' || raw[dot] > '9' || dot >= 10)
            return false;
        count = count * 10 + (raw[dot] - '0');
    }
    if (dot == 0 || dot == length || count > maxBytes)
        return false;
    const auto numChars = (size_t) ((count * 8 + 5) / 6);
    if (length != dot + 1 + numChars)
        return false;

    juce::MemoryBlock bytes ((size_t) count, false);
    auto* d = static_cast<juce::uint8*> (bytes.getData());
    const auto* s = reinterpret_cast<const unsigned char*> (raw + dot + 1);
    const auto* const end = s + numChars;
    for (; end - s >= 4; s += 4)
    {
        const int a = kValues[s[0]], b = kValues[s[1]], c = kValues[s[2]], e = kValues[s[3]];
        if ((a | b | c | e) < 0)
            return false;
        const auto v = (juce::uint32) a | ((juce::uint32) b << 6) | ((juce::uint32) c << 12) | ((juce::uint32) e << 18);
        d[0] = (juce::uint8) v;
        d[1] = (juce::uint8) (v >> 8);
        d[2] = (juce::uint8) (v >> 16);
        d += 3;
    }
    // Two or three characters end a count that is not a multiple of three; the bits they hold
    // past the last byte are dropped, as JUCE's decoder drops them.
    juce::uint32 v = 0;
    for (int shift = 0; s < end; ++s, shift += 6)
    {
        const int value = kValues[*s];
        if (value < 0)
            return false;
        v |= (juce::uint32) value << shift;
    }
    for (auto* last = static_cast<juce::uint8*> (bytes.getData()) + count; d < last; ++d, v >>= 8)
        *d = (juce::uint8) v;

    out.swapWith (bytes);
    return true;
}

} // namespace vorn
