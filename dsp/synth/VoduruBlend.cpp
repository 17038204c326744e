#include "VoduruBlend.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp::voduru
{

void Blend::prepare (double sampleRate, float referenceDb) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    // Stage 1: the head's high shelf of +4 dB above about 1.7 kHz.
    KStage s;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (pi * f0 / sampleRate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        s.b0 = (float) ((vh + vb * k / q + k * k) / a0);
        s.b1 = (float) (2.0 * (k * k - vh) / a0);
        s.b2 = (float) ((vh - vb * k / q + k * k) / a0);
        s.a1 = (float) (2.0 * (k * k - 1.0) / a0);
        s.a2 = (float) ((1.0 - k / q + k * k) / a0);
    }
    // Stage 2: a high-pass near 38 Hz.
    KStage h;
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        h.b0 = 1.0f;
        h.b1 = -2.0f;
        h.b2 = 1.0f;
        h.a1 = (float) (2.0 * (k * k - 1.0) / a0);
        h.a2 = (float) ((1.0 - k / q + k * k) / a0);
    }
    for (int i = 0; i < 4; ++i)
    {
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
    const double target = std::clamp (10.0 * std::log10 (guitarPower / synthPower) - (refDb - userDb), -15.0, 15.0);
    const double b = std::min (1.0, numSamples / (1.5 * sampleRate));
    learnedDb += (float) (b * (target - learnedDb));
}

} // namespace vorn::dsp::voduru
