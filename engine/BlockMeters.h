#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

class VornProcessor;

/** What a block leaves for the meters and the diagnostics: the largest host block of the last
    second, the input scrub and peak, the output peak and the main instance's processing load.
    Audio thread, once per block; allocates nothing. */
struct BlockMeters
{
    /** Counts a host block of n samples; publishes the largest one once a second (and at once
        when none was published yet). */
    static void countHostBlock (VornProcessor& p, int n) noexcept;

    /** Limits the first numIn input channels (n samples) to +-kScrubLimit in place, non-finite
        samples to 0, counting each, and publishes the input peak, falling by 0.9 a block. */
    static void scrubInput (VornProcessor& p, juce::AudioBuffer<float>& buffer, int numIn, int n) noexcept;

    /** Publishes the peak of the first numOut output channels (n samples), falling by 0.9 a block;
        a cleared buffer leaves it as it was. */
    static void publishOutputPeak (VornProcessor& p, const juce::AudioBuffer<float>& buffer, int numOut,
                                   int n) noexcept;

    /** The main instance's processing load of a block of n samples begun at startMs (the
        high-resolution clock): the block's time over its duration, smoothed, with the peak of the
        last eight blocks. */
    static void publishLoad (VornProcessor& p, double startMs, int n) noexcept;
};

} // namespace vorn
