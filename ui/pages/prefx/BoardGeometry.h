// The pedal board's design-unit constants and the small geometry helpers its files share.
#pragma once

#include "VornArt.h"
#include "ui/ArtGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vorn::ui::prefxpage
{
using pedalgeom::kPedal;
using pedalgeom::Pedal;

constexpr float kKnobSize = 18.345602f;
constexpr float kCapR = 16.38f;
constexpr float kRowY = 310.6f;
constexpr float kTileW = 198.0f, kTileH = 282.6f, kMagW = 539.0636f;

/** Nearest integer, ties to even: integer bounds made from layout values. */
inline int ni (float v) { return (int) std::nearbyint (v); }
/** Nearest integer, halves away from zero: offsets, lamps and choice indices. */
inline int na (float v) { return (int) std::lround (v); }

inline juce::Rectangle<int> rectOf (float x, float y, float w, float h) { return { ni (x), ni (y), ni (w), ni (h) }; }

inline juce::Image loadImage (const char* resource)
{
    int size = 0;
    const char* data = VornArt::getNamedResource (resource, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

/** An art point of a unit drawn in rect r: 330 x 471 art units upright, 660 x 346 when wider. */
inline juce::Point<float> artPoint (juce::Rectangle<float> r, float a, float b)
{
    const bool wide = r.getHeight() < r.getWidth();
    return { r.getX() + a * r.getWidth() / (wide ? 660.0f : 330.0f), r.getY() + b * r.getHeight() / (wide ? 346.0f : 471.0f) };
}

inline float artScaleX (juce::Rectangle<float> r) { return r.getWidth() / (r.getHeight() < r.getWidth() ? 660.0f : 330.0f); }
inline float artScaleY (juce::Rectangle<float> r) { return r.getHeight() / (r.getHeight() < r.getWidth() ? 346.0f : 471.0f); }

inline float pixelScaleOf (juce::Graphics& g) { return g.getInternalContext().getPhysicalPixelScaleFactor(); }

/** Where a press becomes a drag (units of travel). */
constexpr float kDragThreshold = 6.0f;
} // namespace vorn::ui::prefxpage
