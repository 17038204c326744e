#pragma once

#include "dsp/core/Biquad.h"
#include "dsp/core/NoiseFloor.h"

#include <array>
#include <cstdint>

namespace vorn::dsp
{

/** The guitar chain's input noise gate, in two modes.

    Plain: a hysteresis gate whose threshold follows the measured noise floor. Tracking (the
    default): learns the floor of the guitar's hum and hiss from three noise-floor trackers, tells
    a picked note from a click or a burst of noise by the shape of its first milliseconds, opens
    fast for real notes and loud signals, and closes in stages (to -36 dB, then to silence) once
    the note has died into the floor. Thresholds are worked out once per 64 samples of the chain's
    running count. Audio thread only after prepare(); nothing here allocates, locks or logs. */
class InputGate
{
public:
    /** Designs the detector filters and sets every time constant for the rate; then reset(). */
    void prepare (double rate) noexcept;

    /** Back to the start: detectors, envelopes, counters and flags at rest, trackers emptied. */
    void reset() noexcept;

    /** Gates a mono block in place at threshold `thresholdDb`; `tracking` picks the mode. */
    void process (float* x, int n, float thresholdDb, bool tracking) noexcept;

    /** The gain of each mode after the last sample it processed (0 closed .. 1 open). */
    float plainGain = 1.0f;
    float trackGain = 0.0f;

    // Plain gate.
    double plainEnv = 0.0;
    int plainAbove = 0;
    double plainHold = 0.0;
    NoiseFloor floorPlain;

    // Tracking gate.
    Biquad band150[2], band1500[2];
    double fast = 0.0, peak = 0.0, p10 = 0.0, p2 = 0.0, pk10 = 0.0, pHigh = 0.0, pRaw50 = 0.0;
    double aboveCnt = 0.0, belowCnt = 0.0, confirmCnt = 0.0, hold = 0.0, ctr1 = 1.0e9, ctr2 = 1.0e9;
    bool latched = false, confirming = false, armedA = true, armedB = true, measuring = false, strong = false;
    int count = 0, winA = 12, winB = 24;
    double peakRaw = 0.0, sumRaw = 0.0, peakBand = 0.0, sumBand = 0.0;
    float level = 0.0f, prevLevel = 0.0f;
    double release = 0.0;
    float openDb = 0.0f;                       // the open threshold of the current 64-sample block
    std::array<double, 1024> history {};
    int historyLength = 144, historyIndex = 0;
    std::int64_t sampleCount = 0;
    NoiseFloor floorBand, floorRaw, floorHigh;

private:
    void processPlain (float* x, int n, float thresholdDb) noexcept;
    void processTracking (float* x, int n, float thresholdDb) noexcept;

    double rate = 48000.0;
    double e0003 = 0, e0008 = 0, e001 = 0, e002 = 0, e005 = 0, e006 = 0, e01 = 0, e005s = 0, e008 = 0,
           e012 = 0, e02 = 0, e03 = 0;
};

} // namespace vorn::dsp
