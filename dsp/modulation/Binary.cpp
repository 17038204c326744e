/*
 * Widens a stereo pair in place by mixing short, slowly drifting delays of its mono sum back into
 * left and right. process() chooses the engine: number 1 runs runClassic, any other runs runModern
 * on one of two separate states picked by the legacy flag. A change of engine number crossfades,
 * while a change of the flag resets everything and switches at once. Both engines glide their
 * controls per sample, push the mono sum into delay lines, read two taps, then rebuild left and
 * right from mid and side through width2. prepare() has to come first, as it sizes the lines and
 * derives every rate-dependent coefficient; until then process() leaves the audio untouched.
 */
#include "Binary.h"
#include "LfoMath.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::dsp
{

namespace
{

// Crossover of the current engines: lows below 160 Hz stay mono and centred. Each side of the
// split is two cascaded Butterworth sections (a fourth-order Linkwitz-Riley pair).
constexpr double kCrossoverHz = 160.0;
constexpr double kCrossoverQ = 0.70710678;

// Delay line lengths: CLASSIC taps reach 3 + 30 + 1.6 ms, the current engines about 31 ms.
constexpr double kClassicLineSeconds = 0.06;
constexpr int kClassicLinePad = 12;
constexpr double kModernLineSeconds = 0.05;
constexpr int kModernLinePad = 8;

// Engine crossfade on a version change.
constexpr double kSwitchSeconds = 0.02;

// Sections of the current engine, in the order they are used.
enum Xo
{
    // Each value is the index of the first of two neighbouring sections in Modern::xo, so a new
    // pair needs two more slots and a larger count in designCrossovers.
    dryHp = 0,    // 0, 1: the direct sound above the split
    lowsLp = 2,   // 2, 3: the direct sound below it
    tapAHp = 4,   // 4, 5
    tapBHp = 6,   // 6, 7
    highHp = 8,   // 8, 9: output mid above the split
    lowLp = 10,   // 10, 11: output mid below it
    sideHp = 12   // 12, 13: output side above the split
};

// Runs one sample through sections first and first + 1 in series. The sections hold state, so each
// pair belongs to one signal and may run at most once per sample.
inline float lr (WidthComp::Section* s, int first, float x) noexcept
{
    return s[first + 1].process (s[first].process (x));
}


inline float dbToGain (double db) noexcept { return (float) std::pow (10.0, db / 20.0); }

// Feedback states that decay towards silence would end in subnormal floats, which are slow on many
// processors; anything below 1e-20 becomes exact zero well before that.
inline float flushed (float v) noexcept { return std::abs (v) < 1e-20f ? 0.0f : v; }

// Second-order Butterworth section by the bilinear transform, divided through by a0. The low-pass
// numerator sums to 2(1 - c), the same as the denominator, so its gain at DC is 1; the high-pass
// numerator sums to 0 there.
void designCookbook (WidthComp::Section& s, double fs, bool highPass) noexcept
{
    const double w0 = 2.0 * kPi * kCrossoverHz / fs;
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * kCrossoverQ);
    const double a0 = 1.0 + alpha;
    const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    const double b1 = highPass ? -(1.0 + c) : (1.0 - c);
    s.b0 = (float) (b0 / a0);
    s.b1 = (float) (b1 / a0);
    s.b2 = (float) (b0 / a0);
    s.a1 = (float) (-2.0 * c / a0);
    s.a2 = (float) ((1.0 - alpha) / a0);
}
} // namespace

// ---------------------------------------------------------------------------------------------

void Binary::Line::allocate (int minLength)
{
    // The size is rounded up to a power of two so that an index wraps with a bitwise and instead
    // of a modulo. At 48 kHz the classic request of about 2892 samples becomes 4096, with mask
    // 4095.
    int size = 1;
    while (size < minLength)
        size <<= 1;
    data.assign ((size_t) size, 0.0f);
    mask = size - 1;
    write = 0;
}

void Binary::Line::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    write = 0;
}

// Reads the line d samples behind the newest one, with a fraction. Cubic Hermite interpolation
// over four neighbours gives exactly x0 at t = 0 and x1 at t = 1, so a gliding delay passes from
// one sample to the next without a jump.
float Binary::Line::read (double d, bool linearNear) const noexcept
{
    // The newest sample sits just behind the write index; a tap never reaches past the line.
    d = std::clamp (d, 0.0, (double) (mask - 3));
    // A delay of 2.25 gives di = 2 and t = 0.25: the result lies between the samples 2 and 3 back,
    // with those 1 and 4 back as outer points. The clamp above leaves room for the point at di +
    // 2.
    const int di = (int) d;
    const float t = (float) (d - di);
    // May be -1 when write is 0; the mask turns that into the last slot.
    const int newest = write - 1;
    // Below one sample of delay the cubic would need a sample newer than the newest, and that slot
    // holds old data. Callers whose taps come this close pass linearNear to use two points
    // instead.
    if (di == 0 && linearNear)
    {
        const float x0 = data[(size_t) (newest & mask)];
        const float x1 = data[(size_t) ((newest - 1) & mask)];
        return x0 + t * (x1 - x0);
    }
    const float xm1 = data[(size_t) ((newest - di + 1) & mask)];
    const float x0 = data[(size_t) ((newest - di) & mask)];
    const float x1 = data[(size_t) ((newest - di - 1) & mask)];
    const float x2 = data[(size_t) ((newest - di - 2) & mask)];
    return x0 + 0.5f * t * (x1 - xm1 + t * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + t * (3.0f * (x0 - x1) + x2 - xm1)));
}

float Binary::Generator::next() noexcept
{
    // 48-bit linear congruential generator; the upper 32 bits give the value.
    state = (state * 25214903917ULL + 11ULL) & ((1ULL << 48) - 1ULL);
    // The cap keeps u below 1 after rounding, so the result lies in -1 up to but not including 1.
    const double u = std::min ((double) (uint32_t) (state >> 16) * (1.0 / 4294967296.0), 0.999999881);
    return (float) (2.0 * u - 1.0);
}

// Leaves the generator state alone, so the drift sequence carries on after a clear; restart() is
// what reseeds it. With hold at 0 the next sample draws new targets, and with started false the
// next run takes the controls at once instead of gliding from 0.
void Binary::Classic::clear() noexcept
{
    a.clear();
    b.clear();
    hold = 0;
    targetA = targetB = 0.0f;
    driftA1 = driftA2 = driftB1 = driftB2 = 0.0f;
    amount = spread = drift = width = 0.0f;
    started = false;
    fadeIn = 0.0f;
    tapLow = tapHigh = tapHighPrev = sideLow = 0.0f;
    width2.reset();
}

// Gains return to the neutral 1 and written to 0, which holds off the power balance until the line
// has filled again. As in Classic, the generator keeps its state.
void Binary::Modern::clear() noexcept
{
    line.clear();
    written = 0;
    holdA = holdB = 0;
    randA = randB = 0.0f;
    driftA1 = driftA2 = driftB1 = driftB2 = 0.0f;
    centre = spread = drift = width = wide = 0.0f;
    makeup = 1.0f;
    started = false;
    fadeIn = levelRamp = 0.0f;
    tapA = tapB = 0.0f;
    for (auto& s : xo)
        s.clear();
    powerL = powerR = 0.0;
    balance = 1.0f;
    corrections = 0.0f;
    width2.reset();
}

// ---------------------------------------------------------------------------------------------

Binary::Binary() noexcept
{
    legacyModern.legacy = true;
}

// Fills the seven pairs of xo: 2, 3 and 10, 11 are low-pass, the rest high-pass. It reads fs, so
// prepare() sets that first.
void Binary::designCrossovers (Modern& m) const noexcept
{
    for (int i = 0; i < 14; ++i)
    {
        const bool low = (i >= lowsLp && i < lowsLp + 2) || (i >= lowLp && i < lowLp + 2);
        designCookbook (m.xo[i], fs, ! low);
    }
}

// Allocates the delay lines and scratch buffers, so it does not belong on the audio thread.
// maxBlock also sets the longest block that process() can crossfade.
void Binary::prepare (double sampleRate, int maxBlock, const BinaryVersion& version)
{
    fs = sampleRate;

    classic.a.allocate ((int) (kClassicLineSeconds * fs) + kClassicLinePad);
    classic.b.allocate ((int) (kClassicLineSeconds * fs) + kClassicLinePad);
    classic.width2.prepare (fs);
    for (Modern* m : { &modern, &legacyModern })
    {
        m->line.allocate ((int) (kModernLineSeconds * fs) + kModernLinePad);
        designCrossovers (*m);
        m->width2.prepare (fs);
    }
    for (auto& s : scratch)
        s.assign ((size_t) std::max (1, maxBlock), 0.0f);

    // Per-sample step of a one-pole glide with the given time constant. The digits in the names do
    // not share a unit: c30 is 30 ms and c300 is 300 ms, but c35 is 350 ms and c45 is 450 ms. At
    // 48 kHz c30 is about 0.0007.
    const auto complement = [this] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * fs))); };
    c30 = complement (0.03);
    c35 = complement (0.35);
    c45 = complement (0.45);
    c300 = complement (0.3);
    classicTapLow = (float) (1.0 - std::exp (-2.0 * kPi * 4500.0 / fs));
    classicTapHighPole = (float) std::exp (-2.0 * kPi * 180.0 / fs);
    classicSideLow = (float) (1.0 - std::exp (-2.0 * kPi * 150.0 / fs));
    modernTapLow = (float) (1.0 - std::exp (-2.0 * kPi * 1200.0 / fs));
    // Linear ramps per sample: 10 ms for the signal entering a cleared line, 250 ms for the output
    // level of the modern engines.
    fadeStep = (float) (1.0 / (0.01 * fs));
    levelStep = (float) (1.0 / (0.25 * fs));
    classicHold = std::max (1, (int) (0.12 * fs));
    holdA = std::max (1, (int) (1.55 * fs));
    holdB = std::max (1, (int) (1.85 * fs));
    fadeLength = std::max (1, (int) (kSwitchSeconds * fs));

    // The engine is set after the reset and without a countdown, so the first block starts
    // directly on the requested one.
    reset();
    current = version.requestedEngine();
    legacyNow = version.legacy();
}

void Binary::reset() noexcept
{
    classic.clear();
    modern.clear();
    legacyModern.clear();
    countdown = 0;
}

// Besides clearing, puts the generators back on their seeds, so the same input and settings give
// the same drift again. Both modern states share one seed.
void Binary::restart() noexcept
{
    reset();
    classic.gen.state = kClassicSeed;
    modern.gen.state = legacyModern.gen.state = kModernSeed;
}

// Empties the classic taps and their filters but keeps the glides, drift and width state, so the
// settings do not start over. The modern engines are not touched.
void Binary::clearVoices() noexcept
{
    classic.a.clear();
    classic.b.clear();
    classic.tapLow = classic.tapHigh = classic.tapHighPrev = classic.sideLow = 0.0f;
}

// During a crossfade this already reports the incoming engine, since current changes when the fade
// begins.
float Binary::outputGain() const noexcept
{
    if (current == 1)
        return classic.width2.lastGain();
    return (legacyNow ? legacyModern : modern).width2.lastGain();
}

void Binary::resetEngine (int engine, bool legacy) noexcept
{
    if (engine == 1)
        classic.clear();
    else
        (legacy ? legacyModern : modern).clear();
}

void Binary::runEngine (int engine, bool legacy, float* l, float* r, int n, const Controls& c) noexcept
{
    if (engine == 1)
        runClassic (l, r, n, c);
    else
        runModern (legacy ? legacyModern : modern, l, r, n, c);
}

void Binary::process (float* const* ch, int nch, int n, const Controls& c, const BinaryVersion& version) noexcept
{
    if (nch < 2 || n <= 0 || classic.a.data.empty())
        return;

    float* l = ch[0];
    float* r = ch[1];
    const int requested = version.requestedEngine();
    const bool legacy = version.legacy();

    if (legacy != legacyNow)
    {
        // The rig's effects generation changed: start clean on the engine it asks for.
        legacyNow = legacy;
        // Also cancels a crossfade in progress, because reset() zeroes the countdown.
        reset();
        current = requested;
    }
    else if (requested != current && countdown == 0)
    {
        // The incoming engine starts from a cleared state while the outgoing one keeps its own for
        // the fade. A further change during the fade waits until the countdown reaches 0.
        resetEngine (requested, legacyNow);
        countdown = fadeLength;
        current = requested;
    }

    // Both engines work in place, so the outgoing one needs its own copy of the input, taken
    // before either runs. This holds only if the block fits the scratch buffers.
    if (countdown > 0 && n <= (int) scratch[0].size())
    {
        float* oldL = scratch[0].data();
        float* oldR = scratch[1].data();
        std::memcpy (oldL, l, sizeof (float) * (size_t) n);
        std::memcpy (oldR, r, sizeof (float) * (size_t) n);
        // The outgoing engine is not stored; it is taken as the other one of the numbers 1 and 2.
        runEngine (current == 2 ? 1 : 2, legacyNow, oldL, oldR, n, c);
        runEngine (current, legacyNow, l, r, n, c);
        for (int i = 0; i < n && countdown > 0; ++i)
        {
            // With a fade length of 960 the first sample has f = 0, purely the old engine, and the
            // last 959/960. If the countdown ends inside the block, the remaining samples already
            // hold the new engine's output.
            const float f = 1.0f - (float) countdown / (float) fadeLength;
            --countdown;
            const float w = smoothstep (f);
            l[i] = oldL[i] + w * (l[i] - oldL[i]);
            r[i] = oldR[i] + w * (r[i] - oldR[i]);
        }
    }
    else
    {
        runEngine (current, legacyNow, l, r, n, c);
    }

    flushTiny();
}

// ---------------------------------------------------------------------------------------------

void Binary::runClassic (float* l, float* r, int n, const Controls& p) noexcept
{
    Classic& e = classic;
    const float msToSamples = (float) (0.001 * fs);
    const float width = p.widthPct / 100.0f;

    // The first run after a clear takes the controls as they are; without this they would glide up
    // from 0.
    if (! e.started)
    {
        e.amount = p.amount;
        e.spread = p.spread;
        e.drift = p.drift;
        e.width = width;
        e.started = true;
    }

    for (int i = 0; i < n; ++i)
    {
        e.amount += c30 * (p.amount - e.amount);
        e.spread += c30 * (p.spread - e.spread);
        e.drift += c30 * (p.drift - e.drift);
        e.width += c30 * (width - e.width);

        // Both drift targets are redrawn together every 0.12 s, and at once after a clear. Two
        // 0.35 s one-poles in series turn these steps into slow, smooth movement.
        if (--e.hold <= 0)
        {
            e.targetA = e.gen.next();
            e.targetB = e.gen.next();
            e.hold = classicHold;
        }

        const float L = l[i], R = r[i];
        // The fade-in applies only to what enters the lines, so a cleared line does not start with
        // a step; the direct signal is not faded.
        const float m = 0.5f * (L + R) * smoothstep (e.fadeIn);
        e.fadeIn = std::min (1.0f, e.fadeIn + fadeStep);
        e.a.push (m);
        e.b.push (m);

        e.driftA1 += c35 * (e.targetA - e.driftA1);
        e.driftA2 += c35 * (e.driftA1 - e.driftA2);
        e.driftB1 += c35 * (e.targetB - e.driftB1);
        e.driftB2 += c35 * (e.driftB1 - e.driftB2);

        // Delays in milliseconds, converted to samples. With spread 10 and no drift, A sits at 3 +
        // 6.2 = 9.2 ms and B at 13 ms; drift 1 moves each by less than 1.6 ms either way.
        const float dA = (3.0f + 0.62f * e.spread + 1.6f * e.drift * e.driftA2) * msToSamples;
        const float dB = (3.0f + e.spread + 1.6f * e.drift * e.driftB2) * msToSamples;
        const float tapA = e.a.read (dA, false);
        e.tapLow += classicTapLow * (tapA - e.tapLow);
        const float tapB = e.b.read (dB, false);
        // One-pole high-pass at about 180 Hz. The right side takes 0.8 of it plus 0.2 of the plain
        // tap, so a fifth of the lows stays in.
        e.tapHigh = classicTapHighPole * e.tapHigh + tapB - e.tapHighPrev;
        e.tapHighPrev = tapB;

        // Keeps the power about level as the taps come in, provided a tap is as strong as the
        // direct sound and unrelated to it: 0.95 squared is close to 0.9. At amount 1 both sides
        // are scaled by about 0.73.
        const float k = 1.0f / std::sqrt (1.0f + 0.9f * e.amount * e.amount);
        const float left = (L + 0.95f * e.amount * e.tapLow) * k;
        const float right = (R + 0.95f * e.amount * (0.8f * e.tapHigh + 0.2f * tapB)) * k;

        // The side loses what lies below about 150 Hz: the lows stay centred.
        const float sideFull = 0.5f * (left - right);
        e.sideLow += classicSideLow * (sideFull - e.sideLow);
        const float side = sideFull - e.sideLow;
        const float mid = 0.5f * (left + right);

        const float g = e.width2.gain (! p.stereo, mid, side, e.width, 1.2f);
        const float w = e.width2.effectiveWidth();
        l[i] = g * (mid + w * side);
        r[i] = g * (mid - w * side);
    }
}

void Binary::runModern (Modern& e, float* l, float* r, int n, const Controls& p) noexcept
{
    const double msToSamples = 0.001 * fs;
    const float width = p.widthPct / 100.0f;
    const float centre = p.centrePct / 100.0f;
    const float wideTarget = p.wide ? 1.0f : 0.0f;
    const float correctionTarget = (p.corrections & 32) != 0 ? 1.0f : 0.0f;

    // Gain for the later take, following G * exp(1 - G), which is 0 at G = 0 and peaks at 1 for G
    // = 1. Legacy peaks at 3.2 dB for a spread of 15 ms. Otherwise G is the gap between the takes
    // over 8 ms: spread 10 gives a 4 ms gap, G = 0.5 and about 0.82 dB.
    float makeupTarget;
    if (e.legacy)
    {
        const double G = std::max ((double) p.spread2, 0.0) / 15.0;
        makeupTarget = dbToGain (std::min (3.5, 3.2 * G * std::exp (1.0 - G)));
    }
    else
    {
        const double G = std::max (0.4 * std::max ((double) p.spread2, 0.5), 3.5) / 8.0;
        makeupTarget = dbToGain (std::min (1.2, G * std::exp (1.0 - G)));
    }

    if (! e.started)
    {
        e.centre = centre;
        e.spread = p.spread2;
        e.drift = p.drift;
        e.width = width;
        e.wide = wideTarget;
        e.makeup = makeupTarget;
        e.started = true;
    }

    // Wide taps: fixed short delays of the whole mono sum.
    const double wide1 = (e.legacy ? 0.001 : 0.0012) * fs;
    const double wide2 = 0.0024 * fs;
    // Each drop equals what its full gain has above 1, so with wide fully in both the level and
    // the low gain come down to 1.
    const float levelFull = 1.0531306f, levelWideDrop = 0.053130627f;
    const float lowFull = 1.1220185f, lowWideDrop = 0.12201846f;

    for (int i = 0; i < n; ++i)
    {
        e.centre += c30 * (centre - e.centre);
        e.spread += c30 * (p.spread2 - e.spread);
        e.drift += c30 * (p.drift - e.drift);
        e.width += c30 * (width - e.width);
        e.wide += c30 * (wideTarget - e.wide);
        // The glide alone would never arrive. Landing exactly on 0 or 1 lets the tests below skip
        // the path that is not heard.
        if (std::abs (e.wide - wideTarget) < 0.0001f)
            e.wide = wideTarget;
        e.makeup += c30 * (makeupTarget - e.makeup);

        const float m = 0.5f * (l[i] + r[i]);
        e.line.push (m * smoothstep (e.fadeIn));
        e.fadeIn = std::min (1.0f, e.fadeIn + fadeStep);
        // Counts the samples pushed since the last clear and stops at 2^30, so it cannot overflow.
        if (e.written < (int64_t (1) << 30))
            ++e.written;

        // The two takes redraw on separate timers, 1.55 s and 1.85 s. This runs outside the branch
        // below, so the drift keeps moving while wide is fully in.
        if (--e.holdA <= 0)
        {
            e.randA = e.gen.next();
            e.holdA = holdA;
        }
        if (--e.holdB <= 0)
        {
            e.randB = e.gen.next();
            e.holdB = holdB;
        }
        e.driftA1 += c45 * (e.randA - e.driftA1);
        e.driftA2 += c45 * (e.driftA1 - e.driftA2);
        e.driftB1 += c45 * (e.randB - e.driftB1);
        e.driftB2 += c45 * (e.driftB1 - e.driftB2);

        // Share of direct sound in each take, at most one half for a centre of 100 percent.
        const float c = 0.5f * e.centre;
        float left = 0.0f, right = 0.0f;

        if (e.wide < 1.0f)
        {
            double dA, dB, window;
            if (e.legacy)
            {
                // The first take has no base delay here, only drift: with drift 1 it moves between
                // 0.4 and 1.6 ms. The second sits at the spread and is held at 0 or above.
                dA = e.drift * (1.0 + 0.6 * e.driftA2);
                dB = std::max (0.0, (double) e.spread + e.drift * e.driftB2);
                window = dB + 12.0;
            }
            else
            {
                // The first take lies at least 7 ms back and the second at least 3.5 ms behind it,
                // before drift. Spread 10 gives 7 and 11 ms, spread 20 gives 11 and 19 ms.
                dA = std::max (0.55 * e.spread, 7.0) + e.drift * (1.0 + 0.6 * e.driftA2);
                dB = dA + std::max (0.4 * e.spread, 3.5) + e.drift * e.driftB2;
                window = dB + 12.0;
            }
            const float tA = e.line.read (dA * msToSamples, true);
            const float tB = e.line.read (dB * msToSamples, true);
            e.tapA += modernTapLow * (tA - e.tapA);
            e.tapB += modernTapLow * (tB - e.tapB);

            // Tilt: the two takes lean slightly dark and bright against each other.
            float a2, b2;
            if (e.legacy)
            {
                a2 = 1.06f * e.tapA + 0.89f * (tA - e.tapA);
                b2 = 0.94f * e.tapB + 1.12f * (tB - e.tapB);
            }
            else
            {
                a2 = 1.03f * e.tapA + 0.95f * (tA - e.tapA);
                b2 = 0.97f * e.tapB + 1.05f * (tB - e.tapB);
            }

            // The lows come from the undelayed mono sum and go equally to both sides, while the
            // takes are heard only above the split. Delayed lows would comb against the direct
            // ones.
            const float lows = lr (e.xo, lowsLp, m);
            const float dry = lr (e.xo, dryHp, m);
            const float A = lr (e.xo, tapAHp, a2);
            const float B = lr (e.xo, tapBHp, b2);

            float V = (1.0f - c) * A + c * dry;
            float W = (1.0f - c) * B + c * dry;

            // Balance the two sides' running power once the line holds both taps.
            const double needed = window * msToSamples;
            if ((double) e.written > needed)
            {
                const double k = (double) e.written - needed;
                // For up to the first 0.3 s this is a plain average, where sample 100 counts
                // 1/100, so the estimate settles quickly; after that it becomes a running mean
                // with a 0.3 s time constant.
                const double weight = (k < 0.3 * fs && 1.0 / k > c300) ? 1.0 / k : (double) c300;
                const double pl = (double) (lows + V) * (lows + V);
                const double pr = (double) (lows + W) * (lows + W);
                e.powerL += weight * (pl - e.powerL);
                e.powerR += weight * (pr - e.powerR);
                if (e.powerL > 1e-9 && e.powerR > 1e-9)
                {
                    // The fourth root splits the correction: V is multiplied by balance and W
                    // divided by it. If the right has 1.5 times the power, the ratio is about
                    // 1.107 and both powers meet near 1.22. The clamp limits this to about 2 dB
                    // each way. Power is measured before the balance is applied, so the correction
                    // does not feed back on itself.
                    const float ratio = std::clamp ((float) std::pow (e.powerR / e.powerL, 0.25), 0.79f, 1.26f);
                    e.balance += 0.0005f * (ratio - e.balance);
                }
            }
            V *= e.balance;
            W *= e.makeup / e.balance;

            e.corrections += c30 * (correctionTarget - e.corrections);
            if (e.corrections > 0.9999f)
                e.corrections = 1.0f;
            else if (e.corrections < 0.0001f)
                e.corrections = 0.0f;
            if (e.corrections > 0.0f)
            {
                // Replaces the takes by a weighted sum and difference. The factor is 1 /
                // sqrt(1.25), which keeps the power of each side when V and W are equally strong
                // and unrelated.
                const float nv = 0.8944272f * (V + 0.5f * W);
                const float nw = 0.8944272f * (V - 0.5f * W);
                V += e.corrections * (nv - V);
                W += e.corrections * (nw - W);
            }

            left = lows + V;
            right = lows + W;
        }

        // Crossfades from the two takes to the fixed taps. With wide at 1 the branch above was
        // skipped and left and right are still 0, so the result is the fixed taps alone.
        if (e.wide > 0.0f)
        {
            if (e.legacy)
            {
                const float t = e.line.read (wide1, true);
                left += e.wide * (m - left);
                right += e.wide * (1.1614f * t * (1.0f - c) + m * c - right);
            }
            else
            {
                const float t1 = e.line.read (wide1, true);
                const float t2 = e.line.read (wide2, true);
                left += e.wide * (t1 - left);
                right += e.wide * (1.0965f * t2 * (1.0f - c) + t1 * c - right);
            }
        }

        const float M = 0.5f * (left + right);
        const float S = 0.5f * (left - right);
        // Splits the mid again and keeps the side only above the split, so whatever low side
        // remains is dropped. The width gain g acts on the upper band alone; the lows have their
        // own gain.
        const float low = lr (e.xo, lowLp, M);
        const float high = lr (e.xo, highHp, M);
        const float sideHigh = lr (e.xo, sideHp, S);
        const float g = e.width2.gain (! p.stereo, high, sideHigh, e.width, 1.0f);
        const float w = e.width2.effectiveWidth();

        float level = levelFull - levelWideDrop * e.wide;
        // After a clear the level starts at 1 and eases to its target over 250 ms.
        if (e.levelRamp < 1.0f)
        {
            level = 1.0f + (level - 1.0f) * smoothstep (e.levelRamp);
            e.levelRamp = std::min (1.0f, e.levelRamp + levelStep);
        }
        const float lowGain = lowFull - lowWideDrop * e.wide;

        l[i] = lowGain * low + g * level * (high + w * sideHigh);
        r[i] = lowGain * low + g * level * (high - w * sideHigh);
    }
}

// Runs once per block over every engine, including the idle ones. The power averages are doubles
// and use a lower limit of 1e-30.
void Binary::flushTiny() noexcept
{
    classic.tapLow = flushed (classic.tapLow);
    classic.tapHigh = flushed (classic.tapHigh);
    classic.sideLow = flushed (classic.sideLow);
    classic.width2.flushTiny();
    for (Modern* m : { &modern, &legacyModern })
    {
        m->tapA = flushed (m->tapA);
        m->tapB = flushed (m->tapB);
        for (auto& s : m->xo)
            s.flushTiny();
        if (std::abs (m->powerL) < 1e-30)
            m->powerL = 0.0;
        if (std::abs (m->powerR) < 1e-30)
            m->powerR = 0.0;
        m->width2.flushTiny();
    }
}

} // namespace vorn::dsp
