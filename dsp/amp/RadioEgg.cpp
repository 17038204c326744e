#include "RadioEgg.h"

namespace vorn::dsp
{

void RadioEgg::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    positionNow = 0.5f;
    speedNow = 0.0f;
    fade = 0.0f;
    level.store (0.0f, std::memory_order_relaxed);
}

void RadioEgg::endBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() > 0)
        (void) buffer.getWritePointer (0);   // asking for write access clears the buffer's "clear" mark
    if (level.load (std::memory_order_relaxed) != 0.0f)
        level.store (0.0f, std::memory_order_relaxed);
}

} // namespace vorn::dsp
