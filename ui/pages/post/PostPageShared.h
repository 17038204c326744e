// Names and small drawing helpers that the POST FX page's parts share: colours, help texts, rounding and lamps.
#pragma once

#include "ui/Art.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vorn::ui::postpage
{

// Colours of the rack drawing.
inline const juce::Colour kVeil { 0x73000000 };
inline const juce::Colour kLabelGrey { 0xffd8d6d0 };
inline const juce::Colour kLcdFace { 0xff070604 };

inline const juce::String kTimeLabHelp ("TIME LAB (delay): repeats what you play, like an echo. Set the gap between repeats, "
                                        "how many repeats you hear and how loud they are.");
inline const juce::String kSpaceLabHelp ("DUZOZ UDU (reverb): puts your guitar in a room, hall or plate so it sounds like a "
                                         "real space. DECAY sets how long it rings; the mix sets how much of the room you hear.");
inline const juce::String kRorevIriHelp ("ROREVIRI (harmonizer): adds up to four harmony notes that follow what you play, in "
                                         "the key and scale you pick.");
inline const juce::String kFreezeHelp (
    "FREEZE: holds the reverb that's ringing right now, forever, so you can keep playing over it (your new notes stay "
    "dry and clear). Click = latch (click again and it fades out with DECAY). Press and hold = momentary (frozen only "
    "while held). Right-click: MIDI learn.");

/** Halves to even: the rounding of text box positions and of the read-outs' whole numbers. */
inline int evenRound (double v) { return (int) std::nearbyint (v); }

/** A lamp picture stretched into the square of side d x 128 / 62 around c; a missing picture is skipped. */
inline void lamp (juce::Graphics& g, juce::Point<float> c, float d, bool lit, const char* onName, const char* offName)
{
    const auto& image = art::img (lit ? onName : offName);
    if (image.isNull())
        return;
    const float side = d * 128.0f / 62.0f;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, juce::Rectangle<float> (c.x - side / 2.0f, c.y - side / 2.0f, side, side),
                 juce::RectanglePlacement::stretchToFit);
}

} // namespace vorn::ui::postpage
