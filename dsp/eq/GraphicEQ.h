#pragma once

#include "dsp/core/Biquad.h"

namespace vorn::dsp
{

/** The nine-band graphic EQ of the post stages, with a fourth-order low cut and high cut.

    Band gains and cut corners glide toward their targets (15 ms time constant; corners on a
    log-frequency scale). A band at 0 dB runs no filter; moving it away from 0 dB fades it in
    over 10 ms from a cleared state, returning it fades it out with its last design and then
    clears it. The cuts fade the same way and start from their steady state, so switching a
    corner in never clicks. A settled EQ with every band at 0 dB and both cuts out passes the
    input bit for bit.

    While something glides, a strict design of every moving band for every sample costs several
    microseconds a sample. The unit instead follows each value through a sub-block of
    `designInterval` samples with the same recursion the per-sample step uses, designs exactly
    at its middle and end, and steers the coefficients along a quadratic through those designs;
    the snap onto the target and a change of design method (a corner crossing a 24th of the
    rate or the matched design's ceiling) are taken exactly at their sample. A glide stays
    more than 80 dB below the per-sample design, and once settled the coefficients are exactly
    the designs at the targets. Each band is designed once for both channels, on fit points
    made once per rate.

    Audio thread only after prepare(); nothing allocates. At most two channels are processed. */
class GraphicEQ
{
public:
    static constexpr int kBands = 9;
    static constexpr int kDefaultDesignInterval = 16;
    static constexpr int kMaxDesignInterval = 64;

    GraphicEQ() noexcept;

    /** Sample rate in Hz; clears everything as reset() does and sets the 10 ms fade step and
        the 15 ms glide. Message thread (or the audio thread's own preparation). */
    void prepare (double sampleRate) noexcept;

    /** Clears every section state, weight and flag and marks the unit unseeded, so the next
        process() snaps to its targets again. Keeps the sample rate. */
    void reset() noexcept;

    /** Targets for the next process(): nine band gains (dB), low cut and high cut corners (Hz)
        and the nine band centre frequencies (Hz). A value that is not finite is ignored. */
    void setTargets (const float* gainsDb, float lowCutHz, float highCutHz, const float* bandHz) noexcept;

    /** Processes n samples of the first min(nch, 2) channels in place. The first call after
        prepare() or reset() snaps to the targets: bands already away from 0 dB play at once,
        the cuts fade in. */
    void process (float* const* ch, int nch, int n) noexcept;

    /** Moves the current gains and corners one sample toward their targets (at once when
        instant) and redesigns exactly what changed. */
    void step (bool instant) noexcept;

    /** Samples between exact designs while gliding (1 to 64); 1 designs every sample. */
    void setDesignInterval (int samples) noexcept;

    // Read-outs for the EQ page's curve and for checks.
    float currentGainDb (int band) const noexcept { return current[band]; }
    float currentLowCutHz() const noexcept { return lowCut.hz; }
    float currentHighCutHz() const noexcept { return highCut.hz; }
    bool isBandActive (int band) const noexcept { return bandActive[band]; }
    bool isLowCutActive() const noexcept { return lowCutActive; }
    bool isHighCutActive() const noexcept { return highCutActive; }
    float bandWeight (int band) const noexcept { return bandWeights[band]; }
    float lowCutWeight() const noexcept { return lowWeight; }
    float highCutWeight() const noexcept { return highWeight; }
    bool isSeeded() const noexcept { return initialised; }
    /** Coefficients in use (states not meaningful): band 0..8, low cut 0..1, high cut 0..1. */
    const Biquad& bandSection (int band) const noexcept { return bandCo[band]; }
    const Biquad& lowCutSection (int i) const noexcept { return lowCo[i]; }
    const Biquad& highCutSection (int i) const noexcept { return highCo[i]; }

    /** The four glide-free designs the unit uses, on the unit's fit points. */
    void designBand (Biquad& s, int band, float gainDb) const noexcept;
    void designLowCut (Biquad* twoSections, float hz) const noexcept;
    void designHighCut (Biquad* twoSections, float hz) const noexcept;

private:
    // Coefficients once per band (shared by both channels); states per channel.
    struct State { double z1 = 0.0, z2 = 0.0; };

    // One element (band or cut) gliding through a sub-block. Its coefficients follow a
    // quadratic through exact designs at three samples of the sub-block (x0, x1, x2): the
    // design in force at x0 (-1: the one the sub-block starts with), one midway and the last
    // one the strict path makes before the value lands; from x2 on they hold `hold`, which is
    // the exact design of where the value ends (the target itself once it has landed).
    struct Glide
    {
        Biquad* target = nullptr;  // 1 or 2 consecutive sections
        int sections = 0;
        int x0 = -1, x1 = -1, x2 = -1;
        double inv[3] {};  // inverse denominators of the three Lagrange weights
        Biquad from[2], mid[2], to[2], hold[2];

        // A value that crosses from one design method to another within the sub-block (a
        // corner passing a 24th of the rate or the matched design's ceiling) changes its
        // coefficients by a step; that sub-block is designed exactly, sample by sample.
        bool exact = false;
        bool band = false;
        int which = 0;
        float value[kMaxDesignInterval] {};
        bool designed[kMaxDesignInterval] {};
    };

    // The values an element takes through a sub-block, as the per-sample step makes them.
    struct Path
    {
        int first = -1, last = -1;  // first and last sample whose new value is designed
        bool activated = false;     // it comes into the signal path at `first`
        bool landed = false;        // its last designed value is the snap onto the target
        float start = 0.0f;         // the value before the sub-block
        float value[kMaxDesignInterval] {};
        bool designed[kMaxDesignInterval] {};
    };

    float nextGain (float cur, float tgt, bool instant) const noexcept;
    struct Corner
    {
        float hz;   // -1: never set
        double ln;  // log of hz
    };
    Corner nextCorner (Corner cur, Corner tgt, bool instant) const noexcept;
    bool moving() const noexcept;
    void seed() noexcept;
    void stepImpl (bool instant, bool design) noexcept;
    int planGlides (int len, Glide* glides) noexcept;
    void steer (const Glide& g, int j) const noexcept;
    bool matchedRegime (bool band, int which, float value) const noexcept;
    bool planOne (const Path& path, Glide& g, Biquad* sections, int count, void (GraphicEQ::*design) (Biquad*, int, float) const noexcept, int which) const noexcept;
    void designBandInto (Biquad* s, int band, float gainDb) const noexcept { designBand (*s, band, gainDb); }
    void designCutInto (Biquad* s, int high, float hz) const noexcept { high != 0 ? designHighCut (s, hz) : designLowCut (s, hz); }
    void clearBandStates (int band) noexcept;

    Biquad::FitGrid grid;
    double sampleRate = 48000.0;

    Biquad bandCo[kBands];
    Biquad lowCo[2], highCo[2];
    State bandZ[2][kBands];
    State lowZ[2][2], highZ[2][2];

    float current[kBands] {};
    Corner lowCut { -1.0f, 0.0 }, highCut { -1.0f, 0.0 };
    float target[kBands] {};
    Corner lowCutTarget { 20.0f, 2.995732273553991 }, highCutTarget { 20000.0f, 9.903487552536127 };
    float bandHz[kBands] {};

    bool bandActive[kBands] {};
    bool lowCutActive = false, highCutActive = false;
    bool primeLow = false, primeHigh = false;
    bool initialised = false;

    float lowWeight = 0.0f, highWeight = 0.0f;
    float weightStep = 0.01f;
    float bandWeights[kBands] {};
    float smoothing = 0.1f;

    int designInterval = kDefaultDesignInterval;
};

} // namespace vorn::dsp
