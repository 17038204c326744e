// The photographed sprite knobs on the board: view and bounds of a page knob.
#include "ui/pages/prefx/SpriteKnobs.h"

#include "ui/KnobSprites.h"
#include "ui/pages/prefx/BoardGeometry.h"

namespace vorn::ui
{

using namespace prefxpage;

// Marks the slider as a sprite knob through its properties, then resizes it around an unchanged
// visual centre. That centre is read from the old position and offsets before the bounds change,
// and the offsets are rewritten to match the new corner.
void useVuduri (juce::Slider& slider, float knobX, float centreX, float spread, float capRadius)
{
    // A spread of 1 or less takes the middle view and avoids dividing by zero. Knobs right of the
    // centre get negative views.
    const int pov = spread <= 1.0f ? 0 : juce::jlimit (-2, 2, na (-2.4f * (knobX - centreX) / spread));
    auto& props = slider.getProperties();
    props.set ("knurl", true);
    props.set ("sprite", true);
    props.set ("knobPov", pov);
    props.set ("ringPad", 6.0);
    if (capRadius > 0.0f)
        props.set ("capR", (double) capRadius);
    for (auto* name : { "ringR", "ringOffX", "ringOffY", "barrelR" })
        props.remove (name);

    const float s = vuduri::scaleFor (slider, vuduri::kView[pov + 2]);
    if (s <= 0.0f)
        return;
    const juce::Point<float> c ((float) slider.getX() + (float) (double) props.getWithDefault ("cOffX", 0.0),
                                (float) slider.getY() + (float) (double) props.getWithDefault ("cOffY", 0.0));
    // Rounding outwards keeps the whole frame inside: with c.x = 100 and s = 0.1, left is 71 and w
    // is 129 - 71 = 58.
    const int left = (int) std::floor (c.x - 282.0f * s), top = (int) std::floor (c.y - 282.77f * s);
    int w = (int) std::ceil (c.x + 282.0f * s) - left, h = (int) std::ceil (c.y + 281.23f * s) - top;
    if (w < 2) w = 1;
    if (h < 2) h = 1;
    slider.setBounds (left, top, w, h);
    props.set ("cOffX", (double) (c.x - (float) left));
    props.set ("cOffY", (double) (c.y - (float) top));
}

} // namespace vorn::ui
