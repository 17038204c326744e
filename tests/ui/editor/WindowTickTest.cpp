// The window's tick taken from the display's refreshes, and the pollers that ride on it: how
// often each runs, and that a stopped or re-started timer keeps its owner's wish.
#include "ui/editor/WindowTick.h"

#include <gtest/gtest.h>

namespace window_tick_test
{
using vorn::ui::WindowTick;

struct Counting : juce::Timer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};

TEST (WindowTick, RefreshesTickOncePerPeriodAtEveryRate)
{
    struct Case
    {
        double hz;
        int ticksInOneSecond;   // 33 ms period
    };
    // 60 Hz: every second refresh; 100 Hz: every third; 144 Hz: every fourth; 30 Hz: every one.
    for (const auto c : { Case { 60.0, 30 }, Case { 100.0, 34 }, Case { 144.0, 36 }, Case { 30.0, 30 } })
    {
        juce::Component window;
        Counting clock;
        int ticks = 0;
        WindowTick tick (window, clock, 33, [&] { ++ticks; });
        tick.start();
        EXPECT_EQ (clock.getTimerInterval(), 33);
        const int frames = (int) c.hz;
        for (int i = 0; i < frames; ++i)
            tick.refreshed (1000.0 + 1000.0 * i / c.hz);
        EXPECT_EQ (ticks, c.ticksInOneSecond) << c.hz << " Hz";
        // The clock now only says that ticks are wanted.
        EXPECT_TRUE (clock.isTimerRunning());
        EXPECT_EQ (clock.getTimerInterval(), WindowTick::kParkedMs);
        EXPECT_TRUE (tick.fromRefresh());
    }
}

TEST (WindowTick, AStoppedClockStopsTheTicksAndAWindowOffScreenTakesItsClockBack)
{
    juce::Component window;
    Counting clock;
    int ticks = 0;
    WindowTick tick (window, clock, 33, [&] { ++ticks; });
    tick.start();
    tick.refreshed (1000.0);
    ASSERT_EQ (ticks, 1);

    clock.stopTimer();   // a test holding a picture still, say
    for (int i = 1; i < 10; ++i)
        tick.refreshed (1000.0 + 16.7 * i);
    EXPECT_EQ (ticks, 1);

    clock.startTimer (33);
    tick.refreshed (2000.0);
    EXPECT_EQ (ticks, 2);
    // No peer: the clock runs at the period again.
    tick.peerChanged();
    EXPECT_FALSE (tick.fromRefresh());
    EXPECT_EQ (clock.getTimerInterval(), 33);
}

TEST (WindowTick, RidersRunAtTheirPeriodAndFollowTheirOwners)
{
    juce::Component window;
    Counting clock, rider, other;
    WindowTick tick (window, clock, 33, [] {});
    rider.startTimer (100);
    other.startTimer (10);
    tick.ride (rider, 100);
    tick.ride (other, 100);   // runs at another period for now: left alone
    EXPECT_EQ (rider.getTimerInterval(), WindowTick::kParkedMs);
    EXPECT_EQ (other.getTimerInterval(), 10);

    double t = 1000.0;
    const auto tickFor = [&] (double ms)
    {
        for (const double end = t + ms; t < end; t += 33.3)
            tick.runRiders (t);
    };
    tickFor (1000.0);
    EXPECT_GE (rider.calls, 9);
    EXPECT_LE (rider.calls, 10);
    EXPECT_EQ (other.calls, 0);

    // Stopped by its owner: it stays stopped. Started again at its period: ridden again.
    rider.stopTimer();
    const int before = rider.calls;
    tickFor (500.0);
    EXPECT_EQ (rider.calls, before);
    EXPECT_FALSE (rider.isTimerRunning());
    rider.startTimer (100);
    other.startTimer (100);   // the other one comes to the ridden period
    tickFor (500.0);
    EXPECT_EQ (rider.getTimerInterval(), WindowTick::kParkedMs);
    EXPECT_EQ (other.getTimerInterval(), WindowTick::kParkedMs);
    EXPECT_GT (rider.calls, before);
    EXPECT_GT (other.calls, 0);

    // Released: it runs on its own again.
    tick.release (rider);
    EXPECT_EQ (rider.getTimerInterval(), 100);
    const int released = rider.calls;
    tickFor (500.0);
    EXPECT_EQ (rider.calls, released);
}

TEST (WindowTick, ATimerRidingBothWaysFollowsThePeriodItRunsAt)
{
    // Like the audio-thread news: every 10 ms while audio runs, every 100 ms at rest.
    struct News : juce::Timer
    {
        void timerCallback() override
        {
            ++calls;
            if (switchTo > 0)
                startTimer (std::exchange (switchTo, 0));
        }
        int calls = 0, switchTo = 0;
    };
    juce::Component window;
    Counting clock;
    News news;
    WindowTick tick (window, clock, 33, [] {});
    tick.start();
    news.startTimer (10);
    tick.rideRefreshes (news, 10);
    tick.ride (news, 100);
    EXPECT_EQ (news.getTimerInterval(), 10) << "a refresh rider waits for the first refresh";

    double t = 1000.0;
    const auto frames = [&] (int n)
    {
        for (int i = 0; i < n; ++i, t += 1000.0 / 60.0)
        {
            tick.refreshed (t);
            tick.runRiders (t);
        }
    };
    frames (60);
    EXPECT_EQ (news.getTimerInterval(), WindowTick::kParkedMs);
    EXPECT_EQ (news.calls, 60) << "once a refresh";

    // The calls `n` frames bring once the news asked for `period` and a few frames passed.
    const auto callsAfterAsking = [&] (int period, int n)
    {
        news.switchTo = period;
        frames (12);
        EXPECT_EQ (news.getTimerInterval(), WindowTick::kParkedMs) << period;
        const int before = news.calls;
        frames (n);
        return news.calls - before;
    };
    // At rest it asks for its idle period: the tick takes it at 100 ms.
    const int atRest = callsAfterAsking (100, 60);
    EXPECT_GE (atRest, 9);
    EXPECT_LE (atRest, 11);
    // Audio again, then the window leaves the screen: it runs on its own at 10 ms.
    EXPECT_EQ (callsAfterAsking (10, 6), 6);
    tick.peerChanged();
    EXPECT_EQ (news.getTimerInterval(), 10);
}

} // namespace window_tick_test
