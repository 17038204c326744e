#include "PitchShifter.h"

#include <cstdlib>

namespace vorn::dsp
{

namespace
{
// Below this the two windows are silence and their correlation means nothing.
constexpr double kSilentEnergy = 1.0e-20;

// A candidate must come within this of the best match to be taken for being nearer the target.
constexpr double kNearBest = 0.02;

// A neighbour at full resolution must beat the half-resolution winner by this to move it.
constexpr double kRefineMargin = 0.001;

/** Sums a[i] b[i] for i < n: float products summed in double, over four running sums so the
    additions do not wait on one another. */
inline double cross (const float* a, const float* b, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += (double) (a[i] * b[i]);
        s1 += (double) (a[i + 1] * b[i + 1]);
        s2 += (double) (a[i + 2] * b[i + 2]);
        s3 += (double) (a[i + 3] * b[i + 3]);
    }
    for (; i < n; ++i)
        s0 += (double) (a[i] * b[i]);
    return (s0 + s1) + (s2 + s3);
}

/** The same for a[i] b[i] and b[i]^2 together. */
inline void crossAndEnergy (const float* a, const float* b, int n, double& ab, double& bb) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, e0 = 0.0, e1 = 0.0, e2 = 0.0, e3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += (double) (a[i] * b[i]);
        s1 += (double) (a[i + 1] * b[i + 1]);
        s2 += (double) (a[i + 2] * b[i + 2]);
        s3 += (double) (a[i + 3] * b[i + 3]);
        e0 += (double) (b[i] * b[i]);
        e1 += (double) (b[i + 1] * b[i + 1]);
        e2 += (double) (b[i + 2] * b[i + 2]);
        e3 += (double) (b[i + 3] * b[i + 3]);
    }
    for (; i < n; ++i)
    {
        s0 += (double) (a[i] * b[i]);
        e0 += (double) (b[i] * b[i]);
    }
    ab = (s0 + s1) + (s2 + s3);
    bb = (e0 + e1) + (e2 + e3);
}

inline double normalised (double ab, double aa, double bb) noexcept
{
    const double energy = aa * bb;
    return energy > kSilentEnergy ? ab / std::sqrt (energy) : 0.0;
}
} // namespace

void PitchShifter::prepare (double sampleRate)
{
    fadeLength = std::max ((int) (0.01 * sampleRate), 16);
    jumpLength = std::max ((int) (0.03 * sampleRate), 32);
    searchHalf = std::max ((int) (0.008 * sampleRate), 8);
    corrLength = std::max ((int) (0.012 * sampleRate), 16);

    minDelay = 6.0;
    maxDelay = 2.0 * fadeLength + jumpLength + searchHalf + 6.0;

    // Room for the furthest tap, its search and correlation window, and the crossfade.
    ring.allocate ((int) (maxDelay + searchHalf + corrLength + 2.0 * fadeLength + 64.0) + 4);
    corr.assign ((size_t) searchHalf + 1, 0.0);
    window.assign ((size_t) ring.size(), 0.0f);
    windowEven.assign ((size_t) ring.size() / 2 + 1, 0.0f);
    windowOdd.assign ((size_t) ring.size() / 2 + 1, 0.0f);
    energyRun.assign ((size_t) (searchHalf + (corrLength + 1) / 2 + 2), 0.0);

    readDelay = spliceDelay = startDelay();
    fading = false;
    fadeCount = 0;
    spliceCorr = 1.0f;
}

void PitchShifter::clear() noexcept
{
    std::fill (ring.buffer.begin(), ring.buffer.end(), 0.0f);
    readDelay = spliceDelay = startDelay();
    fading = false;
    fadeCount = 0;
    spliceCorr = 1.0f;
}

double PitchShifter::fullCorrelation (int r, int d) const noexcept
{
    const float* a = window.data() + (r - windowLow);
    const float* b = window.data() + (d - windowLow);
    double ab = 0.0, bb = 0.0, aa = 0.0, unused = 0.0;
    crossAndEnergy (a, b, corrLength, ab, bb);
    crossAndEnergy (a, a, corrLength, unused, aa);
    return normalised (ab, aa, bb);
}

void PitchShifter::startSplice (double o) noexcept
{
    double t = o < 0.0 ? readDelay + jumpLength : readDelay - jumpLength;
    t = std::min (t, maxDelay);
    if (t < minDelay + searchHalf)
        t = minDelay + searchHalf;
    const int target = (int) t;
    const int r = (int) readDelay;
    const int count = std::min (searchHalf + 1, (int) corr.size());
    const int first = target - searchHalf;  // candidate k sits at first + 2k

    // Copy the stretch of line the search and its refinement read into one piece.
    windowLow = std::min (r, first - 1);
    const int high = std::max (r, first + 2 * (count - 1) + 1) + corrLength - 1;
    const int span = high - windowLow + 1;
    for (int m = 0; m < span; ++m)
        window[(size_t) m] = ring.read (windowLow + m);
    for (int m = 0; 2 * m < span; ++m)
        windowEven[(size_t) m] = window[(size_t) (2 * m)];
    for (int m = 0; 2 * m + 1 < span; ++m)
        windowOdd[(size_t) m] = window[(size_t) (2 * m + 1)];

    // Half resolution: every other sample of the window, every other lag.
    auto halfWindow = [this] (int delay) -> const float*
    {
        const int index = delay - windowLow;
        return ((index & 1) != 0 ? windowOdd.data() : windowEven.data()) + index / 2;
    };
    const int halfLength = (corrLength + 1) / 2;
    const float* a = halfWindow (r);
    double aa = 0.0, unused = 0.0;
    crossAndEnergy (a, a, halfLength, unused, aa);

    // Neighbouring candidates share all but one of their samples, so their energies come from
    // one running sum of squares along the candidates' half-resolution samples.
    const float* b = halfWindow (first);
    const int spanHalf = count - 1 + halfLength;
    energyRun[0] = 0.0;
    for (int m = 0; m < spanHalf; ++m)
        energyRun[(size_t) m + 1] = energyRun[(size_t) m] + (double) (b[m] * b[m]);

    double best = -2.0;
    for (int k = 0; k < count; ++k)
    {
        const double bb = std::max (0.0, energyRun[(size_t) (k + halfLength)] - energyRun[(size_t) k]);
        corr[(size_t) k] = normalised (cross (a, b + k, halfLength), aa, bb);
        best = std::max (best, corr[(size_t) k]);
    }

    // The nearest good local peak: the smallest jump that still sounds like the old tap.
    int chosen = target;
    int nearest = -1;
    for (int k = 0; k < count; ++k)
    {
        const double c = corr[(size_t) k];
        const bool peak = (k == 0 || c >= corr[(size_t) k - 1]) && (k == count - 1 || c >= corr[(size_t) k + 1]);
        if (! peak || c < best - kNearBest)
            continue;
        const int distance = std::abs (first + 2 * k - target);
        if (nearest < 0 || distance < nearest)
        {
            nearest = distance;
            chosen = first + 2 * k;
        }
    }

    // Full resolution around the choice.
    const double here = fullCorrelation (r, chosen);
    const double below = fullCorrelation (r, chosen - 1);
    const double above = fullCorrelation (r, chosen + 1);
    double c = here;
    if (below > here + kRefineMargin)
    {
        --chosen;
        c = below;
    }
    else if (above > here + kRefineMargin)
    {
        ++chosen;
        c = above;
    }

    spliceCorr = (float) std::clamp (c, 0.0, 1.0);
    spliceDelay = chosen + (readDelay - std::floor (readDelay));  // keep the old tap's fraction
    fading = true;
    fadeCount = 0;
}

} // namespace vorn::dsp
