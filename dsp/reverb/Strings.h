#pragma once

#include "dsp/core/DelayRing.h"

#include <cstdint>

namespace vorn::dsp::shimopen
{

/** The tuning of a string section, in record order. */
struct StringsTune
{
    float voices = 6.0f, driftCents = 6.0f, vibCents = 14.0f, vibHz = 5.5f, drive = 2.5f, bowMix = 0.7f,
          bodyGain = 1.0f, lpHz = 6000.0f, hpHz = 500.0f, attackSec = 0.25f, delayMs = 6.0f, spreadMs = 18.0f,
          bands = 0.0f, bandLoHz = 400.0f, bandHiHz = 2500.0f;
};

/** Turns one signal into an even number (2..16) of detuned, vibrating section voices: the input is
    band-limited, swelled in like a bow, bowed through a soft nonlinearity, given three body peaks
    and written into one ring that every voice reads at its own drifting, vibrating delay.

    Threads: `prepare` allocates while no audio runs; `configure`, `process` and `clear` run on
    the audio thread without allocating. Copy assignment copies the ring in place when sizes match. */
class Strings
{
public:
    /** A float second-order section, transposed direct form II. */
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
        inline float process (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    struct Voice
    {
        double drift1 = 0.0, drift2 = 0.0, wobble1 = 0.0, wobble2 = 0.0, lfoPhase = 0.0;
        float offsetFactor = 0.0f, rateFactor = 1.0f, depthFactor = 1.0f;
        uint32_t noiseState = 0;
    };

    void prepare (double sampleRate);
    void configure (const StringsTune& t) noexcept;
    /** One input sample; writes `voiceCount` voices into out (room for 16). */
    void process (float x, float* out) noexcept;
    void clear() noexcept;

    int voiceCount = 6;
    StringsTune tune;

private:
    float envFast = 0.0f, envSlow = 0.0f, swell = 0.0f, envBow = 0.0f;
    Section bowHp;
    double sampleRate = 48000.0, noisePole = 0.0, noiseNorm = 1.0;
    DelayRing voiceRing;
    Voice voice[16];
    Section inHp1, inHp2, body1, body2, body3, outLp1, outLp2;
    float envCoef = 0.0f, attackCoef = 0.0f, releaseCoef = 0.0f, bowAttackCoef = 0.0f, bowReleaseCoef = 0.0f;
    float driftScale = 0.0f, driveNorm = 1.0f;
};

} // namespace vorn::dsp::shimopen
