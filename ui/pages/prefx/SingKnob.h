// One row of the DUREVUDAVEV knob table and the table itself.
#pragma once

#include <array>

namespace vorn::ui
{

/** The DUREVUDAVEV knobs: one row per knob, in the order LEVEL, FUZZ, TONE, CIRCUIT, BIAS, TEMP,
    GATE. Centre and crop box are pixels of the whole-pedal photograph; the knob's sprite is the
    crop with its top-left corner at (x0, y0). */
struct SingKnob
{
    const char* id;
    const char* tooltip;
    float cx, cy;
    int x0, y0, x1, y1;
    bool stepped;
};
extern const std::array<SingKnob, 7> kSingKnob;

} // namespace vorn::ui
