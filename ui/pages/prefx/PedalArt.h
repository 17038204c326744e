// Pedal art preparation: cut-outs, baked knobs painted away, the CEPHEID lever, the prepared photographs.
#pragma once

#include "ui/ArtGeometry.h"

#include <juce_graphics/juce_graphics.h>

namespace vorn::ui
{

/** Cuts a pedal photographed on a dark ground out of it, with a soft edge and a drop shadow.
    Returns a new ARGB image; a null image gives a null image. */
juce::Image pedCutout (const juce::Image& photo);
/** Paints the knobs baked into a photograph away (so live sprite knobs can stand there) and
    repaints one narrow bright pointer streak per knob from the pixels beside it. The cleaned disc
    reaches ringScale knob radii; by default it is filled from the face just outside it along each
    ray, or, with fillAlongRow, from the face just outside it on the same pixel row (for printed
    pointers that run past the rim on a face brushed in rows, where a ray would land on the pointer
    or past the face's edge). */
juce::Image hideBakedKnobSlashes (juce::Image image, const float* knobX, int knobCount, float knobY, float knobR,
                                  float artW, float ringScale = 1.3f, bool fillAlongRow = false);
/** Paints the CEPHEID photograph's own chrome lever away; a copy, the input stays untouched. */
juce::Image eraseCepheidLever (const juce::Image& prepared);

/** A photograph prepared for the board. Preparing is a pure function of the embedded picture,
    so it runs once per process and every page (chain A's, chain B's, each editor opened)
    shares the result. Message thread only. */
juce::Image preparedPhoto (const char* photo, const pedalgeom::Pedal* geom);
/** The slate the board stands on. */
juce::Image boardSlate();

} // namespace vorn::ui
