#pragma once

#include <atomic>

namespace vorn::dsp
{

/** CRESCENT, the four-stage JFET phaser. An asymmetric LFO (65 % rise, 35 % fall) moves the
    JFETs' gate; each JFET's resistance, beside a fixed resistor, sets the corner of a
    first-order all-pass stage with a 47 nF capacitor. BLOCK adds regeneration around the last two
    stages, solved in closed form so the loop has no unit delay; the low scoop lowers the sweep
    and adds a mid dip, an LFO-following low shelf and make-up gain. One channel per instance.
    Audio thread after `prepare`; allocation-free. */
class Eclipse
{
public:
    /** Clears the unit at sampleRate Hz with unstarted smoothers; the LFO starts at the bottom. */
    void prepare (double sampleRate) noexcept;

    /** n samples of one channel in place; speed is the knob 0..1, block picks BLOCK over SCRIPT.
        A non-finite result clears the unit and plays 0 for that sample. */
    void process (float* x, int n, float speed, bool block) noexcept;

    /** The low-scoop target (0 or 1), set by the chain before each call. */
    void setScoop (float target) noexcept { scoopTarget = target; }

    /** For the stereo FX loop: moves this unit's LFO towards leaderPhase + offset cycles by at
        most a quarter cycle per second over an n-sample block. */
    void followPhase (double leaderPhase, double offset, int n) noexcept;

    double lfoPhase() const noexcept { return phase; }

    /** The LFO position 0..1 of the last sample, for the pedal page (interface thread reads). */
    float position() const noexcept { return published.load(); }

    /** While the pedal is fully off its page shows the LFO at rest. */
    void clearIndicator() noexcept { published.store (0.0f); }

private:
    void clear() noexcept;

    double sr = 48000.0;
    double phase = 0.0;
    double speedSmooth = -1.0;
    double regenSmooth = 0.0;
    double stage[4] {};
    double drain[4] {};
    double inputState = 0.0;
    double outputState = 0.0;
    std::atomic<float> published { 0.0f };  // audio thread writes, interface reads
    float scoopTarget = 0.0f;
    double scoopSmooth = -1.0;
    double peakZ[2] {};
    double shelfZ[2] {};
};

} // namespace vorn::dsp
