#pragma once

#include "dsp/core/Biquad.h"
#include "dsp/pitch/OctDown.h"

namespace vorn::dsp
{

/** The VODOVE octave pedal: a note one octave below (an analog-style flip-flop on the isolated
    fundamental, or the grid octave-down), one octave above (full-wave rectified fundamental)
    and the direct signal, mixed. A YIN detector on a 12 kHz copy of the input tracks the
    fundamental that steers the isolation filters, the flip-flop and the grain sizes; the sub
    can be saturated (4x oversampled, anti-derivative tanh), low-passed and given a growl band.

    The host runs it in 16-sample grids (processGrid), calling detect() every fourth grid and
    retune() as the tracked pitch moves. Only the octave-down history is on the heap, allocated
    by the constructor. Audio thread only after prepare(). */
class Vodove
{
public:
    /** Sets the rate in Hz, designs the fixed filters, clears the histories, the drive and the
        level glides and restarts the tracker at 110 Hz. Not for the audio thread. */
    void prepare (double sampleRate) noexcept;

    /** Redesigns the pitch-dependent filters for f0 and recomputes the level tilt and the high-
        note level compensation. */
    void retune() noexcept;

    /** One detector run on the decimated history (nothing while the level gate is closed). */
    void detect() noexcept;

    /** n samples in place (n at most the rest of the current 16-sample grid). sub, up and dry
        are the three level knobs, 0..1. */
    void processGrid (float* x, int n, float sub, float up, float dry) noexcept;

    /** Oversampling filter state of one saturator: five sections' (z1, z2). */
    struct OsState { double z[5][2] {}; };

    Biquad inputHp, fundLp1, fundLp2, subLp1, subLp2, upHp, upLp, detLp1, detLp2;
    double sampleRate = 48000.0, detectRate = 12000.0;
    float envIn = 0.0f, envFund = 0.0f, square = 1.0f, f0 = 110.0f;
    float gateGain = 0.0f, subGain = 0.0f, upGain = 0.0f, dryGain = 1.0f;
    bool ffHigh = false, gateOpen = false;
    int ffCount = 0, ffPeriod = 400, decimation = 4, decPhase = 0, ringPos = 0, tick = 0;
    float detRing[1024] {};
    float cmnd[855] {};
    double frame[1023] {};   // the detector's window of the history, widened (exactly) once
    double lagSums[855] {};  // the window's squared differences at each lag
    bool wideVectors = false; // the processor runs 256-bit vectors: the lag sums take them
    OctDown octDown;
    bool classic = false;
    Biquad gridLp;
    float levelComp = 1.0f, levelCompSmooth = 1.0f, trackMix = 0.0f, tilt = 1.0f;
    float drive = 0.0f, tone = 0.0f, driveSmooth = 0.0f, toneDesigned = -1.0f;
    bool poly = false;
    float growl = 0.0f, growlSmooth = 0.0f, growlPreDesigned = -1.0f, growlBandDesigned = -1.0f;
    Biquad growlPreLp, growlLp, growlHp;
    double growlAdaaPrev = 0.0, driveAdaaPrev = 0.0;
    double growlAdaaPrevF = 0.0, driveAdaaPrevF = 0.0;   // ln cosh of the previous arguments
    Biquad toneLp;
    OsState driveUp, driveDown, growlUp, growlDown;
    bool oc2 = false;
    int gridPos = 0;
    float candidate = 110.0f;

private:
    /** tanh saturation at 4x with anti-derivative anti-aliasing; returns the decimated value. */
    static float saturate (float v, double gain, OsState& up, OsState& down, double& prev, double& prevF) noexcept;
    void clearDrive() noexcept;
    void clearGrowl() noexcept;

    // One-pole coefficients exp(-1 / (sr t)) for 1.5, 80, 0.7, 20 and 8 ms.
    float a1_5 = 0.0f, a80 = 0.0f, a0_7 = 0.0f, a20 = 0.0f, a8 = 0.0f;
};

} // namespace vorn::dsp
