#pragma once

namespace vorn::dsp::voduru
{

/** Keeps the synth as loud as the guitar: measures both with the K-weighting of loudness
    metering, averages their powers over about three seconds and slowly learns the dB offset that
    matches them, within 15 dB either side of the reference. The caller applies
    10^((refDb - userDb + learnedDb) / 20) x voiceFactor (voice) to the synth.
    Audio thread only after prepare(); never allocates. */
struct Blend
{
    /** One biquad in transposed direct form II. */
    struct KStage
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        float step (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** Loudness corrections (dB) of the factory patches, by patch index clamped to 0..10. */
    static constexpr float kVoiceDb[11] = { 0.0f, -2.51f, -3.56f, -10.46f, -1.96f, -0.36f, 0.79f, -2.3f, -2.0f, -1.86f, -1.97f };

    KStage shelf[4];    // guitar 0, guitar 1, synth left, synth right
    KStage highpass[4]; // the same four signals
    float learnedDb = 0.0f;
    float userDb = 0.0f;
    double guitarPower = 0.0;
    double synthPower = 0.0;
    bool primed = false;
    float refDb = -7.24f;

    /** Designs the K-weighting for the host rate and forgets everything learnt; refDb is set. */
    void prepare (double sampleRate, float referenceDb) noexcept;

    /** J: the synth's measured power counts J^2 times, and its gain is multiplied by J. */
    static float voiceFactor (int voice) noexcept;

    /** Measures one block of the guitar (channel 0, and channel 1 unless numChannels is 1) and
        the synth's stereo output, and moves learnedDb. A silent side changes nothing but the
        filter states. */
    void learn (float* const* guitar, int numChannels, const float* synthL, const float* synthR, int numSamples, int voice,
                double sampleRate, float trimDb) noexcept;
};

} // namespace vorn::dsp::voduru
