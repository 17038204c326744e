#pragma once

// DI programs that play a rig the way players do, beyond the played DI the loudness match uses:
// lines high on the neck, open chords struck hard, palm-muted chugs and ringing arpeggios on the
// guitar; fingered low notes, picked eighths and thumbed notes on the bass. Each is a few seconds
// of synthesised plucked strings, mono at the rate asked for, scaled so that its peak sits where
// the program says (between -12 and -6 dBFS). Deterministic: the same samples on every call.

#include "StrumSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace diprograms
{

/** How one string sounds once plucked: how fast its partials fall (1/s, the fundamental's and
    the added fall per partial), how its partials weigh against the note (1/h^tilt), where along
    the string it was struck (a fraction: partials at whole multiples of 1/pickAt vanish), how
    many partials it has and how loud its pick's click is against the note. */
struct Voice
{
    double decay = 1.5, decayPerPartial = 0.4, tilt = 1.0, pickAt = 0.2;
    int partials = 20;
    double click = 0.0;
};

/** One struck note: MIDI pitch, onset and stop (s), velocity (1 = a full stroke). */
struct Note
{
    double midi, onset, stop, velocity;
};

/** The notes on `voice`, the whole program scaled to peak at `peakDb` dBFS. A note stops with a
    3 ms release at its stop time, as a fretting hand or the next stroke damps it. */
inline juce::AudioBuffer<float> render (const std::vector<Note>& notes, const Voice& voice, double seconds, double sr,
                                        double peakDb)
{
    constexpr double twoPi = 6.283185307179586476925;
    const int length = (int) (seconds * sr);
    std::vector<double> mix ((size_t) length, 0.0);
    uint32_t state = 0x9e3779b9u;
    auto noise = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (double) (int32_t) state * (1.0 / 2147483648.0);
    };
    std::vector<double> weight, fall, step;
    for (size_t k = 0; k < notes.size(); ++k)
    {
        const auto& nt = notes[k];
        const double f0 = 440.0 * std::pow (2.0, (nt.midi - 69.0) / 12.0);
        const int from = std::max (0, (int) (nt.onset * sr)), to = std::min (length, (int) (nt.stop * sr));
        weight.clear();
        fall.clear();
        step.clear();
        for (int h = 1; h <= voice.partials && h * f0 < 0.45 * sr; ++h)
        {
            weight.push_back (std::abs (std::sin (3.14159265358979 * h * voice.pickAt)) / std::pow ((double) h, voice.tilt));
            fall.push_back (std::exp (-(voice.decay + voice.decayPerPartial * (h - 1)) / sr));
            step.push_back (twoPi * h * f0 / sr);
        }
        std::vector<double> env (weight);
        const double phase = 0.7 * (double) k;
        const int clickLength = (int) (0.004 * sr);
        for (int i = from; i < to; ++i)
        {
            const int t = i - from;
            const double release = std::min (1.0, (to - i) / (0.003 * sr));
            double v = 0.0;
            for (size_t h = 0; h < env.size(); ++h)
            {
                v += env[h] * std::sin (step[h] * t + phase * (double) (h + 1));
                env[h] *= fall[h];
            }
            if (t < clickLength)
                v += voice.click * (1.0 - (double) t / clickLength) * noise();
            mix[(size_t) i] += nt.velocity * release * v;
        }
    }
    return strumsupport::toPeak (mix, peakDb);
}

/** A lead line high on the neck: single notes from B4 to E6 in legato eighths and sixteenths at
    150 BPM, each ringing until the next, a few held longer; peak -8 dBFS. */
inline juce::AudioBuffer<float> highLead (double sr)
{
    constexpr int line[] = { 76, 79, 81, 83, 84, 83, 81, 79, 81, 84, 86, 88, 86, 84, 83, 81, 79, 76, 74, 71, 76 };
    constexpr double lengths[] = { 0.25, 0.125, 0.125, 0.25, 0.5, 0.125, 0.125, 0.25, 0.125, 0.125, 0.25, 0.5,
                                   0.125, 0.125, 0.25, 0.25, 0.125, 0.125, 0.25, 0.25, 0.5 };
    std::vector<Note> notes;
    double t = 0.05;
    for (size_t k = 0; k < std::size (line); ++k)
    {
        notes.push_back ({ (double) line[k], t, t + 0.8 * lengths[k] + 0.01, 0.8 + 0.2 * (double) (k % 3 == 0) });
        t += 0.8 * lengths[k];
    }
    return render (notes, { 1.2, 0.5, 1.0, 0.15, 16, 0.0 }, t + 0.3, sr, -8.0);
}

/** Open chords struck hard: G, D, A minor and E minor, half a bar each in eighths at 132 BPM,
    down strokes with the up strokes between them on D and E minor, each stroke sweeping the six
    strings in 10 ms; peak -6 dBFS. */
inline juce::AudioBuffer<float> openChords (double sr)
{
    constexpr int chords[4][6] = {
        { 43, 47, 50, 55, 59, 67 }, // G
        { 45, 50, 57, 62, 66, 62 }, // D, the A string and open D under it
        { 40, 45, 52, 57, 60, 64 }, // A minor over the open E
        { 40, 47, 52, 55, 59, 64 }, // E minor
    };
    constexpr double eighth = 60.0 / 132.0 / 2.0;
    std::vector<Note> notes;
    const int strokes = 4 * 4;
    for (int k = 0; k < strokes; ++k)
    {
        const auto& chord = chords[k / 4];
        const bool up = (k / 4) % 2 == 1 && k % 2 == 1;
        const double onset = k * eighth;
        for (int s = 0; s < 6; ++s)
        {
            const int order = up ? 5 - s : s;
            const double v = (up ? 0.7 : 1.0) * (up && s < 2 ? 0.3 : 1.0) * (1.0 - 0.05 * ((k * 5 + s) % 4));
            notes.push_back ({ (double) chord[s], onset + 0.002 * order, (k + 1) * eighth + 0.002 * order, v });
        }
    }
    return render (notes, { 1.4, 0.35, 0.9, 0.22, 24, 0.02 }, strokes * eighth + 0.4, sr, -6.0);
}

/** Palm-muted chugs low on the neck: E5 and F5 power chords (root and fifth on the two lowest
    strings) in sixteenths at 140 BPM, damped by the hand so each falls fast and dark, accents on
    the beats and a ringing open chord to end each bar; peak -7 dBFS. */
inline juce::AudioBuffer<float> palmMutedChugs (double sr)
{
    constexpr double sixteenth = 60.0 / 140.0 / 4.0;
    std::vector<Note> muted, open;
    const int bars = 2;
    for (int bar = 0; bar < bars; ++bar)
        for (int k = 0; k < 16; ++k)
        {
            const double onset = (bar * 16 + k) * sixteenth;
            const double root = (bar == 1 && k >= 6) ? 41.0 : 40.0;
            if (k >= 14)
            {
                if (k == 14)
                    for (const double m : { root, root + 7.0, root + 12.0 })
                        open.push_back ({ m, onset, onset + 2.0 * sixteenth, 1.0 });
                continue;
            }
            const double v = k % 4 == 0 ? 1.0 : 0.65;
            for (const double m : { root, root + 7.0 })
                muted.push_back ({ m, onset, onset + 0.9 * sixteenth, v });
        }
    const double seconds = bars * 16 * sixteenth + 0.3;
    auto x = render (muted, { 18.0, 6.0, 1.6, 0.1, 12, 0.05 }, seconds, sr, -7.0);
    const auto y = render (open, { 2.0, 0.5, 1.0, 0.2, 20, 0.0 }, seconds, sr, -7.0);
    x.addFrom (0, 0, y, 0, 0, x.getNumSamples());
    x.applyGain (juce::Decibels::decibelsToGain (-7.0f) / std::max (1.0e-9f, x.getMagnitude (0, 0, x.getNumSamples())));
    return x;
}

/** Sustained arpeggios: C, A minor, F and G broken one string at a time, six notes to a chord
    0.18 s apart, every note left ringing until the chord changes; peak -10 dBFS. */
inline juce::AudioBuffer<float> arpeggios (double sr)
{
    constexpr int chords[4][6] = {
        { 48, 52, 55, 60, 64, 67 },
        { 45, 52, 57, 60, 64, 69 },
        { 41, 48, 53, 57, 60, 65 },
        { 43, 50, 55, 59, 62, 67 },
    };
    constexpr int pattern[6] = { 0, 2, 3, 4, 5, 3 };
    constexpr double step = 0.18;
    std::vector<Note> notes;
    for (int bar = 0; bar < 4; ++bar)
        for (int k = 0; k < 6; ++k)
        {
            const double onset = (bar * 6 + k) * step;
            notes.push_back ({ (double) chords[bar][pattern[k]], onset, (bar + 1) * 6 * step + 0.05,
                               k == 0 ? 1.0 : 0.75 });
        }
    return render (notes, { 0.7, 0.3, 1.0, 0.18, 20, 0.0 }, 24 * step + 0.5, sr, -10.0);
}

/** Fingered low notes on a five-string: B0, E1, A1 and their neighbours, half notes, quarters
    and eighths at 100 BPM, the soft flesh of a finger (few partials, slow fall); peak -8 dBFS. */
inline juce::AudioBuffer<float> fingeredLow (double sr)
{
    constexpr double line[] = { 23, 28, 28, 31, 33, 23, 26, 28 };
    constexpr double beats[] = { 1, 0.5, 0.5, 1, 1, 1, 0.5, 0.5 };
    constexpr double beat = 60.0 / 100.0;
    std::vector<Note> notes;
    double t = 0.05;
    for (size_t k = 0; k < std::size (line); ++k)
    {
        notes.push_back ({ line[k], t, t + beats[k] * beat - 0.03, k % 2 == 0 ? 1.0 : 0.8 });
        t += beats[k] * beat;
    }
    return render (notes, { 0.6, 0.5, 1.6, 0.3, 12, 0.0 }, t + 0.2, sr, -8.0);
}

/** Picked eighths: a driving root-note line on E1, G1, A1 and D2 at 128 BPM with a pick's bright
    attack, each note damped just before the next; peak -9 dBFS. */
inline juce::AudioBuffer<float> pickedEighths (double sr)
{
    constexpr double roots[] = { 28, 28, 31, 33, 38, 33, 31, 28 };
    constexpr double eighth = 60.0 / 128.0 / 2.0;
    std::vector<Note> notes;
    for (int k = 0; k < 16; ++k)
    {
        const double onset = k * eighth;
        const double midi = roots[k / 2] + ((k % 4) == 3 ? 12.0 : 0.0);
        notes.push_back ({ midi, onset, onset + 0.92 * eighth, k % 2 == 0 ? 1.0 : 0.8 });
    }
    return render (notes, { 1.2, 0.25, 1.0, 0.12, 30, 0.03 }, 16 * eighth + 0.2, sr, -9.0);
}

/** Percussive thumb notes: the thumb strikes the low string hard and short, a finger pops the
    octave, ghost notes between them, in sixteenths at 110 BPM; peak -6 dBFS. */
inline juce::AudioBuffer<float> thumbNotes (double sr)
{
    constexpr double sixteenth = 60.0 / 110.0 / 4.0;
    // 0: rest, 1: thumb, 2: pop an octave up, 3: ghost.
    constexpr int groove[16] = { 1, 0, 3, 2, 0, 1, 3, 0, 1, 1, 0, 2, 3, 1, 0, 2 };
    constexpr double roots[] = { 28, 31 };
    std::vector<Note> notes;
    for (int bar = 0; bar < 2; ++bar)
        for (int k = 0; k < 16; ++k)
        {
            const double onset = (bar * 16 + k) * sixteenth;
            const double root = roots[bar];
            switch (groove[k])
            {
                case 1: notes.push_back ({ root, onset, onset + 1.6 * sixteenth, 1.0 }); break;
                case 2: notes.push_back ({ root + 12.0, onset, onset + 1.2 * sixteenth, 0.9 }); break;
                case 3: notes.push_back ({ root, onset, onset + 0.25 * sixteenth, 0.3 }); break;
                default: break;
            }
        }
    return render (notes, { 3.0, 0.8, 0.8, 0.06, 40, 0.15 }, 32 * sixteenth + 0.2, sr, -6.0);
}

/** How much of each program the factory rig suites and the rig level table play: its opening
    two seconds, which already hold the program's register, density and attack (the lead's top
    E6, the first chords, a bar of chugs, the low B0 and E1, a bar of thumb notes). */
constexpr double kExcerptSeconds = 2.0;

/** The first `seconds` of a program at `sr`, its last 10 ms faded out as a player stops, at the
    whole program's scale. */
inline juce::AudioBuffer<float> excerpt (const juce::AudioBuffer<float>& x, double seconds, double sr)
{
    const int length = std::min (x.getNumSamples(), (int) (seconds * sr));
    juce::AudioBuffer<float> out (1, length);
    out.copyFrom (0, 0, x, 0, 0, length);
    const int fade = std::min (length, (int) (0.01 * sr));
    out.applyGainRamp (0, length - fade, fade, 1.0f, 0.0f);
    return out;
}

/** A program: its name (a column of the rig level table) and its generator. */
struct Program
{
    const char* name;
    juce::AudioBuffer<float> (*make) (double sr);
};

inline const std::vector<Program>& guitarPrograms()
{
    static const std::vector<Program> programs { { "high lead", highLead },
                                                 { "open chords", openChords },
                                                 { "palm-muted chugs", palmMutedChugs },
                                                 { "arpeggios", arpeggios } };
    return programs;
}

inline const std::vector<Program>& bassPrograms()
{
    static const std::vector<Program> programs { { "fingered low", fingeredLow },
                                                 { "picked eighths", pickedEighths },
                                                 { "thumb notes", thumbNotes } };
    return programs;
}

} // namespace diprograms
