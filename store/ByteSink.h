#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

/** An output stream into a MemoryBlock for text written a byte at a time. JUCE's XML writer
    writes every character of an attribute through writeByte, and MemoryOutputStream takes each
    one through its general write path; a session's file copies are megabytes of such characters.
    Writes the same bytes as MemoryOutputStream. Any thread, one at a time. */
class ByteSink final : public juce::OutputStream
{
public:
    /** Replaces `dest`'s contents; `dest` holds exactly the bytes written once flush() is called
        or the sink is gone. `expectedBytes` sizes the block once up front: growing a block of
        megabytes step by step copies it and touches fresh pages each time. */
    explicit ByteSink (juce::MemoryBlock& dest, size_t expectedBytes = 0);
    ~ByteSink() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return (juce::int64) used; }
    bool write (const void* data, size_t numBytes) override;

    bool writeByte (char byte) override
    {
        if (used == capacity)
            grow (1);
        base[used++] = byte;
        return true;
    }

private:
    void grow (size_t extra);

    juce::MemoryBlock& block;
    char* base = nullptr;
    size_t used = 0, capacity = 0;
};

} // namespace vorn
