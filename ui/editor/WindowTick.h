#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vorn::ui
{

/** Where the window's tick comes from, and the pollers that ride on it.

    The event loop already wakes on every display refresh (the window's vblank, through which the
    framework paints). While the window is on screen its tick is taken from there, one refresh in
    every period, so the loop wakes once for both; its own timer, the `clock`, then only marks that
    ticks are wanted: it is parked at an hour, and stopping it still stops the ticks. Off screen
    (no peer), or before the first refresh, the clock runs at the period as an ordinary timer.

    A riding timer rests the same way (parked at an hour, so `isTimerRunning()` stays true) and the
    tick calls it at its own period. One that someone stops, or starts again at another period,
    is no longer ridden; one started again at the ridden period is taken back.

    Message thread only. */
class WindowTick
{
public:
    /** `tick` is the window's tick, `clock` the timer whose callback runs it. */
    WindowTick (juce::Component& window, juce::Timer& clock, int periodMs, std::function<void()> tick);

    /** Starts the clock at the period; the next refresh on screen takes the ticks over. */
    void start();

    /** The window's parent hierarchy changed: without a peer the clock takes the ticks back. */
    void peerChanged();

    /** `timer`, running at `periodMs`, rests and is called from the tick at that period. */
    void ride (juce::Timer& timer, int periodMs);
    /** `timer`, running at `periodMs` (shorter than a frame), rests and is called on every refresh
        of the display instead, while refreshes come; off screen it runs on its own again. A timer
        may ride both ways at two periods: whichever period it runs at decides. */
    void rideRefreshes (juce::Timer& timer, int periodMs);
    /** `timer` is no longer ridden; if it rests parked, it runs at its own period again. */
    void release (juce::Timer& timer);

    /** From the window's tick: calls every riding timer whose period has run out. */
    void runRiders() { runRiders (nowMs()); }
    /** The same at `nowMs` (ms on the hi-res counter's clock). */
    void runRiders (double nowMs);

    /** One refresh of the window's display at `nowMs`: ticks when a period has run out. */
    void refreshed (double nowMs);

    /** True while refreshes drive the ticks. */
    bool fromRefresh() const noexcept { return refreshDrives; }

    /** The interval a resting timer is parked at: long enough never to fire in practice. */
    static constexpr int kParkedMs = 3600 * 1000;

private:
    static double nowMs() noexcept { return juce::Time::getMillisecondCounterHiRes(); }

    struct Rider
    {
        juce::Timer* timer = nullptr;
        int periodMs = 0;
        bool onRefresh = false;   // called on every refresh rather than at its period from the tick
        bool parked = false;      // this rider parked the timer (and so calls it)
        double lastMs = -1.0;     // its last call; -1 until the first tick it rides on
    };

    void add (juce::Timer& timer, int period, bool onRefresh);
    void step (size_t index, double nowMs);
    void park (size_t index);
    void unparkRefreshRiders();

    juce::Component& window;
    juce::Timer& clock;
    const int periodMs;
    std::function<void()> tick;
    std::vector<Rider> riders;
    double lastTickMs = -1.0e12;
    bool refreshDrives = false;
    juce::VBlankAttachment refresh;
};

} // namespace vorn::ui
