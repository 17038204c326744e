#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vorn::dsp
{

/** The practice metronome: a click or one of six drum grooves, synthesised (a sine kick with a
    falling pitch, a noise snare and hi-hat, sine clicks and subdivision ticks), following the
    rig tempo or the host's bar position.

    The page reads `beat` and `stepsPerBar`. prepare() on the preparing thread; process() on
    the audio thread, allocation- and lock-free. */
class Metronome
{
public:
    /** A groove's three step rows (kick, snare, hat/click): 'x' hit, 'g' ghost, 'a' accented
        click, 'c' click, '.' nothing; the index is clamped to 0..7. */
    static const std::array<const char*, 3>& hits (int groove) noexcept;

    /** Display name of a groove (index clamped to 0..7). */
    static const char* grooveName (int groove) noexcept;

    /** Clicks per beat for the mtSub choice (clamped to 0..3): 1, 2, 3 or 4. */
    static int subdivisionsPerBeat (int choice) noexcept;

    /** Steps per beat of a groove: 3 for the twelve-step shuffle and 6/8 grooves, else 4 (the
        3/4 click has twelve steps of four per beat: three beats a bar). */
    static int stepsPerBeat (int groove) noexcept;

    /** Stores the rate and stops (voices silent, beat -1). */
    void prepare (double sampleRate) noexcept;

    /** Adds one chunk of the metronome to io (nCh 1 or 2). start is the chunk's offset in the host
        block, for the host-synced position. */
    void process (float* const* io, int nCh, int n, int start, bool on, int groove, float volumeDb,
                  int subChoice, double tempoBpm, bool hostPlaying, double hostPpq) noexcept;

    /** Back to rest: step 0, envelopes 0, beat -1. */
    void stop() noexcept;

    double rate = 48000.0;
    double step = 0.0;          // pattern steps, 0 <= step < stepsPerBar
    int lastStep = -1;          // step whose hits were last triggered
    std::atomic<int> beat { -1 };
    std::atomic<int> stepsPerBar { 16 };
    int subIndex = -1;
    int tail = 0;               // samples left to ring out after switching off
    float kickEnv = 0.0f, kickPitchEnv = 0.0f, kickPhase = 0.0f;
    float snareEnv = 0.0f, snareS1 = 0.0f, snareS2 = 0.0f, snarePhase = 0.0f;
    float hatEnv = 0.0f, hatState = 0.0f, prevNoise = 0.0f;
    float clickEnv = 0.0f, clickPhase = 0.0f, clickHz = 2500.0f;
    float tickEnv = 0.0f, tickPhase = 0.0f;
    std::uint64_t noiseSeed = 1;
};

} // namespace vorn::dsp
