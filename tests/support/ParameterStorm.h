#pragma once

// A parameter storm: the processor (and its chain B) driven with seeded random settings of every
// parameter while a plucked DI, noise, square waves, DC and silence play, with bursts of NaN, inf
// and huge values between them. Shared by the release storm test and the sanitizer programs,
// which run the same storm instrumented.
//
// What a storm checks, block by block:
// - every output sample is finite and within the final clamp (±1);
// - on clean input (everything within ±1) no heal fires, except in the second after a burst,
//   while the chain clears what the burst left;
// - after a burst the heals stop within a second, and a setting that was heard before the burst
//   is heard again (not left dead silent);
// - the audio thread allocates nothing (where the allocation counter runs).

#include "AllocationCounter.h"
#include "engine/VornProcessor.h"

#if defined(VORN_COUNT_ALLOCATIONS) && ! defined(VORN_STORM_NO_COUNTER)
#define VORN_STORM_COUNTS 1
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vorntest::storm
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocksPerChange = 4;     // a few parameters move every ~21 ms
constexpr int kParamsPerChange = 12;

/** How many seeds a storm test plays: VORN_STORM_SEEDS when set, else `fallback`. */
inline int seedCount (int fallback)
{
    const char* env = std::getenv ("VORN_STORM_SEEDS");
    return env != nullptr ? std::max (1, std::atoi (env)) : fallback;
}

enum class Input { Pluck, Noise, Square, Dc, Silence };

inline const char* nameOf (Input k)
{
    switch (k)
    {
        case Input::Pluck: return "pluck";
        case Input::Noise: return "noise";
        case Input::Square: return "square";
        case Input::Dc: return "dc";
        case Input::Silence: return "silence";
    }
    return "?";
}

/** What went wrong in a storm; empty `faults` means it passed. */
struct Report
{
    std::vector<std::string> faults;
    int cleanHeals = 0;        // heals on clean input outside the second after a burst
    int bursts = 0;
    long allocations = 0;
    long locks = 0;            // blocking mutex locks on the audio thread
    double seconds = 0.0;      // audio played
    double processSeconds = 0.0;   // time spent in processBlock
    bool ok() const { return faults.empty(); }
    std::string summary() const
    {
        std::string s;
        for (size_t i = 0; i < faults.size() && i < 8; ++i)
            s += faults[i] + "\n";
        if (faults.size() > 8)
            s += "... " + std::to_string (faults.size() - 8) + " more\n";
        return s;
    }
};

/** Called after every block, with the processor, on the thread that plays the storm: the
    sanitizer programs use it to run the message thread's own readers beside the audio thread. */
using BlockHook = std::function<void (vorn::VornProcessor&)>;

class Storm
{
public:
    /** With `syncAfterChanges` false the caller's own message thread brings the chains in line
        with the settings (the thread sanitizer's program does, beside the audio thread). */
    Storm (vorn::VornProcessor& processor, unsigned seed, bool syncAfterChanges = true)
        : p (processor), rng (seed), syncHere (syncAfterChanges)
    {
        collect (p);
        if (p.chainB != nullptr)
            collect (*p.chainB);
    }

    /** Plays `segments` segments of about half a second each; every fourth is a burst segment
        (a held setting, a burst of bad values, then the same setting again). With `prepare`
        false the caller has prepared the processor at kRate and kBlock. */
    Report run (int segments, const BlockHook& hook = {}, bool prepare = true)
    {
        if (prepare)
            p.prepareToPlay (kRate, kBlock);
        Report r;
        for (int s = 0; s < segments; ++s)
        {
            if (s % 4 == 3)
                burstSegment (r, s, hook);
            else
                cleanSegment (r, s, hook);
        }
        return r;
    }

private:
    struct Target
    {
        juce::RangedAudioParameter* param;
        bool chainB;
    };

    void collect (vorn::VornProcessor& q)
    {
        for (auto* param : q.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                targets.push_back ({ ranged, &q != &p });
    }

    float uniform() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng); }

    void setRandom (const Target& t) { t.param->setValueNotifyingHost (uniform()); }

    void setAll()
    {
        for (const auto& t : targets)
            setRandom (t);
        sync();
    }

    void setSome()
    {
        std::uniform_int_distribution<size_t> pick (0, targets.size() - 1);
        for (int i = 0; i < kParamsPerChange; ++i)
            setRandom (targets[pick (rng)]);
        sync();
    }

    /** What the message thread's timer does with a change of setting. */
    void sync()
    {
        if (! syncHere)
            return;
        p.syncNonRealtimeState();
        if (p.chainB != nullptr)
            p.chainB->syncNonRealtimeState();
    }

    /** One block of `kind` at `level` (0..1): `phase` counts samples played of this input. */
    void fill (juce::AudioBuffer<float>& b, Input kind, float level)
    {
        for (int i = 0; i < kBlock; ++i, ++phase)
        {
            float v = 0.0f;
            switch (kind)
            {
                case Input::Pluck:
                    v = pluck.empty() ? 0.0f : level * pluck[(size_t) (phase % (std::int64_t) pluck.size())];
                    break;
                case Input::Noise: v = level * (2.0f * uniform() - 1.0f); break;
                case Input::Square: v = (phase / 292) % 2 == 0 ? level : -level; break;   // 82 Hz
                case Input::Dc: v = level; break;
                case Input::Silence: break;
            }
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample (c, i, c == 0 ? v : (kind == Input::Dc ? -v : v));
        }
    }

    int heals() const { return p.heals.load() + (p.chainB != nullptr ? p.chainB->heals.load() : 0); }

    /** Plays one block and checks its output; returns its RMS. */
    double play (juce::AudioBuffer<float>& b, Report& r, const std::string& where, const BlockHook& hook)
    {
        juce::MidiBuffer midi;
        const auto started = std::chrono::steady_clock::now();
#ifdef VORN_STORM_COUNTS
        {
            testalloc::Scope counter;
            p.processBlock (b, midi);
            r.allocations += counter.allocations();
            r.locks += counter.mutexLocks();
        }
#else
        p.processBlock (b, midi);
#endif
        r.processSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        r.seconds += kBlock / kRate;
        if (hook)
            hook (p);
        double sum = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < kBlock; ++i)
            {
                const float v = b.getSample (c, i);
                if (! std::isfinite (v) || std::abs (v) > 1.0f)
                {
                    r.faults.push_back (where + ": output " + std::to_string (v));
                    return 0.0;
                }
                sum += (double) v * v;
            }
        return std::sqrt (sum / (2.0 * kBlock));
    }

    void cleanSegment (Report& r, int s, const BlockHook& hook)
    {
        setAll();
        const auto kind = (Input) (s % 5);
        const float level = kind == Input::Silence ? 0.0f : 0.05f + 0.95f * uniform();
        phase = 0;
        juce::AudioBuffer<float> b (2, kBlock);
        const int blocks = (int) (0.5 * kRate / kBlock);
        for (int k = 0; k < blocks; ++k)
        {
            if (k > 0 && k % kBlocksPerChange == 0)
                setSome();
            fill (b, kind, level);
            const int before = heals();
            play (b, r, "segment " + std::to_string (s) + " (" + nameOf (kind) + ")", hook);
            if (heals() != before && blocksSinceBurst > (int) (kRate / kBlock))
            {
                ++r.cleanHeals;
                r.faults.push_back ("segment " + std::to_string (s) + " (" + nameOf (kind) + " at "
                                    + std::to_string (level) + "): a heal on clean input, block " + std::to_string (k));
            }
            ++blocksSinceBurst;
        }
    }

    void burstSegment (Report& r, int s, const BlockHook& hook)
    {
        setAll();
        ++r.bursts;
        const float level = 0.1f + 0.4f * uniform();
        const std::string where = "segment " + std::to_string (s) + " (burst)";
        juce::AudioBuffer<float> b (2, kBlock);
        const int second = (int) (kRate / kBlock);

        // The setting heard before the burst, after its first half second.
        phase = 0;
        double before = 0.0;
        for (int k = 0; k < second; ++k)
        {
            fill (b, Input::Pluck, level);
            const double rms = play (b, r, where + " before", hook);
            if (k >= second / 2)
                before = std::max (before, rms);
        }

        // 20 ms of NaN, inf and huge values among the DI.
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f };
        for (int k = 0; k < 4; ++k)
        {
            fill (b, Input::Pluck, level);
            for (int c = 0; c < 2; ++c)
                for (int i = c; i < kBlock; i += 7)
                    b.setSample (c, i, bad[(size_t) (k + i) % 4]);
            play (b, r, where + " bad", hook);
        }
        blocksSinceBurst = 0;

        // The same setting again: the heals end within a second and the sound comes back.
        int lastHeal = -1;
        double after = 0.0;
        for (int k = 0; k < 2 * second; ++k)
        {
            fill (b, Input::Pluck, level);
            const int h = heals();
            const double rms = play (b, r, where + " after", hook);
            if (heals() != h)
                lastHeal = k;
            if (k >= 3 * second / 2)
                after = std::max (after, rms);
            ++blocksSinceBurst;
        }
        if (lastHeal >= second)
            r.faults.push_back (where + ": still healing " + std::to_string (lastHeal * kBlock / kRate) + " s after");
        // Dead, not merely quieter: a compressor slammed by the burst's +30 dBFS still takes its
        // own release time to come back.
        if (before > 1.0e-3 && after < 1.0e-3 * before)
            r.faults.push_back (where + ": silent after the burst (" + std::to_string (after) + " against "
                                + std::to_string (before) + " before)");
    }

    vorn::VornProcessor& p;
    std::mt19937 rng;
    bool syncHere;
    std::vector<Target> targets;
    std::vector<float> pluck = makePluck();
    std::int64_t phase = 0;
    int blocksSinceBurst = 1 << 20;

    /** Two seconds of plucked notes at full scale (peak 1), looped by the Pluck input. */
    static std::vector<float> makePluck()
    {
        std::vector<float> out ((size_t) (2.0 * kRate), 0.0f);
        std::mt19937 noise (11);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        const double notes[] = { 82.41, 110.0, 196.0, 61.74 };
        const size_t each = out.size() / 4;
        for (size_t n = 0; n < 4; ++n)
        {
            const int period = (int) std::lround (kRate / notes[n]);
            std::vector<float> loop ((size_t) period);
            for (auto& v : loop)
                v = dist (noise);
            size_t idx = 0;
            for (size_t i = 0; i < each; ++i)
            {
                const size_t next = (idx + 1) % loop.size();
                out[n * each + i] = loop[idx];
                loop[idx] = 0.997f * 0.5f * (loop[idx] + loop[next]);
                idx = next;
            }
        }
        float peak = 1.0e-9f;
        for (float v : out)
            peak = std::max (peak, std::abs (v));
        for (auto& v : out)
            v /= peak;
        return out;
    }
};
} // namespace vorntest::storm
