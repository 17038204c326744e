/*
 * Turns one channel into a lamp-and-photocell vibe, sample by sample in a single chain. The
 * smoothed speed advances an LFO, its wave heats the lamp, the light moves four cells, and each
 * cell's resistance gives the coefficients of one phase stage. The audio is levelled, run through
 * those stages, blended with its unshifted copy, filtered, throbbed by the second cell and
 * limited. This state carries over between calls, so a unit is prepared once and then fed its
 * channel's chunks in order. A smoother holding a negative value has not started yet.
 */
#include "Cepheid.h"
#include "LfoMath.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace vorn::dsp
{
namespace
{

// Photocells in stage order.
constexpr float kCouple[4] = { 0.92f, 1.0f, 0.97f, 1.04f };                   // share of the lamp light
constexpr float kRmin[4] = { 12700.0f, 6860.0f, 7690.0f, 6220.0f };           // lit, ohms
constexpr float kRmax[4] = { 2790000.0f, 2590000.0f, 3320000.0f, 4160000.0f };  // dark, ohms
constexpr float kCp[4] = { 1.5e-8f, 2.2e-7f, 4.7e-10f, 4.7e-9f };             // stage capacitors, F
constexpr float kAlpha[4] = { 1.01f, 0.98f, 0.97f, 0.95f };                    // pass-through weights
constexpr float kBeta[4] = { 1.11f, 1.09f, 1.1f, 1.09f };                      // inverting weights

// Chorus level markers (dB) at control positions 0, 0.3, 0.6, 0.8 and 1.
constexpr float kSpeedMarkPos[5] = { 0.0f, 0.3f, 0.6f, 0.8f, 1.0f };
constexpr float kSpeedMarkDb[5] = { -0.8f, 0.0f, 1.7f, 1.7f, 1.3f };


float speedMark (float p)
{
    for (int k = 1; k < 5; ++k)
        if (p <= kSpeedMarkPos[k])
        {
            // For p = 0.45 the segment is 0.3 to 0.6, t is 0.5 and the result is 0.85 dB.
            const float t = (p - kSpeedMarkPos[k - 1]) / (kSpeedMarkPos[k] - kSpeedMarkPos[k - 1]);
            return kSpeedMarkDb[k - 1] + t * (kSpeedMarkDb[k] - kSpeedMarkDb[k - 1]);
        }
    return kSpeedMarkDb[4];
}

// tanh from one exponential: seven of these run per sample, and the library's tanhf (through
// expm1f) costs several times as much; the difference is below 1e-6.
float tanhOf (float v)
{
    // Past 9 the result is 1 to float precision, and for large v the exponential would overflow
    // and turn the quotient into inf / inf, a NaN.
    if (std::abs (v) > 9.0f)
        return std::copysign (1.0f, v);
    const float e = std::exp (2.0f * v);
    return (e - 1.0f) / (e + 1.0f);
}

// Inter-stage saturation: zero in, zero out, slightly asymmetric.
float stageSat (float v, float tanhOfBias)
{
    // tanhOfBias has to be tanhOf (0.6 * 0.12), that is tanhOf (0.072): subtracting it is what
    // brings zero in back to zero out. If either factor changes, the caller's constant must change
    // too.
    return (tanhOf (0.6f * (v + 0.12f)) - tanhOfBias) / 0.6f;
}

// Follows target with a rise factor when above, a fall factor when below.
void track (float& value, float target, float rise, float fall)
{
    value += (target > value ? rise : fall) * (target - value);
}

// A smoother that takes its target on first use.
void smooth (float& value, float target, float factor)
{
    // Any negative value means not started, so this suits only quantities whose targets are never
    // negative.
    value = value < 0.0f ? target : value + factor * (target - value);
}
} // namespace

// Leaves the sample rate, deepTarget and the published light alone; process() also calls it in
// mid-chunk when a sample is not finite.
void Cepheid::clear() noexcept
{
    phase = 0.0;
    speedSmooth = -1.0f;
    lamp = lightValue = 0.0f;
    for (int j = 0; j < 4; ++j)
        cell[j] = stageState[j] = b0[j] = b1[j] = a1[j] = 0.0f;
    inputLow = outputLow = 0.0f;
    chorusSmooth = volumeSmooth = modeLevelSmooth = cellAverage = -1.0f;
    inputEnvelope = outputEnvelope = 0.0f;
    normaliser = limiterGain = 1.0f;
    deepSmooth = -1.0f;
    for (auto* b : { &tonePeakA, &tonePeakB, &bodyPeak, &deepPeak, &deepShelf })
        b->reset();
    presenceLow = 0.0f;
    brightSmooth = -1.0f;
    brightness = 0.0f;
    feedback = 0.0f;
    chorusLevelSmooth = -1.0f;
    counter = 0;
    riseEnvelope = 0.0f;
    previousBrightness = slowBrightness = -1.0f;
}

void Cepheid::prepare (double sampleRate) noexcept
{
    sr = sampleRate;
    clear();
}

void Cepheid::process (float* x, int n, float speed, float intensity, float volume, bool vibrato, bool exprOn,
                       float expr) noexcept
{
    // Per call: controls and the laws that depend on them only.
    const float ctl = exprOn ? expr : speed;
    if (speedSmooth < 0.0f)
        speedSmooth = ctl;
    const float aSpeed = follow (exprOn ? 0.7 : 0.05, sr);
    const float w = std::clamp (deepTarget, 0.0f, 1.0f);
    if (deepSmooth < 0.0f)
        deepSmooth = w;
    bodyPeak.peak (sr, 380.0, 0.7, 2.0);

    const float shaped = intensity < 0.0f ? 0.0f : 1.0f - std::pow (1.0f - std::min (intensity, 1.0f), 1.8f);
    // Intensity 0.5 gives shaped = 0.713 and S = 0.935: the sweep stops at 0.8 and the excess
    // lowers response to about 0.80, which shortens the cells' release. Above S = 0.8 more
    // intensity quickens the cells rather than raising the sweep.
    const float S = 0.2f + 0.9f * std::pow (shaped, 0.6f);
    const float sweep = std::min (S, 0.8f);
    const float response = S < 0.8f ? 1.0f : 1.0f - 0.45f * std::min (1.0f, (S - 0.8f) / 0.3f);

    const float P = std::clamp (ctl, 0.0f, 1.0f);
    const float bump = (P - 0.35f) / 0.3f;
    const float ie = (shaped - 0.47f) / 0.15f;
    const float levelDb = std::min (1.0f, 0.45f + 1.2f * shaped) * speedMark (P)
                        + std::max (0.0f, 1.0f - std::abs (bump)) * 0.8f * std::exp (-ie * ie);
    const float chorusLevel = levelDb <= -100.0f ? 0.0f : std::pow (10.0f, levelDb / 20.0f);

    // Knob 0 is -18 dB and 0.75 is 0 dB; above that the slope is a third, so knob 1 gives +2 dB
    // instead of +6.
    float volumeDb = 24.0f * volume - 18.0f;
    if (volumeDb > 0.0f)
        volumeDb /= 3.0f;
    const float volumeGain = std::pow (10.0f, volumeDb / 20.0f);

    const float top = intensity < 0.7f ? 0.0f : std::min (1.0f, (intensity - 0.7f) / 0.3f);
    const float U = std::min (0.50876f, shaped);
    const float chorusGain = std::pow (10.0f, (2.33f * std::sqrt (U) + 2.5f * U - 0.28f) / 20.0f);
    constexpr float vibratoGain = 0.6958249f;  // -3.15 dB
    const float a5 = P < 0.35f ? -1.1f * std::min (1.3f, (0.35f - P) / 0.2f) : 0.0f;

    // Taken once per call: the lamp rates, the cell attack and the break point hold still for a
    // chunk while deepSmooth itself moves with each sample.
    const float d0 = deepSmooth;
    const float lampRise = follow (0.003 * (1.0 - 0.35 * d0), sr);
    const float lampFall = follow (0.0912 * (1.0 + 0.3 * d0), sr);
    const float cellAttack = follow (0.0025 * (1.0 - 0.5 * d0), sr);
    const float breakPoint = 0.34f - 0.05f * d0;

    const float a15 = follow (0.015, sr);
    const float a4 = follow (0.004, sr);
    const float a90 = follow (0.09, sr);
    const float aSlow = follow (1.2, sr);
    const float a1500 = follow (1.5, sr);
    const float aHalfMs = follow (0.0005, sr);
    const float a3 = follow (0.003, sr);
    const float c8 = corner (8.0, sr);
    const float c6k5 = corner (6500.0, sr);
    const float chorusTarget = vibrato ? 0.0f : 1.0f;
    const float srf = (float) sr;
    // Scales the second cell's resistance logarithmically, so that brightness runs from 0 at kRmax
    // to 1 at kRmin.
    const float cell2Range = std::log (kRmax[1] / kRmin[1]);
    const float tanhOf0035 = tanhOf (0.035f);
    const float tanhOf0072 = tanhOf (0.072f);

    // The rate's power of two repeats exactly once the speed has settled: taken again only when
    // the smoothed speed moves (the first sample always takes it: NaN equals nothing).
    float speedSeen = std::numeric_limits<float>::quiet_NaN();
    double rateStep = 0.0;
    float releaseSeen[4], releaseStep[4] {};
    std::fill (std::begin (releaseSeen), std::end (releaseSeen), std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < n; ++i)
    {
        // 1, 2. Rate and the lopsided LFO wave.
        speedSmooth += aSpeed * (ctl - speedSmooth);
        deepSmooth += a15 * (w - deepSmooth);
        const float d = deepSmooth;
        if (! (speedSmooth == speedSeen))
        {
            speedSeen = speedSmooth;
            // 0.6 Hz at speed 0, 2.4 Hz at 0.5 and 9.6 Hz at 1.
            rateStep = 0.6 * std::exp2 (4.0 * (double) speedSmooth) / sr;
        }
        phase += rateStep;
        if (phase >= 1.0)
            phase -= 1.0;
        // Bends the phase so that the first half of the wave fills 0..breakPoint and the second
        // half the rest. With 0.34 the wave climbs from -0.96 at q = 0 to 0.96 at q = 0.5 in 34 %
        // of the cycle and has 66 % to fall.
        const double q = phase < breakPoint ? 0.5 * phase / breakPoint : 0.5 + 0.5 * (phase - breakPoint) / (1.0 - breakPoint);
        const float wave = (float) (0.96 * std::sin (kTwoPi * q - 0.25 * kTwoPi) + 0.04 * std::sin (2.0 * kTwoPi * q));

        // 3. The lamp heats fast and cools slowly.
        const float drive = std::max (0.0f, (0.15f - 0.04f * d) + (sweep + (0.06f + 0.08f * top) * d) * wave);
        track (lamp, drive * drive / 1.69f, lampRise, lampFall);
        lightValue = std::pow (std::max (lamp, 0.0f), 1.6f);

        // 4. Photocells set the phase stages.
        const float h = d <= 0.0f ? 0.5f : 0.5f * (1.0f - 0.5f * d);
        const float Cs = (1.0f + 30.0f * h) * 1.0e-6f;
        const float m = (1.0f - 0.3f * d) * response;
        for (int j = 0; j < 4; ++j)
        {
            const float target = kCouple[j] * lightValue;
            if (target > cell[j])
                cell[j] += cellAttack * (target - cell[j]);
            else
            {
                // Release time in ms: slower as the cell gets darker.
                const float releaseMs = (55.0f + 192.0f * (1.0f - std::min (1.0f, 4.0f * cell[j]))) * m;
                // A bright cell's release time is fixed, and so is its coefficient.
                if (! (releaseMs == releaseSeen[j]))
                {
                    releaseSeen[j] = releaseMs;
                    // From a cell value of 0.25 up the time is 55 ms times m; a fully dark cell
                    // gets 247 ms times m.
                    releaseStep[j] = 1.0f - std::exp (-1000.0f / (releaseMs * srf));
                }
                cell[j] += releaseStep[j] * (target - cell[j]);
            }

            // The floor under the cell keeps the power finite in the dark, where the clamp then
            // gives kRmax. Above a cell value of about 0.45 the resistance sits at kRmin.
            const float R = std::clamp (kRmin[j] * 0.35f * std::pow (std::max (cell[j], 1.0e-6f), -1.3f), kRmin[j], kRmax[j]);
            if (j == 1)
                brightness = 1.0f - std::log (R / kRmin[j]) / cell2Range;

            const float Cp = kCp[j];
            // Half the corner frequency in radians per sample, which the tan below prewarps for
            // the bilinear transform; the limit of 1.5 stays short of pi / 2, where tan blows up.
            const float wc = (Cp + Cs) / ((R + 47000.0f) * Cp * Cs) / (2.0f * (float) sr);
            const float g = std::tan (std::clamp (wc, 1.0e-6f, 1.5f));
            const float A = Cs / (Cp + Cs) * (kAlpha[j] + h * (1.0f - kAlpha[j]));
            const float Bt = kBeta[j] + h * (1.0f - kBeta[j]);
            const float r = Cp / (Cp + Cs);
            b0[j] = (A * g - Bt * (1.0f + r * g)) / (g + 1.0f);
            b1[j] = (A * g - Bt * (r * g - 1.0f)) / (g + 1.0f);
            a1[j] = (g - 1.0f) / (g + 1.0f);
        }

        // 5. Input stage with its level normaliser.
        const float xin = x[i];
        track (inputEnvelope, std::abs (xin), aHalfMs, aSlow);
        // A steady input peak of 0.7 leads to 2 and halves the signal; quiet input stays at 1, so
        // it is not boosted. The output stage multiplies by the same value to give the level back.
        track (normaliser, std::max (1.0f, inputEnvelope / 0.35f), a3, 4.0f * aSlow);
        const float u = 1.6f * xin / normaliser;
        const float s = u > 0.0f ? tanhOf (u) : tanhOf (0.85f * u) / 0.85f;
        // The squared term brings a constant offset along, which the 8 Hz high-pass after it takes
        // out.
        const float y = s + 0.18f * (s * s - 0.3f * s * s * s);
        inputLow += c8 * (y - inputLow);
        const float hp = y - inputLow;

        // 6. Phase stages.
        float in = hp + (0.15f + 0.2f * d) * feedback;
        float wet = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            const float out = b0[k] * in + stageState[k];
            stageState[k] = b1[k] * in - a1[k] * out;
            in = stageSat (out, tanhOf0072);
        }
        wet = in;
        // Reaches the first stage one sample later; tanh bounds it to +-1 before a gain of at most
        // 0.35.
        feedback = tanhOf (wet);

        // 7. Chorus averages with the dry signal; vibrato is the shifted signal alone.
        smooth (chorusSmooth, chorusTarget, a15);
        const float c = chorusSmooth;
        // c = 1 gives the even mix 0.5 * (hp + wet), c = 0 gives wet alone, and a mode change
        // glides between them.
        const float mixed = wet + c * (0.5f * (hp + wet) - wet);
        smooth (brightSmooth, std::clamp (brightness, 0.0f, 1.0f), a4);
        const bool redesign = (counter % 16) == 0;
        ++counter;

        // 8. Tone following the light.
        if (redesign)
        {
            const double pS = brightSmooth;
            tonePeakA.peak (sr, 330.0 * std::pow (2.6666667, pS), 1.5, (0.4 + 0.6 * pS) * 6.0);
            tonePeakB.peak (sr, 850.0 * std::pow (2.1176472, pS), 2.0, (0.4 + 0.6 * pS) * 3.0);
        }
        float sig = (float) tonePeakA.process (mixed);
        sig = (float) tonePeakB.process (sig);
        presenceLow += c6k5 * (sig - presenceLow);
        sig = presenceLow * 1.0839269f * (0.8709636f + 0.12903643f * c);
        sig = (float) bodyPeak.process (sig);
        smooth (chorusLevelSmooth, chorusLevel, a15);
        sig *= (1.023293f - 0.023293f * c) * (1.0f + c * (chorusLevelSmooth - 1.0f));

        // 9. DEEP: a resonant bump as the light climbs, a low shelf that follows it.
        if (d > 0.0f)
        {
            smooth (slowBrightness, brightness, a1500);
            // The climb per sample becomes a rate: brightness rising by 50 per second or faster
            // gives the full 1.
            const float rise = std::min (1.0f, std::max (0.0f, brightness - previousBrightness) * (float) sr * 0.02f);
            previousBrightness = brightness;
            track (riseEnvelope, rise, a4, a90);
            if (redesign)
            {
                deepPeak.peak (sr, 140.0 * std::pow (4.285714, std::min (1.0, (double) brightness)), 4.0,
                               d * (4.5 + 3.0 * top) * riseEnvelope);
                deepShelf.lowShelf (sr, 160.0, d * (5.0 + 3.0 * top) * std::clamp (2.0 * (brightness - slowBrightness), -1.0, 1.0), 0.8);
            }
            sig = (float) deepPeak.process (sig);
            sig = (float) deepShelf.process (sig);
        }
        else
        {
            // Kept current while DEEP is off, so that turning it on does not read an old value as
            // a sudden rise.
            previousBrightness = brightness;
        }

        // 10. Output stage: the throb, the volume and the mode level.
        const float t = std::min (1.0f, 2.0f * cell[1]);
        smooth (cellAverage, t, a1500);
        // The gain swings about 1 with the cell's distance from its slow average: 0.2 above it
        // gives 1.166 with DEEP off. The floor keeps the throb from closing entirely.
        const float throb = std::max (0.2f, 1.0f + (0.83f + 0.35f * top * d) * (t - cellAverage));
        outputLow += 0.25f * c8 * (sig * throb - outputLow);
        smooth (volumeSmooth, volumeGain, a15);
        const float deepTrim = d > 0.0f ? std::pow (10.0f, d * ((a5 - 0.7f) + c * (-0.3f * a5 - 2.3f)) / 20.0f) : 1.0f;
        smooth (modeLevelSmooth, (vibratoGain + c * (chorusGain - vibratoGain)) * deepTrim, a15);
        // Dividing by 1.6 and multiplying by the normaliser undoes the scaling of the input stage.
        float out = (tanhOf (0.35f * (1.25f * (sig * throb - outputLow) + 0.1f)) - tanhOf0035) / 0.35f
                  * volumeSmooth * modeLevelSmooth / 1.6f * normaliser;

        // 11. Limiter, soft ceiling, final trim.
        track (outputEnvelope, std::abs (out), aHalfMs, aSlow);
        const float wanted = std::min (1.0f, 0.71f / std::max (outputEnvelope, 1.0e-6f));
        // Rise and fall are swapped against the envelopes: the gain drops fast and recovers
        // slowly. An envelope of 1.42 asks for 0.5.
        track (limiterGain, wanted, aSlow, a3);
        out *= limiterGain;
        const float mag = std::abs (out);
        // The curve leaves 0.7 with slope 1 and levels off at 0.98; a magnitude of 0.98 comes out
        // as about 0.913.
        if (mag > 0.7f)
            out = std::copysign (0.7f + 0.28f * tanhOf ((mag - 0.7f) / 0.28f), out);
        out *= 0.7762471f;

        // 12. A fault clears the unit rather than letting it sing on non-finite state.
        if (! std::isfinite (out))
        {
            clear();
            out = 0.0f;
        }
        x[i] = out;
    }

    published.store (std::clamp (lightValue, 0.0f, 1.0f));
}

} // namespace vorn::dsp
