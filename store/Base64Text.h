#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

/** JUCE's own base64 text form of a block of bytes, as MemoryBlock::toBase64Encoding writes it
    and fromBase64Encoding reads it: the byte count in decimal, a dot, then ceil(8 x count / 6)
    characters of the alphabet ".A-Za-z0-9+", each holding the next six bits of the bytes taken
    least significant bit first. Sessions and rigs keep their file copies in this form, so the text
    must match JUCE's to the byte; JUCE's own coder goes bit by bit through a function call per
    character, far too slow for the megabytes of a session. Any thread. */
class Base64Text
{
public:
    Base64Text() = delete;

    /** The same text as juce::MemoryBlock (data, size).toBase64Encoding(). */
    static juce::String encode (const void* data, size_t size);

    /** Reads text of exactly that form: 1 to 10 digits (a count of at most maxBytes), the dot and
        exactly ceil(8 x count / 6) characters of the alphabet, nothing else. On success `out`
        holds the bytes JUCE's decoder gives for the same text; else false and `out` is untouched. */
    static bool decode (const juce::String& text, juce::MemoryBlock& out, juce::int64 maxBytes);
};

} // namespace vorn
