// The check that no lamp or glow of a button's body lies under the letters of its caption, for the
// window test and the gallery test. The body and the caption are painted apart by the button's own
// look; a body pixel under caption ink that matches no body pixel beside the caption, on its row or
// the rows next to it, is a lamp showing through the text.

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

namespace button_lamps
{
/** The face and the caption of a button as its look paints them, apart, at a display scale. */
struct ButtonLayers
{
    juce::Image face, caption;
};

inline ButtonLayers paintLayers (juce::TextButton& button, float scale)
{
    const int w = juce::roundToInt ((float) button.getWidth() * scale), h = juce::roundToInt ((float) button.getHeight() * scale);
    ButtonLayers layers { juce::Image (juce::Image::ARGB, w, h, true), juce::Image (juce::Image::ARGB, w, h, true) };
    auto& look = button.getLookAndFeel();
    {
        // The body over an opaque ground, so that a see-through part of it reads as that ground.
        juce::Graphics g (layers.face);
        g.fillAll (juce::Colour (0xff161618));
        g.addTransform (juce::AffineTransform::scale (scale));
        look.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), false, false);
    }
    {
        juce::Graphics g (layers.caption);
        g.addTransform (juce::AffineTransform::scale (scale));
        look.drawButtonText (g, button, false, false);
    }
    return layers;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

/** What a lamp under the caption leaves behind. */
struct LampUnderCaption
{
    bool captionInked = false;
    int pixels = 0;              // caption ink over a body pixel unlike the face beside the caption
    juce::Point<int> first;      // the first of them, in image pixels
};

/** A caption pixel counts as ink from half cover. The body beside the caption is every body pixel
    left and right of the ink's bounds on the same row or the rows above and below (a frame line
    under the letters curves away at the ends). The pill's rounded ends, half its height from either
    side, hold the frame's own curves and are not searched. A raised or lit face varies along a row
    by a few steps of a channel; the dark lamp of a raised body stood some 60 apart from it, a lit
    lamp far more. */
inline LampUnderCaption findLampUnderCaption (const ButtonLayers& layers)
{
    constexpr int tolerance = 24;
    const juce::Image::BitmapData face (layers.face, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData caption (layers.caption, juce::Image::BitmapData::readOnly);
    const auto inked = [&caption] (int x, int y) { return caption.getPixelColour (x, y).getAlpha() >= 128; };

    LampUnderCaption found;
    int left = caption.width, right = -1;
    for (int y = 0; y < caption.height; ++y)
        for (int x = 0; x < caption.width; ++x)
            if (inked (x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    if (right < 0)
        return found;
    found.captionInked = true;
    const int end = face.height / 2;
    for (int y = 0; y < caption.height; ++y)
    {
        const auto likeFaceBeside = [&] (juce::Colour under) {
            for (int row = juce::jmax (0, y - 1); row <= juce::jmin (face.height - 1, y + 1); ++row)
            {
                for (int x = 0; x < left; ++x)
                    if (channelDistance (under, face.getPixelColour (x, row)) <= tolerance)
                        return true;
                for (int x = right + 1; x < face.width; ++x)
                    if (channelDistance (under, face.getPixelColour (x, row)) <= tolerance)
                        return true;
            }
            return false;
        };
        for (int x = juce::jmax (left, end); x <= juce::jmin (right, face.width - 1 - end); ++x)
            if (inked (x, y) && ! likeFaceBeside (face.getPixelColour (x, y)) && found.pixels++ == 0)
                found.first = { x, y };
    }
    return found;
}

inline void forEachTextButton (juce::Component& root, const std::function<void (juce::TextButton&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            visit (*button);
        forEachTextButton (*child, visit);
    }
}

/** Every text button of a component, lit and unlit, at both display scales: no lamp under its caption. */
inline void expectNoLampUnderCaptions (juce::Component& root, const juce::String& place, std::set<juce::String>& checked)
{
    forEachTextButton (root, [&] (juce::TextButton& button) {
        const auto& props = button.getProperties();
        if (button.getButtonText().trim().isEmpty() || button.getWidth() <= 0 || button.getHeight() <= 0
            || (bool) props.getWithDefault ("invisible", false) || (int) props.getWithDefault ("tri", 0) != 0)
            return;
        checked.insert (button.getButtonText());
        const bool wasOn = button.getToggleState();
        for (const bool on : { true, false })
        {
            button.setToggleState (on, juce::dontSendNotification);
            for (const float scale : { 1.0f, 2.0f })
            {
                const auto lamp = findLampUnderCaption (paintLayers (button, scale));
                const auto where = "\"" + button.getButtonText() + "\" on " + place + " at "
                                   + button.getBoundsInParent().toString() + ", " + (on ? "lit" : "unlit") + " at "
                                   + juce::String (scale) + "x";
                EXPECT_TRUE (lamp.captionInked) << where << ": no caption ink";
                EXPECT_EQ (lamp.pixels, 0) << where << ": lamp under the caption, first at " << lamp.first.toString();
            }
        }
        button.setToggleState (wasOn, juce::dontSendNotification);
    });
}
} // namespace button_lamps
