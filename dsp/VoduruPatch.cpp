/*
 * Supplies a fixed, ordered table of named patches; a name's place in the array is its index in
 * the result, so inserting one shifts those after it.
 */
#include "dsp/VoduruPatch.h"

namespace vorn::dsp::voduru
{

const std::vector<Patch>& factoryPatches()
{
    static const std::vector<Patch> patches = []
    {
        static const char* const names[] = {
            "5-17 ENGINE TEST", "STRINGS ENGINE TEST", "CHOIR ENGINE TEST", "GRANULAR ENGINE TEST",
            "ORCHESTRA SWELL", "BRASS SECTION", "WOODWINDS", "CINEMATIC", "PULSAR LEAD",
            "GLASS FIFTHS", "TIDE SWELL", "SPACE VOICE", "VOICE OF GOD", "SOLO VIOLIN"
        };
        std::vector<Patch> list;
        for (auto* n : names)
        {
            Patch p;
            // Only the pointer is kept, which works because string literals outlive the list.
            p.name = n;
            list.push_back (p);
        }
        return list;
    }();
    return patches;
}

} // namespace vorn::dsp::voduru
