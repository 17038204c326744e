#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace strumsupport
{

/** The mono buffer of a rendered mix, scaled so that its peak sits at `peakDb` dBFS. */
inline juce::AudioBuffer<float> toPeak (const std::vector<double>& mix, double peakDb)
{
    double peak = 1.0e-12;
    for (auto v : mix)
        peak = std::max (peak, std::abs (v));
    const double gain = std::pow (10.0, peakDb / 20.0) / peak;
    juce::AudioBuffer<float> x (1, (int) mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        x.setSample (0, (int) i, (float) (gain * mix[i]));
    return x;
}

/** A hard strum at `sr`, unscaled: full six-string open chords (E, A, G, C, a bar of each) struck
    in fast down-up sixteenths at 150 BPM. A down stroke sweeps low to high over 12 ms, an up
    stroke, a little softer, high to low over 9 ms; each stroke stops what the string still rang
    and plucks it anew (partials falling faster the higher they are). Deterministic: the same
    samples on every call. */
inline std::vector<double> hardStrumMix (double sr)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int kStrings = 6;
    constexpr int kChords[4][kStrings] = {
        { 40, 47, 52, 56, 59, 64 }, // E
        { 40, 45, 52, 57, 61, 64 }, // A, the low E left ringing as a player would
        { 43, 47, 50, 55, 59, 67 }, // G
        { 40, 48, 52, 55, 60, 64 }, // C over E
    };
    constexpr double kStroke = 60.0 / 150.0 / 4.0;
    constexpr int kStrokesPerChord = 8;
    const int strokes = 4 * kStrokesPerChord;
    const int length = (int) ((strokes * kStroke + 0.3) * sr);

    std::vector<double> mix ((size_t) length, 0.0);
    for (int s = 0; s < kStrings; ++s)
        for (int k = 0; k < strokes; ++k)
        {
            const bool down = k % 2 == 0;
            const int order = down ? s : kStrings - 1 - s;
            const double onset = k * kStroke + order * (down ? 0.012 : 0.009) / (kStrings - 1);
            // The string sounds until the next stroke reaches it (the last one rings out).
            const int nextOrder = down ? kStrings - 1 - s : s;
            const double stop = k + 1 < strokes ? (k + 1) * kStroke + nextOrder * (down ? 0.009 : 0.012) / (kStrings - 1)
                                                : length / sr;
            const double f0 = 440.0 * std::pow (2.0, (kChords[k / kStrokesPerChord][s] - 69) / 12.0);
            // Accents: down strokes hardest, the bass strings of an up stroke barely caught.
            const double velocity = (down ? 1.0 : 0.75) * (down || s >= 2 ? 1.0 : 0.4) * (1.0 - 0.04 * ((k * 7 + s * 3) % 5));
            const int from = (int) (onset * sr), to = std::min (length, (int) (stop * sr));
            for (int i = from; i < to; ++i)
            {
                const double t = (i - from) / sr;
                const double release = std::min (1.0, (stop - onset - t) / 0.003);
                double v = 0.0;
                for (int h = 1; h <= 20 && h * f0 < 0.45 * sr; ++h)
                    v += std::exp (-(1.5 + 0.4 * h) * t) / h * std::sin (2.0 * pi * h * f0 * t + 0.7 * h + s);
                mix[(size_t) i] += velocity * release * v;
            }
        }

    return mix;
}

/** The hard strum, mono at `sr`, scaled so that its peak sits at `peakDb` dBFS. */
inline juce::AudioBuffer<float> hardStrum (double sr, float peakDb)
{
    return toPeak (hardStrumMix (sr), peakDb);
}

} // namespace strumsupport
