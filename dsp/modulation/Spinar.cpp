/*
 * Folds the stereo input to mono, overdrives it, splits it at 800 Hz into a horn and a drum band,
 * and picks up each band's rotor at two opposite points. A rotor's phase sets both the delay of
 * its two taps, which bends the pitch, and their loudness. Speeds and knobs glide sample by
 * sample, so `fast` can change between blocks without a step. `prepare` must run first, as it
 * sizes the lines.
 */
#include "Spinar.h"
#include "LfoMath.h"
#include "dsp/core/MathConstants.h"

#include <cmath>

namespace vorn::dsp
{
namespace
{
} // namespace

void Spinar::prepare (double sampleRate)
{
    sr = sampleRate;
    for (auto* s : { &drumLow1, &drumLow2 })
        s->lowPass (sr, 800.0, 0.70710678);
    for (auto* s : { &hornHigh1, &hornHigh2 })
        s->highPass (sr, 800.0, 0.70710678);
    for (auto* s : { &drumLow1, &drumLow2, &hornHigh1, &hornHigh2 })
        s->reset();
    for (auto* l : { &hornL, &hornR, &drumL, &drumR })
        l->setSize ((int) (0.01 * sr) + 12);
    phase[0] = 0.0;
    phase[1] = 0.25;
    // Both rotors start at their slow targets, so a unit begun in slow mode has no run-up.
    speed[0] = 0.8f;
    speed[1] = 0.67f;
    hornToneL = hornToneR = 0.0f;
}

void Spinar::process (float* left, float* right, int n, bool fast, float drive, float balance) noexcept
{
    const float hornFollow = follow (fast ? 0.7 : 1.0, sr);
    const float drumFollow = follow (fast ? 3.5 : 4.5, sr);
    const float hornTarget = fast ? 6.8f : 0.8f;
    const float drumTarget = fast ? 5.9f : 0.67f;
    const float knobFollow = follow (0.02, sr);
    const double hornDepth = 0.00034 * sr, drumDepth = 0.00012 * sr, base = 0.001 * sr;

    for (int i = 0; i < n; ++i)
    {
        driveSmooth += knobFollow * (drive - driveSmooth);
        balanceSmooth += knobFollow * (balance - balanceSmooth);
        speed[0] += hornFollow * (hornTarget - speed[0]);
        speed[1] += drumFollow * (drumTarget - speed[1]);

        for (int r = 0; r < 2; ++r)
        {
            phase[r] += (double) speed[r] / sr;
            if (phase[r] >= 1.0)
                phase[r] -= 1.0;
        }
        const double thetaH = kTwoPi * phase[0];
        const double thetaD = kTwoPi * phase[1];

        float x = 0.5f * (left[i] + right[i]);
        const float g = driveSmooth;
        if (g > 0.001f)
        {
            const float k = 1.0f + 9.0f * g * g;
            // Dividing by tanh (k) maps x = 1 to 1 + 0.3 g whatever k is, while quiet input gains
            // more: g = 0.5 gives k = 3.25, 1.15 at full scale and a gain of about 3.75 near zero.
            x = (1.0f + 0.3f * g) * std::tanh (k * x) / std::tanh (k);
        }

        // Two second-order Butterworth sections per band make a fourth-order Linkwitz-Riley
        // crossover, whose bands stay in phase and sum flat.
        const float horn = (float) hornHigh2.process ((float) hornHigh1.process (x));
        const float drum = (float) drumLow2.process ((float) drumLow1.process (x));
        hornL.write (horn);
        hornR.write (horn);
        drumL.write (drum);
        drumR.write (drum);

        // The right microphone faces the rotor half a turn later than the left.
        const float sinH = (float) std::sin (thetaH), cosH = (float) std::cos (thetaH);
        const float sinD = (float) std::sin (thetaD), cosD = (float) std::cos (thetaD);
        // 1 + sin and 1 - sin stay at or above 0, so horn taps range from 1 to 1.68 ms and drum
        // taps from 1 to 1.24 ms.
        const float tapHL = hornL.read (base + hornDepth * (1.0 + sinH));
        const float tapHR = hornR.read (base + hornDepth * (1.0 - sinH));
        const float tapDL = drumL.read (base + drumDepth * (1.0 + sinD));
        const float tapDR = drumR.read (base + drumDepth * (1.0 - sinD));

        // The horn is brighter and louder facing a microphone, duller facing away.
        const float gL = 0.55f + 0.45f * cosH, gR = 0.55f - 0.45f * cosH;
        hornToneL += (0.25f + 0.7f * gL) * (tapHL - hornToneL);
        hornToneR += (0.25f + 0.7f * gR) * (tapHR - hornToneR);
        const float hornOutL = hornToneL * gL, hornOutR = hornToneR * gR;
        const float drumOutL = tapDL * (0.8f + 0.2f * cosD), drumOutR = tapDR * (0.8f - 0.2f * cosD);

        // The two weights sum to 2: balance 0.5 gives 1 and 1, balance 1 gives the horn 1.6 and
        // the drum 0.4.
        const float hornWeight = 0.4f + 1.2f * balanceSmooth;
        const float drumWeight = 1.6f - 1.2f * balanceSmooth;
        left[i] = 0.9f * (hornWeight * hornOutL + drumWeight * drumOutL);
        right[i] = 0.9f * (hornWeight * hornOutR + drumWeight * drumOutR);
    }
}

} // namespace vorn::dsp
