#pragma once

#include "dsp/core/NoiseFloor.h"

#include <cstdint>

namespace vorn::dsp
{

/** The HORIZON gate pedal: a noise gate with hold whose closing level follows the measured
    noise floor of the player's rig, with an optional "sustain" levelling compressor mixed in
    behind the gate.

    Knobs are raw 0..1 values: threshold (-72..-20 dB), release (10..500 ms, longer with
    sustain) and sustain (off below 0.01). The chain owns the on/off fade. Audio thread only
    after prepareToPlay(); nothing here allocates, locks or logs. */
class Horizon
{
public:
    /** Sets the rate (Hz), restarts the noise floor and puts the gate open and the sustain
        stage at rest. Preparing thread. */
    void prepareToPlay (double rate) noexcept;

    /** Gates and levels n samples in place. */
    void process (float* x, int n, float thresh, float release, float sustain, bool legacy) noexcept;

    /** The sustain stage over one block, its mix ramped linearly from mixStart to mixEnd. */
    void runComp (float* x, int n, float sustain, float release, bool legacy, float mixStart, float mixEnd) noexcept;

    /** Gate threshold in dB for the threshold knob. */
    static float thresholdDb (float thresh) noexcept { return -72.0f + 52.0f * thresh; }
    /** Sustain knob as the stages use it: 0 below 0.01, at most 1. */
    static float sustainAmount (float sustain) noexcept;
    /** Gate release time in ms for the release knob and a sustain amount s. */
    static float releaseMs (float release, float s) noexcept;
    /** Level (linear) below which the gate may close, from the floor estimate (dB, -150 or
        below for none), the threshold (dB) and the sustain amount. */
    static float closeLevel (float estimateDb, float thresholdDb, float s) noexcept;
    /** Make-up target of the sustain stage in dB for a sustain value v. */
    static float makeUpDb (float v, bool legacy) noexcept;

    double sampleRate = 48000.0;
    float envelope = 0.0f;
    float gain = 1.0f;
    float hold = 0.0f;
    bool open = false;
    NoiseFloor noiseFloor;
    std::int64_t sampleCounter = 0;

    double sustainRate = 48000.0;
    float sustainEnvelope = 0.0f;
    float makeUp = -1.0f;         // linear; -1 = not yet set
    float reduction = 0.0f;       // dB, <= 0
    float sustainMix = 0.0f;
    float lastSustain = 0.3f;
    float smoothedSustain = -1.0f;

private:
    struct Curve
    {
        float ratio = 1.0f, thresholdDb = -8.0f, attack = 0.0f, makeUpTarget = 1.0f;
    };
    Curve curveFor (float v, bool legacy) const noexcept;
};

} // namespace vorn::dsp
