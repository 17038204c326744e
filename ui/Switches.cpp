/*
 * Turns the logical state of a switch into an eased value between 0 and 1 and draws the moving
 * part from it. A state change stamps lastMs and runs a timer; each tick measures the time since
 * lastMs, moves the eased value and repaints, so speed depends on elapsed time and not on tick
 * rate. Pure functions map a lever position to frames, opacities and ring radii, which the drawing
 * helpers then use. Levers and footswitches own their timers and stop them on arrival, while press
 * pads share one clock, stepped by its own timer or by a window's tick.
 */
#include "Switches.h"

#include "VornArt.h"
#include "UiClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::ui
{

namespace
{
// The lever photos are 256 pixels across for a lever 68.5 pixels long; 13 units is the lever
// scale the LED ring is measured in.
constexpr float kLeverScale = 13.0f;
constexpr float kSpritePixels = 256.0f;
constexpr float kSpriteLever = 68.5f;

const juce::Colour kLedAmber { 0xfffaa61cu };

juce::Image decodeLever (const char* data, int size)
{
    // The image cache yields a null image when the data can't be decoded; drawSprite then draws
    // nothing.
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image& orthoSprite (int frame)
{
    // The statics keep a reference to each image, so it stays decoded even when the cache drops
    // its unused entries.
    static juce::Image down = decodeLever (VornArt::toggle_ortho_down_png, VornArt::toggle_ortho_down_pngSize);
    static juce::Image mid = decodeLever (VornArt::toggle_ortho_mid_png, VornArt::toggle_ortho_mid_pngSize);
    static juce::Image up = decodeLever (VornArt::toggle_ortho_up_png, VornArt::toggle_ortho_up_pngSize);
    return frame == 0 ? down : frame == 1 ? mid : up;
}

juce::Rectangle<float> leverSquare (juce::Point<float> centre, float size)
{
    const float D = leverSide (size);
    return juce::Rectangle<float> (D, D).withCentre (centre);
}

void drawSprite (juce::Graphics& g, const juce::Image& sprite, juce::Rectangle<float> square, float opacity)
{
    if (sprite.isNull() || opacity <= 0.0f)
        return;
    // This leaves the context's opacity changed, which is why drawCrossfade sets it back to 1
    // after its layers.
    g.setOpacity (juce::jmin (opacity, 1.0f));
    g.drawImage (sprite, square, juce::RectanglePlacement::stretchToFit);
}

void drawCrossfade (juce::Graphics& g, const juce::Image& first, const juce::Image& second,
                    std::pair<LeverLayer, LeverLayer> layers, juce::Rectangle<float> square)
{
    // Order matters: the first layer is the opaque base and the second is blended over it. The
    // layer's frame number, not its place in the pair, picks the image.
    for (const auto& layer : { layers.first, layers.second })
        drawSprite (g, layer.frame == 0 ? first : second, square, layer.opacity);
    g.setOpacity (1.0f);
}

void drawBatToggle (juce::Graphics& g, juce::Point<float> c, float size, float position)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Levers above size 0.7 use the tight sprites. Both images must come from the same set, as
    // they are laid over each other in one square.
    const bool tight = size > 0.7f;
    auto& down = tight ? toggleSpriteTight (false) : toggleSprite (false);
    auto& up = tight ? toggleSpriteTight (true) : toggleSprite (true);
    drawCrossfade (g, down, up, leverCrossfade (position), leverSquare (c, size));
}

void drawBatToggleOrtho (juce::Graphics& g, juce::Point<float> c, float size, float position)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    drawSprite (g, orthoSprite (orthoFrame (position)), leverSquare (c, size), 1.0f);
}

void strokeArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width,
                juce::PathStrokeType::JointStyle joint, juce::PathStrokeType::EndCapStyle cap)
{
    juce::Path arc;
    // Angles are in radians, clockwise from twelve o'clock. The last argument starts a new
    // sub-path, so no line is drawn to the arc from elsewhere.
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, joint, cap));
}

juce::Path annulus (juce::Point<float> c, float inner, float outer)
{
    juce::Path p;
    p.addEllipse (c.x - outer, c.y - outer, 2.0f * outer, 2.0f * outer);
    p.addEllipse (c.x - inner, c.y - inner, 2.0f * inner, 2.0f * inner);
    // With even-odd filling the area inside both ellipses counts as outside, which leaves the
    // hole. Non-zero winding would fill the whole disc.
    p.setUsingNonZeroWinding (false);
    return p;
}

/** The easing step of a three-position lever: one position in 70 ms. */
float threeWayStep (double dt) noexcept
{
    // Neighbouring positions lie 0.5 apart, hence the half: a 35 ms tick moves the lever 0.25, and
    // a throw across both steps takes 140 ms.
    return (float) (dt / 70.0) * 0.5f;
}
} // namespace

//==============================================================================
juce::Image& toggleSprite (bool up)
{
    static juce::Image upImage = decodeLever (VornArt::toggle_up_png, VornArt::toggle_up_pngSize);
    static juce::Image downImage = decodeLever (VornArt::toggle_down_png, VornArt::toggle_down_pngSize);
    return up ? upImage : downImage;
}

juce::Image& toggleSpriteTight (bool up)
{
    static juce::Image upImage = decodeLever (VornArt::toggle_up_tight_png, VornArt::toggle_up_tight_pngSize);
    static juce::Image downImage = decodeLever (VornArt::toggle_down_tight_png, VornArt::toggle_down_tight_pngSize);
    return up ? upImage : downImage;
}

juce::Image& toggleSpriteMid()
{
    static juce::Image mid = decodeLever (VornArt::toggle_mid_png, VornArt::toggle_mid_pngSize);
    return mid;
}

float leverSide (float size) noexcept
{
    // The sprite is larger than the lever in it, so the square is scaled up until the lever itself
    // has the wanted length: size 0.54 gives a side of about 26.2 units.
    return size * kLeverScale * kSpritePixels / kSpriteLever;
}

std::pair<LeverLayer, LeverLayer> leverCrossfade (float p) noexcept
{
    p = juce::jlimit (0.0f, 1.0f, p);
    const int base = p >= 0.5f ? 1 : 0;
    const float m = 2.0f * juce::jmin (p, 1.0f - p);
    // At p = 0.25 this gives frame 0 at 1.0 and frame 1 at 0.5. At either end the second opacity
    // is 0, so drawSprite skips it and a resting lever costs one image.
    return { { base, 1.0f }, { 1 - base, m > 0.001f ? juce::jmin (m, 1.0f) : 0.0f } };
}

int orthoFrame (float p) noexcept
{
    p = juce::jlimit (0.0f, 1.0f, p);
    if (p >= 0.999f)
        return 2;
    if (p <= 0.001f)
        return 0;
    // The middle sprite covers positions from 0.25 up to 0.75, which is about 45 ms of a 90 ms
    // throw.
    return p < 0.25f ? 0 : p < 0.75f ? 1 : 2;
}

ThreeWayFrames threeWayFrames (float position) noexcept
{
    const float p = juce::jlimit (0.0f, 1.0f, position);
    // Each half of the travel is stretched to a full 0..1 crossfade of its own pair: 0.75 becomes
    // pair 1 at 0.5, and 0.25 becomes pair 0 at 0.5. Exactly 0.5 becomes pair 1 at 0, which draws
    // the middle sprite alone.
    if (p >= 0.5f)
        return { 1, leverCrossfade (2.0f * (p - 0.5f)) };
    return { 0, leverCrossfade (2.0f * p) };
}

LedRingRadii ledRingRadii (float s) noexcept
{
    const float r2 = 1.3f * s;
    // The bezel is at least 0.8 units wide, a floor that applies below s of about 8.9, and the
    // glow reaches at most 10 units past it. For s = 13 the radii are 13.26, 16.9, 18.07 and
    // 28.07.
    const float r3 = r2 + juce::jmax (0.09f * s, 0.8f);
    return { 1.02f * s, r2, r3, r3 + juce::jmin (10.0f, 1.14f * s) };
}

float moveTowards (float x, float t, float d) noexcept
{
    // Clamping to t prevents overshoot and returns t itself on arrival, so callers may test for
    // equality. d must not be negative, or x would move away from t.
    if (x < t)
        return juce::jmin (x + d, t);
    if (x > t)
        return juce::jmax (x - d, t);
    return x;
}

// Called twice per paint, since the lever is drawn between the passes: the glow pass lies under
// it, the other pass over it.
void drawToggleLedRing (juce::Graphics& g, juce::Point<float> c, float s, float level, bool glowPass, float glowRadius)
{
    level = juce::jlimit (0.0f, 1.0f, level);
    const auto radii = ledRingRadii (s);
    const float r1 = radii.inner, r2 = radii.outer, r3 = radii.bezel;

    if (glowPass)
    {
        if (level <= 0.001f)
            return;
        // A radius that doesn't reach past the bezel falls back to the default glow. The next
        // check drops a glow that would show less than half a unit beyond the bezel.
        const float G = glowRadius > r3 ? glowRadius : radii.defaultGlow;
        if (r3 + 0.5f >= G)
            return;
        juce::ColourGradient glow (kLedAmber.withAlpha (0.5f * level), c, kLedAmber.withAlpha (0.0f), c.translated (G, 0.0f),
                                   true);
        // Gradient stops are fractions of the glow radius. For s = 13 and G = 28.07 they fall at
        // about 0.60, the LED's outer edge, and 0.80, halfway from there to the rim. G is larger
        // than r2 here, so both stay below 1.
        glow.addColour (r2 / G, kLedAmber.withAlpha (0.42f * level));
        glow.addColour (((G + r2) / 2.0f) / G, kLedAmber.withAlpha (0.12f * level));
        g.setGradientFill (glow);
        g.fillEllipse (c.x - G, c.y - G, 2.0f * G, 2.0f * G);
        return;
    }

    // Bezel, then its lower rim light.
    g.setColour (juce::Colour (0xff121214u));
    // The bezel starts inside the LED's inner edge and ends outside its outer one, so a dark rim
    // remains on both sides once the LED is painted over it.
    g.fillPath (annulus (c, 0.95f * r1, r3));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
    // From 1.9 to 3.9 radians runs from about 109 to 223 degrees clockwise from the top, that is,
    // through the bottom of the ring.
    strokeArc (g, c, r3 - 0.3f, 1.9f, 3.9f, juce::jmax (0.06f * s, 0.5f), juce::PathStrokeType::mitered,
               juce::PathStrokeType::butt);

    // The LED itself: dark amber when off, hot near-white at its inner edge when lit.
    auto mix = [level] (juce::uint32 off, juce::uint32 on) { return juce::Colour (off).interpolatedWith (juce::Colour (on), level); };
    juce::ColourGradient led (mix (0xff4a3418u, 0xfffff2c0u), c, mix (0xff20160bu, 0xffc4600au), c.translated (r2, 0.0f), true);
    // The gradient is radial from the lever centre, but only the part between r1 and r2 is
    // painted. This stop, at about 0.78, holds the centre colour out to the inner edge, so the
    // visible band starts at its hottest tone.
    led.addColour (r1 / r2, mix (0xff4a3418u, 0xfffff2c0u));
    led.addColour ((r1 + 0.55f * (r2 - r1)) / r2, mix (0xff4a3418u, 0xfffaa61cu));
    g.setGradientFill (led);
    g.fillPath (annulus (c, r1, r2));

    g.setColour (juce::Colours::white.withAlpha (0.2f + 0.25f * level));
    // A highlight on the upper left, from about -89 to -20 degrees. It keeps an alpha of 0.2 with
    // the LED off, and rises to 0.45 at full level.
    strokeArc (g, c, (r1 + r2) / 2.0f, -1.55f, -0.35f, juce::jmax (0.32f * (r2 - r1), 0.45f), juce::PathStrokeType::curved,
               juce::PathStrokeType::rounded);
}

void drawThreeWay (juce::Graphics& g, juce::Point<float> centre, float size, float position)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto frames = threeWayFrames (position);
    // Frame 0 means the lower neighbour and frame 1 the upper one, so both picks must follow the
    // same pair number.
    auto& first = frames.pair == 1 ? toggleSpriteMid() : toggleSprite (false);
    auto& second = frames.pair == 1 ? toggleSprite (true) : toggleSpriteMid();
    drawCrossfade (g, first, second, frames.layers, leverSquare (centre, size));
}

//==============================================================================
BatToggle::BatToggle (juce::Point<float> leverCentre, float leverSize, bool up)
    : juce::Button ("toggle"), lever (leverCentre), size (leverSize), upValue (up)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

BatToggle::~BatToggle()
{
    stopTimer();
}

float BatToggle::largestGlow() const noexcept
{
    return ledRingRadii (size * kLeverScale).defaultGlow;
}

void BatToggle::setIndicatorLed (bool, bool, float radius)
{
    // Only the first call records the bounds. Later calls would otherwise take the already grown
    // bounds as the click area. Give the toggle its place before the first call, because a later
    // move doesn't update baseBounds.
    if (! ledOn)
        baseBounds = getBounds();
    ledOn = true;
    ledLitWhenOn = true;

    const float largest = largestGlow();
    // For size 1 a radius of 20 is kept, while 0 or 40 gives 28.07.
    glowRadius = radius > 0.0f && radius < largest ? radius : largest;

    const auto square = juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (lever);
    // Rounding outwards to whole units keeps the edge of the glow from being clipped by the
    // component.
    const auto glow = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (square.getX()), (int) std::floor (square.getY()),
                                                                 (int) std::ceil (square.getRight()),
                                                                 (int) std::ceil (square.getBottom()));
    if (glow.isEmpty())
        setBounds (baseBounds);
    else if (baseBounds.isEmpty())
        setBounds (glow);
    else
        setBounds (baseBounds.getUnion (glow));
    repaint();
}

bool BatToggle::hitTest (int x, int y)
{
    if (! ledOn)
        return true;
    // x and y are local, baseBounds is in parent coordinates, so the position is added first. A
    // click that lands only on the glow is refused and can reach what lies behind.
    return baseBounds.contains (getPosition() + juce::Point<int> (x, y));
}

void BatToggle::clicked()
{
    // The click may have flipped the toggle state, so the same check runs again to start the
    // throw.
    buttonStateChanged();
}

void BatToggle::buttonStateChanged()
{
    // A lever not yet drawn has position -1 and needs no throw, as its first paint puts it in
    // place. A running timer is left alone: each tick asks for the target afresh, so a reversal in
    // mid-throw simply turns the lever round.
    if (position >= 0.0f && std::abs (position - target()) > 0.001f && ! isTimerRunning())
    {
        // Stamped before the timer starts; otherwise the first tick would count the idle time
        // since the last throw and finish at once.
        lastMs = UiClock::nowMs();
        startTimer (8);
    }
    repaint();
}

void BatToggle::timerCallback()
{
    const double now = UiClock::nowMs();
    const double dt = now - lastMs;
    lastMs = now;
    const float t = target();
    // The full travel of 1 takes 90 ms, so an 8 ms tick moves the lever by about 0.09.
    position = moveTowards (position, t, (float) (dt / 90.0));
    if (std::abs (position - t) < 0.0001f)
    {
        position = t;
        stopTimer();
    }
    repaint();
}

void BatToggle::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // With no throw running, the lever goes straight to its target. This covers the first paint
    // too.
    if (position < 0.0f || ! isTimerRunning())
        position = target();

    // The lever centre is in parent coordinates. Subtracting the component's position keeps the
    // lever in place on the page when setIndicatorLed grows the bounds.
    const auto c = lever - getPosition().toFloat();
    const float s = size * kLeverScale;

    float L = 1.0f;
    if (! ledAlwaysLit)
    {
        // Position measures how far up the lever is, so it is inverted when up means off. With
        // upValue false and the toggle on, position is 0 and L becomes 1. Because L follows the
        // eased position, the LED fades along with the throw.
        L = position;
        if (! upValue)
            L = 1.0f - L;
        if (! ledLitWhenOn)
            L = 1.0f - L;
    }

    if (ledOn)
        drawToggleLedRing (g, c, s, L, true, glowRadius);
    if (ortho)
        drawBatToggleOrtho (g, c, size, position);
    else
        drawBatToggle (g, c, size, position);
    if (ledOn)
        drawToggleLedRing (g, c, s, L, false, glowRadius);

    if (highlighted)
    {
        const float d = 30.0f * size;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (c));
    }
}

//==============================================================================
StompSwitch::StompSwitch (float r) : juce::Button ("stomp"), radius (r)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

StompSwitch::~StompSwitch()
{
    stopTimer();
}

void StompSwitch::buttonStateChanged()
{
    // A press lights the switch fully at once; only the release fades. Hover changes also come
    // through here and start the timer, but with flash at 0 the first tick stops it again.
    if (getState() == juce::Button::buttonDown)
        flash = 1.0f;
    lastMs = UiClock::nowMs();
    if (! isTimerRunning())
        startTimer (16);
    repaint();
}

void StompSwitch::timerCallback()
{
    const double now = UiClock::nowMs();
    // While the switch is held, flash stays at 1 and the timer runs on. lastMs still advances
    // below, so the fade counts from the release: 45 ms later flash is about 0.5.
    if (getState() != juce::Button::buttonDown)
    {
        flash -= (float) ((now - lastMs) / 90.0);
        if (flash <= 0.0f)
        {
            flash = 0.0f;
            stopTimer();
        }
    }
    lastMs = now;
    repaint();
}

void StompSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Point<float> c ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    const float R = radius;
    // The held state overrides flash, so the pressed look doesn't depend on a tick. The faint
    // hover disc is shown only when no pressed look remains.
    const float e = down ? 1.0f : flash;
    if (! down && highlighted && e <= 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillEllipse (c.x - R, c.y - R, 2.0f * R, 2.0f * R);
    }
    if (e <= 0.0f)
        return;

    // Pressed in: a shadow falling from the upper left, a dark rim and a light edge below right.
    const float r = 0.86f * R;
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f * e), c + juce::Point<float> (-0.6f, -0.6f) * r,
                                             juce::Colours::black.withAlpha (0.12f * e), c + juce::Point<float> (0.4f, 0.5f) * r,
                                             false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colours::black.withAlpha (0.45f * e));
    g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 2.2f);
    g.setColour (juce::Colours::white.withAlpha (0.18f * e));
    g.drawEllipse (c.x - 0.98f * r + 1.2f, c.y - 0.98f * r + 1.6f, 1.96f * r, 1.96f * r, 0.8f);
}

//==============================================================================
namespace
{
/** The one 33 ms timer that steps every running press pad. */
class PadClock : private juce::Timer
{
public:
    static PadClock& get()
    {
        static auto* clock = new PadClock();   // never destroyed: it stops once no pad runs
        return *clock;
    }

    void add (PressButton* pad)
    {
        // A pad listed twice would be stepped twice and outlive no single rule of the list, so a
        // second add does nothing. While a window drives the clock, the pad joins without starting
        // the timer.
        if (std::find (pads.begin(), pads.end(), pad) != pads.end())
            return;
        pads.push_back (pad);
        if (drivers == 0 && ! isTimerRunning())
            startTimer (33);
    }

    void drive (bool start)
    {
        // Counts the driving windows, so the timer rests until the last one ends: with two, the
        // first end leaves 1 and the second leaves 0, which restarts it if pads remain. An
        // unmatched end can't push the count below 0.
        drivers = std::max (0, drivers + (start ? 1 : -1));
        if (drivers > 0)
            stopTimer();
        else if (! pads.empty() && ! isTimerRunning())
            startTimer (33);
    }

    void step() { timerCallback(); }

    void remove (PressButton* pad)
    {
        pads.erase (std::remove (pads.begin(), pads.end(), pad), pads.end());
        // The entry is set to null and not erased, so the index of a stepping loop in progress
        // stays valid and the loop skips the removed pad.
        std::replace (stepping.begin(), stepping.end(), pad, static_cast<PressButton*> (nullptr));
        if (pads.empty())
            stopTimer();
    }

    bool has (const PressButton* pad) const { return std::find (pads.begin(), pads.end(), pad) != pads.end(); }

private:
    void timerCallback() override
    {
        // A pad's owner may remove pads while one steps: those leave `stepping` too.
        stepping = pads;
        for (size_t i = 0; i < stepping.size(); ++i)
            if (auto* pad = stepping[i])
                pad->timerCallback();
        stepping.clear();
    }

    // Plain pointers that own nothing: a pad must leave the clock before it is destroyed, which
    // its destructor sees to.
    std::vector<PressButton*> pads, stepping;
    int drivers = 0;   // windows whose tick steps the pads while the clock's own timer rests
};
} // namespace

PressButton::PressButton (std::function<bool()> isLitFn, float cornerSize)
    : juce::Button ("press"), isLit (std::move (isLitFn)), corner (cornerSize)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Stamped before joining the clock, so the first step measures only the time since
    // construction.
    lastMs = UiClock::nowMs();
    startTimer();
}

PressButton::~PressButton()
{
    // Takes this pad's pointer out of the shared clock, which would otherwise go on calling a
    // destroyed object.
    stopTimer();
}

void PressButton::startTimer()
{
    PadClock::get().add (this);
}

void PressButton::stopTimer()
{
    PadClock::get().remove (this);
}

bool PressButton::isTimerRunning() const
{
    return PadClock::get().has (this);
}

void PressButton::driveFromWindowTick (bool start)
{
    // Each start needs one matching end, or the shared timer stays at rest with no window stepping
    // the pads.
    PadClock::get().drive (start);
}

void PressButton::stepAll()
{
    // Several windows may each call this in the same interval. The pads step by elapsed time, so
    // extra calls don't speed up their fades.
    PadClock::get().step();
}

void PressButton::buttonStateChanged()
{
    // Keeps a short click visible: after a 20 ms press the target stays 1 until 110 ms from the
    // press, long enough for the 60 ms fade-in to finish.
    if (getState() == juce::Button::buttonDown)
        holdUntilMs = UiClock::nowMs() + 110.0;
    repaint();
}

void PressButton::timerCallback()
{
    const double now = UiClock::nowMs();
    const double dt = juce::jmax (0.0, now - lastMs);
    lastMs = now;
    float target = 0.0f;
    // Holding and the minimum time come first, so isLit is asked only when neither applies. A
    // missing isLit counts as unlit.
    if (getState() == juce::Button::buttonDown || now < holdUntilMs)
        target = 1.0f;
    else if (isLit != nullptr && isLit())
        target = 1.0f;

    // A 33 ms step moves the light by 0.55, so a fade takes two steps. The cap lets a long pause
    // finish the fade in one.
    const float next = moveTowards (lit, target, (float) juce::jmin (dt / 60.0, 1.0));
    // Pads are stepped even when idle, so repainting only on a change keeps resting pads free of
    // drawing work.
    if (next != lit)
    {
        lit = next;
        repaint();
    }
}

void PressButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float e = down ? 1.0f : lit;
    // The face is inset by 2 units on each side, and a component smaller than that gets a face of
    // size 0, not a negative one.
    const float w = (float) juce::jmax (getWidth() - 4, 0), h = (float) juce::jmax (getHeight() - 4, 0);
    const juce::Rectangle<float> face (2.0f, 2.0f, w, h);
    if (highlighted && e < 0.5f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (face, corner);
    }
    if (e <= 0.0f)
        return;

    g.setColour (juce::Colours::black.withAlpha (0.28f * e));
    g.fillRoundedRectangle (face, corner);

    // Pressed in: shadow along the top and left inner edges, light along the bottom and right.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path outline;
    outline.addRoundedRectangle (face, corner);
    // The clip hides whatever part of the two strokes below falls outside the face. The saved
    // state restores the old clip on return.
    g.reduceClipRegion (outline);
    g.setColour (juce::Colours::black.withAlpha (0.55f * e));
    // The outline is 3.2 units larger than the face, which pushes its right and bottom sides
    // beyond the clip. Only the top and left shadows remain.
    g.drawRoundedRectangle ({ 2.0f, 2.4f, w + 3.2f, h + 3.2f }, corner, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f * e));
    // Here the top and left sides fall outside the clip, while the right and bottom ones lie just
    // inside the face.
    g.drawRoundedRectangle ({ 1.5f, 1.3f, (float) juce::jmax (getWidth() - 5, 0), (float) juce::jmax (getHeight() - 5, 0) },
                            corner, 1.0f);
}

//==============================================================================
ThreeWayToggle::ThreeWayToggle (juce::RangedAudioParameter& parameter, juce::Point<float> centrePoint, float leverSize)
    : attachment (parameter, [this] (float v) { valueChanged (v); }), centre (centrePoint), size (leverSize)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    getProperties().set ("pid", parameter.paramID);   // right-click MIDI learn finds it
    // Sent from the body, when the members that valueChanged uses are initialised. Position is
    // still below 0, so the lever takes its place without a throw.
    attachment.sendInitialUpdate();
}

ThreeWayToggle::~ThreeWayToggle()
{
    stopTimer();
}

void ThreeWayToggle::valueChanged (float plain)
{
    index = juce::jlimit (0, 2, (int) std::lround (plain));
    if (position < 0.0f)
    {
        // Index counts downwards while position counts upwards: 0, 1 and 2 become 1, 0.5 and 0.
        position = 1.0f - 0.5f * (float) index;
        repaint();
        return;
    }
    // A change during a throw keeps the current position and only gives the next ticks a new
    // target.
    lastMs = UiClock::nowMs();
    startTimer (8);
}

void ThreeWayToggle::paint (juce::Graphics& g)
{
    if (position < 0.0f)
        position = 1.0f - 0.5f * (float) index;
    drawThreeWay (g, centre - getPosition().toFloat(), size, position);
}

void ThreeWayToggle::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    // At the ends the clamp gives back the current index: a click on the upper half at index 0
    // asks for -1, gets 0, and causes neither a gesture nor onChange.
    const int wanted = juce::jlimit (0, 2, e.y < getHeight() / 2 ? index - 1 : index + 1);
    if (wanted == index)
        return;
    // The index isn't set here. It follows from the attachment's callback, so clicks and host
    // changes move the lever by the same path.
    attachment.setValueAsCompleteGesture ((float) wanted);
    if (onChange != nullptr)
        onChange();
}

void ThreeWayToggle::timerCallback()
{
    const double now = UiClock::nowMs();
    const double dt = now - lastMs;
    lastMs = now;
    const float t = 1.0f - 0.5f * (float) index;
    position = moveTowards (position, t, threeWayStep (dt));
    // Exact comparison works because moveTowards returns the target itself on arrival.
    if (position == t)
        stopTimer();
    repaint();
}

//==============================================================================
ThreeWayChoiceToggle::ThreeWayChoiceToggle (juce::Point<float> centrePoint, float leverSize)
    : centre (centrePoint), size (leverSize)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ThreeWayChoiceToggle::~ThreeWayChoiceToggle()
{
    stopTimer();
}

void ThreeWayChoiceToggle::paint (juce::Graphics& g)
{
    // Only the first paint reads the value. Later changes reach the drawing through timerCallback,
    // so an owner that changes the value must also stamp lastMs and start the timer.
    if (position < 0.0f)
        position = 1.0f - 0.5f * (float) value;
    drawThreeWay (g, centre - getPosition().toFloat(), size, position);
}

void ThreeWayChoiceToggle::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const int wanted = juce::jlimit (0, 2, e.y < getHeight() / 2 ? value - 1 : value + 1);
    // The value is left as it is, so an owner may refuse the choice and the lever stays put.
    if (wanted != value && onChoose != nullptr)
        onChoose (wanted);
}

void ThreeWayChoiceToggle::timerCallback()
{
    const double now = UiClock::nowMs();
    const double dt = now - lastMs;
    lastMs = now;
    // The target is read on each tick, so the owner may change the value during a throw.
    const float t = 1.0f - 0.5f * (float) value;
    position = moveTowards (position, t, threeWayStep (dt));
    if (position == t)
        stopTimer();
    repaint();
}

} // namespace vorn::ui
