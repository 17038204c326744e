/*
 * Turns a mono buffer into fuzz one chunk at a time. process() lets configure() translate the
 * knobs into filter coefficients and stage settings, then takes each sample through the optional
 * gate, an interpolator to four times the rate, two or three runStage() calls, the mid filter and
 * tone control, and a decimator back to the host rate. The shaper and its antiderivative work as a
 * pair, because a stage outputs the shaper's average between its last two inputs to reduce
 * aliasing. prepare() sets the rates configure() depends on, so it comes first; signal states
 * carry over between chunks.
 */
#include "Durevudavev.h"
#include "dsp/core/MathConstants.h"

#include "DurevudavevTaps.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp
{

namespace
{

// Default bias knob: every circuit but STARVED is voiced around it (b' = 0 there).
constexpr float kBiasCentre = 0.38f;

// kFzH split into its four polyphase branches (tap 4k + p is entry k of branch p), so each
// interpolated phase reads its 32 taps contiguously.
struct Branches
{
    float h[4][32] {};
};

constexpr Branches makeBranches()
{
    Branches b;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 32; ++k)
            b.h[p][k] = sing_detail::kFzH[4 * k + p];
    return b;
}

constexpr Branches kBranches = makeBranches();

// Dot product of n taps (a multiple of 8) with eight running sums, so the additions do not
// wait on each other and the compiler can pack them into vector lanes.
inline float dot (const float* h, const float* x, int n) noexcept
{
    float acc[8] = {};
    for (int k = 0; k < n; k += 8)
        for (int j = 0; j < 8; ++j)
            acc[j] += h[k + j] * x[k + j];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

inline float dbToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

// Trapezoidal one-pole low-pass; x - result is the matching high-pass.
inline float onePole (float x, float g, float& s) noexcept
{
    // With g = t / (1 + t) from configure() the implicit trapezoidal step is already solved, so y
    // needs no iteration; the state moves by twice v.
    const float v = (x - s) * g;
    const float y = s + v;
    s = y + v;
    return y;
}

float clamp01 (float v) noexcept
{
    if (! (v > 0.0f)) // also NaN
        return 0.0f;
    return std::min (v, 1.0f);
}

// Magnitude-family shaper and antiderivative for x >= 0 (and their odd/even extensions).
inline double shape0 (double x, int family) noexcept
{
    return family == 0 ? x / (1.0 + std::abs (x)) : x / std::sqrt (1.0 + x * x);
}

inline double ad0 (double x, int family) noexcept
{
    // log1p keeps the digits that log(1 + a) would lose for small a, where a and its logarithm
    // nearly cancel.
    const double a = std::abs (x);
    if (family == 0)
        return a - std::log1p (a);
    // In double the cancellation near zero costs nothing the difference quotient would notice
    // (its inputs differ by more than 1e-4 whenever it is used).
    return std::sqrt (1.0 + x * x) - 1.0;
}
} // namespace

double Durevudavev::Stage::shape (double v) const noexcept
{
    if (v >= 0.0)
        return shape0 (v, family);
    // Dividing by a keeps the slope at 1 on both sides of 0 while the negative limit shrinks to -1
    // / a: with a = 1.6 the output stays above -0.625.
    return shape0 (negScale * v, family) * (1.0 / negScale);
}

double Durevudavev::Stage::antiderivative (double v) const noexcept
{
    if (v >= 0.0)
        return ad0 (v, family);
    // Integrating f(a v) / a over v brings out a second factor 1 / a, hence 1 / a^2. If invScale2
    // and negScale disagree, this is no longer the antiderivative of shape().
    return ad0 (negScale * v, family) * invScale2;
}

void Durevudavev::Stage::rest() noexcept
{
    // Must precede antiderivative() below, which reads it when the bias is negative, as in
    // STARVED's second stage.
    invScale2 = 1.0 / ((double) negScale * negScale);
    envelope = 0.0f;
    bandHpState = 0.0f;
    bandLpState = 0.0f;
    prevInput = bias;
    prevAd = antiderivative (bias);
}

float Durevudavev::gateThreshold (float g) noexcept
{
    return dbToGain (40.0f * g - 78.0f);
}

float Durevudavev::makeupDb (int circuit) noexcept
{
    static const float kMakeup[numCircuits] = { -12.8f, -16.7f, -15.6f, -13.3f, -13.3f, -13.0f };
    return kMakeup[std::clamp (circuit, 0, (int) numCircuits - 1)];
}

void Durevudavev::prepare (double sampleRate) noexcept
{
    hostRate = sampleRate;
    osRate = 4.0 * sampleRate;
    std::fill (std::begin (inHist), std::end (inHist), 0.0f);
    inPos = 0;
    reset();
}

// Coefficients, knob settings and lastCircuit survive, so a following chunk with the same circuit
// does not rest the stages again.
void Durevudavev::reset() noexcept
{
    std::fill (std::begin (inHist), std::end (inHist), 0.0f);
    std::fill (std::begin (outHist), std::end (outHist), 0.0f);
    outPos = 0;
    for (auto& s : stages)
        s.rest();
    inHpState = inLpState = 0.0f;
    postAState = postBState = toneState = muffHighState = octLpState = 0.0f;
    ic1 = ic2 = 0.0f;
    gateEnv = 0.0f;
    gateGainValue = 1.0f;
    levelGainValue = 0.0f;
}

void Durevudavev::configure (int P, float f, float tn, float b, float tp) noexcept
{
    const int c = std::clamp (P, 0, (int) numCircuits - 1);
    const float R = (float) osRate;
    // One-pole coefficient for a corner in Hz. The tangent runs to infinity at R / 2, so the
    // corner is held to 0.45 R; 60 Hz at R = 192000 gives about 0.00098.
    auto G = [R] (float hz)
    {
        const float t = (float) std::tan (kPi * std::min (hz, 0.45f * R) / R);
        return t / (1.0f + t);
    };
    // Time constant to a per-sample step at the oversampled rate: 0.008 s at 192 kHz spans 1536
    // samples and gives about 0.00065.
    auto env = [R] (float seconds) { return 1.0f - (float) std::exp (-1.0 / (seconds * R)); };

    // GE FACE and BENDER are germanium circuits and take the full temperature.
    const float t = (P == geFace || P == bender || P < 0) ? tp : tp * 0.25f;
    const float bo = b - kBiasCentre;

    struct StageRow { int family; float drive, bias, a, sag; };
    struct Row
    {
        float inHp, inLp;
        StageRow s[3];
        int count;
        float bandHp, bandLp1, bandLp23;
        float attack, release;   // seconds
        float postA, postB;
        float midHz, midK, midMix;
        float toneHz;
    };

    Row r {};
    // The fuzz knob drives the second stage in every circuit but OCTAVE, where it drives the
    // first, ahead of the rectifier.
    switch (c)
    {
        case geFace:
            // Fuzz 0.7 and temp 0.3 set the second stage to 25.2 + 10 + 0.9 = 36.1 dB, a drive of
            // about 64; with the bias knob at its centre its bias is 0.22 + 0.036 = 0.256.
            r = { 60, 7000,
                  { { 0, 2.0f, 0.35f * bo + 0.1f + 0.1f * t, 1.25f + 0.5f * t, 0.1f },
                    { 0, dbToGain (36 * f + 10 + 3 * t), 0.6f * bo + 0.22f + 0.12f * t, 1.6f + 0.6f * t, 0.35f + 0.25f * t },
                    {} },
                  2, 25, 18000, 18000, 0.008f, 0.120f + 0.2f * t, 9000, 14000, 700, 1.25f, 0.0f, 1469.6938f };
            break;
        case siFace:
            r = { 60, 9500,
                  { { 1, 2.5f, 0.3f * bo + 0.06f, 1.3f, 0.05f },
                    { 1, dbToGain (38 * f + 12), 0.6f * bo + 0.18f, 1.8f, 0.25f },
                    {} },
                  2, 30, 18000, 18000, 0.005f, 0.080f, 10000, 16000, 1200, 1.3103943f, 0.18850213f, 1876.1663f };
            break;
        case muff:
            r = { 90, 12000,
                  { { 1, 4.0f, 0.15f * bo, 1.0f, 0.05f },
                    { 1, dbToGain (30 * f + 6), 0.25f * bo + 0.02f, 1.05f, 0.05f },
                    { 1, 15.848933f, 0.25f * bo + 0.02f, 1.05f, 0.05f } },
                  3, 70, 12000, 5500, 0.006f, 0.060f, 8000, 14000, 1000, 1.6666666f, 0.0f, 480 };
            break;
        case bender:
            r = { 80, 8000,
                  { { 0, 5.0f, 0.3f * bo + 0.08f + 0.08f * t, 1.2f + 0.3f * t, 0.05f },
                    { 0, dbToGain (30 * f + 6 + 2 * t), 0.5f * bo + 0.16f + 0.1f * t, 1.5f + 0.4f * t, 0.3f },
                    { 0, 3.0f, 0.3f * bo + 0.12f, 1.4f, 0.2f } },
                  3, 120, 9000, 9000, 0.006f, 0.100f + 0.15f * t, 7000, 12000, 850, 0.8825869f, 0.5848933f, 1517.8933f };
            break;
        case octave:
            r = { 100, 10000,
                  { { 1, dbToGain (26 * f + 10), 0.3f * bo + 0.04f, 1.15f, 0.1f },
                    { 1, 2.2f, 0.3f * bo + 0.08f, 1.3f, 0.15f },
                    {} },
                  2, 60, 12000, 12000, 0.005f, 0.070f, 9000, 15000, 1500, 1.0517439f, 0.41253746f, 1959.5918f };
            break;
        default: // STARVED works on the bias knob itself
            // The second stage rests on the negative side, where a = 6 limits the output to -1/6.
            // Raising the bias knob pushes it further down and also deepens the sag.
            r = { 70, 9000,
                  { { 1, 3.0f, 0.2f * b + 0.1f, 1.6f, 0.2f },
                    { 1, dbToGain (30 * f + 14), -(0.55f * b + 0.05f), 6.0f, 0.8f * b + 0.5f },
                    {} },
                  2, 40, 18000, 18000, 0.003f, 0.045f, 9000, 15000, 900, 1.1140636f, 0.2589254f, 1600 };
            break;
    }

    inHp = G (r.inHp);
    inLp = G (r.inLp);
    numStages = r.count;
    const float attack = env (r.attack), release = env (r.release);
    // A two-stage circuit leaves the third stage's shaper settings as they were; process() does
    // not run that stage then.
    for (int i = 0; i < 3; ++i)
    {
        auto& s = stages[i];
        if (i < r.count)
        {
            s.family = r.s[i].family;
            s.drive = r.s[i].drive;
            s.bias = r.s[i].bias;
            s.negScale = r.s[i].a;
            s.invScale2 = 1.0 / ((double) s.negScale * s.negScale);
            s.sag = r.s[i].sag;
        }
        s.attack = attack;
        s.release = release;
        s.bandHp = G (r.bandHp);
        s.bandLp = G (i == 0 ? r.bandLp1 : r.bandLp23);
    }

    postA = G (r.postA);
    postB = G (r.postB);
    muffOn = P == muff;
    octaveOn = c == octave;
    toneClamped = tn;
    if (c == muff)
    {
        toneCoef = G (480);
        muffHigh = G (1100);
    }
    else
    {
        toneCoef = G (r.toneHz);
        // The knob spans -9 to +9 dB on the part above the tone corner; 0.5 gives a gain of 1 and
        // a flat response.
        toneGain = dbToGain ((tn - 0.5f) * 18.0f);
    }
    // The octave rectifier's low-pass shares the stage band's 60 Hz corner.
    octLp = G (60);

    // Trapezoidal state-variable filter, solved ahead like the one-poles. Its band output times
    // svfK peaks at 1, so midMix sets the boost at the centre: BENDER's 0.5849 makes 1.5849, or +4
    // dB, and a midMix of 0 leaves the signal alone.
    const float g = (float) std::tan (kPi * r.midHz / R);
    svfK = r.midK;
    svfA1 = 1.0f / (1.0f + g * (g + svfK));
    svfA2 = g * svfA1;
    svfA3 = g * svfA2;
    midMix = r.midMix;
    makeup = makeupDb (c);
}

// Runs one oversampled sample through a stage: operating point, shaper, sag envelope, then band
// filter. The envelope used is the one left by the previous sample, which avoids a loop within the
// sample.
float Durevudavev::runStage (Stage& s, float y) noexcept
{
    const double v = (double) s.drive * y + s.bias - (double) s.sag * s.envelope;
    const double ad = s.antiderivative (v);
    double w;
    // The quotient of antiderivatives is the shaper's mean over the step. For nearly equal inputs
    // it would divide rounding noise by almost nothing, so the shaper is read at the midpoint
    // instead.
    if (std::abs (v - s.prevInput) > 1e-4)
        w = (ad - s.prevAd) / (v - s.prevInput);
    else
        w = s.shape (0.5 * (v + s.prevInput));
    s.prevInput = v;
    s.prevAd = ad;

    // Removing the shaper's output at the operating point keeps silence at exactly zero.
    const float out = (float) w - s.offset;

    // Bias starvation: the positive swing pushes the next samples' operating point down.
    const float p = std::max (out, 0.0f);
    // p is never negative and both steps are below 1, so the envelope stays at or above 0 and sag
    // can only lower the operating point.
    s.envelope += (p - s.envelope) * (s.envelope < p ? s.attack : s.release);

    // The high-pass also takes out the slow offset that sag leaves, so it does not shift the next
    // stage's bias.
    const float band = out - onePole (out, s.bandHp, s.bandHpState);
    return onePole (band, s.bandLp, s.bandLpState);
}

void Durevudavev::process (float* x, int n, float circuit, float fuzzKnob, float toneKnob, float levelKnob,
                           float bias, float tempKnob, float gateKnob) noexcept
{
    fuzz = fuzzKnob;
    tone = toneKnob;
    level = levelKnob;
    biasKnob = bias;
    temp = tempKnob;
    gate = gateKnob;
    active = true;

    // Truncated like every choice value; held inside -1..6 first so the conversion is defined.
    const float heldCircuit = circuit == circuit ? std::clamp (circuit, -1.0f, 6.0f) : 0.0f;
    const int P = (int) heldCircuit;
    // P can still be -1 or 6 here; c folds these into the valid circuits, while configure() gets P
    // itself.
    const int c = std::clamp (P, 0, (int) numCircuits - 1);
    circuitIndex = c;

    configure (P, clamp01 (fuzzKnob), clamp01 (toneKnob), clamp01 (bias), clamp01 (tempKnob));

    // A new circuit restarts its stages at its own operating points, so the first difference
    // quotient starts at rest and the change does not click; filters, gate and level go on.
    if (c != lastCircuit)
    {
        // Must follow configure(), since rest() reads the bias and negative scale of the new
        // circuit.
        for (auto& s : stages)
            s.rest();
        lastCircuit = c;
    }

    // Recomputed each chunk because the bias follows the knobs. STARVED at bias 0.38 rests at
    // -0.259, where the shaper gives about -0.14.
    for (int i = 0; i < numStages; ++i)
        stages[i].offset = (float) stages[i].shape (stages[i].bias);

    // Level 0.5 on MUFF gives 21 - 30 - 15.6 = -24.6 dB, a gain of about 0.059.
    levelTargetValue = dbToGain (42.0f * levelKnob - 30.0f + makeup);

    const bool gateOn = gateKnob > 0.001f;
    const float threshold = gateThreshold (gateKnob);
    const float* h = sing_detail::kFzH;

    for (int i = 0; i < n; ++i)
    {
        float in = x[i];

        // Downward expander: an envelope at half the threshold aims for a gain of 0.25, so 6 dB
        // below becomes 12 dB of cut. Envelope and gain both rise faster than they fall, which
        // lets notes in quickly and lets them decay smoothly.
        if (gateOn)
        {
            const float a = std::abs (in);
            gateEnv += (a - gateEnv) * (gateEnv < a ? 0.25f : 0.0015f);
            const float ratio = gateEnv / threshold;
            const float target = threshold > gateEnv ? ratio * ratio : 1.0f;
            gateGainValue += (target - gateGainValue) * (gateGainValue < target ? 0.02f : 0.0012f);
            in *= gateGainValue;
        }

        // The ring is filled backwards so the newest sample meets the first tap. inPos stays
        // within 0..32, so 32 taps reach index 63 at most, inside the 66 entries.
        inPos = inPos == 0 ? kRing - 1 : inPos - 1;
        inHist[inPos] = in;
        inHist[inPos + kRing] = in;
        const float* hist = inHist + inPos;

        for (int p = 0; p < 4; ++p)
        {
            // Interpolating by four puts three zeros between input samples; the factor 4 restores
            // the level this costs.
            const float u = 4.0f * dot (kBranches.h[p], hist, 32);

            float y = u - onePole (u, inHp, inHpState);
            y = onePole (y, inLp, inLpState);

            y = runStage (stages[0], y);
            // Rectifying turns both half-waves the same way, which doubles the pitch; subtracting
            // the low-pass removes the constant part before the second stage.
            if (octaveOn)
            {
                const float r = 1.6f * std::abs (y);
                y = 0.35f * y + (r - onePole (r, octLp, octLpState));
            }
            y = runStage (stages[1], y);
            if (numStages == 3)
                y = runStage (stages[2], y);

            const float d = y - ic2;
            const float bp = svfA1 * ic1 + svfA2 * d;
            const float lp = ic2 + svfA2 * ic1 + svfA3 * d;
            ic1 = 2.0f * bp - ic1;
            ic2 = 2.0f * lp - ic2;
            y += midMix * svfK * bp;

            y = onePole (onePole (y, postA, postAState), postB, postBState);

            float out;
            if (muffOn)
            {
                // The lows below 480 Hz and highs above 1100 Hz leave a dip between them at middle
                // settings; tone 0.5 mixes 0.8 of the low with 0.65 of the high.
                const float l = onePole (y, toneCoef, toneState);
                const float hi = y - onePole (y, muffHigh, muffHighState);
                out = 1.6f * (1.0f - toneClamped) * l + 1.3f * toneClamped * hi;
            }
            else
            {
                const float l = onePole (y, toneCoef, toneState);
                out = l + (y - l) * toneGain;
            }

            outPos = outPos == 0 ? kTaps - 1 : outPos - 1;
            outHist[outPos] = out;
            outHist[outPos + kTaps] = out;
        }

        // Four values have entered the ring since the last host sample, so filtering once here
        // computes only the output that is kept.
        const float s = dot (h, outHist + outPos, kTaps);

        // A step of 0.002 per host sample covers about 63% of a level change in 500 samples.
        levelGainValue += (levelTargetValue - levelGainValue) * 0.002f;
        x[i] = s * levelGainValue;
    }
}

} // namespace vorn::dsp
