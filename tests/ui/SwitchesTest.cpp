// The switch controls: lever geometry and sprite choice, the easings on the stepped interface
// clock, the LED's grown bounds that do not take clicks, and the three-way lever's clicks as
// complete host gestures.

#include "support/UiEvents.h"
#include "ui/Switches.h"
#include "ui/UiClock.h"

#include <gtest/gtest.h>

namespace switches_test
{
using namespace vorn::ui;

namespace
{
/** Counts the host gestures and value changes a parameter sees. */
struct Watch : juce::AudioProcessorParameter::Listener
{
    juce::AudioProcessorParameter& watched;
    int changes = 0, gestureStarts = 0, gestureEnds = 0;
    explicit Watch (juce::AudioProcessorParameter& p) : watched (p) { watched.addListener (this); }
    ~Watch() override { watched.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }
};

void stepAndTick (const UiClock::Stepped& clock, juce::Timer& timer, double ms)
{
    clock.step (ms);
    timer.timerCallback();
}

void stepAndTick (const UiClock::Stepped& clock, PressButton& pad, double ms)
{
    clock.step (ms);
    pad.timerCallback();
}
} // namespace

TEST (Switches, LeverAndLedGeometry)
{
    EXPECT_NEAR (leverSide (1.0f), 48.58f, 0.005f);
    const auto r = ledRingRadii (13.0f);
    EXPECT_NEAR (r.inner, 13.26f, 1e-4f);
    EXPECT_NEAR (r.outer, 16.9f, 1e-4f);
    EXPECT_NEAR (r.bezel, 18.07f, 1e-4f);
    EXPECT_NEAR (r.defaultGlow, 28.07f, 1e-4f);
    EXPECT_NEAR (ledRingRadii (2.0f).bezel, 2.6f + 0.8f, 1e-5f);   // the bezel is never thinner than 0.8
}

TEST (Switches, CrossfadeOrthoAndThreeWayFrames)
{
    const struct { float p; int base; float other; } fades[] = {
        { 0.0f, 0, 0.0f }, { 0.25f, 0, 0.5f }, { 0.4999f, 0, 0.9998f }, { 0.5f, 1, 1.0f },
        { 0.75f, 1, 0.5f }, { 0.9996f, 1, 0.0f }, { 1.0f, 1, 0.0f }, { -3.0f, 0, 0.0f },
    };
    for (const auto& c : fades)
    {
        const auto [base, other] = leverCrossfade (c.p);
        EXPECT_EQ (base.frame, c.base) << c.p;
        EXPECT_EQ (base.opacity, 1.0f) << c.p;
        EXPECT_EQ (other.frame, 1 - c.base) << c.p;
        EXPECT_NEAR (other.opacity, c.other, 1e-4f) << c.p;
    }

    const struct { float p; int frame; } ortho[] = {
        { 0.0f, 0 }, { 0.001f, 0 }, { 0.2499f, 0 }, { 0.25f, 1 }, { 0.7499f, 1 }, { 0.75f, 2 }, { 0.999f, 2 }, { 1.0f, 2 },
    };
    for (const auto& c : ortho)
        EXPECT_EQ (orthoFrame (c.p), c.frame) << c.p;

    // 1 up; 0.75 up and middle equally; 0.5 middle; 0.25 middle and down; 0 down.
    const struct { float p; int pair, base; float other; } three[] = {
        { 1.0f, 1, 1, 0.0f }, { 0.75f, 1, 1, 1.0f }, { 0.5f, 1, 0, 0.0f }, { 0.25f, 0, 1, 1.0f }, { 0.0f, 0, 0, 0.0f },
    };
    for (const auto& c : three)
    {
        const auto f = threeWayFrames (c.p);
        EXPECT_EQ (f.pair, c.pair) << c.p;
        EXPECT_EQ (f.layers.first.frame, c.base) << c.p;
        EXPECT_NEAR (f.layers.second.opacity, c.other, 1e-5f) << c.p;
    }
}

TEST (Switches, BatToggleFirstPaintPlacesThenThrowsIn90Ms)
{
    UiClock::Stepped clock;
    for (const bool upValue : { true, false })
    {
        BatToggle toggle ({ 50.0f, 50.0f }, 1.0f, upValue);
        toggle.setBounds (26, 26, 48, 48);
        toggle.setToggleState (true, juce::dontSendNotification);
        testui::paintOf (toggle);
        EXPECT_EQ (toggle.position, upValue ? 1.0f : 0.0f);   // placed, not animated
        EXPECT_FALSE (toggle.isTimerRunning());

        toggle.setToggleState (false, juce::sendNotificationSync);
        EXPECT_TRUE (toggle.isTimerRunning());
        stepAndTick (clock, toggle, 45.0);
        EXPECT_NEAR (toggle.position, 0.5f, 1e-4f);   // mid-throw: both sprites fully drawn
        stepAndTick (clock, toggle, 44.0);
        EXPECT_NEAR (toggle.position, upValue ? 1.0f / 90.0f : 1.0f - 1.0f / 90.0f, 1e-4f);
        stepAndTick (clock, toggle, 1.0);
        EXPECT_EQ (toggle.position, upValue ? 0.0f : 1.0f);
        EXPECT_FALSE (toggle.isTimerRunning());
    }
}

TEST (Switches, LedGlowGrowsTheBoundsButNotTheClickArea)
{
    const struct { float asked, used; } glows[] = { { 0.0f, 28.07f }, { 16.0f, 16.0f }, { 40.0f, 28.07f }, { -2.0f, 28.07f } };
    for (const auto& c : glows)
    {
        BatToggle toggle ({ 50.0f, 50.0f }, 1.0f, true);
        toggle.setBounds (30, 30, 40, 40);
        toggle.setIndicatorLed (false, false, c.asked);
        EXPECT_NEAR (toggle.glowRadius, c.used, 1e-3f) << c.asked;
        EXPECT_TRUE (toggle.ledOn);
        EXPECT_TRUE (toggle.ledLitWhenOn);   // the LED always follows the toggle
        EXPECT_EQ (toggle.baseBounds, juce::Rectangle<int> (30, 30, 40, 40));
    }

    BatToggle toggle ({ 50.0f, 50.0f }, 1.0f, true);
    toggle.setBounds (30, 30, 40, 40);
    EXPECT_TRUE (toggle.hitTest (0, 0));
    toggle.setIndicatorLed (true, true, 0.0f);
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (21, 21, 58, 58));   // holds the 28.07 glow disc
    EXPECT_FALSE (toggle.hitTest (2, 2));    // in the glow, outside the toggle's own rectangle
    EXPECT_TRUE (toggle.hitTest (10, 10));   // (31, 31) on the parent
    EXPECT_FALSE (toggle.hitTest (57, 57));
}

TEST (Switches, ThreeWayClickIsOneCompleteGesture)
{
    juce::AudioParameterChoice parameter ("tw", "Three", juce::StringArray { "Up", "Mid", "Down" }, 1);
    UiClock::Stepped clock;
    ThreeWayToggle lever (parameter, { 20.0f, 20.0f }, 0.54f);
    lever.setBounds (0, 0, 40, 40);
    EXPECT_EQ (lever.index, 1);
    EXPECT_EQ (lever.position, 0.5f);   // taken at construction without animation
    EXPECT_FALSE (lever.isTimerRunning());

    int changed = 0;
    lever.onChange = [&] { ++changed; };
    {
        Watch watch (parameter);
        lever.mouseUp (testui::mouseUpAt (lever, 20, 30, true));   // dragged: nothing
        EXPECT_EQ (watch.changes + watch.gestureStarts, 0);

        lever.mouseUp (testui::mouseUpAt (lever, 20, 10, false));   // upper half: up one
        EXPECT_EQ (watch.gestureStarts, 1);
        EXPECT_EQ (watch.changes, 1);
        EXPECT_EQ (watch.gestureEnds, 1);
        EXPECT_EQ (parameter.getIndex(), 0);
        EXPECT_EQ (lever.index, 0);
        EXPECT_EQ (changed, 1);

        lever.mouseUp (testui::mouseUpAt (lever, 20, 10, false));   // at the end stop: nothing
        EXPECT_EQ (watch.gestureStarts, 1);
        EXPECT_EQ (watch.changes, 1);
        EXPECT_EQ (changed, 1);
    }

    // The lever eases one position in 70 ms.
    stepAndTick (clock, lever, 35.0);
    EXPECT_NEAR (lever.position, 0.75f, 1e-5f);
    stepAndTick (clock, lever, 35.0);
    EXPECT_EQ (lever.position, 1.0f);
    EXPECT_FALSE (lever.isTimerRunning());

    // Automation from up to down follows at the same pace: two steps in 140 ms.
    parameter.setValueNotifyingHost (1.0f);
    EXPECT_EQ (lever.index, 2);
    stepAndTick (clock, lever, 70.0);
    EXPECT_NEAR (lever.position, 0.5f, 1e-5f);
    stepAndTick (clock, lever, 70.0);
    EXPECT_EQ (lever.position, 0.0f);
}

TEST (Switches, ThreeWayChoiceOnlyReportsTheWish)
{
    ThreeWayChoiceToggle lever ({ 20.0f, 20.0f }, 0.54f);
    lever.setBounds (0, 0, 40, 40);
    std::vector<int> wished;
    lever.onChoose = [&] (int v) { wished.push_back (v); };
    lever.mouseUp (testui::mouseUpAt (lever, 20, 30, false));   // down from 0
    lever.mouseUp (testui::mouseUpAt (lever, 20, 10, false));   // up from 0: the end stop
    lever.mouseUp (testui::mouseUpAt (lever, 20, 30, true));    // a drag
    EXPECT_EQ (wished, std::vector<int> { 1 });
    EXPECT_EQ (lever.value, 0);   // the owner applies it
    EXPECT_FALSE (lever.isTimerRunning());
}

TEST (Switches, StompFlashFadesOver90MsAfterRelease)
{
    UiClock::Stepped clock;
    StompSwitch stomp (20.0f);
    stomp.setBounds (0, 0, 40, 40);
    stomp.setState (juce::Button::buttonDown);
    EXPECT_EQ (stomp.flash, 1.0f);
    stepAndTick (clock, stomp, 200.0);   // held: stays pressed
    EXPECT_EQ (stomp.flash, 1.0f);
    stomp.setState (juce::Button::buttonNormal);
    stepAndTick (clock, stomp, 45.0);
    EXPECT_NEAR (stomp.flash, 0.5f, 1e-5f);
    stepAndTick (clock, stomp, 45.0);
    EXPECT_EQ (stomp.flash, 0.0f);
    EXPECT_FALSE (stomp.isTimerRunning());
}

TEST (Switches, PressHoldsAtLeast110MsThenFadesOver60)
{
    UiClock::Stepped clock;
    bool on = false;
    PressButton press ([&] { return on; }, 6.0f);
    PressButton plain ({}, 6.0f);
    EXPECT_TRUE (press.isTimerRunning());

    press.setState (juce::Button::buttonDown);
    press.setState (juce::Button::buttonNormal);   // a brief tap
    const struct { double step; float lit; } tap[] = {
        { 30.0, 0.5f }, { 30.0, 1.0f }, { 49.0, 1.0f },   // rising, then held until 110 ms after the press
        { 2.0, 1.0f - 2.0f / 60.0f }, { 30.0, 0.5f - 2.0f / 60.0f }, { 60.0, 0.0f },
    };
    for (const auto& c : tap)
    {
        stepAndTick (clock, press, c.step);
        EXPECT_NEAR (press.lit, c.lit, 1e-4f);
    }

    on = true;   // lit by its owner: rises and stays
    stepAndTick (clock, press, 100.0);
    stepAndTick (clock, press, 500.0);
    EXPECT_EQ (press.lit, 1.0f);

    stepAndTick (clock, plain, 500.0);   // an empty isLit never lights by itself
    EXPECT_EQ (plain.lit, 0.0f);
}

TEST (Switches, PressPadsStepOnOneClockThatOutlivesPadsRemovedMidStep)
{
    // Pads on the shared clock; the first one's owner deletes the one after it as it steps.
    std::unique_ptr<PressButton> doomed;
    PressButton first ([&] { doomed.reset(); return true; }, 6.0f);
    doomed = std::make_unique<PressButton> ([] { return true; }, 6.0f);
    PressButton stopped ([] { return true; }, 6.0f);
    stopped.stopTimer();
    EXPECT_FALSE (stopped.isTimerRunning());

    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
    while (first.lit < 1.0f && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (first.lit, 1.0f);   // stepped by the clock alone, to full light
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (stopped.lit, 0.0f);   // a stopped pad is not stepped

    stopped.startTimer();
    EXPECT_TRUE (stopped.isTimerRunning());
}
} // namespace switches_test
