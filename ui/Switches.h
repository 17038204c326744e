#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The switch controls laid over the pages' hardware art: bat levers, footswitches, press
    pads and three-way levers. Each draws only its moving part, in the component's local design
    units, and reads time through UiClock. Message thread only. */
namespace vorn::ui
{

/** The cached lever sprites (256 x 256), decoded once per process; null when missing. */
juce::Image& toggleSprite (bool up);
juce::Image& toggleSpriteTight (bool up);
juce::Image& toggleSpriteMid();

/** Side of the square a lever of `size` is drawn into (48.58 units for size 1). */
float leverSide (float size) noexcept;

/** One sprite drawn by a lever crossfade: which frame of the pair and at what opacity. */
struct LeverLayer
{
    int frame = 0;          // 0 the first frame of the pair, 1 the second
    float opacity = 0.0f;   // 0 means not drawn
};

/** The two-sprite crossfade at lever position p (0 down .. 1 up): the base sprite at full
    opacity (up from 0.5) and, over it, the other one at min(2 min(p, 1 - p), 1) when above
    0.001. For a bat lever frame 1 is the up sprite. */
std::pair<LeverLayer, LeverLayer> leverCrossfade (float p) noexcept;

/** The one ortho sprite shown at lever position p: 0 down, 1 middle, 2 up. */
int orthoFrame (float p) noexcept;

/** The three-way lever at position p (1 up, 0.5 middle, 0 down): the frame pair (0 = down and
    middle, 1 = middle and up) and its crossfade. */
struct ThreeWayFrames
{
    int pair = 0;
    std::pair<LeverLayer, LeverLayer> layers;
};
ThreeWayFrames threeWayFrames (float position) noexcept;

/** Radii of the LED ring around a lever of scale s (= size x 13). */
struct LedRingRadii
{
    float inner, outer, bezel, defaultGlow;
};
LedRingRadii ledRingRadii (float s) noexcept;

/** One pass of the amber indicator LED ring: the glow disc under the lever, or the bezel, LED
    and highlights over its base. level 0..1. */
void drawToggleLedRing (juce::Graphics& g, juce::Point<float> centre, float s, float level, bool glowPass,
                        float glowRadius);

/** The three-position lever, crossfading between neighbouring frames. */
void drawThreeWay (juce::Graphics& g, juce::Point<float> centre, float size, float position);

/** Moves x towards t by at most d. */
float moveTowards (float x, float t, float d) noexcept;

//==============================================================================
/** A two-position bat lever bound to a bool parameter by the page framework, with an optional
    indicator LED ring. A throw eases over 90 ms. */
class BatToggle : public juce::Button, public juce::Timer
{
public:
    /** `leverCentre` in the parent's coordinates; `upValue` is the toggle state that puts the
        lever up. */
    BatToggle (juce::Point<float> leverCentre, float size, bool upValue);
    ~BatToggle() override;

    /** Shows the LED (lit while the toggle is on) and grows the component to hold its glow;
        clicks keep to the bounds the toggle had before. glowRadius 0, or above the largest
        glow, asks for the largest. The flags are accepted for callers; the LED always follows
        the toggle. */
    void setIndicatorLed (bool ledOnWanted, bool litWhenOn, float glowRadius);

    /** The largest glow radius for the current size (28.07 for size 1). */
    float largestGlow() const noexcept;

    bool hitTest (int x, int y) override;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void buttonStateChanged() override;
    void timerCallback() override;

    bool ortho = false;                  // three ortho sprites instead of the crossfade
    juce::Point<float> lever;            // lever centre, parent coordinates
    float size = 1.0f;
    bool upValue = true;
    float position = -1.0f;              // drawn position, 0 down .. 1 up; < 0 not drawn yet
    double lastMs = 0.0;
    bool ledOn = false;
    bool ledLitWhenOn = true;
    bool ledAlwaysLit = false;
    float glowRadius = 0.0f;
    juce::Rectangle<int> baseBounds;     // parent coordinates; the click area while ledOn

private:
    float target() const noexcept { return getToggleState() == upValue ? 1.0f : 0.0f; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatToggle)
};

//==============================================================================
/** A round, transparent footswitch overlay: pressed look while held, fading over 90 ms. */
class StompSwitch : public juce::Button, public juce::Timer
{
public:
    explicit StompSwitch (float radius);
    ~StompSwitch() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void buttonStateChanged() override;
    void timerCallback() override;

    float radius = 0.0f;
    float flash = 0.0f;
    double lastMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StompSwitch)
};

//==============================================================================
/** A rounded, transparent momentary pad: the pressed look holds at least 110 ms and fades in
    and out over 60 ms; `isLit` may keep it lit. It is stepped every 33 ms for its whole life,
    by one clock that steps every pad at once (a window holds dozens of them, and a timer each
    would wake the message thread dozens of times more). Message thread only. */
class PressButton : public juce::Button
{
public:
    PressButton (std::function<bool()> isLitFn, float cornerSize);
    ~PressButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void buttonStateChanged() override;
    /** One step of the light, as the shared clock takes it. */
    void timerCallback();
    /** Joins the shared clock (every pad does when it is made), or leaves it: a stopped pad keeps
        its light as it is. */
    void startTimer();
    void stopTimer();
    bool isTimerRunning() const;
    /** A window whose 33 ms tick steps every pad (stepAll) starts and ends that here; while any
        window does, the shared clock's own timer rests. */
    static void driveFromWindowTick (bool start);
    static void stepAll();

    std::function<bool()> isLit;
    float corner = 0.0f;
    float lit = 0.0f;
    double lastMs = 0.0;
    double holdUntilMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PressButton)
};

//==============================================================================
/** A three-position lever bound to a choice parameter: a click on its upper half moves it up
    one position, on its lower half down one, as one complete host gesture. Carries the
    parameter's id as its "pid" property. */
class ThreeWayToggle : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    ThreeWayToggle (juce::RangedAudioParameter& parameter, juce::Point<float> centrePoint, float leverSize);
    ~ThreeWayToggle() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::function<void()> onChange;
    juce::ParameterAttachment attachment;
    juce::Point<float> centre;           // parent coordinates
    float size = 0.54f;
    float position = -1.0f;              // 1 up, 0.5 middle, 0 down; < 0 not drawn yet
    int index = 0;                       // 0 up, 1 middle, 2 down
    double lastMs = 0.0;

private:
    void valueChanged (float plain);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreeWayToggle)
};

//==============================================================================
/** The three-way lever over a value its owner keeps: clicks only report the wanted value. */
class ThreeWayChoiceToggle : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    ThreeWayChoiceToggle (juce::Point<float> centrePoint, float leverSize);
    ~ThreeWayChoiceToggle() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::function<void (int)> onChoose;
    juce::Point<float> centre;
    float size = 0.54f;
    float position = -1.0f;
    int value = 0;                       // 0 up, 1 middle, 2 down
    double lastMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreeWayChoiceToggle)
};

} // namespace vorn::ui
