// The ROREVIRI's harmony shapes and the key names of its key menu.
#pragma once

#include <array>

namespace vorn::ui
{

/** One harmony shape of the ROREVIRI: voices 1..4 as (step in scale degrees, pan -1..1,
    level 0..1) and whether each sounds. Voice 4 is always silent in the factory shapes. */
struct HarmonyShape
{
    struct Voice
    {
        float step, pan, level;
    };
    const char* name;
    Voice voice[4];
    bool on[4];
};

/** The nine harmony shapes, in menu order; row 1 equals the voices' parameter defaults. */
extern const std::array<HarmonyShape, 9> kShapes;
/** The twelve key names of the harmoniser's key menu, "C" to "B" with sharps. */
extern const std::array<const char*, 12> kNotes;

} // namespace vorn::ui
