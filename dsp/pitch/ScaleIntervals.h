#pragma once

#include <vector>

namespace vorn
{

/** Semitone offsets from the key for each scale choice (MAJOR, MINOR, DORIAN, PHRYGIAN,
    LYDIAN, MIXOLYD, HARM MIN, MEL MIN, CHROMATIC); the chromatic entry is empty. Built once on
    first use, read-only after, so any thread may read it once it has been called once. */
const std::vector<std::vector<int>>& scaleIntervals();

} // namespace vorn
