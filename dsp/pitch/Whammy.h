#pragma once

#include "ShiftSync.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::dsp
{

/** The ZAZOZUVE expression pitch pedal: a treadle bends the pitch from the played note to a
    chosen interval; in the MOMENTARY and LATCH modes a footswitch glides it to the treadle
    depth over a rise time and back over a fall time; HARMONY mixes the dry note back in.
    Upward intervals (and every interval while `legacy` is set) use a two-tap delay-line
    shifter with sine windows re-placed at the best-correlated delay; the downward octaves and
    the falling fifth use the grain splicer, which keeps low notes free of warble. A detector on
    a quarter-rate copy sizes windows and grains; an attack restarts the downward shifter.

    Both histories are allocated by the constructor; prepare() and restart() only clear them.
    Audio thread only after prepare(). */
class Whammy
{
public:
    static constexpr int kLine = 8192;
    static constexpr int kMaxCorr = 1152;   // correlation length at 192 kHz

    Whammy();

    /** Semitones at full treadle of interval 0..6 (+1 OCT, +2 OCT, -1 OCT, DIVE, +5TH, +4TH,
        -5TH); DETUNE (7) has its own law, see semitones(). */
    static float semis (int interval) noexcept;

    /** The name of interval 0..7 as the pedal prints it: "+1 OCT", "+2 OCT", "-1 OCT", "DIVE",
        "+5TH", "+4TH", "-5TH", "DETUNE"; callers clamp the index into 0..7 first. */
    static const char* name (int interval) noexcept;

    /** Semitones of an interval at treadle t (0..1). */
    static float semitones (int interval, float t) noexcept;

    /** Sets the rate in Hz, builds the grain reader's table and clears every state. Not for
        the audio thread. */
    void prepare (double sampleRate) noexcept;

    /** Clears the shifter state for a fresh start (pedal switched on, shifter generation
        changed): everything prepare() clears except the rate-derived limits and the splice
        engine, which starts clean with the next shift. Audio thread. */
    void restart() noexcept;

    /** n samples in place. interval 0..7, treadle 0..1 (heel to toe), harmony mixes dry back. */
    void process (float* x, int n, int interval, float treadle, bool harmony) noexcept;

    int mode = 0;                      // 0 TREADLE, 1 MOMENTARY, 2 LATCH (written by the chain)
    float riseMs = 250.0f, fallMs = 400.0f;
    bool legacy = false;               // two-tap shifter for every interval
    ShiftSync sync;
    float ramp = 0.0f;
    bool pressed = false, latched = false;
    double period = 0.0, window = 0.0;
    float decRing[1024] {};
    std::int64_t decCount = 0;
    float decSum = 0.0f;
    int decPhase = 0;
    struct Tap { double delay = 0.0, phase = 0.0; };
    Tap taps[2] {};
    bool primed = false;
    double sampleRate = 48000.0, minDelay = 48.0, maxDelay = 192.0;
    int rangeMin = 192, corrLen = 288;
    std::vector<float> line;
    std::int64_t writeCount = 0;
    float treadleSmooth = -1.0f, harmonySmooth = -1.0f;
    float wet = 0.0f, onsetFast = 0.0f, onsetSlow = 0.0f, prevIn = 0.0f, hp = 0.0f;
    int holdoff = 0;

private:
    void detectPeriod() noexcept;
    float lineAt (std::int64_t i) const noexcept { return line[(std::size_t) (i & (kLine - 1))]; }
    float readLine (double delay) const noexcept;
    void replace (int t, double g) noexcept;
    float twoTap (double g, bool attack) noexcept;
    float grains (float x, double g, bool attack) noexcept;
};

} // namespace vorn::dsp
