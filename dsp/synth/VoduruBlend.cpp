/*
 * Compares the loudness of guitar and synth block by block and learns a gain offset in dB. learn()
 * filters both signals, averages their powers and eases learnedDb towards the value that would
 * make them equal. prepare() has to run first, since it loads the filter coefficients.
 */
#include "VoduruBlend.h"

#include "dsp/core/KWeighting.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

void Blend::prepare (double sampleRate, float referenceDb) noexcept
{
    // The loudness meter's K-weighting, run in float like the audio it measures.
    Biquad shelfDesign, highPassDesign;
    KWeighting::design (sampleRate, shelfDesign, highPassDesign);
    const auto stage = [] (const Biquad& d) {
        KStage k;
        k.b0 = (float) d.b0;
        k.b1 = (float) d.b1;
        k.b2 = (float) d.b2;
        k.a1 = (float) d.a1;
        k.a2 = (float) d.a2;
        return k;
    };
    const KStage s = stage (shelfDesign), h = stage (highPassDesign);
    for (int i = 0; i < 4; ++i)
    {
        // A fresh copy has zero z1 and z2, so this clears the filter history as well.
        shelf[i] = s;
        highpass[i] = h;
    }
    learnedDb = 0.0f;
    guitarPower = synthPower = 0.0;
    primed = false;
    refDb = referenceDb;
}

float Blend::voiceFactor (int voice) noexcept
{
    // Inverts the table entry: -10.46 dB at index 3 gives a factor of about 3.33.
    return std::pow (10.0f, -kVoiceDb[std::clamp (voice, 0, 10)] / 20.0f);
}

void Blend::learn (float* const* guitar, int numChannels, const float* synthL, const float* synthR, int numSamples, int voice,
                   double sampleRate, float trimDb) noexcept
{
    userDb = trimDb;
    if (numSamples <= 0 || numChannels < 1)
        return;
    const double j = voiceFactor (voice);

    double sum = 0.0;
    const int channels = numChannels == 1 ? 1 : 2;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double y = highpass[c].step (shelf[c].step (guitar[c][i]));
            sum += y * y;
        }
    const double g = sum / ((double) numChannels * numSamples);

    sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = highpass[2].step (shelf[2].step (synthL[i]));
        const double r = highpass[3].step (shelf[3].step (synthR[i]));
        sum += 0.5 * (l * l + r * r);
    }
    const double s = sum / numSamples * j * j;

    if (g < 1e-9 || s < 1e-7)
        return; // one side is silent: nothing to compare
    if (primed)
    {
        // The weight follows the block length, so block size does not alter the averaging time:
        // 480 samples at 48000 Hz give 1/300.
        const double a = std::min (1.0, numSamples / (3.0 * sampleRate));
        guitarPower += a * (g - guitarPower);
        synthPower += a * (s - synthPower);
    }
    else
    {
        guitarPower = g;
        synthPower = s;
        primed = true;
    }
    // With equal powers, refDb at -7.24 and no trim, the target is 7.24 dB, which cancels the
    // reference.
    const double target = std::clamp (10.0 * std::log10 (guitarPower / synthPower) - (refDb - userDb), -15.0, 15.0);
    const double b = std::min (1.0, numSamples / (1.5 * sampleRate));
    learnedDb += (float) (b * (target - learnedDb));
}

} // namespace vorn::dsp::voduru
