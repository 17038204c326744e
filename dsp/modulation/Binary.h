#pragma once

#include "BinaryVersion.h"
#include "WidthComp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::dsp
{

/** The BINARY doubler: turns the guitar into a double-tracked stereo pair.

    The mono sum is written into delay lines; two slowly drifting taps play a second take for
    the left and for the right, the lows stay mono and centred, and the stereo width is scaled
    with the K-weighted loudness held constant (WidthComp).

    Three engines: CLASSIC (version 1), the current engine (version 2) and the current engine's
    legacy-effects variant, which plays while the rig's effects predate the current ones. The
    version and the flag are read once per chunk from a BinaryVersion. A version change
    crossfades the two engines over 20 ms (a further change waits for the end of the fade); a
    change of the legacy-effects flag resets the doubler and takes the requested engine at once.

    The generators start from fixed seeds when the unit is built and keep running across
    preparations, so a rig's drift pattern does not restart with the audio device.

    Audio thread only after prepare(); nothing allocates there. Runs on stereo chunks only. */
class Binary
{
public:
    /** The doubler's controls, read once per chunk. Widths and centre in percent. */
    struct Controls
    {
        float amount = 0.5f;       // CLASSIC doubling, 0..1
        float spread = 14.0f;      // CLASSIC spread, ms
        float drift = 0.4f;        // 0..1
        float widthPct = 100.0f;   // 0..200 %
        float spread2 = 12.0f;     // current engine spread, ms
        float centrePct = 0.0f;    // current engine centre, 0..100 %
        bool wide = false;
        bool stereo = true;
        int corrections = 0;       // per-unit correction bits; bit 5 (32) narrows the pair
    };

    Binary() noexcept;

    /** Sample rate in Hz and the longest chunk: sizes the delay lines and the crossfade buffer,
        designs the filters, clears every state (the generators keep running) and takes the
        engine the version asks for now. Allocates: never on the audio thread. */
    void prepare (double sampleRate, int maxBlock, const BinaryVersion& version);

    /** Clears the four delay lines and every state of all three engines and ends a running
        crossfade; the chain calls it when the doubler starts from fully off. */
    void reset() noexcept;

    /** Everything reset() clears, and the drift generators back at their seeds: the doubler
        plays as when it was built. The chain calls it when a rig is loaded. */
    void restart() noexcept;

    /** Clears the two voice delay lines (A and B of the CLASSIC engine) and their tap
        filters; the chain calls it when the reverb engine switches. */
    void clearVoices() noexcept;

    /** The engine switcher: processes the pair ch[0], ch[1] in place for n samples; a chunk of
        fewer than two channels is left alone. */
    void process (float* const* ch, int nch, int n, const Controls& controls, const BinaryVersion& version) noexcept;

    /** The width gain the engine in force applied last (1 at its reference width); the reverb
        feed divides it out again. */
    float outputGain() const noexcept;

    int currentEngine() const noexcept { return current; }
    bool isCrossfading() const noexcept { return countdown > 0; }
    int crossfadeLength() const noexcept { return fadeLength; }
    int crossfadeRemaining() const noexcept { return countdown; }

private:
    struct Line
    {
        std::vector<float> data;
        int mask = 0;
        int write = 0;

        void allocate (int minLength);
        void clear() noexcept;
        void push (float x) noexcept
        {
            data[(std::size_t) write] = x;
            write = (write + 1) & mask;
        }
        /** d samples (fractional) behind the newest sample, 4-point Catmull-Rom; with
            linearNear, plain linear interpolation between the two newest samples when the
            integer part of d is 0. */
        float read (double d, bool linearNear) const noexcept;
    };

    static constexpr uint64_t kClassicSeed = 11, kModernSeed = 23;

    struct Generator
    {
        uint64_t state;
        /** A new value in -1..1. */
        float next() noexcept;
    };

    struct Classic
    {
        Line a, b;
        Generator gen { kClassicSeed };
        int hold = 0;
        float targetA = 0, targetB = 0;
        float driftA1 = 0, driftA2 = 0, driftB1 = 0, driftB2 = 0;
        float amount = 0, spread = 0, drift = 0, width = 0;
        bool started = false;
        float fadeIn = 0;
        float tapLow = 0, tapHigh = 0, tapHighPrev = 0, sideLow = 0;
        WidthComp width2;

        void clear() noexcept;
    };

    struct Modern
    {
        bool legacy = false;
        Line line;
        int64_t written = 0;
        Generator gen { kModernSeed };
        int holdA = 0, holdB = 0;
        float randA = 0, randB = 0;
        float driftA1 = 0, driftA2 = 0, driftB1 = 0, driftB2 = 0;
        float centre = 0, spread = 0, drift = 0, width = 0, wide = 0, makeup = 1;
        bool started = false;
        float fadeIn = 0, levelRamp = 0;
        float tapA = 0, tapB = 0;
        WidthComp::Section xo[14];
        double powerL = 0, powerR = 0;
        float balance = 1;
        float corrections = 0;
        WidthComp width2;

        void clear() noexcept;
    };

    void designCrossovers (Modern& m) const noexcept;
    void runClassic (float* l, float* r, int n, const Controls& c) noexcept;
    void runModern (Modern& m, float* l, float* r, int n, const Controls& c) noexcept;
    void runEngine (int engine, bool legacy, float* l, float* r, int n, const Controls& c) noexcept;
    void resetEngine (int engine, bool legacy) noexcept;
    void flushTiny() noexcept;

    double fs = 48000.0;
    // Per-rate coefficients.
    float c30 = 0, c35 = 0, c45 = 0, c300 = 0;
    float classicTapLow = 0, classicTapHighPole = 0, classicSideLow = 0, modernTapLow = 0;
    float fadeStep = 0, levelStep = 0;
    int classicHold = 1, holdA = 1, holdB = 1;

    Classic classic;
    Modern modern, legacyModern;

    int current = 2;
    bool legacyNow = false;
    int countdown = 0, fadeLength = 1;
    std::vector<float> scratch[2];
};

} // namespace vorn::dsp
