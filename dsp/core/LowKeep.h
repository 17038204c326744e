#pragma once

#include "Biquad.h"

#include <algorithm>

namespace vorn::dsp
{

/** The bass mode's low-band keep around a modulation effect: the effect hears only the band
    above the crossover and the untouched band below it is added back afterwards, so a bass
    keeps a clean, in-phase low end under a chorus, phaser or flanger.

    Up to two channels; each has two keep low-pass and two split high-pass sections (fourth
    order each way). Audio thread only; designing and running allocate nothing. */
class LowKeep
{
public:
    /** Redesigns the sections for crossoverHz at sampleRate when it moved more than 0.2 Hz
        from the frequency last designed; the corner is clamped to 5 Hz .. 0.49 sampleRate. */
    void set (double sampleRate, float crossoverHz) noexcept;

    /** Clears the filter states; the design stays. */
    void reset() noexcept;

    /** Runs `unit` (callable as unit (ch, nch, n)) on ch between the split and the restore.
        keepPrev and keepNow are the bass-mode amounts at the end of the previous chunk and of
        this one (0..1), ramped sample by sample; both at 0 run the unit on the full band.
        dry holds at least two channels of n samples for the dry copy. */
    template <typename Unit>
    void run (float* const* ch, int nch, int n, double sampleRate, float crossoverHz,
              float keepPrev, float keepNow, float* const* dry, Unit&& unit) noexcept
    {
        if (keepPrev <= 0.0f && keepNow <= 0.0f)
        {
            unit (ch, nch, n);
            return;
        }

        set (sampleRate, crossoverHz);
        const int kept = std::min (nch, 2);
        split (ch, kept, n, keepPrev, keepNow, dry);
        unit (ch, nch, n);
        restore (ch, kept, n, keepPrev, keepNow, dry);
    }

    /** The frequency last designed (Hz), before clamping; negative before the first design. */
    float designedHz() const noexcept { return lastHz; }

    /** One keep low-pass and one split high-pass section, for inspection. */
    const Biquad& keepSection() const noexcept { return keepLow[0][0]; }
    const Biquad& splitSection() const noexcept { return splitHigh[0][0]; }

private:
    void split (float* const* ch, int nch, int n, float keepPrev, float keepNow, float* const* dry) noexcept;
    void restore (float* const* ch, int nch, int n, float keepPrev, float keepNow, float* const* dry) noexcept;

    Biquad keepLow[2][2];
    Biquad splitHigh[2][2];
    float lastHz = -1.0e9f;
};

} // namespace vorn::dsp
