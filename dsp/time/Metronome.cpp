/*
 * Steps through a text pattern and synthesises its hits into io one sample at a time. step is the
 * clock: the tempo advances it, a running host also sets it anew at each chunk, and entering
 * another whole step raises voice envelopes that then decay on their own. A voice is its envelope
 * times a sine, filtered noise or both, and the sum is scaled by the volume. Envelopes, phases and
 * filter states persist between chunks, so the sound carries across their borders.
 */
#include "Metronome.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::dsp
{
namespace
{
constexpr float kQuiet = 1.0e-4f;

int clampGroove (int groove) noexcept { return std::clamp (groove, 0, 7); }
} // namespace

// process() takes the bar length from the first row and indexes all three with it, so the rows of
// a groove must be equally long.
const std::array<const char*, 3>& Metronome::hits (int groove) noexcept
{
    static const std::array<std::array<const char*, 3>, 8> grooves { {
        { "................", "................", "a...c...c...c..." },   // Click 4/4
        { "............", "............", "a...c...c..." },               // Click 3/4
        { "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x." },   // Rock
        { "x.........x.....", "........x.......", "x.x.x.x.x.x.x.x." },   // Half-time
        { "x..x..x...x..x..", "....x..g.g..x..g", "xxxxxxxxxxxxxxxx" },   // Funk
        { "x.....x.x...", "...x.....x..", "x.xx.xx.xx.x" },               // Shuffle
        { "xxxxxxxxxxxxxxxx", "....x.......x...", "x...x...x...x..." },   // Metal
        { "x.....x.....", "......x.....", "xxxxxxxxxxxx" },               // Ballad 6/8
    } };
    return grooves[(size_t) clampGroove (groove)];
}

const char* Metronome::grooveName (int groove) noexcept
{
    static const char* const names[] { "CLICK 4/4", "CLICK 3/4", "ROCK", "HALF-TIME",
                                       "FUNK", "SHUFFLE", "METAL", "BALLAD 6/8" };
    return names[clampGroove (groove)];
}

int Metronome::subdivisionsPerBeat (int choice) noexcept
{
    return std::clamp (choice, 0, 3) + 1;
}

int Metronome::stepsPerBeat (int groove) noexcept
{
    // The 3/4 click counts sixteenths like 4/4, three beats to its twelve steps; the shuffle
    // and the 6/8 ballad count triplets.
    groove = clampGroove (groove);
    if (groove == 1)
        return 4;
    return std::strlen (hits (groove)[0]) == 12 ? 3 : 4;
}

void Metronome::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    stop();
    tail = 0;
}

void Metronome::stop() noexcept
{
    step = 0.0;
    // -1 matches no step, so the next run triggers the hits of the very first step it meets.
    lastStep = subIndex = -1;
    tickEnv = kickEnv = snareEnv = hatEnv = clickEnv = 0.0f;
    beat.store (-1);
}

void Metronome::process (float* const* io, int nCh, int n, int start, bool on, int groove, float volumeDb,
                         int subChoice, double tempoBpm, bool hostPlaying, double hostPpq) noexcept
{
    if (! on && tail <= 0)
    {
        if (lastStep >= 0 || beat.load (std::memory_order_relaxed) >= 0)
            stop();
        return;
    }
    // At 48 kHz this allows 14400 samples after switching off. The pattern keeps stepping during
    // them, so switching on again within that time continues the bar instead of restarting it.
    if (on)
        tail = (int) (0.3 * rate);
    else
        tail -= n;
    const float volume = on ? std::pow (10.0f, volumeDb / 20.0f) : 0.0f;   // off: the voices ring out silently

    const auto& rows = hits (groove);
    const int bar = (int) std::strlen (rows[0]);
    stepsPerBar.store (bar, std::memory_order_relaxed);
    const int perBeat = stepsPerBeat (groove);
    const int subs = subdivisionsPerBeat (subChoice);

    if (hostPlaying)
    {
        const double beatPos = start * tempoBpm / 60.0 / rate + hostPpq;
        // With four steps per beat and a 16-step bar, beat 5.5 is step 22 and wraps to 6. fmod
        // keeps the sign, so beat -0.5 gives -2, which becomes 14.
        step = std::fmod (beatPos * perBeat, (double) bar);
        if (step < 0.0)
            step += bar;
    }

    const float r = (float) rate;
    const float kickDecay = std::exp (-1.0f / (0.18f * r));
    const float snareDecay = std::exp (-1.0f / (0.11f * r));
    const float fastDecay = std::exp (-1.0f / (0.03f * r));    // hat and kick pitch
    const float clickDecay = std::exp (-1.0f / (0.012f * r));  // clicks and ticks
    const float hatHp = std::exp (-kTwoPiF * 7000.0f / r);
    // At 120 BPM, four steps per beat and 48 kHz, a step lasts 6000 samples.
    const double increment = tempoBpm / 60.0 * perBeat / rate;
    const float snareF = kTwoPiF * 1800.0f / r;

    for (int i = 0; i < n; ++i)
    {
        // The modulo keeps the index inside the rows when a shorter groove is chosen mid-bar: step
        // 14 in a 12-step bar reads step 2.
        const int p = (int) step % bar;
        if (p != lastStep)
        {
            lastStep = p;
            const bool onBeat = p % perBeat == 0;
            if (rows[0][p] == 'x')
            {
                kickEnv = kickPitchEnv = 1.0f;
                kickPhase = 0.0f;
            }
            // A ghost note never lowers a snare that is still ringing louder than 0.25.
            if (rows[1][p] == 'x')
                snareEnv = 1.0f;
            else if (rows[1][p] == 'g')
                snareEnv = std::max (0.25f, snareEnv);
            const char h = rows[2][p];
            if (h == 'x')
                hatEnv = onBeat ? 0.8f : 0.45f;
            else if (h == 'a' || h == 'c')
            {
                clickEnv = 1.0f;
                clickPhase = 0.0f;
                clickHz = h == 'a' ? 2500.0f : 1600.0f;
            }
            if (onBeat)
                beat.store (p / perBeat, std::memory_order_relaxed);
        }
        if (subs > 1)
        {
            // Step 6 with four steps per beat and three subdivisions gives 4.5, so s is 4 and a
            // tick sounds. Multiples of subs fall on the beat and get no tick.
            const int s = (int) std::floor (step / perBeat * subs);
            if (s != subIndex)
            {
                subIndex = s;
                if (s % subs != 0)
                {
                    tickEnv = 1.0f;
                    tickPhase = 0.0f;
                }
            }
        }

        float value = 0.28f * tickEnv * std::sin (tickPhase);
        tickPhase += kTwoPiF * 1150.0f / r;
        if (tickPhase >= kTwoPiF)
            tickPhase -= kTwoPiF;
        tickEnv *= clickDecay;

        if (kickEnv > kQuiet)
        {
            // The pitch starts near 158 Hz and sinks towards 48 Hz. Summing increments keeps the
            // phase continuous while the frequency changes.
            kickPhase += kTwoPiF * (48.0f + 110.0f * kickPitchEnv) / r;
            if (kickPhase >= kTwoPiF)
                kickPhase -= kTwoPiF;
            value += 0.9f * kickEnv * std::sin (kickPhase);
            kickEnv *= kickDecay;
            kickPitchEnv *= fastDecay;
        }
        if (snareEnv > kQuiet || hatEnv > kQuiet)
        {
            // 48-bit linear congruential noise.
            noiseSeed = (noiseSeed * 25214903917ULL + 11ULL) & ((1ULL << 48) - 1);
            const double u = (double) (noiseSeed >> 16) * (1.0 / 4294967296.0);
            const float noise = (float) (2.0 * std::min (u, 0.9999999) - 1.0);
            if (snareEnv > kQuiet)
            {
                // Two-state resonant filter; snareS2 uses the snareS1 just updated, so the order
                // of these two lines matters.
                snareS1 += snareF * (noise - snareS1 - 0.7f * snareS2);
                snareS2 += snareF * snareS1;
                snarePhase += kTwoPiF * 190.0f / r;
                if (snarePhase >= kTwoPiF)
                    snarePhase -= kTwoPiF;
                value += snareEnv * (2.0f * 0.55f * snareS1 + 0.3f * std::sin (snarePhase));
                snareEnv *= snareDecay;
            }
            if (hatEnv > kQuiet)
            {
                hatState = hatHp * hatState + (noise - prevNoise);
                value += 0.22f * hatEnv * hatState;
                hatEnv *= fastDecay;
            }
            // Updated for the snare too, so a hat that starts while the snare rings takes its
            // difference from the preceding noise sample.
            prevNoise = noise;
        }
        if (clickEnv > kQuiet)
        {
            clickPhase += kTwoPiF * clickHz / r;
            value += 0.5f * clickEnv * std::sin (clickPhase);
            clickEnv *= clickDecay;
        }

        io[0][i] += value * volume;
        if (nCh > 1)
            io[1][i] += value * volume;
        step += increment;
        // Subtracting the bar keeps the fraction of a step, so the timing does not slip at the bar
        // line.
        if (step >= bar)
            step -= bar;
    }
}

} // namespace vorn::dsp
