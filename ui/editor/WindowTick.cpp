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
    if (window.getPeer() != nullptr)
        return;
    unparkRefreshRiders();
    if (! refreshDrives)
        return;
    refreshDrives = false;
    if (clock.isTimerRunning() && clock.getTimerInterval() == kParkedMs)
        clock.startTimer (periodMs);
}

void WindowTick::refreshed (double now)
{
    // The refresh riders first, whether or not ticks are wanted: they carry news of their own.
    for (size_t i = 0; i < riders.size(); ++i)
        if (riders[i].onRefresh)
            step (i, now);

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
    add (timer, period, false);
}

void WindowTick::rideRefreshes (juce::Timer& timer, int period)
{
    add (timer, period, true);
}

void WindowTick::add (juce::Timer& timer, int period, bool onRefresh)
{
    for (auto& r : riders)
        if (r.timer == &timer && r.periodMs == period)
            return;
    const Rider r { &timer, period, onRefresh, false, -1.0 };
    // A tick rider takes its timer at once; a refresh rider on the first refresh.
    riders.push_back (r);
    if (! onRefresh && timer.isTimerRunning() && timer.getTimerInterval() == period)
        park (riders.size() - 1);
}

void WindowTick::release (juce::Timer& timer)
{
    for (auto it = riders.begin(); it != riders.end();)
    {
        if (it->timer != &timer)
        {
            ++it;
            continue;
        }
        if (it->parked && timer.isTimerRunning() && timer.getTimerInterval() == kParkedMs)
            timer.startTimer (it->periodMs);
        it = riders.erase (it);
    }
}

void WindowTick::unparkRefreshRiders()
{
    for (auto& r : riders)
    {
        if (! r.onRefresh || ! r.parked)
            continue;
        r.parked = false;
        if (r.timer->isTimerRunning() && r.timer->getTimerInterval() == kParkedMs)
            r.timer->startTimer (r.periodMs);
    }
}

void WindowTick::runRiders (double now)
{
    // By index: a rider's callback may release riders.
    for (size_t i = 0; i < riders.size(); ++i)
        if (! riders[i].onRefresh)
            step (i, now);
}

void WindowTick::park (size_t index)
{
    // One rider calls a parked timer: the one that parked it last.
    for (auto& other : riders)
        if (other.timer == riders[index].timer)
            other.parked = false;
    riders[index].parked = true;
    riders[index].timer->startTimer (kParkedMs);
}

void WindowTick::step (size_t index, double now)
{
    auto& r = riders[index];
    auto& timer = *r.timer;
    if (! timer.isTimerRunning())
    {
        r.parked = false;   // stopped by its owner: it stays stopped
        return;
    }
    const int interval = timer.getTimerInterval();
    if (interval == r.periodMs)
    {
        // Running (again) at the ridden period: it rests from here and this rider calls it.
        park (index);
        r.lastMs = now;
        if (r.onRefresh)
            timer.timerCallback();
        return;
    }
    if (interval != kParkedMs)
    {
        r.parked = false;   // its owner runs it at another period
        return;
    }
    if (! r.parked)
        return;   // parked by the other rider of the same timer
    if (! r.onRefresh)
    {
        if (r.lastMs < 0.0)
        {
            r.lastMs = now;   // the first tick starts its period
            return;
        }
        if (now - r.lastMs < (double) r.periodMs - kEarlyMs)
            return;
    }
    r.lastMs = now;
    timer.timerCallback();
}

} // namespace vorn::ui
