/*
 * Turns a mono sample into a stereo reverb tail with an octave-up shimmer. The input passes a
 * pre-delay, a one-pole low-pass and four allpasses into a tank of two halves, each fed by the
 * other's output. The limited tank outputs also go through the octave shifter, filters and a
 * vibrato delay back to the tank input, one sample later. Settings come from a table reached
 * through t(). prepare sizes the rings and must precede process, which otherwise returns silence;
 * deriveSteps turns the table and the rate into the values process uses per sample.
 */
#include "PlateShim.h"
#include "dsp/core/MathConstants.h"
#include "dsp/core/PairTanh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vorn::dsp
{

namespace
{
constexpr float kMeanLoop = 0.362706f; // mean of the two tank loop times at that rate, s

int pow2AtLeast (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void allocateRing (DelayRing& r, int size)
{
    r.allocate (pow2AtLeast (size));
}

enum FilterKind { lowPassKind, highPassKind, peakKind };
} // namespace

// A name's position here is the index applyOverrides writes to, so the order has to match the
// PlateTune entries and the values in defaultTune.
const char* const* PlateShim::keys() noexcept
{
    static const char* const names[PlateTune::count] {
        "preMs", "bw", "inDiff1", "inDiff2", "decDiff1", "decDiff2", "damp", "exc", "modHz", "size", "shim", "shHp",
        "shLp", "oct2", "out", "width", "lim", "vibC", "vibHz", "hall", "bowMs", "body", "vib2Hz", "vib2C"
    };
    return names;
}

// The zeros for bowMs, body and vib2Hz switch those stages off in process, which tests each for
// being above zero; violinFrom turns them on.
PlateTune PlateShim::defaultTune() noexcept
{
    PlateTune t;
    t.v = { 20.0f, 0.9995f, 0.75f, 0.625f, 0.7f, 0.5f, 0.25f, 16.0f, 0.6f, 1.0f, 0.9f, 300.0f,
            10000.0f, 0.0f, 1.0f, 1.0f, 0.6f, 18.0f, 0.23f, 0.35f, 0.0f, 0.0f, 0.0f, 0.0f };
    return t;
}

// Reads comma-separated key=value pieces and changes just the entries that pass each check. Keys
// must match exactly, spaces included, and a repeated key takes its last accepted value. For
// example, "size=2,lim=0,foo=1" sets size to 2 and leaves the rest as it was.
void PlateShim::applyOverrides (PlateTune& t, const std::string& text)
{
    size_t pos = 0;
    while (pos <= text.size())
    {
        const size_t comma = std::min (text.find (',', pos), text.size());
        const std::string piece = text.substr (pos, comma - pos);
        pos = comma + 1;
        const size_t eq = piece.find ('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = piece.substr (0, eq), value = piece.substr (eq + 1);
        int index = -1;
        for (int i = 0; i < PlateTune::count; ++i)
            if (key == keys()[i])
                index = i;
        if (index < 0)
            continue;
        // Leading white space skipped, trailing characters ignored; a value that does not read
        // as a finite number leaves the entry alone rather than stopping the program.
        const char* begin = value.c_str();
        char* end = nullptr;
        const float x = std::strtof (begin, &end);
        if (end == begin || ! std::isfinite (x))
            continue;
        // Values the tank cannot run with: a limit of 0 divides by zero, a vibrato rate of 0
        // reads at an infinite delay, and a size above 4 would stretch every ring to seconds.
        if ((index == PlateTune::lim && x <= 0.0f) || (index == PlateTune::vibHz && x <= 0.0f)
            || (index == PlateTune::size && x > 4.0f))
            continue;
        t[index] = x;
    }
}

// The environment is read once, on the first call; a later change to the variable has no effect
// while the program runs.
const PlateTune& PlateShim::tune()
{
    static const PlateTune air = []
    {
        PlateTune t = defaultTune();
        if (const char* env = std::getenv ("VORN_AIR"))
            applyOverrides (t, env);
        return t;
    }();
    return air;
}

// The four entries set here replace whatever an override gave them; the rest carry over from the
// table passed in.
PlateTune PlateShim::violinFrom (const PlateTune& air) noexcept
{
    PlateTune t = air;
    t[PlateTune::bowMs] = 350.0f;
    t[PlateTune::body] = 1.0f;
    t[PlateTune::vib2Hz] = 5.5f;
    t[PlateTune::vib2C] = 15.0f;
    return t;
}

const PlateTune& PlateShim::violinTune()
{
    static const PlateTune violin = violinFrom (tune());
    return violin;
}

// Nominal lengths are samples at 29761 Hz. At 48 kHz with size 1, 142 becomes 229. The floor of 1
// keeps a tiny or negative size from producing a zero or negative delay.
int PlateShim::lengthOf (float nominal) const noexcept
{
    const int n = (int) std::lroundf (rateScale * nominal * t()[PlateTune::size]);
    return n < 2 ? 1 : n;
}

void PlateShim::designFilter (Biquad& b, int kind, double hz, double q, double dB) noexcept
{
    // The shared designers clamp the corner to 5 Hz .. 0.49 of the rate and use the matched
    // design from a 24th of the rate up, the bilinear one below or when it declines.
    if (kind == lowPassKind)
        b.lowPass (sampleRate, hz, q);
    else if (kind == highPassKind)
        b.highPass (sampleRate, hz, q);
    else
        b.peak (sampleRate, hz, q, dB);
}

void PlateShim::prepare (double newRate)
{
    const PlateTune& tb = t();
    sampleRate = newRate;
    rateScale = (float) (newRate / 29761.0);

    allocateRing (preDelay, (int) (newRate * 0.25) + 4);

    const float inputNominal[4] { 142.0f, 107.0f, 379.0f, 277.0f };
    for (int i = 0; i < 4; ++i)
    {
        inputAllpass[i].length = lengthOf (inputNominal[i]);
        allocateRing (inputAllpass[i].ring, inputAllpass[i].length + 68);
    }
    // The modulated read moves by up to exc * rateScale either way, about 26 samples for an exc of
    // 16 at 48 kHz, so these two rings get twice that as extra room.
    const int swing = std::max (1, (int) (2.0f * tb[PlateTune::exc] * rateScale));
    modAllpassL.length = lengthOf (672.0f);
    modAllpassR.length = lengthOf (908.0f);
    allocateRing (modAllpassL.ring, modAllpassL.length + swing + 68);
    allocateRing (modAllpassR.ring, modAllpassR.length + swing + 68);
    decayAllpassL.length = lengthOf (1800.0f);
    decayAllpassR.length = lengthOf (2656.0f);
    allocateRing (decayAllpassL.ring, decayAllpassL.length + 68);
    allocateRing (decayAllpassR.ring, decayAllpassR.length + 68);

    const float tankNominal[4] { 4453.0f, 3720.0f, 4217.0f, 3163.0f };
    for (int i = 0; i < 4; ++i)
    {
        tankLength[i] = lengthOf (tankNominal[i]);
        allocateRing (tankDelay[i], tankLength[i] + 12);
    }

    octave.octLevel = 1.0f;
    octave.oct2Level = tb[PlateTune::oct2];
    octave.prepare (newRate);

    allocateRing (vibDelay, (int) (newRate * 0.05) + 4);

    designFilter (shimHp1, highPassKind, tb[PlateTune::shHp], 0.7071, 0.0);
    designFilter (shimHp2, highPassKind, tb[PlateTune::shHp], 0.7071, 0.0);
    designFilter (shimLp1, lowPassKind, tb[PlateTune::shLp], 0.7071, 0.0);
    designFilter (shimLp2, lowPassKind, tb[PlateTune::shLp], 0.7071, 0.0);
    designFilter (dcBlockL, highPassKind, 25.0, 0.7071, 0.0);
    designFilter (dcBlockR, highPassKind, 25.0, 0.7071, 0.0);
    const double bodyHz[4] { 280.0, 460.0, 1200.0, 2800.0 }, bodyDb[4] { 4.0, 3.0, -4.0, 5.0 },
                 bodyQ[4] { 1.4, 1.6, 1.2, 1.2 };
    for (int i = 0; i < 4; ++i)
    {
        designFilter (bodyL[i], peakKind, bodyHz[i], bodyQ[i], bodyDb[i]);
        designFilter (bodyR[i], peakKind, bodyHz[i], bodyQ[i], bodyDb[i]);
    }

    // The gain falls by 60 dB per decay time, scaled to one mean loop: 8 s at size 1 gives about
    // 0.73. process recomputes it once it sees a decay time. The cap of 0.97, reached at about 82
    // s, keeps the tank losing energy.
    decayGain = std::min (0.97f, std::pow (10.0f, -3.0f * kMeanLoop * tb[PlateTune::size] / 8.0f));
    deriveSteps();
    reset();
}

// Has to run again after a change of rate or table, and after sampleRate and rateScale are set.
void PlateShim::deriveSteps() noexcept
{
    // The same expressions, in the same order, as a per-sample evaluation would take them.
    const PlateTune& tb = t();
    const float sr = (float) sampleRate;
    const float vibHz = tb[PlateTune::vibHz], vib2Hz = tb[PlateTune::vib2Hz];
    vibStep1 = kTwoPiF * vibHz / sr;
    vibStep2 = 1.618f * kTwoPiF * vibHz / sr;
    vibStep3 = kTwoPiF * vib2Hz / sr;
    lfoStep = kTwoPiF * tb[PlateTune::modHz] / sr;
    const float ln2 = 0.69314718f;
    // A swinging delay shifts pitch by its slope, so the depth is the wanted slope divided by the
    // phase step. With vibC 18 and vibHz 0.23 at 48 kHz it is about 266 samples. The two sines in
    // process reach a combined slope of at most 0.7 + 0.3 * 1.618 = 1.185, under the 1.3 used
    // here, so the drift peaks near 16 cents.
    vibDepth1 = (tb[PlateTune::vibC] / 1200.0f * ln2) * sr / (1.3f * kTwoPiF * vibHz);
    vibDepth2 = vib2Hz > 0.0f ? (tb[PlateTune::vib2C] / 1200.0f * ln2) * sr / (kTwoPiF * vib2Hz) : 0.0f;
    swing = tb[PlateTune::exc] * rateScale;
    bowRise = tb[PlateTune::bowMs] > 0.0f ? 1.0f - std::exp (-1.0f / (tb[PlateTune::bowMs] * 0.001f * sr)) : 0.0f;
    // Each tap is nominally shorter than the line process reads it from, and both scale through
    // lengthOf, so the taps stay inside their lines at other rates and sizes.
    const float taps[14] { 266.0f, 2974.0f, 1913.0f, 1996.0f, 1990.0f, 187.0f, 1066.0f,
                           353.0f, 3627.0f, 1228.0f, 2673.0f, 2111.0f, 335.0f, 121.0f };
    for (int i = 0; i < 14; ++i)
        outTap[i] = lengthOf (taps[i]);
    decaySeen = std::numeric_limits<float>::quiet_NaN();
}

// Clears sound and running state but leaves ring sizes, lengths, steps and decayGain alone, so
// process can call it in mid-stream and carry on with the next sample.
void PlateShim::reset() noexcept
{
    auto zero = [] (DelayRing& r) { std::fill (r.buffer.begin(), r.buffer.end(), 0.0f); };
    zero (preDelay);
    for (auto& r : tankDelay)
        zero (r);
    for (auto& a : inputAllpass)
        zero (a.ring);
    for (auto* a : { &modAllpassL, &modAllpassR, &decayAllpassL, &decayAllpassR })
        zero (a->ring);
    zero (vibDelay);
    bandState = dampL = dampR = lfoPhase = tankOutL = tankOutR = 0.0f;
    octave.reset();
    for (auto* b : { &shimHp1, &shimHp2, &shimLp1, &shimLp2, &dcBlockL, &dcBlockR })
        b->reset();
    for (int i = 0; i < 4; ++i)
    {
        bodyL[i].reset();
        bodyR[i].reset();
    }
    envSlow = 0.0f;
    vibPhase1 = 0.0f;
    vibPhase2 = 1.3f;
    vibPhase3 = 0.0f;
    envFast = 0.0f;
}

void PlateShim::process (float x, float decaySeconds, float feed, float& outL, float& outR) noexcept
{
    const PlateTune& tb = t();
    if (preDelay.buffer.empty())
    {
        outL = outR = 0.0f;
        return;
    }

    // deriveSteps leaves NaN in decaySeen. NaN equals nothing, so the negated comparison forces a
    // fresh gain on the next sample; otherwise the power is taken just when the decay changes.
    if (! (decaySeconds == decaySeen))
    {
        decaySeen = decaySeconds;
        decayGain = std::min (0.97f, std::pow (10.0f, -3.0f * kMeanLoop * tb[PlateTune::size] / std::max (decaySeconds, 0.3f)));
    }

    // Softens attacks like a bowed start: the input is scaled by the slow envelope over the fast
    // one. With envFast at 0.5 and envSlow at 0.1 the gain is 0.2, and it climbs towards 1 as
    // envSlow catches up at the bowMs rate.
    if (tb[PlateTune::bowMs] > 0.0f)
    {
        const float ax = std::abs (x);
        envFast += (ax > envFast ? 0.2f : 0.002f) * (ax - envFast);
        const float a = envFast > envSlow ? bowRise : 0.01f;
        envSlow += a * (envFast - envSlow);
        x *= std::clamp (envSlow / std::max (envFast, 1.0e-6f), 0.0f, 1.0f);
    }

    preDelay.write (x);
    const float pre = preDelay.readCubic (std::max (1.0, 0.001 * (double) tb[PlateTune::preMs] * sampleRate));

    bandState += tb[PlateTune::bw] * (pre - bandState);

    float diffused = bandState;
    for (int i = 0; i < 4; ++i)
    {
        inputAllpass[i].gain = i < 2 ? tb[PlateTune::inDiff1] : tb[PlateTune::inDiff2];
        diffused = inputAllpass[i].process (diffused);
    }

    // tankOutL and tankOutR still hold the previous sample here, which is what lets the shimmer
    // feed the tank that produces it.
    float shifted = octave.process (0.5f * (tankOutL + tankOutR));
    shifted = (float) shimHp1.process (shifted);
    shifted = (float) shimHp2.process (shifted);
    shifted = (float) shimLp1.process (shifted);
    shifted = (float) shimLp2.process (shifted);

    float ret = shifted;
    const float vibC = tb[PlateTune::vibC], vib2Hz = tb[PlateTune::vib2Hz];
    // The second vibrato works inside this branch, so vib2Hz does nothing while vibC is 0. The
    // depths are multiplied by sums that do not go below zero, which keeps d at 3 or more for
    // positive depths.
    if (vibC > 0.0f)
    {
        vibDelay.write (shifted);
        vibPhase1 += vibStep1;
        vibPhase2 += vibStep2;
        if (vib2Hz > 0.0f)
            vibPhase3 += vibStep3;
        for (float* ph : { &vibPhase1, &vibPhase2, &vibPhase3 })
            if (*ph > kTwoPiF)
                *ph -= kTwoPiF;
        float extra = 0.0f;
        if (vib2Hz > 0.0f)
            extra = vibDepth2 * (1.0f + std::sin (vibPhase3)) * (0.75f + 0.25f * std::sin (0.7f * vibPhase1));
        const float d = 3.0f + vibDepth1 * (1.0f + 0.7f * std::sin (vibPhase1) + 0.3f * std::sin (vibPhase2)) + extra;
        // A delay past the ring (an extreme table) reads at its far end instead of wrapping.
        ret = vibDelay.readCubic (std::clamp ((double) d, 1.0, (double) (vibDelay.size() - 3)));
    }

    const float tankIn = diffused + ret * std::clamp (feed, 0.0f, 1.0f) * tb[PlateTune::shim];

    lfoPhase += lfoStep;
    if (lfoPhase > kTwoPiF)
        lfoPhase -= kTwoPiF;
    const float e = swing;

    auto modAllpass = [] (AllpassRing& ap, float in, float offset, float g) noexcept
    {
        const float dly = offset == 0.0f ? ap.ring.read (ap.length)
                                         : ap.ring.readCubic (std::max (1.0, (double) ap.length + (double) offset));
        const float v = in - g * dly;
        ap.ring.write (v);
        return dly + g * v;
    };
    auto decayAllpass = [] (AllpassRing& ap, float in, float g) noexcept
    {
        const float dly = ap.ring.read (ap.length);
        const float v = in + g * dly;
        ap.ring.write (v);
        return dly - g * v;
    };

    const float decDiff1 = tb[PlateTune::decDiff1], decDiff2 = tb[PlateTune::decDiff2];
    const float dampMove = 1.0f - tb[PlateTune::damp];

    // Each half takes the other's output from the previous sample. Both must be computed before
    // tankOutL and tankOutR are stored below, or the right half would hear the left one sample
    // early. decayGain acts twice per half, here and after the damping.
    float l = tankIn + decayGain * tankOutR;
    l = modAllpass (modAllpassL, l, e * std::sin (lfoPhase), decDiff1);
    tankDelay[0].write (l);
    dampL += dampMove * (tankDelay[0].read (tankLength[0]) - dampL);
    l = decayAllpass (decayAllpassL, dampL * decayGain, decDiff2);
    tankDelay[1].write (l);
    const float endL = tankDelay[1].read (tankLength[1]);

    float r = tankIn + decayGain * tankOutL;
    r = modAllpass (modAllpassR, r, e * std::cos (lfoPhase), decDiff1);
    tankDelay[2].write (r);
    dampR += dampMove * (tankDelay[2].read (tankLength[2]) - dampR);
    r = decayAllpass (decayAllpassR, dampR * decayGain, decDiff2);
    tankDelay[3].write (r);
    const float endR = tankDelay[3].read (tankLength[3]);

    // The test comes before the ends are stored as feedback. Clearing everything stops a
    // non-finite value from circulating in the rings, at the cost of the current tail.
    if (! std::isfinite (endL) || ! std::isfinite (endR))
    {
        reset();
        outL = outR = 0.0f;
        return;
    }
    const float lim = tb[PlateTune::lim];
    float softL, softR;
    // lim sets the level at which the curve bends: with lim at 0.6, an end value of 0.3 enters as
    // 0.5. This bounds both the cross-feed and the shimmer loop.
    PairTanh::run (endL / lim, endR / lim, softL, softR);
    tankOutL = lim * softL;
    tankOutR = lim * softR;

    // Left adds taps from the right half and subtracts taps from the left, and right does the
    // reverse, so the two outputs differ although the input is mono.
    float left = tankDelay[2].read (outTap[0]) + tankDelay[2].read (outTap[1])
                 - decayAllpassR.ring.read (outTap[2]) + tankDelay[3].read (outTap[3])
                 - tankDelay[0].read (outTap[4]) - decayAllpassL.ring.read (outTap[5])
                 - tankDelay[1].read (outTap[6]);
    float right = tankDelay[0].read (outTap[7]) + tankDelay[0].read (outTap[8])
                  - decayAllpassL.ring.read (outTap[9]) + tankDelay[1].read (outTap[10])
                  - tankDelay[2].read (outTap[11]) - decayAllpassR.ring.read (outTap[12])
                  - tankDelay[3].read (outTap[13]);
    left *= 0.6f;
    right *= 0.6f;

    // Width 0 gives mono and 1 leaves the pair unchanged; left 1 and right 0 at width 0.5 become
    // 0.75 and 0.25.
    const float mid = 0.5f * (left + right), side = 0.5f * (left - right) * tb[PlateTune::width];
    left = mid + side;
    right = mid - side;

    if (tb[PlateTune::body] > 0.0f)
        for (int i = 0; i < 4; ++i)
        {
            left = (float) bodyL[i].process (left);
            right = (float) bodyR[i].process (right);
        }

    left = (float) dcBlockL.process (left) * tb[PlateTune::out];
    right = (float) dcBlockR.process (right) * tb[PlateTune::out];
    // The body and DC filters keep state of their own after the tank test, so the finished output
    // is tested as well.
    if (! std::isfinite (left) || ! std::isfinite (right))
    {
        reset();
        outL = outR = 0.0f;
        return;
    }
    outL = left;
    outR = right;
}

// Takes over the sounding state, filters and line lengths of another tank so that its tail
// continues here, while this object keeps its own table. deriveSteps runs last because it needs
// both the copied rate and the kept table. Its output taps fit the copied lines when both tables
// share the same size, as tune and violinTune do.
void PlateShim::copyAudioFrom (const PlateShim& other)
{
    if (&other == this)
        return;
    const PlateTune* keep = tuning;
    sampleRate = other.sampleRate;
    rateScale = other.rateScale;
    // Rings of equal size copy in place (no allocation); others take the source's size.
    preDelay = other.preDelay;
    for (int i = 0; i < 4; ++i)
    {
        tankDelay[i] = other.tankDelay[i];
        inputAllpass[i] = other.inputAllpass[i];
        tankLength[i] = other.tankLength[i];
        bodyL[i] = other.bodyL[i];
        bodyR[i] = other.bodyR[i];
    }
    modAllpassL = other.modAllpassL;
    modAllpassR = other.modAllpassR;
    decayAllpassL = other.decayAllpassL;
    decayAllpassR = other.decayAllpassR;
    bandState = other.bandState;
    dampL = other.dampL;
    dampR = other.dampR;
    lfoPhase = other.lfoPhase;
    tankOutL = other.tankOutL;
    tankOutR = other.tankOutR;
    decayGain = other.decayGain;
    octave.copyAudioFrom (other.octave);
    shimHp1 = other.shimHp1;
    shimHp2 = other.shimHp2;
    shimLp1 = other.shimLp1;
    shimLp2 = other.shimLp2;
    dcBlockL = other.dcBlockL;
    dcBlockR = other.dcBlockR;
    vibDelay = other.vibDelay;
    vibPhase1 = other.vibPhase1;
    vibPhase2 = other.vibPhase2;
    vibPhase3 = other.vibPhase3;
    envFast = other.envFast;
    envSlow = other.envSlow;
    tuning = keep;
    deriveSteps();
}

} // namespace vorn::dsp
