/*
 * Plays a four-stage JFET phaser on one channel. A lopsided triangle LFO moves a gate voltage,
 * from which each stage derives a resistance and so the corner of its all-pass filter; the shifted
 * signal is then added to the dry one. The last two stages sit in a feedback loop that is solved
 * within the sample, and an optional scoop filters the result. process() advances the LFO phase,
 * while followPhase() nudges the same phase towards another unit's, so both belong on one thread.
 */
#include "Eclipse.h"
#include "dsp/core/MathConstants.h"
#include "dsp/core/PairTan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::dsp
{
namespace
{
constexpr double kCapacitor = 47.0e-9;
constexpr double kPinchOff[4] = { 2.021, 2.015, 2.025, 2.018 };
constexpr double kSaturationCurrent = 0.005367;
constexpr double kTriode = 0.0026280218027387348;  // 2 Idss / Vp^2 of the first JFET
constexpr double kRegen = 0.41667;

double followCoefficient (double seconds, double sr) { return 1.0 - std::exp (-1.0 / (seconds * sr)); }

// The input and third-stage limiter: linear to 2.5, then a soft knee.
double softLimit (double v)
{
    // Value and slope match the straight part at the knee, and the output does not exceed 3.5: an
    // input of 3.5 gives about 3.26.
    const double a = std::abs (v);
    if (a < 2.5)
        return v;
    return std::copysign (2.5 + std::tanh (a - 2.5), v);
}

// Decaying filter states would otherwise sink into denormal numbers, which are slow on many
// processors.
double flushed (double v) { return std::abs (v) < 1.0e-18 ? 0.0 : v; }
} // namespace

// regenSmooth is not touched here: after prepare() the negative speedSmooth makes the first
// process() call set both from their targets.
void Eclipse::clear() noexcept
{
    phase = 0.0;
    speedSmooth = -1.0;
    for (int k = 0; k < 4; ++k)
        stage[k] = drain[k] = 0.0;
    inputState = outputState = 0.0;
    peakZ[0] = peakZ[1] = shelfZ[0] = shelfZ[1] = 0.0;
    scoopSmooth = -1.0;
}

void Eclipse::prepare (double sampleRate) noexcept
{
    sr = sampleRate;
    clear();
}

// Pulls the phase towards leaderPhase + offset, in cycles, by at most a quarter cycle per second
// of audio. Phase 0.9 against a leader at 0.1 without offset differs by 0.8, wrapped to -0.2, so
// it moves forward across the wrap; 480 samples at 48 kHz move it by 0.0025.
void Eclipse::followPhase (double leaderPhase, double offset, int n) noexcept
{
    double diff = phase - leaderPhase - offset;
    diff -= std::floor (diff + 0.5);
    if (offset == 0.0 && std::abs (diff) < 1.0e-9)
    {
        phase = leaderPhase;
        return;
    }
    if (diff == 0.0)
        return;
    const double limit = 0.25 * n / sr;
    phase -= std::clamp (diff, -limit, limit);
    phase -= std::floor (phase);
}

void Eclipse::process (float* x, int n, float speed, bool block) noexcept
{
    const double speedTarget = speed;
    const double regenTarget = block ? kRegen : 0.0;
    if (speedSmooth < 0.0)
    {
        speedSmooth = speedTarget;
        regenSmooth = regenTarget;
    }
    const double w = std::clamp ((double) scoopTarget, 0.0, 1.0);
    if (scoopSmooth < 0.0)
        scoopSmooth = w;

    const double aSpeed = followCoefficient (0.06, sr);
    const double aSlow = followCoefficient (0.025, sr);
    // The corners of the two coupling high-passes come to about 34 Hz at the input and 23 Hz at
    // the output.
    const double gIn = std::tan (106.38297872340425 / sr);
    const double GIn = gIn / (1.0 + gIn);
    const double gOut = std::tan (70.921985815602838 / sr);
    const double GOut = gOut / (1.0 + gOut);
    const double w900 = 2.0 * kPi * 900.0 / sr, w180 = 2.0 * kPi * 180.0 / sr;
    const double sin900 = std::sin (w900), cos900 = std::cos (w900);
    const double sin180 = std::sin (w180), cos180 = std::cos (w180);

    double E = 0.0;
    // Once the speed settles its smoother repeats exactly, and so does the rate taken of it (the
    // first sample always takes it: NaN equals nothing).
    double speedSeen = std::numeric_limits<double>::quiet_NaN(), rateStep = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // 1-3. LFO and gate.
        speedSmooth += aSpeed * (speedTarget - speedSmooth);
        if (! (speedSmooth == speedSeen))
        {
            speedSeen = speedSmooth;
            // 0.1 Hz at speed 0, 1 Hz at 0.5 and 10 Hz at 1.
            rateStep = 0.1 * std::pow (100.0, speedSmooth) / sr;
        }
        phase += rateStep;
        if (phase >= 1.0)
            phase -= 1.0;
        E = phase < 0.65 ? phase / 0.65 : 1.0 - (phase - 0.65) / 0.35;
        scoopSmooth += aSlow * (w - scoopSmooth);
        const double u = scoopSmooth;
        // Runs from -2.0 to -1.7, which leaves m above 0 for each of the four pinch-off values.
        const double gate = 0.3 * E - 2.0;

        // 4. Input coupling and limiter.
        const double inHp = (1.0 - GIn) * ((double) x[i] - inputState);
        inputState = 2.0 * ((double) x[i] - inHp) - inputState;
        const double in = softLimit (inHp);

        // 5, 6. Each JFET's resistance from its gate and last drain voltage sets its corner.
        const double fixedR = u > 0.0 ? 24000.0 * (1.0 + 0.6 * u) : 24000.0;
        double G[4], angle[4];
        for (int k = 0; k < 4; ++k)
        {
            // The previous sample's voltage: with the present one, resistance and stage output
            // would each depend on the other.
            const double vds = drain[k];
            const double m = gate + kPinchOff[k];
            double R;
            if (m <= 0.0)
                R = 1.0e12;
            else if (m >= vds)
                R = 1.0 / (std::max (m - 0.5 * vds, 1.0e-6) * kTriode);
            else
            {
                const double q = gate / kPinchOff[k] + 1.0;
                const double current = (1.0 + 0.004 * vds) * kSaturationCurrent * q * q;
                R = std::clamp (vds / std::max (current, 1.0e-12), 1.0, 1.0e12);
            }
            const double parallel = fixedR * R / (fixedR + R);
            // At zero drain voltage and no scoop the first stage sweeps from about 330 Hz to 3
            // kHz. The cap keeps the angle below pi / 2, where the tangent blows up.
            const double fc = std::min (1.0 / (2.0 * kPi * parallel * kCapacitor), 0.49 * sr);
            angle[k] = kPi * fc / sr;
        }
        // The four stages' tangents are independent of one another: two at a time.
        double g[4];
        PairTan::run (angle[0], angle[1], g[0], g[1]);
        PairTan::run (angle[2], angle[3], g[2], g[3]);
        for (int k = 0; k < 4; ++k)
            G[k] = g[k] / (1.0 + g[k]);

        // 7-9.
        regenSmooth += aSlow * (regenTarget - regenSmooth);
        const double fb = regenSmooth;
        const double hp1 = (1.0 - G[0]) * (in - stage[0]);
        const double ap1 = 2.0 * hp1 - in;
        const double hp2 = (1.0 - G[1]) * (ap1 - stage[1]);
        const double ap2 = 2.0 * hp2 - ap1;

        // Closed-form solution of u3 = ap2 + fb * (hp2 - ap4), where ap4 itself depends on u3, so
        // the loop needs no sample of delay. With fb at most 0.41667 the divisor stays above 0.58.
        // Any change to stages three or four must be carried into this line.
        double u3 = (ap2 + fb * hp2 + 2.0 * fb * ((1.0 - 2.0 * G[3]) * (1.0 - G[2]) * stage[2] + (1.0 - G[3]) * stage[3]))
                  / (1.0 + fb * (1.0 - 2.0 * G[2]) * (1.0 - 2.0 * G[3]));
        u3 = softLimit (u3);
        const double hp3 = (1.0 - G[2]) * (u3 - stage[2]);
        const double ap3 = 2.0 * hp3 - u3;
        const double hp4 = (1.0 - G[3]) * (ap3 - stage[3]);
        const double ap4 = 2.0 * hp4 - ap3;

        // 10.
        drain[0] = hp1;
        drain[1] = hp2;
        drain[2] = hp3;
        drain[3] = hp4;
        // The states may change only now, since the loop solution and all four high-passes read
        // the old ones.
        stage[0] = flushed (2.0 * (in - hp1) - stage[0]);
        stage[1] = flushed (2.0 * (ap1 - hp2) - stage[1]);
        stage[2] = flushed (2.0 * (u3 - hp3) - stage[2]);
        stage[3] = flushed (2.0 * (ap3 - hp4) - stage[3]);

        // 11. Dry plus phase-shifted copy, then the output coupling.
        const double mixed = 0.5 * 1.3 * (in + ap4);
        double y = (1.0 - GOut) * (mixed - outputState);
        outputState = 2.0 * (mixed - y) - outputState;

        // 12. Low scoop.
        if (u > 0.0)
        {
            {
                // A peaking cut at 900 Hz with a Q of 0.6, reaching -2.5 dB at full scoop.
                const double A = std::pow (10.0, -2.5 * u / 40.0);
                const double alpha = sin900 / 1.2;
                const double a0 = 1.0 + alpha / A;
                const double b0 = (1.0 + alpha * A) / a0, b1 = -2.0 * cos900 / a0, b2 = (1.0 - alpha * A) / a0;
                const double a1 = b1, a2 = (1.0 - alpha / A) / a0;
                const double out = b0 * y + peakZ[0];
                peakZ[0] = b1 * y - a1 * out + peakZ[1];
                peakZ[1] = b2 * y - a2 * out;
                y = out;
            }
            {
                // A low shelf at 180 Hz that moves with the LFO, from -3.5 dB at E = 0 to +3.5 dB
                // at E = 1 with full scoop.
                const double A = std::pow (10.0, 3.5 * u * (2.0 * E - 1.0) / 40.0);
                const double alpha = sin180 / 2.0 * std::sqrt ((A + 1.0 / A) * 0.4285714 + 2.0);
                const double sq = 2.0 * std::sqrt (A) * alpha;
                const double a0 = (A + 1.0) + (A - 1.0) * cos180 + sq;
                const double b0 = A * ((A + 1.0) - (A - 1.0) * cos180 + sq) / a0;
                const double b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cos180) / a0;
                const double b2 = A * ((A + 1.0) - (A - 1.0) * cos180 - sq) / a0;
                const double a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cos180) / a0;
                const double a2 = ((A + 1.0) + (A - 1.0) * cos180 - sq) / a0;
                const double out = b0 * y + shelfZ[0];
                shelfZ[0] = b1 * y - a1 * out + shelfZ[1];
                shelfZ[1] = b2 * y - a2 * out;
                y = out;
            }
            // Makes up 1.4 dB at full scoop, and 1.7 dB with the feedback fully on as well.
            y *= std::pow (10.0, (1.4 + 0.3 * fb / kRegen) * u / 20.0);
        }

        // 13.
        inputState = flushed (inputState);
        outputState = flushed (outputState);

        // 14. A fault clears the unit rather than letting it sing on non-finite state.
        if (! std::isfinite (y))
        {
            clear();
            y = 0.0;
        }
        x[i] = (float) y;
    }

    // An empty chunk computes no LFO value, so it publishes 0.
    published.store (n > 0 ? (float) E : 0.0f);
}

} // namespace vorn::dsp
