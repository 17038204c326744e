// The ROREVIRI's nine harmony shapes and its twelve key names.

#include "ui/pages/post/HarmonyShape.h"

namespace vorn::ui
{

// Steps count scale degrees from the played note, so 2 and 4 are the third and fifth above it and
// -2 is a third below. Voices that do not sound are zeroed as well as switched off. PostPage wraps
// its shape pads with a modulo of 9, so a new row needs that number changed too.
const std::array<HarmonyShape, 9> kShapes { {
    { "TRIAD", { { 2, -0.45f, 0.8f }, { 4, 0.45f, 0.75f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
    { "TRIAD+8VA", { { 2, -0.45f, 0.8f }, { 4, 0.45f, 0.75f }, { 7, 0, 0.6f }, { 0, 0, 0 } }, { true, true, true, false } },
    { "3RD ABOVE", { { 2, 0, 0.8f }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, false, false, false } },
    { "3RD BELOW", { { -2, 0, 0.8f }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, false, false, false } },
    { "OCTAVES", { { 7, -0.5f, 0.7f }, { -7, 0.5f, 0.7f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
    { "POWER 5THS", { { 4, -0.3f, 0.8f }, { -3, 0.3f, 0.7f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
    { "SUS4", { { 3, -0.4f, 0.75f }, { 4, 0.4f, 0.75f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
    { "7TH CHORD", { { 2, -0.6f, 0.75f }, { 4, 0, 0.7f }, { 6, 0.6f, 0.65f }, { 0, 0, 0 } }, { true, true, true, false } },
    { "UNISON WIDE", { { 0, -0.9f, 0.7f }, { 0, 0.9f, 0.7f }, { 0, 0, 0 }, { 0, 0, 0 } }, { true, true, false, false } },
} };

// The position is the value stored in vlKey: the key menu writes the chosen row's index, so G is
// 7. Reordering would change the key that saved settings name.
const std::array<const char*, 12> kNotes { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

} // namespace vorn::ui
