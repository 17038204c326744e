#pragma once

#include "AllpassRing.h"
#include "dsp/core/Biquad.h"
#include "dsp/core/DelayRing.h"
#include "dsp/pitch/OctaveShift.h"

#include <array>
#include <string>

namespace vorn::dsp
{

/** The 24 entries that shape a plate shimmer, in table order (see `PlateShim::keys`). */
struct PlateTune
{
    enum Entry
    {
        preMs, bw, inDiff1, inDiff2, decDiff1, decDiff2, damp, exc, modHz, size, shim, shHp, shLp, oct2,
        out, width, lim, vibC, vibHz, hall, bowMs, body, vib2Hz, vib2C, count
    };

    std::array<float, count> v {};

    float operator[] (int i) const noexcept { return v[(size_t) i]; }
    float& operator[] (int i) noexcept { return v[(size_t) i]; }
};

/** The plate shimmer of the AIR and VIOLIN styles: a figure-eight plate tank whose two ends,
    shifted up an octave, band-limited and given a slow vibrato, are fed back into its input, so
    every pass adds an octave. VIOLIN adds a bowed swell on the input, a faster second vibrato
    and four body peaks on the output.

    Threads: `prepare` allocates while no audio runs; `process`, `reset` and `copyAudioFrom`
    between equally prepared plates run on the audio thread and allocate nothing. */
class PlateShim
{
public:
    PlateShim() = default;

    /** Sizes and clears everything for a rate and the table's `size`. */
    void prepare (double sampleRate);

    /** Clears the audio state; lengths and filter designs stay. */
    void reset() noexcept;

    /** One sample: x the send, decaySeconds the smoothed decay, feed the shimmer level (0..1). */
    void process (float x, float decaySeconds, float feed, float& outL, float& outR) noexcept;

    /** Makes this plate continue exactly as `other` would; the tuning pointer stays. */
    void copyAudioFrom (const PlateShim& other);

    /** The AIR table: the defaults with the `VORN_AIR` overrides read once. */
    static const PlateTune& tune();

    /** The VIOLIN table: the AIR table with its own swell, body and second vibrato. */
    static const PlateTune& violinTune();

    /** The VIOLIN table made from an AIR table: its own swell, body peaks and second vibrato. */
    static PlateTune violinFrom (const PlateTune& air) noexcept;

    /** The defaults of the AIR table, before any override. */
    static PlateTune defaultTune() noexcept;

    /** Applies a `VORN_AIR` text ("key=value,key=value") to a table. Pieces without "=", with a
        key not in the table, with a value that is not a finite number, or with a `lim` or
        `vibHz` at or below 0 or a `size` above 4 are skipped. */
    static void applyOverrides (PlateTune& t, const std::string& text);

    /** The entry names, in table order. */
    static const char* const* keys() noexcept;

    const PlateTune* tuning = nullptr;  // null: the AIR table

private:
    const PlateTune& t() const noexcept { return tuning != nullptr ? *tuning : tune(); }
    int lengthOf (float nominal) const noexcept;
    void designFilter (Biquad& b, int kind, double hz, double q, double dB) noexcept;
    void deriveSteps() noexcept;

    double sampleRate = 48000.0;
    float rateScale = 1.0f;
    DelayRing preDelay;
    DelayRing tankDelay[4];
    AllpassRing inputAllpass[4];
    AllpassRing modAllpassL, modAllpassR, decayAllpassL, decayAllpassR;
    int tankLength[4] { 1, 1, 1, 1 };
    float bandState = 0.0f, dampL = 0.0f, dampR = 0.0f, lfoPhase = 0.0f, tankOutL = 0.0f, tankOutR = 0.0f;
    float decayGain = 0.5f;
    OctaveShift octave { 1.0f, 0.0f, 2000.0f, 3000.0f, 200.0f };
    Biquad shimHp1, shimHp2, shimLp1, shimLp2, dcBlockL, dcBlockR;
    DelayRing vibDelay;
    float vibPhase1 = 0.0f, vibPhase2 = 1.3f, vibPhase3 = 0.0f, envFast = 0.0f, envSlow = 0.0f;
    Biquad bodyL[4], bodyR[4];

    // What the table and the rate fix, taken once by deriveSteps() instead of every sample:
    // the phase steps of the vibratos and the tank's wobble, the vibratos' depths, the wobble's
    // swing, the swell's rise and the fourteen output taps (left, then right).
    float vibStep1 = 0.0f, vibStep2 = 0.0f, vibStep3 = 0.0f, lfoStep = 0.0f;
    float vibDepth1 = 0.0f, vibDepth2 = 0.0f, swing = 0.0f, bowRise = 0.0f;
    int outTap[14] {};
    // The decay's loop gain repeats while the smoothed decay holds: taken again only when it
    // moves (NaN equals nothing, so the first sample takes it).
    float decaySeen = 0.0f;

    friend struct PlateShimInspector;
};

} // namespace vorn::dsp
