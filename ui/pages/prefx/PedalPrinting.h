// Legend printing on the pedal photographs: snapped font heights, shared label fits, printed legends.
#pragma once

#include "ui/ArtGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace vorn::ui
{

/** Printing on a pedal photograph: the font height snapped to whole device pixels. */
float pedalFontHeight (float size, float pixelScale);
/** The size and tracking one pedal's knob labels share: tighten to -0.02 first, then shrink to
    9.5, until the widest fits `limit`. */
std::pair<float, float> pedalLabelFit (const juce::StringArray& labels, float limit);
/** Prints one legend onto a photograph drawn in r, anchored at art point (x, y), with a dark
    copy one unit lower as the shadow of the print. */
void pedalPrint (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, float x, float y, float size,
                 float tracking, juce::Colour colour, juce::Justification just, bool optical);
/** A pedal's knob labels, one size and tracking for all, and its name line. */
void pedalPrintStd (juce::Graphics& g, juce::Rectangle<float> r, const pedalgeom::Pedal& p, const juce::StringArray& labels,
                    const juce::String& name);

} // namespace vorn::ui
