#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** What the dual rig's side-by-side view draws over the canvas: each half framed and labelled
    in the colour of its chain's amp model, and a glowing divider between the halves. Canvas
    design coordinates (1280 wide); message thread only. */
class DualFramePainter
{
public:
    /** The amp model's colour; the raw "ampModel" value is truncated and clamped to 0..4. */
    static juce::Colour ampColour (float rawAmpModel);

    /** c lightened 20 % toward white (each of red, green, blue: 255 - 0.8 x (255 - channel),
        truncated), alpha kept. */
    static juce::Colour labelColour (juce::Colour c);

    /** "AMP A  ·  RIVAVOVORA": the chain's letter and its amp model's name in capitals. */
    static juce::String labelText (bool isB, float rawAmpModel);

    /** Draws the frames, dots, labels and divider when the dual rig is on, the page is one of the
        three doubled pages (0..2) and the view shows both halves (viewMode 1); else nothing.
        modelA and modelB are the raw "ampModel" values of chains A and B. */
    static void paint (juce::Graphics& g, bool dualActive, int currentPage, int viewMode, float modelA,
                       float modelB);
};

} // namespace vorn::ui
