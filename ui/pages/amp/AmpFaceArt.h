// The amp faces' art: images at the display's density, the power jewels and the bright LEDs.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vorn::ui
{

/** Draws the 2x image where the display has more than one physical pixel per unit (and the 2x
    image exists), else the 1x image, stretched into `dest`. */
void drawPartHiDpi (juce::Graphics& g, const juce::Image& img1x, const juce::Image& img2x, juce::Rectangle<float> dest);

/** The DOZO power jewel, lit or dark, centred on `centre` (the DOZO and RIZUVIRUR faces). */
void drawDozoPowerJewel (juce::Graphics& g, juce::Point<float> centre, bool on);

namespace ampui
{
/** Physical pixels per drawing unit of the context `g` draws into. */
float physicalScale (juce::Graphics& g);

/** An embedded image, decoded through the image cache; empty when the resource is missing. */
juce::Image decodeResource (const juce::String& name);

/** The power jewel of face 0..3 (VADUDA, DOZO, RIVAVOVORA, CAPTURE) at its place on the face,
    lit or dark. */
void drawFaceJewel (juce::Graphics& g, int faceIndex, bool on);

/** One bright LED: bezel, glow when lit, lens and specular dot. */
void drawBrightLed (juce::Graphics& g, juce::Point<float> c, bool lit, juce::Colour glow, juce::Colour innerLit,
                    juce::Colour outerLit, juce::Colour innerUnlit, juce::Colour outerUnlit);
} // namespace ampui

} // namespace vorn::ui
