#pragma once

#include <juce_core/juce_core.h>

namespace vorn::ui
{

/** The one clock every interface animation reads (lever throws, flashes, press fades).

    Normally the high-resolution millisecond counter. Tests stop it at a time of their choosing
    and step it, so that an easing is checked on exact times instead of on a racing timer.
    Message thread only. */
class UiClock
{
public:
    /** Milliseconds: the stepped test time while one is set, else the hi-res counter. */
    static double nowMs() noexcept
    {
        const double fixed = steppedMs();
        return fixed >= 0.0 ? fixed : juce::Time::getMillisecondCounterHiRes();
    }

    /** Wall-clock milliseconds since 1970-01-01 UTC, for times that are stored and outlive the
        process (the daily update check). While the clock is stopped: a fixed day in 2026 moved
        on by the stepped time, so a test can place stored times a day before or after it. */
    static juce::int64 wallMs() noexcept
    {
        const double fixed = steppedMs();
        return fixed >= 0.0 ? kSteppedWallEpochMs + (juce::int64) fixed : juce::Time::currentTimeMillis();
    }

    /** 2026-01-01 00:00 UTC: where the stopped clock's wall time begins. */
    static constexpr juce::int64 kSteppedWallEpochMs = 1767225600000;

    /** Stops the clock at `ms` (>= 0) until `release`. */
    static void stopAt (double ms) noexcept { steppedMs() = juce::jmax (0.0, ms); }
    /** Moves a stopped clock on by `ms`. */
    static void step (double ms) noexcept
    {
        if (steppedMs() >= 0.0)
            steppedMs() += ms;
    }
    /** Back to the real counter. */
    static void release() noexcept { steppedMs() = -1.0; }

    /** Stops the clock for the life of a scope. */
    struct Stepped
    {
        explicit Stepped (double startMs = 1000.0) { stopAt (startMs); }
        ~Stepped() { release(); }
        void step (double ms) const noexcept { UiClock::step (ms); }
        JUCE_DECLARE_NON_COPYABLE (Stepped)
    };

private:
    static double& steppedMs() noexcept
    {
        static double ms = -1.0;
        return ms;
    }
};

} // namespace vorn::ui
