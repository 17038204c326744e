#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::dsp
{

/** The grain splice engine shared by the octave-down and the downward pitch shifter: a
    16384-sample input history, up to four raised-cosine grains reading it back at a slower
    speed, the correlation search that finds where a new grain should start so that its
    waveform lines up with the one the old grain is playing, and a Kaiser-windowed sinc reader.
    The history is allocated by the constructor; everything else is inline and allocation-free.
    Audio thread only after setRate(). */
class ShiftSync
{
public:
    static constexpr int kSize = 16384;
    static constexpr int kMask = kSize - 1;
    static constexpr int kRows = 65, kTaps = 24;

    /** One grain: read position on the sample-count scale, raised-cosine fade position (0..1),
        fade target (1 in or playing, 0 out) and fade change per sample. */
    struct Voice
    {
        double pos = 0.0;
        float fade = 0.0f, target = 0.0f, step = 0.0f;
        bool active = false;
    };

    ShiftSync();

    /** Sets the rate in Hz and builds the sinc table. Not for the audio thread. */
    void setRate (double sr) noexcept;

    /** Clears the history, the sample count and the grains; the rate and table stay. */
    void clear() noexcept;

    /** Writes x at the current count (the caller advances `count` after its grains ran). */
    void write (float x) noexcept { ring[(std::size_t) (count & kMask)] = x; }

    /** The stored sample at an integer position of the count scale. */
    float at (std::int64_t i) const noexcept { return ring[(std::size_t) (i & kMask)]; }

    /** Windowed-sinc read at a fractional position: two neighbouring phase rows of the 24-tap
        table blended linearly. Needs 12 samples of written history after pos. */
    float readF (double pos) const noexcept;

    /** Splice search: how far (samples, fractional) a new grain should start ahead of one at
        `pos`, at most `maxJump`, preferring the longest jump whose waveform matches; `period`
        (samples, 0 = unknown) sizes the search. `direction` +1 compares forward. */
    double jump (double pos, double maxJump, double period, int direction) const noexcept;

    /** The fixed-length search of the untracked octave-down: lags from maxJump down to 15 ms
        shorter, a bonus for long jumps, whole-sample results snapped. */
    double classicJump (double pos, double maxJump) const noexcept;

    /** Starts a grain at `pos` fading in over `fadeLength` samples: the first free voice, else
        the quietest (lower index on a tie). Returns its index, which becomes `current`. */
    int start (double pos, double fadeLength) noexcept;

    /** Starts fading every active grain out at `step` per sample. */
    void fadeOutAll (float step) noexcept;

    /** Moves voice v's fade one sample toward its target and returns its raised-cosine gain;
        the voice goes inactive once it has faded out. */
    static float advanceFade (Voice& v) noexcept;

    std::vector<float> ring;
    std::int64_t count = 0;
    std::array<Voice, 4> voices {};
    int current = -1;
    bool lastForced = false;
    double sampleRate = 48000.0;
    float kernel[kRows][kTaps] {};

private:
    /** Normalised correlation of the windows ending at base and base + lag (every `stride`-th
        sample of `win`). */
    double correlate (std::int64_t base, std::int64_t lag, int win, int stride, double eps) const noexcept;
    /** Fine pass around `best` over [lo, hi] and the parabolic refinement. */
    double refine (std::int64_t base, int best, int lo, int hi, int win, bool snapWhole) const noexcept;
};

} // namespace vorn::dsp
