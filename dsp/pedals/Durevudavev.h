#pragma once

namespace vorn::dsp
{

/** The DUREVUDAVEV fuzz pedal of the board's fuzz slot: six circuits (0 GE FACE, 1 SI FACE,
    2 MUFF, 3 BENDER, 4 OCTAVE, 5 STARVED) of two or three asymmetric soft-clipping transistor
    stages with bias sag, an optional noise gate in front, a resonant mid filter, a tone
    control and an output level, all run four times oversampled through the minimum-phase
    polyphase filter `sing_detail::kFzH` (DurevudavevTaps.h).

    The fuzz slot owns the on/off fade and calls reset() when the pedal starts from fully
    bypassed. Audio thread only after prepare(); nothing here allocates, locks or logs. */
class Durevudavev
{
public:
    /** The circuits in `syCircuit` order. */
    enum Circuit
    {
        geFace = 0,
        siFace,
        muff,
        bender,
        octave,
        starved,
        numCircuits
    };

    /** One transistor stage. The shaper works on the stage input v = drive x y + bias - sag x
        envelope; family 0 is v / (1 + |v|), family 1 v / sqrt(1 + v^2), and negative inputs
        are shaped as f(a v) / a, which makes the stage asymmetric. */
    struct Stage
    {
        int family = 1;
        float drive = 1.0f;
        float bias = 0.0f;           // operating point
        float negScale = 1.3f;       // a: the negative side's scale
        double invScale2 = 1.0 / (1.3 * 1.3);  // 1 / a^2, kept with negScale by the owner
        float sag = 0.0f;            // how far the envelope pulls the operating point down
        float attack = 0.0f, release = 0.0f;  // envelope coefficients per oversampled sample
        float envelope = 0.0f;
        float offset = 0.0f;         // shaper output at the operating point
        double prevInput = 0.0;      // for the antiderivative anti-aliasing
        double prevAd = 0.0;
        float bandHp = 0.0f, bandHpState = 0.0f;
        float bandLp = 0.0f, bandLpState = 0.0f;

        /** The shaper S(v) and its antiderivative F(v) for this stage's family and scale. */
        double shape (double v) const noexcept;
        double antiderivative (double v) const noexcept;

        /** Back to rest at the present operating point: envelope and band states cleared, the
            previous input at the bias and the previous antiderivative F(bias), so the first
            difference quotient starts from the resting point and does not click. */
        void rest() noexcept;
    };

    /** Sets the host rate in Hz (the stages run at 4x) and puts everything at rest. Message
        thread, or the audio thread while the pedal is not run. */
    void prepare (double sampleRate) noexcept;

    /** Puts the state at rest: interpolator and decimator histories, stage, coupling, tone and
        output filter states cleared, each stage resting at its operating point, the gate open
        (envelope 0, gain 1) and the output level fading in from 0 over a few milliseconds. */
    void reset() noexcept;

    /** Runs the fuzz on n host-rate samples in place with the raw parameter values of this
        chunk: circuit (`syCircuit`, truncated; above 5 plays STARVED, below 0 GE FACE),
        fuzz, tone, level, bias, temp and gate (each nominally 0..1). A circuit change restarts
        the stages at the new circuit's operating points; filters, level and gate carry on. */
    void process (float* x, int n, float circuit, float fuzz, float tone, float level,
                  float bias, float temp, float gate) noexcept;

    Stage& stage (int i) noexcept { return stages[i]; }
    const Stage& stage (int i) const noexcept { return stages[i]; }
    int stageCount() const noexcept { return numStages; }
    int lastConfiguredCircuit() const noexcept { return lastCircuit; }
    float gateGain() const noexcept { return gateGainValue; }
    float levelGain() const noexcept { return levelGainValue; }
    /** Output level the level gain glides to, linear (set by the last chunk). */
    float levelTarget() const noexcept { return levelTargetValue; }
    double sampleRate() const noexcept { return hostRate; }

    /** Gate threshold (linear) for a gate knob value: -78 dB + 40 dB x gate. */
    static float gateThreshold (float gate) noexcept;

    /** The circuit's output makeup in dB. */
    static float makeupDb (int circuit) noexcept;

private:
    static constexpr int kRing = 33;   // input history length (32 taps per branch + 1)
    static constexpr int kTaps = 128;

    void configure (int P, float fuzzKnob, float toneKnob, float biasKnob, float tempKnob) noexcept;
    float runStage (Stage& s, float y) noexcept;

    int circuitIndex = muff;
    float fuzz = 0.7f, tone = 0.5f, level = 0.5f, biasKnob = 0.38f, temp = 0.3f, gate = 0.0f;
    bool active = false;
    double hostRate = 48000.0, osRate = 192000.0;

    // The newest input sits at inPos and again at inPos + kRing, so the 32 taps of every
    // branch read one contiguous run; the same for the oversampled output ring.
    float inHist[2 * kRing] = {};
    int inPos = 0;
    float outHist[2 * kTaps] = {};
    int outPos = 0;

    Stage stages[3];
    int numStages = 2;

    // One-pole filters: coefficient G(f) and state (trapezoidal form).
    float inHp = 0.0f, inHpState = 0.0f, inLp = 0.0f, inLpState = 0.0f;
    float postA = 0.0f, postAState = 0.0f, postB = 0.0f, postBState = 0.0f;
    float toneCoef = 0.0f, toneState = 0.0f;
    float muffHigh = 0.0f, muffHighState = 0.0f;
    float octLp = 0.0f, octLpState = 0.0f;

    // Resonant mid band: state-variable filter.
    float svfK = 1.0f, svfA1 = 0.0f, svfA2 = 0.0f, svfA3 = 0.0f, ic1 = 0.0f, ic2 = 0.0f;
    float midMix = 0.0f;

    int lastCircuit = -1;
    bool octaveOn = false, muffOn = false;
    float toneClamped = 0.5f;
    float makeup = -15.6f;
    float toneGain = 1.0f;
    float gateEnv = 0.0f, gateGainValue = 1.0f;
    float levelGainValue = 0.0f, levelTargetValue = 0.0f;
};

} // namespace vorn::dsp
