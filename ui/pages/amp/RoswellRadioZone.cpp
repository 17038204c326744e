// The hidden touch zone of the third private capture skin, which tunes the radio texture.
#include "RoswellRadioZone.h"

#include "AmpFaceArt.h"
#include "ui/UiClock.h"

namespace vorn::ui
{

namespace
{
// The three shapes painted on the skin's face, in zone units (the zone's top-left corner is the
// origin).
constexpr float kRadioShape1[][2] { { 15.0f, 10.2f }, { 9.2f, 15.8f },  { 6.2f, 30.2f },   { 8.5f, 30.5f },   { 17.2f, 73.2f },
                                    { 27.2f, 146.0f }, { 31.0f, 155.0f }, { 40.5f, 155.0f }, { 46.8f, 150.8f }, { 49.0f, 142.5f },
                                    { 40.8f, 33.0f },  { 42.5f, 31.0f },  { 36.2f, 14.5f },  { 28.0f, 9.8f },   { 27.8f, 7.8f } };
constexpr float kRadioShape2[][2] { { 80.2f, 5.0f },   { 72.2f, 8.0f },   { 65.5f, 14.8f },  { 62.8f, 20.5f },  { 61.2f, 34.8f },
                                    { 63.8f, 67.0f },  { 69.0f, 96.8f },  { 69.5f, 149.8f }, { 71.8f, 157.8f }, { 73.5f, 157.8f },
                                    { 77.2f, 163.2f }, { 83.2f, 165.0f }, { 88.5f, 163.2f }, { 94.0f, 157.8f }, { 96.2f, 148.2f },
                                    { 96.0f, 85.8f },  { 99.0f, 33.8f },  { 95.0f, 15.8f },  { 86.8f, 7.8f } };
constexpr float kRadioShape3[][2] { { 161.5f, 0.0f },   { 129.8f, 7.8f },   { 129.8f, 2.5f },   { 135.0f, 6.8f },   { 135.0f, 11.0f },
                                    { 129.5f, 13.5f },  { 125.2f, 18.5f },  { 120.5f, 39.0f },  { 116.5f, 41.8f },  { 119.5f, 44.5f },
                                    { 112.2f, 116.0f }, { 112.0f, 139.2f }, { 114.8f, 154.0f }, { 116.8f, 157.0f }, { 122.8f, 158.8f },
                                    { 131.5f, 156.8f }, { 135.0f, 153.0f }, { 138.0f, 144.8f }, { 142.5f, 94.8f },  { 154.2f, 36.2f },
                                    { 154.2f, 21.8f },  { 159.0f, 21.5f },  { 165.8f, 29.0f },  { 165.8f, 4.2f },   { 163.8f, 4.2f } };

// N is deduced from the table, so points can be added or removed without keeping a count. The
// first point starts the outline, so a table needs at least one.
template <size_t N>
juce::Path radioShape (const float (&points)[N][2])
{
    juce::Path path;
    path.startNewSubPath (points[0][0], points[0][1]);
    for (size_t i = 1; i < N; ++i)
        path.lineTo (points[i][0], points[i][1]);
    // Joins the last point back to the first, so the tables need not repeat it.
    path.closeSubPath();
    return path;
}
} // namespace

// The outlines are used unscaled by insideShapes, so the zone's bounds must be in the same units:
// the points reach 165.8 across and 165 down. The zone keeps only a pointer to the radio block,
// which must outlive it.
RoswellRadioZone::RoswellRadioZone (dsp::RadioEgg& radioBlock) : radio (&radioBlock)
{
    shapes[0] = radioShape (kRadioShape1);
    shapes[1] = radioShape (kRadioShape2);
    shapes[2] = radioShape (kRadioShape3);
}

RoswellRadioZone::~RoswellRadioZone()
{
    radio->active.exchange (false);
    stopTimer();
}

bool RoswellRadioZone::insideShapes (juce::Point<float> p) const
{
    for (const auto& shape : shapes)
        if (shape.contains (p))
            return true;
    return false;
}

bool RoswellRadioZone::hitTest (int x, int y)
{
    return insideShapes ({ (float) x, (float) y });
}

// The opacity is 0.15 times the level, so a level of 0.5 paints at 7.5 percent. Below a level of
// about 0.007 nothing is drawn.
void RoswellRadioZone::paint (juce::Graphics& g)
{
    const float a = 0.15f * radio->level.load();
    if (a > 0.001f)
    {
        g.setOpacity (a);
        drawPartHiDpi (g, glow[0], glow[1], getLocalBounds().toFloat());
    }
}

// Reached from mouse up, mouse exit, hiding and a drag that leaves the shapes, often more than one
// for the same gesture; running it again only restarts the fade timer.
void RoswellRadioZone::release()
{
    pressed = false;
    lastTimeMs = -1.0;
    radio->active.exchange (false);
    repaint();
    startTimer (kFadeTimerMs);
}

void RoswellRadioZone::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    // A negative time marks the first sample, so a new press starts at speed 0 instead of
    // measuring from the last drag.
    lastTimeMs = -1.0;
    lastPos = 0.0f;
    tune (e);
    startTimer (kHeldTimerMs);
}

void RoswellRadioZone::mouseDrag (const juce::MouseEvent& e) { tune (e); }
void RoswellRadioZone::mouseUp (const juce::MouseEvent&) { release(); }
void RoswellRadioZone::mouseExit (const juce::MouseEvent&) { release(); }

void RoswellRadioZone::visibilityChanged()
{
    if (! isShowing())
        release();
}

void RoswellRadioZone::tune (const juce::MouseEvent& e)
{
    // Leaving the shapes clears pressed, so dragging back in stays silent until the next press.
    if (! pressed || ! insideShapes (e.position))
        return release();

    const double now = UiClock::nowMs();
    // Component y grows downwards, so it is turned over: in a zone 200 high, y 50 gives 0.75.
    const float pos = juce::jlimit (0.0f, 1.0f, 1.0f - e.position.y / (float) getHeight());
    // Dial units per second; two samples in the same millisecond count as one millisecond apart.
    const float speed = lastTimeMs < 0.0 ? 0.0f
                                         : std::abs (pos - lastPos) / (float) juce::jmax ((now - lastTimeMs) * 0.001, 0.001);
    lastTimeMs = now;
    lastPos = pos;
    radio->position.exchange (juce::jmax (0.0f, pos));
    // Moving from 0.40 to 0.45 in 25 ms is a speed of 2. The cap matters for samples close
    // together: a step of 0.03 within one millisecond would be 30 and is stored as 20.
    radio->speed.exchange (speed < 0.0f ? 0.0f : juce::jmin (20.0f, speed));
    // Stored last, so an audio block that sees active also finds this sample's dial.
    radio->active.exchange (true);
    repaint();
}

// visibilityChanged reports only the zone's own flag, so a parent hidden during a drag is caught
// here. The timer runs on while the zone is held, even at level 0, and afterwards until the level
// falls below 0.001.
void RoswellRadioZone::timerCallback()
{
    if (! isShowing())
    {
        radio->active.exchange (false);
        pressed = false;
    }
    repaint();
    if (! pressed && radio->level.load() < 0.001f)
        stopTimer();
}

} // namespace vorn::ui
