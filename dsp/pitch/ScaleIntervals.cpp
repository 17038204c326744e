#include "ScaleIntervals.h"

namespace vorn
{

const std::vector<std::vector<int>>& scaleIntervals()
{
    static const std::vector<std::vector<int>> scales {
        { 0, 2, 4, 5, 7, 9, 11 }, // MAJOR
        { 0, 2, 3, 5, 7, 8, 10 }, // MINOR
        { 0, 2, 3, 5, 7, 9, 10 }, // DORIAN
        { 0, 1, 3, 5, 7, 8, 10 }, // PHRYGIAN
        { 0, 2, 4, 6, 7, 9, 11 }, // LYDIAN
        { 0, 2, 4, 5, 7, 9, 10 }, // MIXOLYD
        { 0, 2, 3, 5, 7, 8, 11 }, // HARM MIN
        { 0, 2, 3, 5, 7, 9, 11 }, // MEL MIN
        {},                       // CHROMATIC: plain semitones
    };
    return scales;
}

} // namespace vorn
