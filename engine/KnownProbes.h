#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace vorn
{

/** The saturation depths of the captures this program carries, measured once by the real probe
    (tools/known_probes) and kept as a table: the RIZUVIRUR bank would otherwise play 19 quarter
    seconds of chords through each of its 25 large captures on every start, and every processor
    (chain B's too) through the four built-in amps' captures as it is made.

    An entry serves only the very same file (its size and SHA-256 over every byte), probed at the
    captures' own rate on the same family of kernels; anything else is probed as before. Any
    thread; the table is constant. */
class KnownProbes
{
public:
    /** The kernel families whose roundings differ; the 256- and 512-bit kernels agree to the bit. */
    enum class Kernels
    {
        vector,
        scalar
    };

    /** The run rate the table was measured at. */
    static constexpr double kRate = 48000.0;

    /** The lower-case hex SHA-256 of the bytes. */
    static juce::String hashOf (const void* data, std::size_t size);

    /** Writes depths[0..8] and returns true when the text is a capture of the table, run at
        runRate on these kernels; else leaves depths alone and returns false. Hashes the text only
        when its size is one of the table's. */
    static bool saturationDb (const std::string& text, double runRate, Kernels kernels, float* depths);

    /** The number of entries (for the table's own tests). */
    static int size();
};

} // namespace vorn
