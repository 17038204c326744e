/*
 * Adds an octave-down and an octave-up voice to a mono signal. After prepare(), processGrid()
 * filters and mixes each sample and fills a decimated ring; detect() searches that ring for the
 * period and leaves its results in ffPeriod, poly and octDown, which later processGrid() calls
 * read. The down voice comes either from a flip-flop that halves the fundamental or from octDown,
 * then passes optional drive and growl. retune() derives filter corners and level corrections from
 * f0, while detect() puts its pitch in candidate and leaves f0 alone.
 */
#include "Vodove.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
// Tenth-order elliptic low-pass of the 4x stream (0.1 dB ripple to a tenth of the oversampled
// rate, about -100 dB from 0.13 on): b0, b1, b2, a1, a2 per section.
constexpr double kOs[5][5] {
    { 8.5176979e-05, 1.1419445e-04, 8.5176979e-05, -1.6216229453, 0.6691217081 },
    { 1.0, -0.4234576584, 1.0, -1.6045779402, 0.7349248888 },
    { 1.0, -1.0714905570, 1.0, -1.5849964676, 0.8254004618 },
    { 1.0, -1.2975037697, 1.0, -1.5775970976, 0.9061862078 },
    { 1.0, -1.3748928314, 1.0, -1.5923578054, 0.9706858963 },
};

double osFilter (double x, Vodove::OsState& s) noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        const double* c = kOs[k];
        const double y = c[0] * x + s.z[k][0];
        s.z[k][0] = c[1] * x - c[3] * y + s.z[k][1];
        s.z[k][1] = c[2] * x - c[4] * y;
        x = y;
    }
    return x;
}

// The detector's squared differences over its 168-sample window (14 ms at 12 kHz) for lags
// 1..w: now[0..167] against the same span tau samples earlier. Each lag keeps four running sums
// (the window is a multiple of four), lane k taking the samples i = k mod 4, added in the same
// order on every build, so the sums are the same bit for bit; four lags go side by side, so
// their additions never wait on each other.
void windowLagSumsPlain (const double* now, int w, double* sums) noexcept
{
    const auto finish = [] (__m128d lo, __m128d hi) noexcept
    {
        // (part0 + part1) + (part2 + part3)
        const __m128d pairs = _mm_add_pd (_mm_unpacklo_pd (lo, hi), _mm_unpackhi_pd (lo, hi));
        return _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
    };
    // Reads reach back to now - w, so w samples must lie before now. With w = 275 the groups of
    // four end at lag 272 and the loop below takes 273 to 275.
    int tau = 1;
    for (; tau + 3 <= w; tau += 4)
    {
        __m128d lo[4], hi[4];
        for (int l = 0; l < 4; ++l)
            lo[l] = hi[l] = _mm_setzero_pd();
        for (int i = 0; i < 168; i += 4)
        {
            const __m128d nLo = _mm_loadu_pd (now + i), nHi = _mm_loadu_pd (now + i + 2);
            for (int l = 0; l < 4; ++l)
            {
                const double* then = now + i - tau - l;
                const __m128d dLo = _mm_sub_pd (nLo, _mm_loadu_pd (then));
                const __m128d dHi = _mm_sub_pd (nHi, _mm_loadu_pd (then + 2));
                lo[l] = _mm_add_pd (lo[l], _mm_mul_pd (dLo, dLo));
                hi[l] = _mm_add_pd (hi[l], _mm_mul_pd (dHi, dHi));
            }
        }
        for (int l = 0; l < 4; ++l)
            sums[tau + l] = finish (lo[l], hi[l]);
    }
    for (; tau <= w; ++tau)
    {
        __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
        for (int i = 0; i < 168; i += 4)
        {
            const __m128d dLo = _mm_sub_pd (_mm_loadu_pd (now + i), _mm_loadu_pd (now + i - tau));
            const __m128d dHi = _mm_sub_pd (_mm_loadu_pd (now + i + 2), _mm_loadu_pd (now + i + 2 - tau));
            lo = _mm_add_pd (lo, _mm_mul_pd (dLo, dLo));
            hi = _mm_add_pd (hi, _mm_mul_pd (dHi, dHi));
        }
        sums[tau] = finish (lo, hi);
    }
}

// The same sums on 256-bit vectors, one vector per lag (no fused multiply-add, which would round
// differently).
[[gnu::target ("avx2")]] inline double finishLagSum (__m256d v) noexcept
{
    // (part0 + part1) + (part2 + part3)
    const __m128d lo = _mm256_castpd256_pd128 (v), hi = _mm256_extractf128_pd (v, 1);
    const __m128d pairs = _mm_add_pd (_mm_unpacklo_pd (lo, hi), _mm_unpackhi_pd (lo, hi));
    return _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
}

// Call only where cpuRunsAvx2() returned true, since other processors fault on these instructions.
// Lane k of each vector matches part k of the plain version, and both add in the same order.
[[gnu::target ("avx2")]] void windowLagSumsWide (const double* now, int w, double* sums) noexcept
{
    int tau = 1;
    for (; tau + 3 <= w; tau += 4)
    {
        __m256d acc[4];
        for (int l = 0; l < 4; ++l)
            acc[l] = _mm256_setzero_pd();
        for (int i = 0; i < 168; i += 4)
        {
            const __m256d n = _mm256_loadu_pd (now + i);
            for (int l = 0; l < 4; ++l)
            {
                const __m256d d = _mm256_sub_pd (n, _mm256_loadu_pd (now + i - tau - l));
                acc[l] = _mm256_add_pd (acc[l], _mm256_mul_pd (d, d));
            }
        }
        for (int l = 0; l < 4; ++l)
            sums[tau + l] = finishLagSum (acc[l]);
    }
    for (; tau <= w; ++tau)
    {
        __m256d acc = _mm256_setzero_pd();
        for (int i = 0; i < 168; i += 4)
        {
            const __m256d d = _mm256_sub_pd (_mm256_loadu_pd (now + i), _mm256_loadu_pd (now + i - tau));
            acc = _mm256_add_pd (acc, _mm256_mul_pd (d, d));
        }
        sums[tau] = finishLagSum (acc);
    }
}

bool cpuRunsAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// ln cosh q, the antiderivative of tanh, written so it never overflows.
double logCosh (double q) noexcept
{
    const double a = std::abs (q);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.69314718055994530942;
}

inline float run (Biquad& b, float x) noexcept { return (float) b.process ((double) x); }

inline float follow (float env, float v, float attack, float release) noexcept
{
    const float a = env < v ? attack : release;
    return a * env + (1.0f - a) * v;
}
} // namespace

void Vodove::prepare (double sr) noexcept
{
    sampleRate = sr;
    wideVectors = cpuRunsAvx2();
    // 48 kHz gives 4 and 44.1 kHz rounds 3.675 to 4, for detector rates of 12000 and 11025 Hz; the
    // max keeps very low rates from dividing by zero.
    decimation = std::max (1, (int) std::lround (sr / 12000.0));
    detectRate = sr / decimation;
    octDown.reset (sr);

    levelComp = levelCompSmooth = 1.0f;
    gridLp.lowPass (sr, 1600.0, 0.6);
    gridLp.reset();
    clearGrowl();
    growlSmooth = 0.0f;
    clearDrive();
    toneDesigned = -1.0f;
    // The level glides start where a new unit starts them, not at the last sound's knobs.
    subGain = upGain = 0.0f;
    dryGain = 1.0f;

    inputHp.highPass (sr, 55.0, 0.7071);
    upHp.highPass (sr, 90.0, 0.7071);
    upLp.lowPass (sr, 4500.0, 0.7071);
    const double detCorner = std::min (0.4 * detectRate, 2200.0);
    detLp1.lowPass (sr, detCorner, 0.7);
    detLp2.lowPass (sr, detCorner, 0.7);
    for (auto* b : { &inputHp, &fundLp1, &fundLp2, &subLp1, &subLp2, &upHp, &upLp, &detLp1, &detLp2 })
        b->reset();

    gateGain = 0.0f;
    envIn = envFund = 0.0f;
    square = 1.0f;
    f0 = 110.0f;
    ffHigh = gateOpen = false;
    ffCount = 0;
    ffPeriod = (int) (sr / 110.0);
    gridPos = 0;
    candidate = 110.0f;
    tick = 0;
    decPhase = ringPos = 0;
    std::fill (std::begin (detRing), std::end (detRing), 0.0f);

    auto coef = [sr] (double t) { return (float) std::exp (-1.0 / (sr * t)); };
    a1_5 = coef (0.0015);
    a80 = coef (0.080);
    a0_7 = coef (0.0007);
    a20 = coef (0.020);
    a8 = coef (0.008);

    retune();
}

void Vodove::retune() noexcept
{
    const double f = f0;
    const double fund = std::clamp (1.3 * f, 70.0, 900.0);
    const double sub = std::clamp (0.75 * f, 40.0, 500.0);
    fundLp1.lowPass (sampleRate, fund, 0.6);
    fundLp2.lowPass (sampleRate, fund, 0.6);
    subLp1.lowPass (sampleRate, sub, 0.65);
    subLp2.lowPass (sampleRate, sub, 0.65);
    // Lowers the flip-flop voice as notes rise above 90 Hz: at 180 Hz with trackMix 1 the factor
    // is 0.5^1.5, about 0.35. levelComp does a similar job for the octDown voice above 350 Hz.
    tilt = trackMix > 0.0f && oc2 && f0 > 90.0f ? std::pow (90.0f / f0, 1.5f * trackMix) : 1.0f;
    levelComp = f0 > 350.0f ? std::sqrt (350.0f / f0) : 1.0f;
}

// Finds the first lag at which the signal closely repeats itself, refines it between samples, then
// looks for a second, unrelated lag that marks a chord. While the gate is closed it returns at
// once and the previous results stand.
void Vodove::detect() noexcept
{
    if (! gateOpen)
        return;
    // The longest lag corresponds to 40 Hz, 300 samples at 12 kHz. The cap keeps w + 169 within
    // the 1024 samples of the ring.
    const int w = std::min ((int) (detectRate / 40.0), 854);
    int lMin = (int) (detectRate / 1800.0);
    if (lMin < 3)
        lMin = 2;

    const int length = w + 169;
    for (int i = 0; i < length; ++i)
        frame[i] = detRing[(ringPos - length + i + 1024) & 1023];

    // Cumulative mean normalised difference.
    const double* now = frame + w + 1;
    if (wideVectors)
        windowLagSumsWide (now, w, lagSums);
    else
        windowLagSumsPlain (now, w, lagSums);
    cmnd[0] = 1.0f;
    double running = 0.0;
    // Each sum is divided by the mean of the sums up to its lag, so 1 means average and 0.15 a
    // difference at 15 % of that mean. Silence keeps running near 0 and gives 1, which is no dip.
    for (int tau = 1; tau <= w; ++tau)
    {
        const double d = lagSums[tau];
        running += d;
        cmnd[tau] = running > 1e-12 ? (float) (d * tau / running) : 1.0f;
    }

    int tau = lMin;
    while (tau < w && ! (cmnd[tau] < 0.15f))
        ++tau;
    // No dip: only the octave-down period is cleared, while candidate, ffPeriod and poly keep
    // their last values.
    if (tau >= w)
    {
        octDown.period = 0.0f;
        return;
    }
    while (tau + 1 < w && cmnd[tau + 1] < cmnd[tau])
        ++tau;

    const double a = cmnd[tau - 1], b = cmnd[tau], c = cmnd[tau + 1];
    const double den = a - 2.0 * b + c;
    // Vertex of the parabola through three points: 0.10, 0.04 and 0.06 at lags 108 to 110 give 109
    // + 0.5 x 0.04 / 0.08 = 109.25, about 109.8 Hz at 12 kHz.
    const double period = std::abs (den) > 1e-9 ? tau + 0.5 * (a - c) / den : (double) tau;
    const double f = std::clamp (detectRate / period, 40.0, 1800.0);
    ffPeriod = std::max (1, (int) std::lround (sampleRate / f));
    candidate = (float) f;

    // A second clear dip that is no multiple of the first means a chord (or no usable pitch).
    for (int t = lMin; t < w; ++t)
    {
        if (! (cmnd[t] < 0.15f) || cmnd[t] > cmnd[tau] + 0.04f || cmnd[t - 1] < cmnd[t])
            continue;
        if (t + 1 < w && cmnd[t + 1] < cmnd[t])
            continue;
        // With a period of 100, a dip at 203 is 0.03 from a multiple and is passed over, while one
        // at 150 is 0.5 away and means a chord.
        const double r = t / period;
        if (std::abs (r - std::round (r)) <= 0.14 || std::abs (t - period) <= 0.22 * period)
            continue;
        poly = true;
        octDown.period = 0.0f;
        return;
    }
    poly = false;
    const double fp = detectRate / period;
    // f was clamped, so the range is tested on the raw pitch, and 0 is stored outside it. The
    // factor turns detector samples into host samples: 109.25 x 4 = 437.
    octDown.period = fp >= 40.0 && fp <= 1800.0 ? (float) (period * decimation) : 0.0f;
}

// Runs tanh at four times the rate as a difference quotient of its antiderivative, which reduces
// aliasing. prev and prevF must be a matching pair from the same stream, so drive and growl each
// pass their own. The output is scaled by 1/sqrt(gain): at gain 25 small signals grow 5 times and
// peaks are held near 0.2.
float Vodove::saturate (float v, double gain, OsState& up, OsState& down, double& prev, double& prevF) noexcept
{
    const double norm = 1.0 / std::sqrt (gain);
    double first = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        const double u = osFilter (k == 0 ? 4.0 * v : 0.0, up);
        const double t = gain * u;
        const double f = logCosh (t);
        // The quotient loses precision as its divisor nears zero, so the tanh of the midpoint
        // replaces it.
        const double shaped = std::abs (t - prev) < 1e-6 ? std::tanh (0.5 * (t + prev)) : (f - prevF) / (t - prev);
        prev = t;
        prevF = f;
        const double out = osFilter (shaped * norm, down);
        if (k == 0)
            first = out;
    }
    return (float) first;
}

void Vodove::clearDrive() noexcept
{
    driveSmooth = 0.0f;
    // ln cosh 0 is 0, so this pair is consistent and needs no priming.
    driveAdaaPrev = driveAdaaPrevF = 0.0;
    driveUp = {};
    driveDown = {};
    toneLp.reset();
}

// Leaves growlSmooth to the caller, unlike clearDrive(), which zeroes driveSmooth. The -1 marks
// make the next growl sample design its filters again.
void Vodove::clearGrowl() noexcept
{
    growlAdaaPrev = growlAdaaPrevF = 0.0;
    growlUp = {};
    growlDown = {};
    growlPreLp.reset();
    growlHp.reset();
    growlLp.reset();
    growlPreDesigned = growlBandDesigned = -1.0f;
}

void Vodove::processGrid (float* x, int n, float sub, float up, float dry) noexcept
{
    const float b1_5 = 1.0f - a1_5, b80 = 1.0f - a80;
    const float b20 = 1.0f - a20, b8 = 1.0f - a8;
    const int refractory = (int) (0.6 * ffPeriod);
    const int countCap = (int) (sampleRate / 30.0);
    const bool grid = trackMix > 0.0f && ! oc2;
    const bool classicSplices = classic || poly;

    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float mag = std::abs (in);
        envIn = envIn < mag ? a1_5 * envIn + b1_5 * mag : a80 * envIn + b80 * mag;

        const float y = run (inputHp, in);
        const float det = run (detLp2, run (detLp1, y));
        if (++decPhase >= decimation)
        {
            decPhase = 0;
            detRing[ringPos] = det;
            ringPos = (ringPos + 1) & 1023;
        }

        const float z = run (fundLp2, run (fundLp1, y));
        envFund = follow (envFund, std::abs (z), a0_7, a20);

        // Flip-flop: one toggle per cycle of the fundamental, never faster than 0.6 period.
        const int before = ffCount++;
        // The thresholds scale with the envelope, and the strict comparison keeps digital silence
        // from toggling. A rise inside the refractory time leaves ffHigh false, so it is tried
        // again on the next sample.
        if (! ffHigh && z > 0.3f * envFund)
        {
            if (before >= refractory)
            {
                ffHigh = true;
                ffCount = 0;
                square = -square;
            }
        }
        else if (ffHigh && z < -0.3f * envFund)
            ffHigh = false;
        ffCount = std::min (ffCount, countCap);

        if (gateOpen)
        {
            if (envIn < 0.0018f)
                gateOpen = false;
        }
        else if (envIn > 0.0035f)
            gateOpen = true;
        const float g = gateOpen ? 1.0f : 0.0f;

        gateGain += (g - gateGain) * b8;
        subGain += (tilt * sub - subGain) * b20;
        upGain += (up - upGain) * b20;
        dryGain += (dry - dryGain) * b20;

        // The square has a constant size, so the input envelope gives the voice its dynamics. The
        // filters also run when the octDown voice is used, so their state stays current.
        const float flip = run (subLp2, run (subLp1, square)) * envIn * 2.2f;

        float s;
        if (grid)
        {
            const float v = run (gridLp, octDown.step (in, classicSplices));
            levelCompSmooth = a20 * levelCompSmooth + b20 * levelComp;
            s = v * levelCompSmooth;
        }
        else
            s = flip * gateGain;

        // Drive and tone (faded out while the detector hears a chord).
        const float driveTarget = poly ? 0.0f : drive;
        // Stays active after the target reaches 0 until the glide falls below 1e-6, about 280 ms
        // from full drive; clearDrive() then zeroes driveSmooth and later samples skip the block.
        if (driveTarget > 0.0f || driveSmooth > 0.0f)
        {
            driveSmooth += (driveTarget - driveSmooth) * b20;
            if (driveTarget == 0.0f && driveSmooth < 1e-6f)
                clearDrive();
            else
            {
                const float d = driveSmooth;
                float w = saturate (s, 1.0 + 24.0 * d * d, driveUp, driveDown, driveAdaaPrev, driveAdaaPrevF);
                if (tone > 0.0f)
                {
                    if (tone != toneDesigned)
                    {
                        toneLp.lowPass (sampleRate, tone, 0.7);
                        toneDesigned = tone;
                    }
                    w = run (toneLp, w);
                }
                // Fully driven from d = 0.125 on; below that the blend moves in from the undriven
                // voice without a step.
                s += std::min (8.0f * d, 1.0f) * (w - s);
            }
        }

        // Growl: only the saturation products, in a band around the sub's third harmonic.
        const float growlTarget = poly ? 0.0f : growl;
        if (growlTarget > 0.0f || growlSmooth > 0.0f)
        {
            growlSmooth += (growlTarget - growlSmooth) * b20;
            if (growlTarget == 0.0f && growlSmooth < 1e-6f)
            {
                growlSmooth = 0.0f;
                clearGrowl();
            }
            else
            {
                const float gs = growlSmooth;
                // f0 = 110 Hz gives 93.5 Hz here and a band of about 127 to 203 Hz below; the
                // filters are redesigned only when f0 moves these corners.
                const float pre = std::clamp (0.85f * f0, 40.0f, 450.0f);
                if (pre != growlPreDesigned)
                {
                    growlPreLp.lowPass (sampleRate, pre, 0.65);
                    growlPreDesigned = pre;
                }
                const float p = run (growlPreLp, s);
                const float w = saturate (p, 1.0 + 10.0 * gs * gs, growlUp, growlDown, growlAdaaPrev, growlAdaaPrevF);
                const float band = std::clamp (1.5f * f0, 60.0f, 800.0f);
                if (band != growlBandDesigned)
                {
                    growlLp.lowPass (sampleRate, 1.23 * band, 0.7);
                    growlHp.highPass (sampleRate, 0.77 * band, 0.7);
                    growlBandDesigned = band;
                }
                const float r = run (growlLp, run (growlHp, w - p));
                s += r * std::min (6.0f * gs, 1.0f);
            }
        }

        // Rectifying the fundamental doubles its frequency; the 90 Hz high-pass removes the offset
        // this adds.
        const float u = run (upLp, run (upHp, 2.0f * std::abs (z)));
        // s already carries gateGain on the flip-flop path, so only the up voice is gated here.
        x[i] = in * dryGain + 1.3f * s * subGain + 1.3f * u * gateGain * upGain;
    }
}

} // namespace vorn::dsp
