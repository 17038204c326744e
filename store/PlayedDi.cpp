/*
 * Builds two fixed 16-second test performances, one for guitar and one for bass, by adding
 * synthesised string notes into a silent mono buffer. Each note starts as a loop of smoothed noise
 * that is averaged and damped as it plays. All notes of a performance draw from one seeded
 * generator, so adding, removing or reordering a note changes the noise of those after it.
 */
#include "PlayedDi.h"

#include <cmath>
#include <vector>

namespace vorn::loud
{
namespace
{
constexpr double kSeconds = 16.0;
constexpr int kGuitarFade = 400;
constexpr int kBassFade = 600;

// Start and duration are in seconds, and midi 69 is 440 Hz. Decay is applied once per trip round
// the loop, so high notes die away faster than low ones.
struct Note
{
    double start, midi, duration;
    float gain;
    double decay;
    bool picked = false;
};

/** Adds one plucked note into x. The loop's two-point average looks one sample ahead, so the
    note sounds at sr / (L - 0.5) for a line of L samples. */
void addNote (juce::AudioBuffer<float>& out, double sr, juce::Random& random, const Note& n, bool bass)
{
    auto* x = out.getWritePointer (0);
    const int total = out.getNumSamples();

    const double f = 440.0 * std::pow (2.0, (n.midi - 69.0) / 12.0);
    // Whole samples only: at 48000 Hz, midi 69 gives 109.09, so 109.
    const auto period = (int) std::round (sr / f);
    const int length = period >= 3 ? period : 2;

    std::vector<float> b ((size_t) length);
    for (auto& v : b)
        v = 2.0f * random.nextFloat() - 1.0f;

    const int passes = bass ? (n.picked ? 2 : 6) : 2;
    // Smoothing in place feeds each result into the next sample, and more passes give a duller
    // attack. An unpicked bass note gets six, the others two.
    for (int pass = 0; pass < passes; ++pass)
        for (int k = 1; k < length; ++k)
            b[(size_t) k] = 0.5f * (b[(size_t) k - 1] + b[(size_t) k]);

    // The loop's average doesn't weaken a constant offset, only decay does, so it would linger
    // under a long bass note.
    if (bass)
    {
        double sum = 0.0;
        for (auto v : b)
            sum += v;
        const auto mean = (float) (sum / length);
        for (auto& v : b)
            v -= mean;
    }

    const int s0 = (int) (sr * n.start);
    // A note running past the buffer is shortened and still fades out fully: the last string of
    // the closing guitar chord would end at 16.075 s.
    const int count = std::min ((int) (sr * n.duration), total - s0);
    if (count <= 0)
        return;

    const int fade = bass ? kBassFade : kGuitarFade;
    int j = 0;
    for (int i = 0; i < count; ++i)
    {
        const float v = b[(size_t) j];
        const int next = (j + 1) % length;
        b[(size_t) j] = (float) ((0.5 * n.decay) * (double) (v + b[(size_t) next]));
        // Falls in a straight line to 1/fade on the last sample, avoiding a click at the cut.
        const float q = i <= count - fade ? 1.0f : (float) (count - i) / (float) fade;
        x[s0 + i] += q * (n.gain * v);
        j = next;
    }
}

juce::AudioBuffer<float> emptyBuffer (double sr)
{
    juce::AudioBuffer<float> out (1, (int) (sr * kSeconds));
    out.clear();
    return out;
}
} // namespace

juce::AudioBuffer<float> makePlayedDi (double sr)
{
    auto out = emptyBuffer (sr);
    juce::Random random (11);
    auto play = [&] (const Note& n) { addNote (out, sr, random, n, false); };

    static const int chords[4][6] = { { 43, 47, 50, 55, 59, 67 },     // G
                                      { 48, 52, 55, 60, 64, 64 },     // C
                                      { 50, 57, 62, 66, 62, 66 },     // D
                                      { 40, 47, 52, 55, 59, 64 } };   // E minor
    double t = 0.05;
    for (int pass = 0; pass < 8; ++pass)
    {
        // Two passes of 0.75 s per chord, 6 s in all.
        const auto& chord = chords[pass / 2];
        for (int k = 0; k < 6; ++k)
            play ({ t + 0.012 * k, (double) chord[k], 0.8, 0.11f, 0.997 });
        t += 0.375;
        // The up-strum also starts on the low string; only the order of generation (and so the
        // noise each string gets) is reversed.
        for (int k = 5; k >= 0; --k)
            play ({ t + 0.012 * k, (double) chord[k], 0.8, 0.08f, 0.997 });
        t += 0.375;
    }

    static const int lead[16] = { 64, 67, 69, 71, 74, 71, 69, 67, 64, 62, 64, 67, 69, 67, 64, 62 };
    for (int k = 0; k < 16; ++k)
        play ({ 6.2 + 0.22 * k, (double) lead[k], 0.3, 0.28f, 0.997 });

    for (int i = 0; i < 24; ++i)
        for (int m : { 40, 47, 52 })
            play ({ 10.0 + 0.1875 * i, (double) m, 0.14, 0.16f, 0.985 });

    for (int k = 0; k < 6; ++k)
        play ({ 14.6 + 0.015 * k, (double) chords[3][k], 1.4, 0.11f, 0.998 });
    return out;
}

juce::AudioBuffer<float> makePlayedBassDi (double sr)
{
    auto out = emptyBuffer (sr);
    juce::Random random (23);
    auto play = [&] (const Note& n) { addNote (out, sr, random, n, true); };

    double t = 0.05;
    for (int root : { 28, 28, 33, 33, 31, 31, 26, 33 })
        for (int m : { root, root, root + 7, root })
        {
            // Slightly longer than the 0.1875 s step, so neighbouring notes overlap by 2.5 ms.
            play ({ t, (double) m, 0.19, 0.9f, 0.9995 });
            t += 0.1875;
        }

    t = 6.1;
    for (int i = 0; i < 24; ++i)
    {
        play ({ t, i % 8 < 4 ? 28.0 : 33.0, 0.14, 0.8f, 0.999, true });
        t += 0.15;
    }

    t = 9.8;
    for (int m : { 28, 30, 31, 32, 33, 35, 36, 37, 38, 40, 43, 45 })
    {
        play ({ t, (double) m, 0.3, 0.85f, 0.9995 });
        t += 0.3;
    }

    play ({ 13.5, 40.0, 0.25, 0.7f, 0.999, true });
    play ({ 13.75, 52.0, 0.25, 0.6f, 0.999, true });
    play ({ 14.1, 28.0, 1.8, 1.0f, 0.9998 });

    // Measured after all notes are summed, since overlaps add up; a peak of 0.796 gives a gain of
    // 0.5.
    const float peak = out.getMagnitude (0, 0, out.getNumSamples());
    if (peak > 0.0f)
        out.applyGain (0.398f / peak);
    return out;
}

} // namespace vorn::loud
