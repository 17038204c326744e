#pragma once

#include <juce_graphics/juce_graphics.h>

/** Free functions over the embedded PNG art: images by name, nine-slice panels cached per
    physical size, the header band and the microphone sprites. Message thread only. */
namespace vorn::ui::art
{

/** The image embedded as `name` + "_png", decoded once and kept; a null image when there is no
    such resource (looked up again on every call, so nothing stale is remembered). */
juce::Image& img (const char* name);

/** Draws `image` stretched over `area` without distorting its corners: `corner` source pixels
    of each corner land on `cornerSize` caller units (at most half the area). Renders once per
    image, physical size and corner pair. */
void drawNine (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, int corner,
               float cornerSize);

/** The header band: the vertical middle of "strip" scaled to the area's width, then a soft
    top light and bottom shade. */
void strip (juce::Graphics& g, juce::Rectangle<float> area);

/** Microphone sprite "micspr_<k>_<v>": kind limited to 0..8, variant 1 when above 0, else 0. */
juce::Image& micSpr (int kind, int variant);

/** Microphone thumbnail "micthumb_<k>" fitted and centred in the area; kinds outside 0..7 show
    the 8th. */
void micThumb (juce::Graphics& g, juce::Rectangle<float> area, int kind);

/** The source rows of "strip" (an iw x ih image) that `strip` draws into `area`. */
juce::Rectangle<int> stripSource (juce::Rectangle<float> area, int iw, int ih);

/** Renders more than this are dropped at once before the next new one is made. */
constexpr int kNineCacheLimit = 600;

/** The keys of the nine-slice renders held now (identity/WxH/corner/Q), for diagnostics. */
juce::StringArray nineRenderKeys();

} // namespace vorn::ui::art
