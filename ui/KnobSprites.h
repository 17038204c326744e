#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The photographed knobs: film strips of 64 frames, sprite knobs built from shadow, body and
    a separately turned pointer, and the Lanczos resampling that gives the large sprites their
    exact device size. The knob painter of VornLookAndFeel decides which one to call, where
    and how large. Angles are radians, clockwise, 0 straight up. Message thread only. */
namespace vorn::ui
{

/** Resamples image to width x height pixels with a two-lobe Lanczos filter, in premultiplied
    space so transparent edges keep no dark fringe. The source's own size returns the source
    itself. Each entry point keeps its own cache of results, which also holds the source image,
    so a source freed elsewhere can never hand its address to another image; a cache that holds
    more than kMaxSizedImages results is emptied before the next one is made. */
juce::Image render46Sized (const juce::Image& image, int width, int height);
juce::Image vuduriSized (const juce::Image& image, int width, int height);

/** Resampled results a cache holds before it starts again (a long run of window resizing). */
constexpr int kMaxSizedImages = 600;

/** Number of results each resampling cache holds now (for tests). */
int render46CacheSize();
int vuduriCacheSize();

/** The VODURU-mount artwork candidate, VORN_VODURU read once: "a" 1, "b" 2, "c" 3 (any case),
    else 0. */
int voduruCandidate();
int voduruCandidateOf (const char* value);

/** The Vuduri sprite family, VORN_VUDURI read once: exactly "gloss" 1, "knurl" 2, else 0. */
int vuduriVariant();
int vuduriVariantOf (const char* value);

namespace vuduri
{
/** Geometry of one pre-rendered sprite view, in sprite pixels. */
struct View
{
    float cx, cy, capR, skirtR, w, h;
};

/** The five viewing angles, m16, m8, 0, p8, p16; a knob uses row clamp(knobPov, -2, 2) + 2. */
extern const View kView[5];

/** Sprite pixels to design units for this knob: "capR" over the view's cap radius when the
    slider has "capR", else "skirt" over the view's skirt radius; 0 when nothing fits. */
float scaleFor (const juce::Slider& slider, const View& view);
}

/** One frame of the white film-strip knob (86 units square); value 0..1 picks the frame. */
void drawVadudaKnobStrip (juce::Graphics& g, juce::Point<float> centre, float value);

/** One frame of the DOZO film-strip knob (114 units square). */
void drawDozoKnobStrip (juce::Graphics& g, juce::Point<float> centre, float value);

/** The black sprite knob of the given radius, its pointer seen from above at an angle. */
void drawBlackKnobSprite (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

/** The second sprite knob; its pointer turns about a point below the centre. */
void drawCycKnobSprite (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

/** The black knob at radius 23, shadow and body resampled to the exact device size and laid on
    whole device pixels. */
void drawPhoto46 (juce::Graphics& g, juce::Point<float> centre, float angle);

}
