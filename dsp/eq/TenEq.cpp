#include "TenEq.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vorn::dsp
{

namespace
{

constexpr float kMaxGainDb = 15.0f;
constexpr float kMinQ = 0.3f, kMaxQ = 12.0f;

// A band whose smoothed gain is this close to flat is out of the signal path.
constexpr float kActiveDb = 0.01f;

// Dynamic bands: the detector is a 0 dB band-pass of Q 2 at the band; its level follows with a
// 3 ms attack and an 80 ms release, and the gain comes in over 12 dB above the threshold.
constexpr double kDetectorAttackS = 0.003;
constexpr double kDetectorReleaseS = 0.08;
constexpr float kDynamicRangeDb = 12.0f;

// The cuts are fixed second-order Butterworth sections within their control ranges.
constexpr float kCutFilterQ = 0.7071f;
constexpr float kHighPassMinHz = 20.0f, kHighPassMaxHz = 1000.0f;
constexpr float kLowPassMinHz = 1000.0f, kLowPassMaxHz = 20000.0f;

// Decaying states are flushed below this (and non-finite ones cleared) after every block.
constexpr float kTinyState = 1e-20f;

// A cut switched on or off crossfades with the uncut signal over this time: dropping a
// 9 kHz low-pass into a ringing guitar in one sample is a click 20 dB under the music.
constexpr double kCutFadeS = 0.02;

inline void runSection (const TenEq::Co& c, float* z, float* x, int n) noexcept
{
    float z1 = z[0], z2 = z[1];
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float y = c.b0 * in + z1;
        z1 = c.b1 * in - c.a1 * y + z2;
        z2 = c.b2 * in - c.a2 * y;
        x[i] = y;
    }
    z[0] = z1;
    z[1] = z2;
}

/** A cut crossfaded with its input: the position moves from `from` by `step` per sample (held
    to 0..1) and the output is x + w (cut - x), w the smoothstep of the position. */
inline void runCrossfaded (const TenEq::Co& c, float* z, float* x, int n, float from, float step) noexcept
{
    float z1 = z[0], z2 = z[1];
    float m = from;
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float y = c.b0 * in + z1;
        z1 = c.b1 * in - c.a1 * y + z2;
        z2 = c.b2 * in - c.a2 * y;
        m = std::clamp (m + step, 0.0f, 1.0f);
        const float w = m * m * (3.0f - 2.0f * m);
        x[i] = in + w * (y - in);
    }
    z[0] = z1;
    z[1] = z2;
}

/** One cut on one channel's sub-block: in place when fully in, crossfaded while it moves,
    skipped when fully out. */
inline void runCut (const TenEq::Co& c, float* z, float* x, int n, float mix, float step) noexcept
{
    if (mix >= 1.0f && step >= 0.0f)
        runSection (c, z, x, n);
    else if (mix > 0.0f || step > 0.0f)
        runCrossfaded (c, z, x, n, mix, step);
}

inline void guardPair (float* z) noexcept
{
    if (! std::isfinite (z[0]) || std::abs (z[0]) < kTinyState || ! std::isfinite (z[1]))
        z[0] = z[1] = 0.0f;
}
} // namespace

TenEq::TenEq() noexcept
{
    for (int i = 0; i < kBands; ++i)
    {
        bands[i].freq = kGraphicHz[i];
        curFreq[i] = kGraphicHz[i];
        curQ[i] = 1.0f;
    }
}

void TenEq::prepare (double newRate) noexcept
{
    sampleRate = (float) newRate;
    smoothing = (float) std::exp (-1.0 / (0.012 * newRate));
    cutStep = (float) (1.0 / std::max (kCutFadeS * newRate, 1.0));
    clearStates();
    snapNext = true;
    snapCuts = true;
}

void TenEq::clearStates() noexcept
{
    for (auto& band : bandZ)
        for (auto& z : band)
            z[0] = z[1] = 0.0f;
    for (int c = 0; c < 2; ++c)
        hpZ[c][0] = hpZ[c][1] = lpZ[c][0] = lpZ[c][1] = 0.0f;
    for (auto& z : detZ)
        z[0] = z[1] = 0.0f;
}

void TenEq::restartFromOff() noexcept
{
    for (auto& band : bandZ)
        for (auto& z : band)
            z[0] = z[1] = 0.0f;
    for (int c = 0; c < 2; ++c)
        hpZ[c][0] = hpZ[c][1] = lpZ[c][0] = lpZ[c][1] = 0.0f;
    for (int i = 0; i < kBands; ++i)
    {
        env[i] = 0.0f;
        curGain[i] = 0.0f;
    }
    snapCuts = true;
}

void TenEq::setBand (int band, float hz, float gainDb, float q, bool dynamic, float thresholdDb) noexcept
{
    auto& b = bands[band];
    b.freq = hz;
    b.gain = gainDb;
    b.q = q;
    b.dynamic = dynamic;
    b.threshold = thresholdDb;
}

void TenEq::setShelves (bool lowShelfOn, bool highShelfOn) noexcept
{
    bands[0].shelf = lowShelfOn;
    bands[kBands - 1].shelf = highShelfOn;
}

void TenEq::setHighPass (bool on, float hz) noexcept
{
    hpOn = on;
    hpHz = hz;
}

void TenEq::setLowPass (bool on, float hz) noexcept
{
    lpOn = on;
    lpHz = hz;
}

double TenEq::analogMag2 (Kind kind, double A, double q, double w) noexcept
{
    using C = std::complex<double>;
    const double w2 = w * w;
    const double sA = std::sqrt (A);
    C num, den;
    switch (kind)
    {
        case peak:
            num = C (1.0 - w2, w * A / q);
            den = C (1.0 - w2, w / (A * q));
            break;
        case lowShelf:
            num = A * C (A - w2, w * sA / q);
            den = C (1.0 - A * w2, w * sA / q);
            break;
        case highShelf:
            num = A * C (1.0 - A * w2, w * sA / q);
            den = C (A - w2, w * sA / q);
            break;
        case lowPass:
            num = C (1.0, 0.0);
            den = C (1.0 - w2, w / q);
            break;
        case highPass:
        default:
            num = C (-w2, 0.0);
            den = C (1.0 - w2, w / q);
            break;
    }
    return std::norm (num) / std::norm (den);
}

void TenEq::matched (Kind kind, float f, float gainDb, float q, Co& out) const noexcept
{
    const double sr = sampleRate;
    const double A = std::pow (10.0, (double) gainDb / 40.0);

    // Pole frequency scale and pole quality of the analog prototype.
    double k = 1.0, Qp = q;
    if (kind == peak)
        Qp = A * q;
    else if (kind == lowShelf)
        k = 1.0 / std::sqrt (A);
    else if (kind == highShelf)
        k = std::sqrt (A);

    const double zeta = 1.0 / (2.0 * Qp);
    const double w = 2.0 * kPi * f * k / sr;
    const double a2 = std::exp (-2.0 * zeta * w);
    const double a1 = -2.0 * std::exp (-zeta * w)
                    * (zeta <= 1.0 ? std::cos (w * std::sqrt (1.0 - zeta * zeta))
                                   : std::cosh (w * std::sqrt (zeta * zeta - 1.0)));

    const double fc = std::min (0.49 * sr, (double) f);
    const double M0 = analogMag2 (kind, A, q, 0.0);
    const double M1 = analogMag2 (kind, A, q, (sr / 2.0) / f);
    const double Mc = analogMag2 (kind, A, q, fc / f);

    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double B0 = std::max (M0 * A0, 0.0);
    const double B1 = std::max (M1 * A1, 0.0);
    const double s = std::sin (kPi * fc / sr);
    const double phi1 = s * s;
    const double phi0 = 1.0 - phi1;
    const double phi2 = 4.0 * phi0 * phi1;
    const double B2 = (Mc * (A0 * phi0 + A1 * phi1 - 4.0 * a2 * phi2) - B0 * phi0 - B1 * phi1) / phi2;

    const double W = (std::sqrt (B0) + std::sqrt (B1)) / 2.0;
    const double Z = W * W + B2;
    if (std::isfinite (Z) && Z >= 0.0)
    {
        const double b0 = (W + std::sqrt (Z)) / 2.0;
        out.b0 = (float) b0;
        out.b1 = (float) ((std::sqrt (B0) - std::sqrt (B1)) / 2.0);
        out.b2 = b0 == 0.0 ? 0.0f : (float) (-B2 / (4.0 * b0));
        out.a1 = (float) a1;
        out.a2 = (float) a2;
        return;
    }

    // No real numerator matches the three points: the bilinear form, in single precision
    // (shelves fall back to the peaking shape with the same gain and Q).
    const float fb = std::min (0.45f * sampleRate, f);
    const float w0 = 2.0f * (float) kPi * fb / sampleRate;
    const float cs = std::cos (w0);
    const float alpha = std::sin (w0) / (2.0f * q);
    float b0, b1, b2, a0, na1, na2;
    if (kind == lowPass || kind == highPass)
    {
        const float sign = kind == lowPass ? 1.0f : -1.0f;
        b0 = (1.0f - sign * cs) / 2.0f;
        b1 = sign * (1.0f - sign * cs);
        b2 = b0;
        a0 = 1.0f + alpha;
        na1 = -2.0f * cs;
        na2 = 1.0f - alpha;
    }
    else
    {
        const float Af = std::pow (10.0f, gainDb / 40.0f);
        b0 = 1.0f + alpha * Af;
        b1 = -2.0f * cs;
        b2 = 1.0f - alpha * Af;
        a0 = 1.0f + alpha / Af;
        na1 = b1;
        na2 = 1.0f - alpha / Af;
    }
    out.b0 = b0 / a0;
    out.b1 = b1 / a0;
    out.b2 = b2 / a0;
    out.a1 = na1 / a0;
    out.a2 = na2 / a0;
}

void TenEq::updateCoefs (float* const* ch, int nch, int offset, int len) noexcept
{
    const float r = snapNext ? 0.0f : std::pow (smoothing, (float) len);
    const float s = 1.0f - r;
    const float maxHz = std::min (20000.0f, 0.45f * sampleRate);

    for (int i = 0; i < kBands; ++i)
    {
        const Band& b = bands[i];
        const float tf = parametric ? std::clamp (b.freq, 20.0f, maxHz) : kGraphicHz[i];
        float tg = std::clamp (b.gain, -kMaxGainDb, kMaxGainDb);

        if (b.dynamic && tg != 0.0f)
        {
            // Band-pass detector at the target frequency on the mono sum.
            const double w0 = 2.0 * kPi * tf / sampleRate;
            const double alpha = std::sin (w0) / 4.0;
            const float db0 = (float) (alpha / (1.0 + alpha));
            const float da1 = (float) (-2.0 * std::cos (w0) / (1.0 + alpha));
            const float da2 = (float) ((1.0 - alpha) / (1.0 + alpha));
            const float attack = (float) std::exp (-1.0 / (kDetectorAttackS * sampleRate));
            const float release = (float) std::exp (-1.0 / (kDetectorReleaseS * sampleRate));
            float z1 = detZ[i][0], z2 = detZ[i][1], e = env[i];
            if (nch > 0)
            {
                for (int j = 0; j < len; ++j)
                {
                    const float x = nch >= 2 ? 0.5f * (ch[0][offset + j] + ch[1][offset + j]) : ch[0][offset + j];
                    const float y = db0 * x + z1;
                    z1 = -da1 * y + z2;         // b1 = 0
                    z2 = -db0 * x - da2 * y;    // b2 = -b0
                    const float m = std::abs (y);
                    const float c = m > e ? attack : release;
                    e = c * e + (1.0f - c) * m;
                }
            }
            detZ[i][0] = z1;
            detZ[i][1] = z2;
            env[i] = e;
            const float amount = std::clamp ((20.0f * std::log10 (e + 1e-9f) - b.threshold) / kDynamicRangeDb, 0.0f, 1.0f);
            tg *= amount;
        }

        const float tq = std::clamp (b.q, kMinQ, kMaxQ);

        if (snapNext)
        {
            curGain[i] = tg;
            curQ[i] = tq;
            curFreq[i] = tf;
        }
        else
        {
            // One-pole steps written so that a settled value stays exactly on its target.
            curGain[i] += s * (tg - curGain[i]);
            curQ[i] += s * (tq - curQ[i]);
            if (curFreq[i] != tf)
            {
                const float lc = std::log (curFreq[i]);
                curFreq[i] = std::exp (lc + s * (std::log (tf) - lc));
            }
        }

        bandActive[i] = std::abs (curGain[i]) > kActiveDb;
        if (bandActive[i])
        {
            Kind kind = peak;
            if (parametric && b.shelf)
            {
                if (i == 0)
                    kind = lowShelf;
                else if (i == kBands - 1)
                    kind = highShelf;
            }
            // Graphic bands narrow as they are pushed: Q 1 near flat, 3 at full gain.
            const float q = parametric ? curQ[i] : 1.0f + 2.0f * std::min (std::abs (curGain[i]) / kMaxGainDb, 1.0f);
            matched (kind, curFreq[i], curGain[i], q, bandCo[i]);
        }
    }

    // A cut fading out keeps its last corner.
    if (hpOn)
        matched (highPass, std::clamp (hpHz, kHighPassMinHz, kHighPassMaxHz), 0.0f, kCutFilterQ, hpCo);
    if (lpOn)
        matched (lowPass, std::clamp (lpHz, kLowPassMinHz, kLowPassMaxHz), 0.0f, kCutFilterQ, lpCo);

    snapNext = false;
}

void TenEq::process (float* const* ch, int nch, int n) noexcept
{
    if (! isOn)
        return;

    const int nc = std::min (nch, 2);
    const float g = std::pow (10.0f, outputDb / 20.0f);

    if (snapCuts)
    {
        hpMix = hpOn ? 1.0f : 0.0f;
        lpMix = lpOn ? 1.0f : 0.0f;
        snapCuts = false;
    }

    for (int start = 0; start < n; start += kSubBlock)
    {
        const int len = std::min (kSubBlock, n - start);
        updateCoefs (ch, nc, start, len);
        const float hpStep = hpOn ? cutStep : -cutStep;
        const float lpStep = lpOn ? cutStep : -cutStep;

        for (int c = 0; c < nc; ++c)
        {
            float* x = ch[c] + start;
            runCut (hpCo, hpZ[c], x, len, hpMix, hpStep);
            for (int i = 0; i < kBands; ++i)
                if (bandActive[i])
                    runSection (bandCo[i], bandZ[i][c], x, len);
            runCut (lpCo, lpZ[c], x, len, lpMix, lpStep);
            for (int j = 0; j < len; ++j)
                x[j] *= g;
        }

        // A cut that has faded out forgets its state, so it comes back in from rest.
        hpMix = std::clamp (hpMix + (float) len * hpStep, 0.0f, 1.0f);
        lpMix = std::clamp (lpMix + (float) len * lpStep, 0.0f, 1.0f);
        if (hpMix <= 0.0f)
            hpZ[0][0] = hpZ[0][1] = hpZ[1][0] = hpZ[1][1] = 0.0f;
        if (lpMix <= 0.0f)
            lpZ[0][0] = lpZ[0][1] = lpZ[1][0] = lpZ[1][1] = 0.0f;
    }

    guardStates();
}

void TenEq::guardStates() noexcept
{
    for (auto& band : bandZ)
        for (auto& z : band)
            guardPair (z);
    for (int c = 0; c < 2; ++c)
    {
        guardPair (hpZ[c]);
        guardPair (lpZ[c]);
    }

    // A non-finite sample reaching a dynamic band's detector would otherwise stay in its level
    // for good and take the band's gain, and with it every later block, to NaN. The same holds
    // for a smoothed value: the next update then takes the targets at once.
    for (int i = 0; i < kBands; ++i)
    {
        guardPair (detZ[i]);
        if (! std::isfinite (env[i]))
            env[i] = 0.0f;
        if (! std::isfinite (curGain[i]) || ! std::isfinite (curQ[i]) || ! (curFreq[i] > 0.0f) || ! std::isfinite (curFreq[i]))
            snapNext = true;
    }
}

float TenEq::responseDb (float hz) const noexcept
{
    const double w = 2.0 * 3.14159265358979323846 * (double) hz / (double) sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    double sum = 0.0;

    const auto add = [&] (Kind kind, float f0, float gainDb, float q)
    {
        Co co;
        matched (kind, f0, gainDb, q, co);
        const auto num = (double) co.b0 + (double) co.b1 * z1 + (double) co.b2 * z2;
        const auto den = 1.0 + (double) co.a1 * z1 + (double) co.a2 * z2;
        sum += 10.0 * std::log10 (std::norm (num) / std::norm (den) + 1.0e-30);
    };

    for (int b = 0; b < kBands; ++b)
    {
        const auto& band = bands[b];
        const float g = std::clamp (band.gain, -15.0f, 15.0f);
        Kind kind = peak;
        if (parametric && band.shelf && b == 0)
            kind = lowShelf;
        else if (parametric && band.shelf && b == kBands - 1)
            kind = highShelf;
        const float f0 = parametric ? band.freq : kGraphicHz[b];
        const float q = parametric ? band.q : 1.0f + 2.0f * std::min (1.0f, std::abs (g) / 15.0f);
        add (kind, f0, g, q);
    }
    if (hpOn)
        add (highPass, std::clamp (hpHz, 20.0f, 1000.0f), 0.0f, 0.7071f);
    if (lpOn)
        add (lowPass, std::clamp (lpHz, 1000.0f, 20000.0f), 0.0f, 0.7071f);
    return (float) sum + outputDb;
}

} // namespace vorn::dsp
