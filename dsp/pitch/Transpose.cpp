/*
 * Supplies the parts of a pitch transposer that can treat the spectral envelope apart from the
 * pitch. analyse() turns a stretch of emphasisRing into reflection coefficients, kAt() blends them
 * between hops, and whiten() and recolour() take the envelope off and put it on. readRing() reads
 * the histories at fractional positions through band-limited kernels, and search() finds the lag
 * at which two stretches match. prepare() has to size the rings and tables before these run;
 * reset() clears the signal state and keeps the tables.
 */
#include "Transpose.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VORN_TRANSPOSE_SSE 1
#endif

namespace vorn::dsp
{

namespace
{

int powerOfTwoAtLeast (int n) noexcept
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

/** Modified Bessel function of the first kind, order 0, by its power series (51 terms). */
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 50; ++k)
    {
        const double r = x / (2.0 * k);
        term *= r * r;
        sum += term;
    }
    return sum;
}

// C++ division rounds towards zero, which would put positions before 0 in the wrong block;
// floorDiv (-1, 4) is -1 where plain division gives 0.
std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

#if VORN_TRANSPOSE_SSE
inline float horizontalSum (__m128 v) noexcept
{
    __m128 shuf = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));
    __m128 sums = _mm_add_ps (v, shuf);
    shuf = _mm_movehl_ps (shuf, sums);
    sums = _mm_add_ss (sums, shuf);
    return _mm_cvtss_f32 (sums);
}
#endif

/** Plain dot product of two float arrays. */
float dot (const float* a, const float* b, int n) noexcept
{
    int i = 0;
    float sum = 0.0f;
#if VORN_TRANSPOSE_SSE
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
        s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4)));
    }
    sum = horizontalSum (_mm_add_ps (s0, s1));
#endif
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}
} // namespace

//==============================================================================
void Transpose::Section::lowPass (double sr, double f, double q) noexcept
{
    // alpha sets the width of the corner from q. Dividing by a0 makes the leading feedback
    // coefficient 1, so it needs no storage. At DC the feedforward and feedback sums are equal,
    // which gives unity gain there.
    const double w0 = 2.0 * kPi * f / sr, cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = (float) ((1.0 - cw) / 2.0 / a0);
    b1 = (float) ((1.0 - cw) / a0);
    b2 = b0;
    a1 = (float) (-2.0 * cw / a0);
    a2 = (float) ((1.0 - alpha) / a0);
}

void Transpose::Section::highPass (double sr, double f, double q) noexcept
{
    const double w0 = 2.0 * kPi * f / sr, cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = (float) ((1.0 + cw) / 2.0 / a0);
    b1 = (float) (-(1.0 + cw) / a0);
    b2 = b0;
    a1 = (float) (-2.0 * cw / a0);
    a2 = (float) ((1.0 - alpha) / a0);
}

void Transpose::Section::bandPass (double sr, double f, double q) noexcept
{
    const double w0 = 2.0 * kPi * f / sr, alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = (float) (alpha / a0);
    b1 = 0.0f;
    b2 = (float) (-alpha / a0);
    a1 = (float) (-2.0 * std::cos (w0) / a0);
    a2 = (float) ((1.0 - alpha) / a0);
}

//==============================================================================
Transpose::Transpose()
{
    // The processor's constructor has the equaliser ready at 48 kHz before any preparation.
    formantKeep.prepare (48000.0);
}

void Transpose::prepare (double sr)
{
    sampleRate = sr;
    // At 48 kHz, 0.12 s is 5760 samples, so N becomes 8192 and the coarse ring 2048. Power-of-two
    // sizes let any position, negative ones included, wrap by masking.
    N = powerOfTwoAtLeast ((int) (0.12 * sr));
    mask = N - 1;
    coarseSize = N / 4;
    coarseMask = coarseSize - 1;
    plainRing.assign ((size_t) N, 0.0f);
    coarseRing.assign ((size_t) coarseSize, 0.0f);
    emphasisRing.assign ((size_t) N, 0.0f);
    residualRing.assign ((size_t) N, 0.0f);

    frameLength = std::max (64, (int) std::lround (ms (settings.windowMs)));
    hop = std::max (16, (int) std::lround (ms (settings.hopMs)));
    frameCount = N / hop + 4;
    frames.assign ((size_t) (kOrder * frameCount), 0.0f);
    frameWindow.assign ((size_t) frameLength, 0.0f);
    frameScratch.assign ((size_t) frameLength, 0.0f);
    for (int i = 0; i < frameLength; ++i)
    {
        const double s = std::sin (kPi * (i + 0.5) / frameLength);
        frameWindow[(size_t) i] = (float) (s * s);
    }
    for (int j = 0; j <= kOrder; ++j)
    {
        // A Gaussian taper on the autocorrelation smooths the spectrum by about lagWindowHz, so
        // the predictor follows the envelope rather than single harmonics. Lag 0 keeps weight 1.
        const double a = 2.0 * kPi * settings.lagWindowHz * j / sr;
        lagWindow[j] = std::exp (-0.5 * a * a);
    }

    // Interpolation kernels: Kaiser-windowed sinc (beta 9, half-width 32.5 taps), set b cut at
    // 0.5 / 2^(b/12) - 0.045 cycles per sample, so material raised by b semitones stays below
    // Nyquist; every phase has unity gain at DC. In cycles per sample they hold at every rate,
    // so they are built once.
    const bool build = kernels.empty();
    kernels.resize ((size_t) kBands * kPhases * kTaps, 0.0f);
    const double i0Beta = besselI0 (9.0);
    for (int b = 0; build && b < kBands; ++b)
    {
        // Set 0 cuts at 0.455 and set 12 at 0.205 cycles per sample; raised by an octave, 0.205
        // becomes 0.41, still below 0.5.
        const double fc = std::min (0.5, 0.5 / std::pow (2.0, b / 12.0)) - 0.045;
        for (int p = 0; p < kPhases; ++p)
        {
            double row[kTaps];
            double sum = 0.0;
            for (int t = 0; t < kTaps; ++t)
            {
                // Tap 31 sits on the whole-sample position and p / 128 is the fraction past it.
                // readRing() relies on this when it starts at i - 31.
                const double x = (t - 31) - p / 128.0;
                const double arg = 2.0 * kPi * fc * x;
                const double sinc = std::abs (arg) < 1e-12 ? 1.0 : std::sin (arg) / arg;
                const double u = x / 32.5;
                const double win = std::abs (u) >= 1.0 ? 0.0 : besselI0 (9.0 * std::sqrt (1.0 - u * u)) / i0Beta;
                row[t] = sinc * win;
                sum += row[t];
            }
            float* out = kernels.data() + ((size_t) b * kPhases + (size_t) p) * kTaps;
            for (int t = 0; t < kTaps; ++t)
                out[t] = (float) (row[t] / sum);
        }
    }

    L = std::max (1, (int) std::lround (ms (settings.latencyMs)));
    Lcapped = std::min (L, 2047);
    formantKeep.prepare (sr);
    formantKeep.setDelay (Lcapped);

    for (auto& s : crossLow)
        s.lowPass (sr, settings.crossoverHz, 0.7071);
    for (auto& s : crossHigh)
        s.highPass (sr, settings.crossoverHz, 0.7071);
    for (auto* bank : { &matchPlain, &matchForm })
        for (auto& s : *bank)
            s.bandPass (sr, settings.matchBandHz, 0.7);
    // One-pole coefficient for a time constant in milliseconds: 10 ms at 48 kHz would give 1 - exp
    // (-1 / 480), about 0.0021.
    matchCoef = (float) (1.0 - std::exp (-1.0 / (0.001 * settings.matchTimeMs * sr)));
    blendStep = (float) (1.0 / (0.02 * sr));
    matchMin = (float) std::pow (10.0, settings.matchMinDb / 20.0);
    matchMax = (float) std::pow (10.0, settings.matchMaxDb / 20.0);

    // Splice search scratch: covers latency, the lag window, the segment and its reach.
    searchSpan = (int) (0.001 * (settings.maxLagMs + settings.latencyMs + settings.searchWindowMs
                                 + settings.searchReachMs + 30.0) * sr);
    // The 64 spare entries take the extra candidates that search() gathers beyond the segment
    // itself. cumulative needs one more, because running sums over n values have n + 1 entries.
    searchWeights.assign ((size_t) searchSpan + 64, 0.0f);
    segmentA.assign ((size_t) searchSpan + 64, 0.0f);
    cumulative.assign ((size_t) searchSpan + 65, 0.0);
    segmentB.assign ((size_t) searchSpan + 64, 0.0f);
    searchWindow.resize (kSearchWindow, 0.0f);
    for (int i = 0; i < kSearchWindow; ++i)
    {
        const double s = std::sin (kPi * (i + 0.5) / kSearchWindow);
        searchWindow[(size_t) i] = (float) (s * s);
    }

    onsetHp.highPass (sr, 2500.0, 0.7071);
    kFast = (float) (1.0 - std::exp (-1.0 / (0.001 * sr)));
    kSlow = (float) (1.0 - std::exp (-1.0 / (0.02 * sr)));
    onsetFloor = (float) std::pow (10.0, settings.transientFloorDb / 10.0);
    onsetRing.assign ((size_t) std::max (1, (int) std::lround (0.002 * sr)), 0.0f);

    reset();
    reset();
}

// Sizes, windows, kernels and settings stay, and no ring is resized. Zeroed frames are valid
// coefficients: with all of them at 0, whiten() and recolour() pass their input straight through.
void Transpose::reset() noexcept
{
    for (auto* ring : { &plainRing, &coarseRing, &emphasisRing, &residualRing, &frames, &onsetRing })
        std::fill (ring->begin(), ring->end(), 0.0f);
    W = 0;
    for (auto& v : voices)
        v = Voice { 0.0, 0.0f, 1.0f, 0.0f, 1.0f, 0, false, 0 };
    currentVoice = -1;
    serialCounter = 0;
    active = false;
    wet = 0.0f;
    currentSemis = targetSemis;
    e1 = e2 = 0.0f;

    onsetHp.clear();
    fastEnv = slowEnv = 0.0f;
    onsetIndex = holdCounter = 0;
    lastTransient = -1e18;
    lastSplice = -(std::int64_t (1) << 40);
    resyncPending = false;
    resyncSource = 0.0;
    resyncTime = 0;
    searchInterior = false;

    formantLive = false;
    preX = preU1 = 0.0f;
    std::fill (std::begin (latB), std::end (latB), 0.0f);
    std::fill (std::begin (latC), std::end (latC), 0.0f);
    deEmph1 = deEmph2 = 0.0f;
    formantBlend = 0.0f;
    for (auto* bank : { &fill, &matchPlain, &matchForm, &crossLow, &crossHigh })
        for (auto& s : *bank)
            s.clear();
    fillRatio = -1.0f;
    powPlain = powForm = 0.0;
    formantMatchGain = 1.0f;
    ratioGain = 1.0f;
    ratioGainFor = -1.0f;
    formantKeep.clearCorrection();
    formantKeep.markStale();
}

//==============================================================================
void Transpose::analyse (long long position, float* out) noexcept
{
    const int n = frameLength;
    float* x = frameScratch.data();
    const std::int64_t first = position - n + 1;
    for (int i = 0; i < n; ++i)
        x[i] = emphasisRing[(size_t) ((first + i) & mask)] * frameWindow[(size_t) i];

    double r[kOrder + 1];
    for (int j = 0; j <= kOrder; ++j)
    {
        double acc = 0.0;
        for (int i = 0; i + j < n; ++i)
            acc += (double) x[i] * (double) x[i + j];
        r[j] = acc * lagWindow[j];
    }
    // A near-silent frame would leave almost nothing to divide by in the recursion. Zero
    // coefficients make both lattices transparent instead.
    if (r[0] < 1e-12)
    {
        std::fill (out, out + kOrder, 0.0f);
        return;
    }
    // Raising lag 0 alone acts like a little white noise under the signal, which keeps the
    // recursion well conditioned on nearly pure tones.
    r[0] *= 1.0 + settings.noiseFloor;

    // Levinson-Durbin on the predictor 1 + a1 z^-1 + ...; the reflection coefficients are its
    // by-product and are what the lattices use.
    double a[kOrder + 1] {}, prev[kOrder + 1] {};
    a[0] = 1.0;
    double err = r[0];
    for (int i = 1; i <= kOrder; ++i)
    {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        // A coefficient of magnitude 1 or more would make recolour() unstable. The limit also
        // leaves err at least about 0.01 of its value at each order, so it stays positive as the
        // next divisor. With r[0] = 1 and r[1] = 0.5, the first k is -0.5 and err falls to 0.75.
        const double k = std::clamp (-acc / err, -0.995, 0.995);
        // Each order adds the old coefficients in reverse, so they are copied first; working in
        // place would read values already changed.
        std::copy (a, a + i, prev);
        for (int j = 1; j < i; ++j)
            a[j] = prev[j] + k * prev[i - j];
        a[i] = k;
        err *= 1.0 - k * k;
        out[i - 1] = (float) k;
    }
}

// Moves from frame l - 1 to frame l over the course of hop l. With hop 256 and position 1000, l is
// 3 and t is 232 / 256, about 0.91, so the result is mostly frame 3. Coefficients from analyse()
// stay within 0.995 of zero and so does any blend of two, which keeps each blended filter stable.
void Transpose::kAt (double position, float* out) const noexcept
{
    const auto p = (std::int64_t) std::floor (position);
    const std::int64_t l = floorDiv (p, hop);
    const float t = (float) ((double) (p - l * hop) / hop);
    auto entry = [this] (std::int64_t k)
    {
        // The second modulo folds negative frame numbers into range: at position 0 the earlier
        // frame is -1, which maps to the last slot.
        const std::int64_t m = ((k % frameCount) + frameCount) % frameCount;
        return frames.data() + (size_t) m * kOrder;
    };
    const float* f0 = entry (l - 1);
    const float* f1 = entry (l);
    for (int c = 0; c < kOrder; ++c)
        out[c] = f0[c] + t * (f1[c] - f0[c]);
}

float Transpose::emphasise (float u) noexcept
{
    const float a = settings.emphasisCoef;
    if (settings.emphasisOrder <= 0)
        return u;
    const float u1 = u - a * preX;
    preX = u;
    if (settings.emphasisOrder == 1)
        return u1;
    const float u2 = u1 - a * preU1;
    preU1 = u1;
    return u2;
}

// Analysis lattice: q holds the forward prediction errors of this sample and latB the backward
// errors of the previous one. The last forward error is the input with the envelope described by k
// taken out.
float Transpose::whiten (float e, const float* k) noexcept
{
    float q[kOrder + 1];
    q[0] = e;
    for (int i = 0; i < kOrder; ++i)
        q[i + 1] = q[i] + k[i] * latB[i];
    // Runs from the top down because latB[i] needs latB[i - 1] from the previous sample; going
    // upwards would overwrite it first.
    for (int i = kOrder - 1; i >= 1; --i)
        latB[i] = latB[i - 1] + k[i - 1] * q[i - 1];
    latB[0] = e;
    return q[kOrder];
}

// Undoes whiten() stage by stage, from the last to the first. With the same k for each sample and
// the same starting state it gives back the original signal; with other coefficients it imposes
// their envelope instead.
float Transpose::recolour (float r, const float* k) noexcept
{
    float g[kOrder + 1];
    g[kOrder] = r;
    for (int i = kOrder - 1; i >= 0; --i)
        g[i] = g[i + 1] - k[i] * latC[i];
    for (int i = kOrder - 1; i >= 1; --i)
        latC[i] = latC[i - 1] + k[i - 1] * g[i - 1];
    latC[0] = g[0];
    return g[0];
}

//==============================================================================
void Transpose::dot2 (const float* k0, const float* k1, const float* x, float& d0, float& d1) noexcept
{
#if VORN_TRANSPOSE_SSE
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
    // Both kernels share each load of x, which saves work over two dot() calls. There is no scalar
    // tail here, so kTaps has to be a multiple of eight.
    for (int t = 0; t < kTaps; t += 8)
    {
        const __m128 x0 = _mm_loadu_ps (x + t), x1 = _mm_loadu_ps (x + t + 4);
        a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_loadu_ps (k0 + t), x0));
        a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_loadu_ps (k0 + t + 4), x1));
        b0 = _mm_add_ps (b0, _mm_mul_ps (_mm_loadu_ps (k1 + t), x0));
        b1 = _mm_add_ps (b1, _mm_mul_ps (_mm_loadu_ps (k1 + t + 4), x1));
    }
    d0 = horizontalSum (_mm_add_ps (a0, a1));
    d1 = horizontalSum (_mm_add_ps (b0, b1));
#else
    float s0 = 0.0f, s1 = 0.0f;
    for (int t = 0; t < kTaps; ++t)
    {
        s0 += k0[t] * x[t];
        s1 += k1[t] * x[t];
    }
    d0 = s0;
    d1 = s1;
#endif
}

// Position 1000.3 gives q 38.4, so rows 38 and 39 are blended with weight 0.4 and the first sample
// read is 969. Capping p at 127 keeps p + 1 on the closing row when rounding brings the fraction
// to 1.
float Transpose::readRing (const std::vector<float>& ring, double position, int band) const noexcept
{
    const double fl = std::floor (position);
    const auto i = (std::int64_t) fl;
    const double q = (position - fl) * 128.0;
    const int p = std::min ((int) q, 127);
    const auto start = (size_t) ((i - 31) & mask);
    const float* x = ring.data() + start;
    float gathered[kTaps];
    // A read that crosses the end of the ring is first copied into one piece, since dot2() needs
    // contiguous samples.
    if (start + kTaps > (size_t) N)
    {
        for (int t = 0; t < kTaps; ++t)
            gathered[t] = ring[(start + (size_t) t) & (size_t) mask];
        x = gathered;
    }
    float d0, d1;
    dot2 (kernelRow (band, p), kernelRow (band, p + 1), x, d0, d1);
    return d0 + (float) (q - p) * (d1 - d0);
}

float Transpose::readSincPlain (double position, int band) const noexcept
{
    return readRing (plainRing, position, band);
}

float Transpose::readSinc (double position, int band) const noexcept
{
    return readRing (residualRing, position, band);
}

// Array a must already carry the search weights and refEnergy must belong to it, as
// prepareReference leaves them. The weight then enters the product and both energies once each,
// giving a cosine from -1 to 1; silence gives 0.
float Transpose::nccArr (const float* a, const float* b, int n) const noexcept
{
    const float* w = searchWeights.data();
    int i = 0;
    float num = 0.0f, den = 0.0f;
#if VORN_TRANSPOSE_SSE
    __m128 sn = _mm_setzero_ps(), sd = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 bv = _mm_loadu_ps (b + i);
        sn = _mm_add_ps (sn, _mm_mul_ps (_mm_loadu_ps (a + i), bv));
        sd = _mm_add_ps (sd, _mm_mul_ps (_mm_loadu_ps (w + i), _mm_mul_ps (bv, bv)));
    }
    num = horizontalSum (sn);
    den = horizontalSum (sd);
#endif
    for (; i < n; ++i)
    {
        num += a[i] * b[i];
        den += w[i] * b[i] * b[i];
    }
    return (float) (num / std::sqrt ((double) refEnergy * den + 1e-30));
}

//==============================================================================
double Transpose::search (double pos, int dir, double lagMin, double lagMax, double lagExpected, double& score,
                          bool coarseOnly) const noexcept
{
    // Matches the stretch around pos against stretches ahead or behind: a cheap scan at quarter
    // rate, then a full-rate pass near its winner. Although const, the method writes the shared
    // scratch buffers, refEnergy and searchInterior, so one object cannot run two searches at
    // once.
    dir = dir >= 1 ? 1 : -1;
    const int X = (int) std::lround (ms (settings.searchWindowMs));
    const auto fp = (std::int64_t) std::floor (pos);
    const double far = std::max (pos, pos + dir * std::max (lagMin, lagMax));
    const auto ahead = (std::int64_t) std::floor ((double) W - far);
    const int reach = (int) std::lround (ms (settings.searchReachMs));
    // The segment may extend past pos only as far as its most distant shifted copy still lies
    // before W. The two samples held back leave room for the fine pass to read the candidate at
    // hiF + 1.
    const int C = ahead < 2 ? 0 : (int) std::min<std::int64_t> (ahead - 2, reach);
    const int n = std::min (X + C, searchSpan);

    // The weighted reference: X + C samples from floor(pos) - X, under the search window.
    auto prepareReference = [&]
    {
        float* w = searchWeights.data();
        float* a = segmentA.data();
        double energy = 0.0;
        const std::int64_t first = fp - X;
        for (int i = 0; i < n; ++i)
        {
            const int index = n > 1 ? (int) std::lround (i * (double) (kSearchWindow - 1) / (n - 1)) : 0;
            w[i] = searchWindow[(size_t) index];
            const float x = plainRing[(size_t) ((first + i) & mask)];
            a[i] = w[i] * x;
            energy += (double) w[i] * x * x;
        }
        refEnergy = (float) energy;
    };
    auto gather = [this] (std::int64_t first, int count, float* out, bool coarse)
    {
        const auto& ring = coarse ? coarseRing : plainRing;
        const std::int64_t m = coarse ? coarseMask : mask;
        for (int i = 0; i < count; ++i)
            out[i] = ring[(size_t) ((first + i) & m)];
    };

    // With less than one sample of range there is nothing to choose: lagMin is scored at its
    // nearest whole lag and returned unrounded.
    if (lagMax < lagMin + 1.0)
    {
        prepareReference();
        gather (fp - X + dir * (std::int64_t) std::lround (lagMin), n, segmentB.data(), false);
        score = nccArr (segmentA.data(), segmentB.data(), n);
        searchInterior = false;
        return lagMin;
    }

    // Coarse pass on the quarter-rate envelope ring.
    const int Xq = std::max (4, X / 4);
    const int nq = Xq + C / 4;
    const std::int64_t base = floorDiv (fp, 4) - Xq;
    const int gLo = (int) std::ceil (lagMin / 4.0), gHi = (int) std::floor (lagMax / 4.0);
    // Starts at the middle of the range in quarter-rate units, which stands if no multiple of four
    // lies within it. Lags 200 to 800 give 125, with gLo 50 and gHi 200.
    int best = (int) std::lround (0.125 * (lagMin + lagMax));
    double bestRaw = -2.0;
    if (gLo <= gHi)
    {
        const int spread = gHi - gLo;
        const int span = std::min (nq + spread, searchSpan + 63);
        float* ref = segmentA.data();
        float* cand = segmentB.data();
        gather (base, nq, ref, true);
        gather (dir >= 1 ? base + gLo : base - gHi, span, cand, true);
        // Running sums of squares give the energy of any candidate window by one subtraction
        // instead of a loop for each lag.
        double* cum = cumulative.data();
        cum[0] = 0.0;
        for (int j = 0; j < span; ++j)
            cum[j + 1] = cum[j] + (double) cand[j] * cand[j];
        double refE = 0.0;
        for (int i = 0; i < nq; ++i)
            refE += (double) ref[i] * ref[i];
        const double spanLag = std::max (lagMax - lagMin, 1.0);
        double bestPen = -1e30;
        for (int step = 0; step <= spread; ++step)
        {
            // Examined in order of position: increasing lag ahead, decreasing lag behind.
            const int g = dir >= 1 ? gLo + step : gHi - step;
            const int off = step;
            if (off + nq > span)
                break;
            const double d = dot (ref, cand + off, nq);
            const double e = cum[off + nq] - cum[off];
            const double s = d / std::sqrt (refE * std::max (e, 0.0) + 1e-30);
            // A small pull towards lagExpected: over a range of 600 samples, a lag 300 away from
            // it loses 0.015. This settles near ties, and on silence, where the raw scores are all
            // 0, it alone decides. bestRaw keeps the score without the penalty.
            const double pen = s - 0.03 * std::abs (4.0 * g - lagExpected) / spanLag;
            if (pen > bestPen)
            {
                bestPen = pen;
                best = g;
                bestRaw = s;
            }
        }
    }
    if (coarseOnly)
    {
        score = std::min (bestRaw, 1.0);
        searchInterior = best > gLo && best < gHi;
        return 4.0 * best;
    }

    // Fine pass on the history around four times the coarse winner.
    prepareReference();
    // The reference is built only now because the coarse pass used segmentA for its own
    // quarter-rate copy.
    const int lowEnd = (int) std::ceil (lagMin), highEnd = (int) std::floor (lagMax);
    // Coarse lags are four samples apart, so five either side reaches past both neighbours. At
    // most 11 lags result, which fits in scores.
    const int loF = std::max (lowEnd, 4 * best - 5), hiF = std::min (highEnd, 4 * best + 5);
    if (loF > hiF)
    {
        score = -2.0;
        searchInterior = false;
        return std::clamp ((double) std::clamp (4 * best, lowEnd, highEnd), lagMin, lagMax);
    }
    // Candidates loF - 1 .. hiF + 1 gathered once (the outer two only for the peak fit).
    const int count = hiF - loF + 3;
    const std::int64_t first = dir >= 1 ? fp - X + (loF - 1) : fp - X - (hiF + 1);
    gather (first, n + count - 1, segmentB.data(), false);
    auto candidate = [&] (int lag)
    {
        // segmentB runs forward in time, so behind pos the largest lag comes first. With loF 395
        // and hiF 405, lag 395 has offset 1 when looking ahead and 11 when looking behind.
        const int off = dir >= 1 ? lag - (loF - 1) : (hiF + 1) - lag;
        return nccArr (segmentA.data(), segmentB.data() + off, n);
    };
    float scores[16];
    int m = loF;
    double x = -2.0;
    for (int lag = loF; lag <= hiF; ++lag)
    {
        const float s = candidate (lag);
        scores[lag - loF] = s;
        if (s > x)
        {
            x = s;
            m = lag;
        }
    }

    double delta = 0.0, peak = x;
    if (m > loF)
    {
        const double rm = scores[m - 1 - loF];
        const double rp = m + 1 <= hiF ? scores[m + 1 - loF] : candidate (m + 1);
        const double u = (rm + rp) / (2.0 * x);
        bool fitted = false;
        if (x > 0.2 && u > -1.0 && u < 0.9999)
        {
            // A correlation peak of a narrow-band signal is a cosine: fit one through the three points.
            const double theta = std::acos (u);
            // Scores of 0.8, 0.95 and 0.9 give u 0.895 and theta 0.463, which puts the peak about
            // 0.25 of a sample towards the higher side, with a height of about 0.957.
            const double sinTheta = std::sin (theta);
            delta = sinTheta <= 1e-6 ? 0.0 : std::atan2 ((rp - rm) / (2.0 * sinTheta), x) / theta;
            delta = std::clamp (delta, -0.5, 0.5);
            const double c = std::cos (delta * theta);
            if (c > 0.5)
                peak = std::min (1.0, x / c);
            fitted = true;
        }
        if (! fitted)
        {
            // Where the match is too weak or the top too flat for the cosine, a parabola gives
            // offset and height, but only if the three scores curve downwards.
            const double D = rm - 2.0 * x + rp;
            if (D < -1e-12)
            {
                delta = std::clamp (0.5 * (rm - rp) / D, -0.5, 0.5);
                peak = std::min (1.0, x - 0.25 * (rm - rp) * delta);
            }
            else
                delta = 0.0;
        }
    }
    // A winner at either end of the allowed range may be just the slope of a better match outside
    // it; the flag sets such results apart from peaks inside the range.
    searchInterior = m > lowEnd && m < highEnd;
    score = peak;
    return std::clamp (m + delta, lagMin, lagMax);
}

} // namespace vorn::dsp
