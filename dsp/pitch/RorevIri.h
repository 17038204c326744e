#pragma once

#include "dsp/core/Biquad.h"
#include "PitchShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace vorn::dsp
{

/** One harmony voice as the player sets it. */
struct VoiceSettings
{
    bool on = false;     // sounds; an off voice fades out but keeps running
    int step = 0;        // scale steps from the played note (7 is an octave in a seven-note scale)
    float level = 0.8f;  // linear
    float pan = 0.0f;    // -1 left .. +1 right
};

/** The four-voice harmoniser of the post effects. It listens to the guitar's own input for the
    played note (a cumulative-mean-normalised difference detector on a 1500 Hz low-passed, 4:1
    decimated copy), puts each voice a number of scale steps from it in the chosen key and scale,
    shifts the chain's signal to that pitch, high-passes each voice below its own note, pans it
    equal-power and mixes the voices onto the dry signal.

    Voice parameters move on a 32-sample grid that does not depend on the host block, so any
    block size gives the same output. `prepare` allocates (message thread); everything else runs
    on the audio thread and allocates nothing. */
struct RorevIri
{
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** A fourth-order Butterworth high-pass as two state-variable sections in series. */
    struct VoiceHighPass
    {
        float ic1a = 0.0f, ic2a = 0.0f, ic1b = 0.0f, ic2b = 0.0f;  // states of section 1 and 2
        float g = 0.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;           // section 1
        float b1 = 1.0f, b2 = 0.0f, b3 = 0.0f;                     // section 2
        float k1 = 1.847759f, k2 = 0.7653669f;                     // Butterworth dampings of the two sections

        inline float process (float u) noexcept
        {
            return section (section (u, a1, a2, a3, k1, ic1a, ic2a), b1, b2, b3, k2, ic1b, ic2b);
        }

        static inline float section (float u, float c1, float c2, float c3, float k, float& ic1, float& ic2) noexcept
        {
            const float r = u - ic2;
            const float p = c1 * ic1 + c2 * r;
            const float q = ic2 + c2 * ic1 + c3 * r;
            ic1 = 2.0f * p - ic1;
            ic2 = 2.0f * q - ic2;
            return u - k * p - q;
        }
    };

    int gridPos = 0;                 // position in the 32-sample update grid
    double sampleRate = 48000.0;
    std::array<PitchShifter, 4> shifter;

    // Pitch detector.
    double detRate = 48000.0, detDecimRate = 12000.0;
    Biquad detLp1, detLp2;                    // 1500 Hz low-pass ahead of the 4:1 decimation
    std::array<float, 1024> detHistory {};    // 512 decimated samples, written twice
    std::array<float, 512> detFrame {};
    std::array<float, 256> detCmnd {};
    int detWrite = 0, detDecimPhase = 0, detHop = 0, detFilled = 0;
    float detNote = -1.0f;                    // MIDI note of the last analysis, -1 = no pitch
    float detHz = 0.0f;

    std::array<float, 4> ratioSmooth { 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<VoiceHighPass, 4> voiceHp;
    std::array<float, 4> cutoffSmooth { -1.0f, -1.0f, -1.0f, -1.0f };  // Hz, -1 = unset
    float heldNote = 60.0f;                   // the note the voices follow (MIDI)
    std::array<Ramp, 4> gainL, gainR;
    float mixSmooth1 = -1.0f, mixSmooth2 = -1.0f;  // -1 = unset

    /** Sizes the shifters and the detector for a rate in Hz and empties the detector. Message thread. */
    void prepare (double sampleRate);

    /** Clears the shifters, the voice filters and the smoothers; the detected note, the detector
        and the voice ratios and gains stay, so the voices start again on the last note. */
    void reset() noexcept;

    /** Adds the voices to channel 0 (and 1 when numChannels >= 2) of io in place. `detectorIn`
        holds the guitar input for the same samples; key 0..11 (C..B), scale the scale choice,
        mix 0..1. */
    void process (float* const* io, int numChannels, int numSamples, const float* detectorIn, int key, int scale,
                  const std::array<VoiceSettings, 4>& voices, float mix) noexcept;

    /** Semitones from the played note (pitch class pc above the key, 0..11) to a voice `step`
        scale steps away, counted from the scale degree at or below the played note. */
    static int intervalSemitones (int pc, int scale, int step) noexcept;

private:
    void detect (const float* x, int n) noexcept;
    void analyse() noexcept;
};

} // namespace vorn::dsp
