/*
 * Makes a section of string voices from one signal, sample by sample. The input is high-passed and
 * followed by envelopes that shape a slow swell and a level-independent bow distortion, then
 * filtered and written to one delay ring. Each voice reads that ring at its own moving delay, and
 * the movement of the delay is what detunes it. The ring must be allocated by prepare before
 * configure sets the filters and rates, and configure has to follow a change of sample rate
 * because its coefficients depend on it.
 */
#include "Strings.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::dsp::shimopen
{

namespace
{
constexpr double kCentsPerLn = 1731.234;  // 1200 / ln 2

// Returns the generator's state n steps after v. The caller's v does not move, so several draws
// can look ahead from one state.
inline uint32_t lcg (uint32_t v, int n) noexcept
{
    while (n-- > 0)
        v = 1664525u * v + 1013904223u;
    return v;
}

// Keeps the top 24 bits, which a float holds exactly, so the result lies in 0 up to but not
// including 1.
inline float unit (uint32_t v) noexcept { return (float) (v >> 8) / 16777216.0f; }

// A state of zero would stay zero, so every voice needs a nonzero seed.
inline uint32_t xorshift (uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

void highPass (Strings::Section& s, double sr, double f, double q) noexcept
{
    const double w0 = kTwoPi * f / sr, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q), a0 = 1.0 + alpha;
    s.b0 = (float) ((1.0 + c) / 2.0 / a0);
    s.b1 = (float) (-(1.0 + c) / a0);
    s.b2 = s.b0;
    s.a1 = (float) (-2.0 * c / a0);
    s.a2 = (float) ((1.0 - alpha) / a0);
}

void lowPass (Strings::Section& s, double sr, double f, double q) noexcept
{
    const double w0 = kTwoPi * f / sr, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q), a0 = 1.0 + alpha;
    s.b0 = (float) ((1.0 - c) / 2.0 / a0);
    s.b1 = (float) ((1.0 - c) / a0);
    s.b2 = s.b0;
    s.a1 = (float) (-2.0 * c / a0);
    s.a2 = (float) ((1.0 - alpha) / a0);
}

// At 0 dB A is 1 and numerator and denominator are equal, so a bodyGain of 0 makes the three body
// peaks transparent.
void peak (Strings::Section& s, double sr, double f, double dB, double q) noexcept
{
    const double A = std::pow (10.0, dB / 40.0), w0 = kTwoPi * f / sr, alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    s.b0 = (float) ((1.0 + alpha * A) / a0);
    s.b1 = (float) (-2.0 * std::cos (w0) / a0);
    s.b2 = (float) ((1.0 - alpha * A) / a0);
    s.a1 = s.b1;
    s.a2 = (float) ((1.0 - alpha / A) / a0);
}
} // namespace

void Strings::prepare (double sr)
{
    sampleRate = sr;
    int size = 1;
    // Rounds up to a power of two that holds 120 ms: 5768 samples at 48 kHz become 8192.
    while (size < (int) (0.12 * sr) + 8)
        size <<= 1;
    voiceRing.allocate (size);
    // The fixed seed gives the voices the same offsets, rates and depths on every prepare.
    uint32_t v = 99537381u;
    for (uint32_t i = 0; i < 16; ++i)
    {
        auto& vc = voice[i];
        vc.offsetFactor = unit (lcg (v, 1));
        vc.rateFactor = 0.9f + 0.22f * unit (lcg (v, 2));
        vc.depthFactor = 0.7f + 0.6f * unit (lcg (v, 3));
        // The fourth step sets the phase and is also the state the next voice draws from.
        v = lcg (v, 4);
        vc.lfoPhase = unit (v);
        vc.noiseState = (3428989683u + i * 2654435769u) ^ 625341585u;
    }
    clear();
}

void Strings::configure (const StringsTune& t) noexcept
{
    tune = t;
    // Rounds to pairs, so that even and odd voices can fill two sides equally: 5 becomes 6, 0
    // becomes 2, and anything larger stops at 16.
    voiceCount = std::max (2, 2 * std::min (8, (int) std::lroundf (0.5f * t.voices)));
    const double sr = sampleRate;
    highPass (inHp1, sr, t.hpHz, 0.7071);
    highPass (inHp2, sr, t.hpHz, 0.7071);
    peak (body1, sr, 280.0, 5.0 * t.bodyGain, 1.5);
    peak (body2, sr, 450.0, 4.0 * t.bodyGain, 2.0);
    peak (body3, sr, 2750.0, 6.0 * t.bodyGain, 1.2);
    lowPass (outLp1, sr, t.lpHz, 0.7071);
    lowPass (outLp2, sr, t.lpHz, 0.7071);
    highPass (bowHp, sr, 30.0, 0.7071);
    auto c = [sr] (double T) { return (float) (1.0 - std::exp (-1.0 / (T * sr))); };
    envCoef = c (0.02);
    attackCoef = c (std::max (t.attackSec, 0.02f));
    releaseCoef = c (0.6);
    bowAttackCoef = c (0.01);
    bowReleaseCoef = c (0.15);
    const double N = std::exp (-kTwoPi * 0.12 / sr);
    noisePole = N;
    // The expression under the root is the variance of unit white noise after two one-pole filters
    // with pole N. Dividing by its root brings the very slow, tiny drift signal back to unit
    // level.
    noiseNorm = 1.0 / std::sqrt ((1.0 + N * N) * std::pow (1.0 - N, 4.0) / std::pow (1.0 - N * N, 3.0));
    // Turns cents into a delay swing in samples for a 0.12 Hz movement. 6 cents at 48 kHz gives
    // about 221 samples.
    driftScale = (float) (t.driftCents * sr / (kCentsPerLn * kTwoPi * 0.12));
    driveNorm = std::tanh (t.drive);
}

void Strings::process (float x, float* out) noexcept
{
    if (voiceRing.buffer.empty())
    {
        std::fill (out, out + voiceCount, 0.0f);
        return;
    }
    const double sr = sampleRate;
    const float f = inHp2.process (inHp1.process (x));
    const float af = std::abs (f);

    envFast += envCoef * (af - envFast);
    envSlow += (envFast - envSlow) * (envFast > envSlow ? attackCoef : releaseCoef);
    // The slow envelope lags at an onset, so the ratio starts low and closes on 1 as the note
    // holds. During a release the slow one is larger, and the min caps the swell at 1.
    swell += envCoef * (std::min (1.0f, envSlow / (envFast + 1.0e-9f)) - swell);

    envBow += (af - envBow) * (af > envBow ? bowAttackCoef : bowReleaseCoef);
    const float drive = tune.drive;
    // Dividing by the envelope before the tanh and multiplying after it gives soft and loud notes
    // the same distortion. The 0.3 bias makes the curve lopsided; subtracting its own tanh keeps
    // silence at zero, and bowHp removes the offset that remains.
    const float b = (std::tanh (drive * (f / (1.5708f * envBow + 1.0e-7f) + 0.3f)) - std::tanh (0.3f * drive)) / driveNorm
                    * 1.5708f * envBow;
    const float bowed = bowHp.process (b);
    float s = tune.bowMix * bowed + (1.0f - tune.bowMix) * f;
    s = outLp2.process (outLp1.process (body3.process (body2.process (body1.process (s)))));
    voiceRing.write (s * swell);

    const double N = noisePole;
    const float W = driftScale;
    for (int i = 0; i < voiceCount; ++i)
    {
        auto& vc = voice[i];
        vc.noiseState = xorshift (vc.noiseState);
        // Uniform noise scaled to unit variance, as noiseNorm expects.
        double n = ((double) vc.noiseState / 4294967296.0 - 0.5) * 3.4641016;
        vc.drift1 = N * vc.drift1 + (1.0 - N) * n;
        vc.drift2 = N * vc.drift2 + (1.0 - N) * vc.drift1;
        vc.noiseState = xorshift (vc.noiseState);
        n = ((double) vc.noiseState / 4294967296.0 - 0.5) * 3.4641016;
        vc.wobble1 = N * vc.wobble1 + (1.0 - N) * n;
        vc.wobble2 = N * vc.wobble2 + (1.0 - N) * vc.wobble1;

        const double rate = (double) tune.vibHz * vc.rateFactor;
        vc.lfoPhase += rate / sr;
        if (vc.lfoPhase >= 1.0)
            vc.lfoPhase -= 1.0;
        // Pitch deviation follows the slope of the delay, so the depth is divided by the vibrato
        // rate: 14 cents at 5.5 Hz and 48 kHz is about 11 samples, before the voice's own factors.
        const double vib = (double) tune.vibCents * vc.depthFactor * (0.85 + 0.15 * std::tanh (noiseNorm * vc.wobble2))
                           / kCentsPerLn / (kTwoPi * rate) * sr;
        const double drift = std::tanh (0.5 * noiseNorm * vc.drift2) * 2.0 * W;
        // Drift stays within 2 W either way, so the extra 2.2 W keeps it from pushing the delay
        // below zero.
        const double base = ((double) vc.offsetFactor * tune.spreadMs + tune.delayMs) * 0.001 * sr + 2.2 * W;
        // The upper limit leaves room for the second interpolation read at di + 1.
        const double d = std::min (std::max (2.0, base + drift + vib * std::sin (kTwoPi * vc.lfoPhase)),
                                   (double) (voiceRing.size() - 2));
        const int di = (int) d;
        const float frac = (float) (d - di);
        const float y0 = voiceRing.read (di), y1 = voiceRing.read (di + 1);
        out[i] = y0 + frac * (y1 - y0);
    }
}

// Leaves LFO phases and noise states running; only the signal memory, envelopes and drift filters
// go to zero.
void Strings::clear() noexcept
{
    voiceRing.clear();
    for (auto* s : { &inHp1, &inHp2, &body1, &body2, &body3, &outLp1, &outLp2, &bowHp })
        s->z1 = s->z2 = 0.0f;
    envFast = envSlow = swell = envBow = 0.0f;
    for (auto& vc : voice)
        vc.drift1 = vc.drift2 = vc.wobble1 = vc.wobble2 = 0.0;
}

} // namespace vorn::dsp::shimopen
