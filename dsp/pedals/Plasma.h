#pragma once

#include "dsp/core/Biquad.h"

namespace vorn::dsp
{

/** The PLASMA fuzz, the second engine of the board's fuzz slot: an input shaping filter, a
    "starve" dead zone and three biased soft-clipping stages with filters between them, all
    four times oversampled, then a tone low-pass, fixed top-end filters, an optional clean
    bass blend and the output level. All arithmetic is in double precision.

    Two voicings, each with its own state block: the first (rigs whose "fuzzV" is below 2)
    and the current one, which adds input-dependent charge, swell, a ghost feedback and a
    slow bias wobble. The fuzz slot picks the voicing, owns the on/off fade and calls reset()
    when the slot switches PLASMA on from fully bypassed or the voicing marker changes.

    Audio thread only after prepare(); nothing here allocates, locks or logs. */
class Plasma
{
public:
    /** The output law of a voicing: level = 10^((30 L - 22 + k St) / 20) x m. */
    struct OutputLaw
    {
        double k, m;
    };
    static OutputLaw outputLaw (bool firstVoicing) noexcept;

    /** Designs every filter and coefficient for the host rate fs in Hz (the stages run at
        4 fs) and clears both voicings' states. Message thread, or the audio thread while the
        fuzz is not run. */
    void prepare (double sampleRate) noexcept;

    /** Clears both voicings' states to their prepared values; the smoothed controls become
        unset, so the next block starts at the knob values. Audio thread. */
    void reset() noexcept;

    /** Runs n host-rate samples in place. fuzz, tone, level and starve are the raw knobs
        (0..1); bass is `fzBass`; firstVoicing picks the first voicing. */
    void process (float* x, int n, float fuzz, float tone, float level, float starve, bool bass,
                  bool firstVoicing) noexcept;

    /** Corner of the interpolation low-pass in Hz at the prepared rate. */
    double interpolationCornerHz() const noexcept { return interpCorner; }

    /** Tone corner in Hz for a smoothed tone knob t: 700 Hz .. 7000 Hz. */
    static double toneCornerHz (double t) noexcept;

    /** The smoothed bass-keep amount of the voicing (0 off .. 1 on); -1 before the first
        block after a clear. */
    double bassAmount (bool firstVoicing) const noexcept;

    /** Smoothed fuzz of the voicing; -1 while unset. */
    double smoothedFuzz (bool firstVoicing) const noexcept;

private:
    /** Filters and memories common to both voicings (each voicing holds its own). */
    struct Common
    {
        Biquad interp[4], decim2, decim8[4], bass[2], top4[2], top2;
        double hp90 = 0, lp2500 = 0, lp6000 = 0, hp120 = 0, lp5000 = 0, hp180 = 0, lp4500 = 0, hp60 = 0;
        double tone = 0, dc = 0;
        double dzPrev = 0, s1Prev = 0, s2Prev = 0, s3Prev = 0;
        double F = -1, T = 0, L = 0, St = 0, B = 0;   // smoothed controls; F < 0 = unset
        double lastT = -1, toneCoef = 0;
        double lastL = -1, lastSt = -1, lastGain = 0;
    };

    struct FirstState
    {
        Common c;
        double E = 0;
    };

    struct CurrentState
    {
        Common c;
        Biquad band[2];
        double C1 = 0, C2 = 0, C3 = 0, E3 = 0, Ed = 0, Eslow = 0, M = 0;
        double gA = 1, gB = 1, R = 0, Ev = 0, Ew = 0;
        double vPrev = 0, o2Prev = 0, pPrev = 0, o3Prev = 0;
        double Ein = 0, Pk = 0, Sw = 0;
        double phase1 = 0, phase2 = 1;
    };

    void clear (Common& c) const noexcept;
    void smooth (Common& c, float fuzz, float tone, float level, float starve, bool bass) const noexcept;
    double interpolate (Common& c, double in) const noexcept;
    double decimate (Common& c, double in) const noexcept;
    double output (Common& c, double D, double dry, const OutputLaw& law) const noexcept;
    void runFirst (float* x, int n, float fuzz, float tone, float level, float starve, bool bass) noexcept;
    void runCurrent (float* x, int n, float fuzz, float tone, float level, float starve, bool bass) noexcept;

    double fs = 48000.0;
    double interpCorner = 19200.0;

    // Coefficients designed by prepare(): one-pole coefficients c = e^(-2 pi f / rate).
    double c60 = 0, c90 = 0, c120 = 0, c180 = 0, c2500 = 0, c4500 = 0, c5000 = 0, c6000 = 0, c12 = 0;
    double smoothStep = 0;                       // 1 - e(0.025) at fs
    double eFirstUp = 0, eFirstDown = 0;         // e(0.004), e(0.09) at 4 fs
    double e006 = 0, e120 = 0, e002 = 0, e060 = 0, e003 = 0, e150 = 0, e350 = 0, e080 = 0, e090 = 0, e260 = 0;
    double rise0015 = 0, rise004 = 0, rise01 = 0, rise25 = 0;
    double c4Hz = 0, peakDecay = 0, wob1 = 0, wob2 = 0;
    double wobCos1 = 1, wobSin1 = 0, wobCos2 = 1, wobSin2 = 0;  // the wobbles' turn per sample

    FirstState first;
    CurrentState current;
};

} // namespace vorn::dsp
