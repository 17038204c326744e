#pragma once

namespace vorn
{

class VornProcessor;

/** The guitar-driven synth in the chain: runs the VODURU engine on the conditioned input copy,
    fades it across patch changes, adds its own chorus and either blends its mono sum into the
    pedal buffer before the amp (PRE) or hands the post-cab mix its gains (POST). Called once per
    chunk by the Palm Tight and hiss tamer stage, never in the keys pedal pass. Chain B never
    plays it. Audio thread after prepare(); allocates, locks and waits for nothing. */
struct VoduruStage
{
    // The stage's fixed figures.
    static constexpr float kChorusRate = 0.25f;          // ORBIT's rate knob: about 0.24 Hz
    static constexpr float kChorusDepth = 0.45f;         // ORBIT's depth knob
    static constexpr double kVoiceFadeSeconds = 0.012;   // a patch change fades out and in over 12 ms
    static constexpr float kMixSlew = 0.002f;            // per sample: the PRE gains settle in about 10 ms
    static constexpr float kBlendScale = 0.6095369f;     // the voice factor at which BLEND 50 % is equal power

    /** Dry and synth gains of the BLEND law. */
    struct Gains
    {
        float dry = 1.0f, wet = 0.0f;
    };

    /** The BLEND law: `levelPercent` is auLevel (0..100), `voice` the patch index and `matchDb`
        the learner's refDb - userDb + learnedDb. 0 % gives (1, 0), 100 % a dry gain of exactly 0. */
    static Gains blendGains (float levelPercent, int voice, float matchDb) noexcept;

    /** Prepares the chorus and the patch fade for the processor's rate: no patch current, fade 1,
        both activity flags clear. Message thread, inside prepareToPlay. */
    static void prepare (VornProcessor& p);

    /** Runs the synth for x (n samples, the chain's mono pedal buffer) when it is on or its mix
        has not come to rest, blending it into x in the PRE placement. */
    static void run (VornProcessor& p, float* x, int n) noexcept;
};

} // namespace vorn
