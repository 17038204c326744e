#include "SincResampler.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::dsp
{

namespace
{

// Kaiser window shape: beta 9.5 puts the stopband near -95 dB for the 64-tap kernel.
constexpr double kKaiserBeta = 9.5;
constexpr double kI0OfBeta = 1753.4809905273223; // I0(9.5)

// The kernel's passband ends at 0.94 of the narrower Nyquist band, leaving the window's
// transition room below the frequency that would alias.
constexpr double kCutoffOfNyquist = 0.94;

// 64 zeros of leading silence fill the left half of the first windows. The history holds a
// largest block plus 136 samples: the 64 kept around the read point between calls and room
// for the few a fractional step leaves unconsumed.
constexpr int kLeadIn = 64;
constexpr int kHistorySpare = 136;

// Zeroth-order modified Bessel function of the first kind, by its power series (30 terms are
// far beyond double precision for the arguments of a beta 9.5 window).
double besselI0 (double x) noexcept
{
    double sum = 0.0;
    double term = 1.0; // (x/2)^k / k!
    for (int k = 0; k < 30; ++k)
    {
        if (k > 0)
            term *= (x / 2.0) / (double) k;
        sum += term * term;
    }
    return sum;
}

std::vector<float> buildPhaseRows (double cutoff)
{
    constexpr int kEntries = SincResampler::kTaps * SincResampler::kPhases + 1; // u from -32 to +32 inclusive
    constexpr int kPhases = SincResampler::kPhases, kTaps = SincResampler::kTaps;

    std::vector<float> table ((size_t) kEntries + 1, 0.0f); // the extra entry is the zero guard
    for (int i = 0; i < kEntries; ++i)
    {
        const double u = (double) i / kPhases - SincResampler::kHalfTaps;
        const double sinc = std::abs (u) < 1e-9 ? cutoff : std::sin (kPi * cutoff * u) / (kPi * u);
        const double x = u / SincResampler::kHalfTaps;
        const double window = std::abs (u) <= SincResampler::kHalfTaps
                                  ? besselI0 (kKaiserBeta * std::sqrt (std::max (0.0, 1.0 - x * x))) / kI0OfBeta
                                  : 0.0;
        table[(size_t) i] = (float) (sinc * window);
    }

    // Rows of one phase each: an output reads the two rows around its phase front to back.
    std::vector<float> rows ((size_t) (kPhases + 2) * kTaps, 0.0f);
    for (int r = 0; r < kPhases + 2; ++r)
        for (int j = 0; j < kTaps; ++j)
            rows[(size_t) (r * kTaps + j)] = table[(size_t) std::min (r + kPhases * j, kEntries)];
    return rows;
}

/** The tables built so far, the most recently asked for last. A process meets a handful of
    rate pairs (the device's against the captures' 48 kHz both ways, a song's file rate), so a
    few are kept; one that drops out lives on in the converters still holding it. */
std::shared_ptr<const std::vector<float>> sharedPhaseRows (double cutoff)
{
    constexpr size_t kKept = 8;
    static std::mutex lock;
    static std::vector<std::pair<double, std::shared_ptr<const std::vector<float>>>> kept;

    const std::lock_guard<std::mutex> hold (lock);
    const auto found = std::find_if (kept.begin(), kept.end(), [cutoff] (const auto& e) { return e.first == cutoff; });
    if (found != kept.end())
    {
        std::rotate (found, found + 1, kept.end());
        return kept.back().second;
    }
    if (kept.size() == kKept)
        kept.erase (kept.begin());
    kept.emplace_back (cutoff, std::make_shared<const std::vector<float>> (buildPhaseRows (cutoff)));
    return kept.back().second;
}
} // namespace

void SincResampler::prepare (double fromRate, double toRate, int maxInput)
{
    ratio = fromRate / toRate;
    phaseRows = sharedPhaseRows (kCutoffOfNyquist * std::min (toRate / fromRate, 1.0));
    history.assign ((size_t) std::max (0, maxInput) + kHistorySpare, 0.0f);
    reset();
}

void SincResampler::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    fill = history.empty() ? 0 : kLeadIn;
    readPos = kHalfTaps;
}

int SincResampler::process (const float* input, int inputCount, float* output, int outputCapacity) noexcept
{
    if (phaseRows == nullptr)
        return 0; // not prepared: no history to keep either
    const int room = (int) history.size() - fill;
    const int n = std::max (0, std::min (inputCount, room));
    if (n > 0)
    {
        std::memcpy (history.data() + fill, input, (size_t) n * sizeof (float));
        fill += n;
    }

    const float* const rows = phaseRows->data();
    const float* const hist = history.data();
    int written = 0;

    while (written < outputCapacity)
    {
        const int k = (int) readPos;
        if (k + kHalfTaps >= fill)
            break; // the window would need a sample not pushed yet

        // Tap j sits at history index k - 31 + j, at distance k - 31 + j - readPos from the
        // read point: every tap has the same phase between two of the kernel's 512 per sample,
        // so the output is the window against the two phase rows around it, interpolated.
        const double q = ((double) k - readPos + 1.0) * kPhases;   // in (0, 512]
        const int t = (int) q;
        const float f = (float) (q - t);
        const float* const window = hist + (k - (kHalfTaps - 1));
        const float* const below = rows + t * kTaps;
        const float* const above = below + kTaps;
        float a0 = 0.0f, a1 = 0.0f;
#if defined(__SSE2__)
        // Four lanes, two registers per row: eight partial sums, added up at the end.
        __m128 lo0 = _mm_setzero_ps(), lo1 = _mm_setzero_ps(), hi0 = _mm_setzero_ps(), hi1 = _mm_setzero_ps();
        for (int j = 0; j < kTaps; j += 8)
        {
            const __m128 w0 = _mm_loadu_ps (window + j), w1 = _mm_loadu_ps (window + j + 4);
            lo0 = _mm_add_ps (lo0, _mm_mul_ps (_mm_loadu_ps (below + j), w0));
            lo1 = _mm_add_ps (lo1, _mm_mul_ps (_mm_loadu_ps (below + j + 4), w1));
            hi0 = _mm_add_ps (hi0, _mm_mul_ps (_mm_loadu_ps (above + j), w0));
            hi1 = _mm_add_ps (hi1, _mm_mul_ps (_mm_loadu_ps (above + j + 4), w1));
        }
        alignas (16) float lanes[2][4];
        _mm_store_ps (lanes[0], _mm_add_ps (lo0, lo1));
        _mm_store_ps (lanes[1], _mm_add_ps (hi0, hi1));
        a0 = (lanes[0][0] + lanes[0][1]) + (lanes[0][2] + lanes[0][3]);
        a1 = (lanes[1][0] + lanes[1][1]) + (lanes[1][2] + lanes[1][3]);
#else
        for (int j = 0; j < kTaps; ++j)
        {
            a0 += below[j] * window[j];
            a1 += above[j] * window[j];
        }
#endif

        output[written++] = a0 + f * (a1 - a0);
        readPos += ratio;
    }

    // Drop consumed history so the read point stays at the front. The shift never exceeds the
    // filled length, so even a ratio beyond the window's width cannot run past the history.
    const int whole = (int) readPos;
    if (whole > kHalfTaps)
    {
        const int d = std::min (whole - kHalfTaps, fill);
        std::memmove (history.data(), history.data() + d, (size_t) (fill - d) * sizeof (float));
        fill -= d;
        readPos -= d;
    }

    return written;
}

} // namespace vorn::dsp
