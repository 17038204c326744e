/*
 * Appends bytes to the caller's block, which is kept larger than its contents while writing; flush
 * cuts it back to the bytes written.
 */
#include "ByteSink.h"

namespace vorn
{

ByteSink::ByteSink (juce::MemoryBlock& dest, size_t expectedBytes) : block (dest)
{
    block.reset();
    if (expectedBytes > 0)
        grow (expectedBytes);
}

ByteSink::~ByteSink()
{
    flush();
}

void ByteSink::flush()
{
    // This gives up the spare room, so the next write has to grow the block again.
    block.setSize (used, false);
    base = static_cast<char*> (block.getData());
    capacity = used;
}

bool ByteSink::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0 || (size_t) newPosition > used)
        return false;
    used = (size_t) newPosition;
    return true;
}

bool ByteSink::write (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return true;
    // The subtraction can't wrap, because used never exceeds capacity.
    if (capacity - used < numBytes)
        grow (numBytes);
    std::memcpy (base + used, data, numBytes);
    used += numBytes;
    return true;
}

void ByteSink::grow (size_t extra)
{
    // Doubling keeps a multi-megabyte document to a handful of copies.
    capacity = std::max (used + extra, std::max<size_t> (capacity * 2, 4096));
    // Resizing may move the data, so base is fetched again.
    block.setSize (capacity, false);
    base = static_cast<char*> (block.getData());
}

} // namespace vorn
