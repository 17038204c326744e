#include "WindowTick.h"

namespace vorn::ui
{
namespace
{
// A tick or a rider is due this much before its period has fully run out, so that it falls on
// the refresh (or tick) nearest its period rather than on the one after: at 60 Hz the window
// ticks on every second refresh (33.3 ms), at 100 Hz on every third (30 ms).
constexpr double kEarlyMs = 6.0;
} // namespace

WindowTick::WindowTick (juce::Component& windowToTick, juce::Timer& clockTimer, int period, std::function<void()> onTick)
    : window (windowToTick), clock (clockTimer), periodMs (period), tick (std::move (onTick)),
      refresh (&windowToTick, [this] { refreshed (nowMs()); })
{
}

void WindowTick::start()
{
    refreshDrives = false;
    clock.startTimer (periodMs);
}

void WindowTick::peerChanged()
{
    if (window.getPeer() != nullptr || ! refreshDrives)
        return;
    refreshDrives = false;
    if (clock.isTimerRunning() && clock.getTimerInterval() == kParkedMs)
        clock.startTimer (periodMs);
}

void WindowTick::refreshed (double now)
{
    // A stopped clock means no ticks are wanted (a test holding a picture still, say).
    if (! clock.isTimerRunning())
        return;
    if (! refreshDrives || clock.getTimerInterval() != kParkedMs)
    {
        if (clock.getTimerInterval() != periodMs && clock.getTimerInterval() != kParkedMs)
            return;   // someone runs the clock at a period of their own
        clock.startTimer (kParkedMs);
        refreshDrives = true;
    }

    if (now - lastTickMs >= (double) periodMs - kEarlyMs)
    {
        lastTickMs = now;
        tick();
    }
}

void WindowTick::ride (juce::Timer& timer, int period)
{
    for (auto& r : riders)
        if (r.timer == &timer)
            return;
    riders.push_back ({ &timer, period, -1.0 });
    if (timer.isTimerRunning() && timer.getTimerInterval() == period)
        timer.startTimer (kParkedMs);
}

void WindowTick::release (juce::Timer& timer)
{
    for (auto it = riders.begin(); it != riders.end(); ++it)
    {
        if (it->timer != &timer)
            continue;
        const int period = it->periodMs;
        riders.erase (it);
        if (timer.isTimerRunning() && timer.getTimerInterval() == kParkedMs)
            timer.startTimer (period);
        return;
    }
}

void WindowTick::runRiders (double now)
{
    // By index: a rider's callback may release riders.
    for (size_t i = 0; i < riders.size(); ++i)
    {
        auto& r = riders[i];
        auto& timer = *r.timer;
        if (! timer.isTimerRunning())
            continue;   // stopped by its owner: it stays stopped
        const int interval = timer.getTimerInterval();
        if (interval == r.periodMs)
        {
            // Started again at the ridden period: it rests again from here.
            timer.startTimer (kParkedMs);
            r.lastMs = now;
            continue;
        }
        if (interval != kParkedMs)
            continue;
        if (r.lastMs < 0.0)
        {
            r.lastMs = now;   // the first tick starts its period
            continue;
        }
        if (now - r.lastMs < (double) r.periodMs - kEarlyMs)
            continue;
        r.lastMs = now;
        timer.timerCallback();
    }
}

} // namespace vorn::ui
