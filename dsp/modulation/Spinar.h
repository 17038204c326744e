#pragma once

#include "dsp/core/Biquad.h"
#include "ModDelayLine.h"

namespace vorn::dsp
{

/** SPINAR, the rotating-speaker core: the mono sum is split at 800 Hz (fourth-order
    Linkwitz-Riley) into a horn and a drum band; each rotor is heard by two microphones on
    opposite sides through a short delay it sweeps (Doppler), with the level and, for the horn,
    the brightness following the rotor's angle. The rotors reach a new speed with their own
    inertia. Stereo out in place. Audio thread after `prepare`; allocation-free at an unchanged
    rate. */
class Spinar
{
public:
    /** Designs the split, sizes the lines (10 ms) and restarts both rotors slow at phases 0 and
        0.25; the drive and balance smoothers keep their values. */
    void prepare (double sampleRate);

    /** n samples of the pair in place; fast picks the fast rotor speeds; drive, balance 0..1. */
    void process (float* left, float* right, int n, bool fast, float drive, float balance) noexcept;

    float hornSpeed() const noexcept { return speed[0]; }
    float drumSpeed() const noexcept { return speed[1]; }

private:
    double sr = 48000.0;
    Biquad drumLow1, drumLow2, hornHigh1, hornHigh2;
    ModDelayLine hornL, hornR, drumL, drumR;
    double phase[2] { 0.0, 0.25 };  // horn, drum
    float speed[2] { 0.8f, 0.67f };  // Hz
    float driveSmooth = 0.0f, balanceSmooth = 0.5f;
    float hornToneL = 0.0f, hornToneR = 0.0f;
};

} // namespace vorn::dsp
