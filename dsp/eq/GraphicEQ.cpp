/*
 * Filters up to two channels in place through a low cut, the peaking bands in series and a high
 * cut, fading elements in and out by weights. Targets are only stored when set; process seeds the
 * settled state on its first call after a reset, then moves every gain and corner one smoothing
 * step per sample. With a design interval of 1 each moved value is designed at its own sample.
 * With longer intervals planGlides looks ahead over a sub-block, designs a few samples exactly,
 * and steer fills in the coefficients between them. Filter memories live apart from the
 * coefficients, so redesigning a section keeps its signal history.
 */
#include "GraphicEQ.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp
{

namespace
{
// Band shape: one Q for every band, wide enough that neighbouring octave bands overlap
// into a smooth curve.
constexpr double kBandQ = 1.3;

// The cuts are fourth-order Butterworth: two sections with the Butterworth pole qualities.
constexpr double kCutQ[2] = { 0.541, 1.307 };

// A low cut at or below this corner, or a high cut at or above the other, is out of the signal
// path: the controls' end stops mean "off".
constexpr float kLowCutOffHz = 20.5f;
constexpr float kHighCutOffHz = 19900.0f;

// A gliding gain this close to its target (dB), or a corner this close in proportion, lands on
// it, so a glide ends in finite time and the settled design is the exact target design.
constexpr float kGainSnapDb = 0.01f;
// Against a 1000 Hz target the corner lands once it is less than 2 Hz away, against a 100 Hz
// target once it is less than 0.2 Hz away.
constexpr float kCornerSnap = 0.002f;

// Transposed direct form II: z1 and z2 carry the sums due one and two samples later, so z1 must be
// updated from the old z2 before z2 is overwritten. The caller passes the states in, which lets
// two channels share one set of coefficients.
inline double runSection (const Biquad& co, double& z1, double& z2, double x) noexcept
{
    const double y = co.b0 * x + z1;
    z1 = co.b1 * x - co.a1 * y + z2;
    z2 = co.b2 * x - co.a2 * y;
    return y;
}

// Sets a section's states to its steady state for a constant input.
inline void primeSection (const Biquad& co, double& z1, double& z2, double x) noexcept
{
    // The output for a constant x is x times the gain at DC, (b0 + b1 + b2) / (1 + a1 + a2). A
    // denominator near zero has no usable steady state, so the output is then taken as 0.
    const double den = 1.0 + co.a1 + co.a2;
    const double y = std::abs (den) > 1e-12 ? (co.b0 + co.b1 + co.b2) * x / den : 0.0;
    // Solving the recursion for states that reproduce themselves gives these two values. For a
    // high-pass the numerator sum is 0, so y = 0 and z1 = -b0 x, and the next output b0 x + z1 is
    // 0 again: no thump.
    z1 = y - co.b0 * x;
    z2 = co.b2 * x - co.a2 * y;
}

// Has zero slope at both ends, so a linear weight turns into a fade without corners: 0 stays 0,
// 0.25 gives 0.15625, 0.5 gives 0.5 and 1 stays 1.
inline float smoothstep (float w) noexcept { return w * w * (3.0f - 2.0f * w); }

// Copies the five coefficients alone. Biquad also has state words of its own, which stay as they
// are in the destination.
inline void copyCoefficients (Biquad& to, const Biquad& from) noexcept
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

inline void lerpCoefficients (Biquad& to, const Biquad& a, const Biquad& b, double t) noexcept
{
    to.b0 = a.b0 + (b.b0 - a.b0) * t;
    to.b1 = a.b1 + (b.b1 - a.b1) * t;
    to.b2 = a.b2 + (b.b2 - a.b2) * t;
    to.a1 = a.a1 + (b.a1 - a.a1) * t;
    to.a2 = a.a2 + (b.a2 - a.a2) * t;
}
} // namespace

bool GraphicEQ::matchedRegime (bool band, int which, float value) const noexcept
{
    // Mirrors the designers' choice: a matched design from a 24th of the rate up, unless the
    // clamped corner reaches the matched design's ceiling (or a band is flat).
    const double f = band ? (double) bandHz[which] : (double) value;
    // Written as a negated comparison so that a NaN gain counts as flat too.
    if (band && ! (std::abs (value) > 1e-6f))
        return false;
    // At 48 kHz this holds from 2000 Hz up to just below 21600 Hz.
    return f >= sampleRate / 24.0 && std::min (f, 0.49 * sampleRate) < 0.45 * sampleRate;
}

// Writes the coefficients for sample j of the sub-block into the live sections. Relies on planOne
// having filled the glide, and on j rising from 0, because the exact path leaves the last design
// standing at samples without one.
void GraphicEQ::steer (const Glide& g, int j) const noexcept
{
    if (g.exact)
    {
        if (g.designed[j])
        {
            if (g.band)
                designBand (*g.target, g.which, g.value[j]);
            else
                designCutInto (g.target, g.which, g.value[j]);
        }
        return;
    }
    // Only an element coming in has x0 at 0 or later; otherwise x0 is -1, the sample before the
    // sub-block, and this branch is not reached.
    if (j <= g.x0)
    {
        for (int s = 0; s < g.sections; ++s)
            copyCoefficients (g.target[s], g.from[s]);
        return;
    }
    if (j >= g.x2)
    {
        // Past x2 the held design applies: the target's design after a landing, otherwise the same
        // as the end design.
        for (int s = 0; s < g.sections; ++s)
            copyCoefficients (g.target[s], j == g.x2 ? g.to[s] : g.hold[s]);
        return;
    }
    if (g.x1 == g.x0)
    {
        const double t = (double) (j - g.x0) / (double) (g.x2 - g.x0);
        for (int s = 0; s < g.sections; ++s)
            lerpCoefficients (g.target[s], g.from[s], g.to[s], t);
        return;
    }
    // Lagrange weights of the three designed samples.
    const double x = j;
    // The weights sum to 1 and reproduce each design at its own sample. With x0 = -1, x1 = 7, x2 =
    // 15, sample 3 gets 48/128 = 0.375, -48/-64 = 0.75 and -16/128 = -0.125.
    const double w0 = (x - g.x1) * (x - g.x2) * g.inv[0];
    const double w1 = (x - g.x0) * (x - g.x2) * g.inv[1];
    const double w2 = (x - g.x0) * (x - g.x1) * g.inv[2];
    for (int s = 0; s < g.sections; ++s)
    {
        Biquad& o = g.target[s];
        const Biquad &a = g.from[s], &b = g.mid[s], &c = g.to[s];
        o.b0 = w0 * a.b0 + w1 * b.b0 + w2 * c.b0;
        o.b1 = w0 * a.b1 + w1 * b.b1 + w2 * c.b1;
        o.b2 = w0 * a.b2 + w1 * b.b2 + w2 * c.b2;
        o.a1 = w0 * a.a1 + w1 * b.a1 + w2 * c.a1;
        o.a2 = w0 * a.a2 + w1 * b.a2 + w2 * c.a2;
    }
}

GraphicEQ::GraphicEQ() noexcept : grid (48000.0)
{
}

// The fit grid, the 10 ms fade step and the 15 ms smoothing all follow the rate, so a rate change
// must come through here. At 48 kHz a fade step is 1/480 and a gain covers about 0.14% of its
// remaining distance per sample.
void GraphicEQ::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    grid = Biquad::FitGrid (newRate);
    weightStep = (float) (1.0 / (0.01 * newRate));
    smoothing = (float) (1.0 - std::exp (-1.0 / (0.015 * newRate)));
    reset();
}

// Silences the filter memories and drops all weights, but keeps the targets. Clearing initialised
// makes the next process call jump to those targets instead of gliding from old values.
void GraphicEQ::reset() noexcept
{
    for (auto& channel : bandZ)
        for (auto& s : channel)
            s = {};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2; ++i)
            lowZ[c][i] = highZ[c][i] = {};
    for (int k = 0; k < kBands; ++k)
    {
        bandWeights[k] = 0.0f;
        bandActive[k] = false;
    }
    lowWeight = highWeight = 0.0f;
    lowCutActive = highCutActive = false;
    primeLow = primeHigh = false;
    initialised = false;
    lowCut = highCut = { -1.0f, 0.0 };
}

// A null array or a non-finite entry leaves the stored value in place. The logarithm is taken only
// when a corner really changes, so repeating the same targets every block stays cheap.
void GraphicEQ::setTargets (const float* gainsDb, float lowCutHz, float highCutHz, const float* hz) noexcept
{
    for (int k = 0; k < kBands; ++k)
    {
        if (gainsDb != nullptr && std::isfinite (gainsDb[k]))
            target[k] = gainsDb[k];
        if (hz != nullptr && std::isfinite (hz[k]))
            bandHz[k] = hz[k];
    }
    // Corners glide on a log scale: only positive finite corners mean anything.
    if (std::isfinite (lowCutHz) && lowCutHz > 0.0f && lowCutHz != lowCutTarget.hz)
        lowCutTarget = { lowCutHz, std::log ((double) lowCutHz) };
    if (std::isfinite (highCutHz) && highCutHz > 0.0f && highCutHz != highCutTarget.hz)
        highCutTarget = { highCutHz, std::log ((double) highCutHz) };
}

// The upper limit bounds the per-sample arrays that planGlides fills, and 1 selects a design at
// every sample.
void GraphicEQ::setDesignInterval (int samples) noexcept
{
    designInterval = std::clamp (samples, 1, kMaxDesignInterval);
}

void GraphicEQ::designBand (Biquad& s, int band, float gainDb) const noexcept
{
    s.peak (grid, bandHz[band], kBandQ, gainDb);
}

void GraphicEQ::designLowCut (Biquad* sections, float hz) const noexcept
{
    sections[0].highPass (grid, hz, kCutQ[0]);
    sections[1].highPass (grid, hz, kCutQ[1]);
}

void GraphicEQ::designHighCut (Biquad* sections, float hz) const noexcept
{
    sections[0].lowPass (grid, hz, kCutQ[0]);
    sections[1].lowPass (grid, hz, kCutQ[1]);
}

// One step of a one-pole glide. The snap matters beyond speed: it is what brings a gain to exactly
// 0, the value that switches a band off. From 0 to 6 dB at 48 kHz it lands after roughly 4600
// samples.
float GraphicEQ::nextGain (float cur, float tgt, bool instant) const noexcept
{
    float v = instant ? tgt : cur + (tgt - cur) * smoothing;
    if (std::abs (v - tgt) < kGainSnapDb)
        v = tgt;
    return v;
}

// A current corner that is not positive, such as the -1 left by reset, has no logarithm to glide
// from, so it jumps. Landing returns the target itself, making the equality test in moving()
// succeed.
GraphicEQ::Corner GraphicEQ::nextCorner (Corner cur, Corner tgt, bool instant) const noexcept
{
    // The glide runs on the log of the corner, kept beside it, so a step costs one exp.
    if (instant || ! (cur.hz > 0.0f))
        return tgt;
    const double ln = cur.ln + (tgt.ln - cur.ln) * (double) smoothing;
    const float v = (float) std::exp (ln);
    if (std::abs (v - tgt.hz) < kCornerSnap * tgt.hz)
        return tgt;
    return { v, ln };
}

// Exact comparisons work here because the glides snap onto their targets and the cut weights are
// clamped to exactly 0 or 1. Band weights are not included, so process checks them separately
// before it calls the EQ idle.
bool GraphicEQ::moving() const noexcept
{
    for (int k = 0; k < kBands; ++k)
        if (current[k] != target[k])
            return true;
    return lowCut.hz != lowCutTarget.hz || highCut.hz != highCutTarget.hz
        || lowWeight != (lowCutActive ? 1.0f : 0.0f) || highWeight != (highCutActive ? 1.0f : 0.0f);
}

void GraphicEQ::clearBandStates (int band) noexcept
{
    bandZ[0][band] = {};
    bandZ[1][band] = {};
}

void GraphicEQ::step (bool instant) noexcept
{
    stepImpl (instant, true);
}

// Advances every gain and corner by one sample and updates which elements are active. With design
// false the coefficients are left to steer, while activation, clearing and priming still happen
// here.
void GraphicEQ::stepImpl (bool instant, bool design) noexcept
{
    for (int k = 0; k < kBands; ++k)
    {
        const float v = nextGain (current[k], target[k], instant);
        if (v == current[k])
            continue;
        current[k] = v;
        if (v == 0.0f)
        {
            // The band fades out with its last design.
            bandActive[k] = false;
            continue;
        }
        // A returning band starts from empty memories and weight 0, even if its earlier fade-out
        // had not finished.
        if (! bandActive[k])
        {
            clearBandStates (k);
            bandWeights[k] = 0.0f;
        }
        bandActive[k] = true;
        if (design)
            designBand (bandCo[k], k, v);
    }

    const Corner loc = nextCorner (lowCut, lowCutTarget, instant);
    const float lo = loc.hz;
    if (lo != lowCut.hz)
    {
        lowCut = loc;
        lowCutActive = lo > kLowCutOffHz;
        if (lowCutActive)
        {
            // Priming is only for a cut that was fully out. One still fading out has live
            // memories, and overwriting them would make its output jump.
            if (! (lowWeight > 0.0f))
                primeLow = true;
            if (design)
                designLowCut (lowCo, lo);
        }
    }

    const Corner hic = nextCorner (highCut, highCutTarget, instant);
    const float hi = hic.hz;
    if (hi != highCut.hz)
    {
        highCut = hic;
        highCutActive = hi < kHighCutOffHz;
        if (highCutActive)
        {
            if (! (highWeight > 0.0f))
                primeHigh = true;
            if (design)
                designHighCut (highCo, hi);
        }
    }
}

void GraphicEQ::seed() noexcept
{
    // Every value differs from its target, so the instant step designs everything that plays.
    for (auto& g : current)
        g = 99.0f;
    lowCut = highCut = { -1.0f, 0.0 };
    stepImpl (true, true);
    // Active bands start at full weight, since a fresh start has nothing to fade from. An active
    // cut starts at weight 0 with its priming flag set and fades in.
    for (int k = 0; k < kBands; ++k)
        bandWeights[k] = bandActive[k] ? 1.0f : 0.0f;
    initialised = true;
}

// Turns one element's path into a glide for steer. Returns false when no sample needs a design, so
// the caller reuses the slot. It must run before the sub-block is processed, because the live
// sections still hold the design that the glide starts from.
bool GraphicEQ::planOne (const Path& path, Glide& g, Biquad* sections, int count,
                         void (GraphicEQ::*design) (Biquad*, int, float) const noexcept, int which) const noexcept
{
    if (path.first < 0)
        return false;

    g.target = sections;
    g.sections = count;
    g.band = design == &GraphicEQ::designBandInto;
    g.which = which;

    // An element coming in has no earlier design to continue, so its first value sets the regime.
    // If a later designed sample falls in the other regime, the whole glide is designed exactly,
    // as blending coefficients across two design methods would not follow either.
    const bool startRegime = matchedRegime (g.band, which, path.activated ? path.value[path.first] : path.start);
    g.exact = false;
    for (int j = path.first; j <= path.last; ++j)
        if (path.designed[j] && matchedRegime (g.band, which, path.value[j]) != startRegime)
            g.exact = true;
    if (g.exact)
    {
        std::copy (std::begin (path.value), std::end (path.value), std::begin (g.value));
        std::copy (std::begin (path.designed), std::end (path.designed), std::begin (g.designed));
        return true;
    }

    // Start: the design in force, or, for an element coming in, the one it comes in with.
    if (path.activated)
    {
        g.x0 = path.first;
        (this->*design) (g.from, which, path.value[path.first]);
    }
    else
    {
        g.x0 = -1;
        for (int s = 0; s < count; ++s)
            g.from[s] = sections[s];
    }

    // End: the strict path holds each design until the next; the snap onto the target is a
    // step of its own, taken at its sample.
    g.x2 = path.landed ? path.last - 1 : path.last;
    if (g.x2 < g.x0)
        g.x2 = g.x0;
    if (g.x2 > g.x0)
        (this->*design) (g.to, which, path.value[g.x2]);
    else
        for (int s = 0; s < count; ++s)
            g.to[s] = g.from[s];

    // From x0 = -1 and x2 = 15 the midpoint is 7. At least two steps are needed for a midpoint
    // distinct from both ends, which also keeps the reciprocals below finite.
    g.x1 = (g.x0 + g.x2) / 2;
    if (g.x2 - g.x0 >= 2 && g.x1 > g.x0)
    {
        (this->*design) (g.mid, which, path.value[g.x1]);
        const double x0 = g.x0, x1 = g.x1, x2 = g.x2;
        g.inv[0] = 1.0 / ((x0 - x1) * (x0 - x2));
        g.inv[1] = 1.0 / ((x1 - x0) * (x1 - x2));
        g.inv[2] = 1.0 / ((x2 - x0) * (x2 - x1));
    }
    else
    {
        g.x1 = g.x0;  // too short for a midpoint: a straight line
    }

    if (path.landed)
        (this->*design) (g.hold, which, path.value[path.last]);
    else
        for (int s = 0; s < count; ++s)
            g.hold[s] = g.to[s];
    return true;
}

// Only simulates: the stored values and active flags are untouched and stepImpl repeats the same
// steps afterwards. Any change to the activation or stopping rules there has to be mirrored here,
// or coefficients and values drift apart. At most one glide per band and two for the cuts are
// written.
int GraphicEQ::planGlides (int len, Glide* glides) noexcept
{
    // Follows each value through the sub-block with the same recursion the per-sample step
    // uses, and designs exactly at the samples the glide is steered through.
    int count = 0;
    Path path;

    for (int k = 0; k < kBands; ++k)
    {
        path = {};
        float v = current[k];
        path.start = v;
        bool active = bandActive[k];
        for (int j = 0; j < len; ++j)
        {
            const float nv = nextGain (v, target[k], false);
            // The target is fixed during the sub-block, so a value that stops moving stays put for
            // the rest of it.
            if (nv == v)
                break;
            v = nv;
            path.value[j] = nv;
            if (nv == 0.0f)
            {
                // No design is made at zero gain; path.last stays at the last audible value, whose
                // design carries the fade-out.
                active = false;
                continue;
            }
            if (! active && path.first < 0)
                path.activated = true;
            if (path.first < 0)
                path.first = j;
            active = true;
            path.last = j;
            path.designed[j] = true;
            // Overwritten at each designed sample, so it ends up describing the last one. A first
            // sample of the sub-block that reaches the target needs no separate snap, as it is the
            // end design itself.
            path.landed = nv == target[k] && j > 0 && path.value[j - 1] != 0.0f;
        }
        if (planOne (path, glides[count], &bandCo[k], 1, &GraphicEQ::designBandInto, k))
            ++count;
    }

    for (int high = 0; high < 2; ++high)
    {
        path = {};
        Corner v = high != 0 ? highCut : lowCut;
        path.start = v.hz;
        const Corner target = high != 0 ? highCutTarget : lowCutTarget;
        const float tgt = target.hz;
        bool active = high != 0 ? highCutActive : lowCutActive;
        for (int j = 0; j < len; ++j)
        {
            const Corner next = nextCorner (v, target, false);
            const float nv = next.hz;
            if (nv == v.hz)
                break;
            const bool on = high != 0 ? nv < kHighCutOffHz : nv > kLowCutOffHz;
            const bool wasOn = active;
            v = next;
            path.value[j] = nv;
            active = on;
            // Past its end stop a cut fades out on its last design, so this sample records none.
            if (! on)
                continue;
            if (! wasOn && path.first < 0)
                path.activated = true;
            if (path.first < 0)
                path.first = j;
            path.last = j;
            path.designed[j] = true;
            path.landed = nv == tgt && wasOn;
        }
        if (planOne (path, glides[count], high != 0 ? highCo : lowCo, 2, &GraphicEQ::designCutInto, high))
            ++count;
    }
    return count;
}

void GraphicEQ::process (float* const* ch, int nch, int n) noexcept
{
    if (! initialised)
        seed();

    const int nc = std::min (nch, 2);
    if (nc <= 0 || n <= 0)
        return;

    const float st = weightStep;
    Glide glides[kBands + 2];

    // The inner loop advances i. With 100 samples left and an interval of 16 this makes six full
    // sub-blocks and one of 4.
    for (int i = 0; i < n;)
    {
        // A settled EQ with nothing in the path leaves the rest of the block untouched.
        if (! moving())
        {
            bool idle = ! (lowWeight > 0.0f) && ! lowCutActive && ! (highWeight > 0.0f) && ! highCutActive;
            for (int k = 0; k < kBands && idle; ++k)
                idle = ! bandActive[k] && ! (bandWeights[k] > 0.0f);
            if (idle)
                return;
        }

        const int len = std::min (designInterval, n - i);
        const bool strict = designInterval == 1;
        // Planned before the first step of the sub-block, while the stored values and live
        // coefficients still belong to the previous sample.
        const int glideCount = (! strict && moving()) ? planGlides (len, glides) : 0;

        for (int j = 0; j < len; ++j, ++i)
        {
            // The step comes first since it decides activation and priming; steer then sets this
            // sample's coefficients, which the priming and filtering below both use.
            if (moving())
                stepImpl (false, strict);

            for (int e = 0; e < glideCount; ++e)
                steer (glides[e], j);

            // Weights for this sample: every channel starts from the stored ones.
            const bool runLow = lowWeight > 0.0f || lowCutActive;
            // The clamp ends the fade on exactly 0 or 1. At 48 kHz the full way takes about 480
            // samples.
            const float wLow = runLow ? std::clamp (lowCutActive ? lowWeight + st : lowWeight - st, 0.0f, 1.0f) : 0.0f;
            const bool runHigh = highWeight > 0.0f || highCutActive;
            const float wHigh = runHigh ? std::clamp (highCutActive ? highWeight + st : highWeight - st, 0.0f, 1.0f) : 0.0f;

            float wBand[kBands];
            bool runBand[kBands];
            for (int k = 0; k < kBands; ++k)
            {
                float b = bandWeights[k];
                if (bandActive[k])
                {
                    b += st;
                    // Rounding in the repeated additions could leave the weight a hair below 1;
                    // snapping lets the equality test in the band loop choose the filter output
                    // without a blend.
                    if (b >= 1.0f || b > 0.999f)
                        b = 1.0f;
                    runBand[k] = true;
                }
                else if (! (b > 0.0f))
                {
                    runBand[k] = false;
                }
                else
                {
                    b -= st;
                    if (b <= 0.0f || b < 0.001f)
                        b = 0.0f;
                    // The sample whose weight reaches 0 already bypasses the band, which equals a
                    // blend at weight 0.
                    runBand[k] = b > 0.0f;
                }
                wBand[k] = b;
            }

            for (int c = 0; c < nc; ++c)
            {
                float x = ch[c][i];

                if (primeLow)
                {
                    primeSection (lowCo[0], lowZ[c][0].z1, lowZ[c][0].z2, x);
                    primeSection (lowCo[1], lowZ[c][1].z1, lowZ[c][1].z2, 0.0);  // a high-pass passes nothing at DC
                }
                if (primeHigh)
                {
                    // The second section is primed with x as well, because a low-pass passes a
                    // constant on to it.
                    primeSection (highCo[0], highZ[c][0].z1, highZ[c][0].z2, x);
                    primeSection (highCo[1], highZ[c][1].z1, highZ[c][1].z2, x);
                }

                if (runLow)
                {
                    const float y1 = (float) runSection (lowCo[0], lowZ[c][0].z1, lowZ[c][0].z2, x);
                    const double y = runSection (lowCo[1], lowZ[c][1].z1, lowZ[c][1].z2, y1);
                    // Blends from the unfiltered to the filtered signal, so an element at weight 0
                    // changes nothing and joins without a step.
                    x = (float) (x + smoothstep (wLow) * (y - x));
                }

                for (int k = 0; k < kBands; ++k)
                {
                    if (! runBand[k])
                        continue;
                    const double y = runSection (bandCo[k], bandZ[c][k].z1, bandZ[c][k].z2, x);
                    x = wBand[k] == 1.0f ? (float) y : (float) (x + smoothstep (wBand[k]) * (y - x));
                }

                if (runHigh)
                {
                    const float y1 = (float) runSection (highCo[0], highZ[c][0].z1, highZ[c][0].z2, x);
                    const double y = runSection (highCo[1], highZ[c][1].z1, highZ[c][1].z2, y1);
                    x = (float) (x + smoothstep (wHigh) * (y - x));
                }

                ch[c][i] = x;
            }

            // Stored only after both channels have run, so they share the same weight at each
            // sample.
            if (runLow)
                lowWeight = wLow;
            if (runHigh)
                highWeight = wHigh;
            for (int k = 0; k < kBands; ++k)
            {
                bandWeights[k] = wBand[k];
                // Once faded out the band stops running, and its stale memories must not sound
                // when it returns.
                if (! (wBand[k] > 0.0f) && ! bandActive[k])
                    clearBandStates (k);
            }
            // Cleared after the channel loop, so every processed channel is primed once, from its
            // own sample.
            primeLow = primeHigh = false;
        }
    }
}

} // namespace vorn::dsp
