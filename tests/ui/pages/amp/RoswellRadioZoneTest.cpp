// The radio zone of the third private skin on its own, over a bare radio block: where it answers
// the mouse, what a press and a drag write into the block (position, speed, active, in time from
// the stopped interface clock), how release, leaving the shapes and hiding end the tuning, and
// how long its timer keeps watching the texture fade.

#include "support/UiEvents.h"
#include "ui/UiClock.h"
#include "ui/pages/amp/RoswellRadioZone.h"

#include <gtest/gtest.h>

namespace roswell_radio_zone_test
{
using vorn::ui::RoswellRadioZone;
using vorn::ui::UiClock;

/** A zone at its place on the page, on no window (so never showing), and the interface clock
    stopped. */
struct RadioZone : ::testing::Test
{
    vorn::dsp::RadioEgg radio;
    std::unique_ptr<RoswellRadioZone> zone;
    UiClock::Stepped clock { 5000.0 };

    void SetUp() override
    {
        zone = std::make_unique<RoswellRadioZone> (radio);
        zone->setBounds (212, 203, 166, 176);
    }
    juce::MouseEvent at (float x, float y) { return testui::mouseUpAt (*zone, x, y, false); }
};

TEST_F (RadioZone, AnswersTheMouseOnlyInsideItsThreeShapes)
{
    const struct
    {
        int x, y;
        bool hit;
    } points[] {
        { 30, 80, true },     // shape 1
        { 80, 100, true },    // shape 2
        { 130, 100, true },   // shape 3
        { 2, 2, false },      // corner
        { 55, 100, false },   // between shapes 1 and 2
        { 105, 60, false },   // between shapes 2 and 3
        { 160, 170, false },  // below shape 3
    };
    for (const auto& p : points)
        EXPECT_EQ (zone->hitTest (p.x, p.y), p.hit) << p.x << ", " << p.y;
}

TEST_F (RadioZone, APressAndADragTuneTheDialAndLeavingTheShapesReleases)
{
    // Pressed near the bottom of shape 2: the dial sits low, the first sample has no speed.
    zone->mouseDown (at (80.0f, 154.0f));
    EXPECT_TRUE (zone->pressed);
    EXPECT_NEAR (radio.position.load(), 1.0f - 154.0f / 176.0f, 1e-6f);
    EXPECT_EQ (radio.speed.load(), 0.0f);
    EXPECT_TRUE (radio.active.load());
    EXPECT_TRUE (zone->isTimerRunning());
    EXPECT_EQ (zone->getTimerInterval(), RoswellRadioZone::kHeldTimerMs);

    const struct
    {
        const char* what;
        double afterMs;
        float y;
        float speed;
    } moves[] {
        { "0.25 up in 50 ms", 50.0, 154.0f - 0.25f * 176.0f, 5.0f },
        { "0.5 in 10 ms: 50 per second, held at 20", 10.0, 110.0f - 0.5f * 176.0f, 20.0f },
        { "0.01 in the same millisecond counts as one", 0.0, 22.0f - 0.01f * 176.0f, 10.0f },
    };
    for (const auto& m : moves)
    {
        clock.step (m.afterMs);
        zone->mouseDrag (at (80.0f, m.y));
        EXPECT_NEAR (radio.speed.load(), m.speed, 1e-3f) << m.what;
        EXPECT_NEAR (radio.position.load(), 1.0f - m.y / 176.0f, 1e-6f) << m.what;
        EXPECT_TRUE (radio.active.load()) << m.what;
    }

    // Near the top of shape 3 the dial is almost at 1.
    clock.step (100.0);
    zone->mouseDrag (at (160.0f, 2.0f));
    EXPECT_GT (radio.position.load(), 0.98f);

    // Above the zone every shape is left: the tuning ends and the fade timer runs.
    zone->mouseDrag (at (160.0f, -20.0f));
    EXPECT_FALSE (radio.active.load());
    EXPECT_FALSE (zone->pressed);
    EXPECT_EQ (zone->getTimerInterval(), RoswellRadioZone::kFadeTimerMs);

    // A drag that comes back without a new press does not tune again.
    zone->mouseDrag (at (80.0f, 100.0f));
    EXPECT_FALSE (radio.active.load());
}

TEST_F (RadioZone, AfterAReleaseTheTimerWatchesTheFadeUntilTheLevelDiesAway)
{
    zone->mouseDown (at (80.0f, 100.0f));
    EXPECT_EQ (zone->getTimerInterval(), RoswellRadioZone::kHeldTimerMs);
    radio.level = 0.5f;
    zone->mouseUp (at (80.0f, 100.0f));
    EXPECT_FALSE (radio.active.load());
    EXPECT_EQ (zone->getTimerInterval(), RoswellRadioZone::kFadeTimerMs);
    zone->timerCallback();
    EXPECT_TRUE (zone->isTimerRunning());   // still audible
    radio.level = 0.0005f;
    zone->timerCallback();
    EXPECT_FALSE (zone->isTimerRunning());

    // Hiding the zone in the middle of a tuning releases it at once.
    zone->setVisible (true);
    zone->mouseDown (at (80.0f, 100.0f));
    ASSERT_TRUE (radio.active.load());
    zone->setVisible (false);
    EXPECT_FALSE (radio.active.load());
    EXPECT_FALSE (zone->pressed);

    // The zone going away takes the texture with it.
    radio.active = true;
    zone.reset();
    EXPECT_FALSE (radio.active.load());
}

} // namespace roswell_radio_zone_test
