#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

/** Inflates compressed data that came from outside the program (share codes, the file copies a
    session carries): only a whole stream is accepted, and never more than a bound. JUCE's
    decompressor reports a stream cut short before its end as a plain end of data, which would
    hand on the front part of a file as if it were all of it. Any thread. */
class BoundedInflate
{
public:
    BoundedInflate() = delete;

    /** The inflated bytes of `compressed` in `out`; false when the stream is broken, stops before
        its end or inflates past `maxBytes`. A whole stream of nothing gives true and no bytes. */
    static bool inflate (const juce::MemoryBlock& compressed, juce::MemoryBlock& out, juce::int64 maxBytes,
                         juce::GZIPDecompressorInputStream::Format format);
};

} // namespace vorn
