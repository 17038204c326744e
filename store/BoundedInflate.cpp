#include "BoundedInflate.h"

namespace vorn
{
namespace
{
/** A memory source that notes when the inflater asks for more after its end: a stream that stops
    before its final block does exactly that, while a whole one never does. */
class WatchedSource : public juce::MemoryInputStream
{
public:
    using juce::MemoryInputStream::MemoryInputStream;

    int read (void* dest, int howMany) override
    {
        const int n = juce::MemoryInputStream::read (dest, howMany);
        if (n <= 0 && howMany > 0)
            askedPastEnd = true;
        return n;
    }

    bool askedPastEnd = false;
};
} // namespace

bool BoundedInflate::inflate (const juce::MemoryBlock& compressed, juce::MemoryBlock& out, juce::int64 maxBytes,
                              juce::GZIPDecompressorInputStream::Format format)
{
    WatchedSource source (compressed, false);
    juce::GZIPDecompressorInputStream inflater (&source, false, format);
    juce::MemoryOutputStream sink (out, false);
    juce::HeapBlock<char> buffer (65536);
    juce::int64 total = 0;
    for (;;)
    {
        const int n = inflater.read (buffer.get(), 65536);
        if (n <= 0)
            break;
        total += n;
        if (total > maxBytes)
            return false;
        sink.write (buffer.get(), (size_t) n);
    }
    sink.flush();
    out.setSize ((size_t) total);
    return ! source.askedPastEnd;
}

} // namespace vorn
