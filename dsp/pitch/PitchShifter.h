#pragma once

#include "dsp/core/DelayRing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::dsp
{

/** One harmony voice's pitch shifter: a delay line read by a tap that glides at 1 - ratio
    samples per sample and, before it would run out of line during a crossfade, jumps a
    correlation-matched distance back (or forward) under a raised-cosine crossfade normalised by
    how alike the two taps sound, so a splice neither dips nor bulges.

    Sizes are in samples and follow the rate: 10 ms crossfade, 30 ms jump, +-8 ms search, 12 ms
    correlation window. `prepare` allocates (message thread); `process` allocates nothing. */
struct PitchShifter
{
    DelayRing ring;                  // the input; delay 1 is the sample just written
    std::vector<double> corr;        // normalised correlation per splice candidate (searchHalf + 1)
    double readDelay = 1206.0;       // current tap, samples
    double spliceDelay = 1206.0;     // the tap a running splice fades to
    double minDelay = 6.0;
    double maxDelay = 2790.0;
    int fadeLength = 480, jumpLength = 1440, searchHalf = 384, corrLength = 576;
    int fadeCount = 0;
    bool fading = false;
    float spliceCorr = 1.0f;         // correlation of the running splice's two taps, 0..1
    float ratio = 1.0f;              // pitch ratio; written by the owner between samples

    /** Sizes and clears the shifter for a sample rate in Hz; the ratio stays. Allocates. */
    void prepare (double sampleRate);

    /** Zeroes the line and returns the tap to its start delay; write position and ratio stay. */
    void clear() noexcept;

    /** The tap a cleared shifter starts from, samples. */
    double startDelay() const noexcept { return minDelay + 0.5 * jumpLength + fadeLength; }

    /** One sample in, one shifted sample out. Audio thread. */
    inline float process (float x) noexcept
    {
        ring.write (x);
        const double o = 1.0 - (double) ratio;  // tap drift per sample: upward shifts shorten the delay
        readDelay += o;
        if (fading)
            spliceDelay += o;
        else if ((o < 0.0 && 1.0 - o * fadeLength > readDelay - minDelay)
                 || (o > 0.0 && 1.0 + o * fadeLength > maxDelay - readDelay))
            startSplice (o);  // the tap would reach the end of the line within a crossfade

        const double top = maxDelay + searchHalf;
        readDelay = std::clamp (readDelay, minDelay, top);
        if (! fading)
            return ring.readCubic (readDelay);

        const float i = 0.5f + 0.5f * (float) std::cos (3.14159265358979323846 * fadeCount / fadeLength);
        const float j = 1.0f - i;
        const float oldTap = ring.readCubic (readDelay);
        const float newTap = ring.readCubic (std::clamp (spliceDelay, minDelay, top));
        // Two correlated taps add in amplitude, uncorrelated ones in power: dividing by the
        // expected level of the sum keeps the loudness flat whatever the match.
        const float y = (i * oldTap + j * newTap) / std::sqrt (i * i + j * j + 2.0f * spliceCorr * i * j);
        if (++fadeCount >= fadeLength)
        {
            fading = false;
            readDelay = spliceDelay;
        }
        return y;
    }

private:
    /** Chooses the splice target by correlation and starts the crossfade. */
    void startSplice (double o) noexcept;
    /** Normalised correlation of the windows at delays r and d over every sample. */
    double fullCorrelation (int r, int d) const noexcept;

    // The part of the line a search reads, copied out in one piece and split into even and odd
    // samples so the half-resolution search runs over contiguous memory. Sized by prepare.
    std::vector<float> window, windowEven, windowOdd;
    std::vector<double> energyRun;  // running sum of squares along the search's candidates
    int windowLow = 0;  // the delay of window[0]
};

} // namespace vorn::dsp
