#include "Plasma.h"
#include "dsp/core/MathConstants.h"
#include "dsp/core/PairExp.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{

// Butterworth cascades as Q lists.
constexpr double kQ2 = 0.707;
constexpr double kQ4[2] = { 0.5412, 1.3066 };
constexpr double kQ8[4] = { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };

// Audio EQ Cookbook low-pass, always the bilinear form: these filters are fixed designs whose
// corners stay far from the top of their band.
void cookbookLowPass (Biquad& s, double rate, double f, double q) noexcept
{
    const double w = kTwoPi * f / rate;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    s.b0 = (1.0 - cw) / 2.0 / a0;
    s.b1 = (1.0 - cw) / a0;
    s.b2 = s.b0;
    s.a1 = -2.0 * cw / a0;
    s.a2 = (1.0 - alpha) / a0;
}

// Cookbook band-pass with a 0 dB peak.
void cookbookBandPass (Biquad& s, double rate, double f, double q) noexcept
{
    const double w = kTwoPi * f / rate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    s.b0 = alpha / a0;
    s.b1 = 0.0;
    s.b2 = -alpha / a0;
    s.a1 = -2.0 * std::cos (w) / a0;
    s.a2 = (1.0 - alpha) / a0;
}

inline double onePoleCoef (double f, double rate) noexcept
{
    return std::exp (-kTwoPi * f / rate);
}

inline double timeCoef (double seconds, double rate) noexcept
{
    return std::exp (-1.0 / (seconds * rate));
}

// y = c y + (1 - c) x; returns the low-pass output.
inline double lp (double x, double c, double& s) noexcept
{
    s = c * s + (1.0 - c) * x;
    return s;
}

inline double hp (double x, double c, double& s) noexcept
{
    return x - lp (x, c, s);
}

// ln cosh(x) - ln cosh(y), from ln cosh(v) = |v| + log1p(e^(-2|v|)) - ln 2: the two log1p
// terms are taken as one logarithm of their ratio, which never overflows and halves the
// logarithms the anti-aliased stages need. Above |v| = 20, e^(-2|v|) is below half an ulp of 1
// and 1 + e^(-2|v|) is exactly 1. The stages run in series, each on the one before, so what
// depends on the previous input only (its exponential, the reciprocal of 1 + it, the step's
// reciprocal) is taken beside the chain, and the chain itself has one exponential, one
// logarithm and no division per stage. `perY` is 1 / (1 + e^(-2|y|)).
inline double lnCoshDiff (double x, double y, double perY) noexcept
{
    const double a = std::abs (x), b = std::abs (y);
    double ea, unused;
    PairExp::run (-2.0 * a, 0.0, ea, unused);
    return (a - b) + std::log ((1.0 + ea) * perY);
}

// Biased stage tanh(u + b) - tanh(b) with first-order antiderivative anti-aliasing; only the
// previous input is kept, so both ends of the difference use the present bias. The three
// exponentials of the anti-aliased form are the previous end's and the bias's as one pair,
// then the present end's.
inline double biasedStage (double u, double& prev, double b) noexcept
{
    double y;
    if (std::abs (u - prev) > 1e-5)
    {
        // F(u) = ln cosh(u + b) - u tanh(b)
        const double x1 = prev + b;
        double e1, eb;
        PairExp::run (-2.0 * std::abs (x1), -2.0 * std::abs (b), e1, eb);
        const double du = u - prev, perStep = 1.0 / du;
        const double tb = std::copysign ((1.0 - eb) / (1.0 + eb), b);
        y = (lnCoshDiff (u + b, x1, 1.0 / (1.0 + e1)) - du * tb) * perStep;
    }
    else
        y = std::tanh (0.5 * (u + prev) + b) - std::tanh (b);
    prev = u;
    return y;
}

// Dead zone u - w tanh(u / w), anti-aliased the same way; a width below 1e-7 passes through.
inline double deadZone (double u, double& prev, double w) noexcept
{
    if (w < 1e-7)
    {
        prev = u;
        return u;
    }
    double y;
    if (std::abs (u - prev) > 1e-7)
    {
        // G(u) = u^2 / 2 - w^2 ln cosh(u / w)
        const double perWidth = 1.0 / w, perStep = 1.0 / (u - prev);
        const double y1 = prev * perWidth;
        double e1, unused;
        PairExp::run (-2.0 * std::abs (y1), 0.0, e1, unused);
        y = (0.5 * (u * u - prev * prev) - w * w * lnCoshDiff (u * perWidth, y1, 1.0 / (1.0 + e1))) * perStep;
    }
    else
    {
        const double m = 0.5 * (u + prev);
        y = m - w * std::tanh (m / w);
    }
    prev = u;
    return y;
}

inline void charge (double& C, double driver, double rise, double decay) noexcept
{
    if (C < driver)
        C += (driver - C) * rise;
    else
        C *= decay;
}

inline double clamp01 (double v) noexcept
{
    return std::clamp (v, 0.0, 1.0);
}
} // namespace

Plasma::OutputLaw Plasma::outputLaw (bool firstVoicing) noexcept
{
    return firstVoicing ? OutputLaw { 5.0, 0.066 } : OutputLaw { 9.0, 0.0901 };
}

double Plasma::toneCornerHz (double t) noexcept
{
    return 700.0 * std::pow (10.0, t);
}

double Plasma::bassAmount (bool firstVoicing) const noexcept
{
    const auto& c = firstVoicing ? first.c : current.c;
    return c.F < 0.0 ? -1.0 : c.B;
}

double Plasma::smoothedFuzz (bool firstVoicing) const noexcept
{
    return firstVoicing ? first.c.F : current.c.F;
}

void Plasma::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    const double os = 4.0 * fs;
    interpCorner = std::min (20000.0, 0.4 * fs);
    const double decimCorner = std::min (18000.0, 0.36 * fs);

    for (Common* c : { &first.c, &current.c })
    {
        for (int i = 0; i < 4; ++i)
        {
            cookbookLowPass (c->interp[i], os, interpCorner, kQ8[i]);
            cookbookLowPass (c->decim8[i], os, decimCorner, kQ8[i]);
        }
        cookbookLowPass (c->decim2, os, 4500.0, kQ2);
        for (int i = 0; i < 2; ++i)
        {
            cookbookLowPass (c->bass[i], fs, 110.0, kQ4[i]);
            cookbookLowPass (c->top4[i], fs, 6000.0, kQ4[i]);
        }
        cookbookLowPass (c->top2, fs, std::min (9000.0, 0.4 * fs), kQ2);
    }
    for (auto& b : current.band)
        cookbookBandPass (b, os, 1800.0, 2.0);

    c60 = onePoleCoef (60.0, os);
    c90 = onePoleCoef (90.0, os);
    c120 = onePoleCoef (120.0, os);
    c180 = onePoleCoef (180.0, os);
    c2500 = onePoleCoef (2500.0, os);
    c4500 = onePoleCoef (4500.0, os);
    c5000 = onePoleCoef (5000.0, os);
    c6000 = onePoleCoef (6000.0, os);
    c12 = onePoleCoef (12.0, fs);
    smoothStep = 1.0 - timeCoef (0.025, fs);

    eFirstUp = timeCoef (0.004, os);
    eFirstDown = timeCoef (0.09, os);
    e006 = timeCoef (0.006, os);
    e120 = timeCoef (0.12, os);
    e002 = timeCoef (0.002, os);
    e060 = timeCoef (0.06, os);
    e003 = timeCoef (0.003, os);
    e150 = timeCoef (0.15, os);
    e350 = timeCoef (0.35, os);
    e080 = timeCoef (0.08, os);
    e090 = timeCoef (0.09, os);
    e260 = timeCoef (0.26, os);
    rise0015 = 1.0 - timeCoef (0.0015, os);
    rise004 = 1.0 - timeCoef (0.004, os);
    rise01 = 1.0 - timeCoef (0.01, os);
    rise25 = 1.0 - timeCoef (2.5, os);
    c4Hz = onePoleCoef (4.0, os);
    peakDecay = timeCoef (1.5, fs);
    wob1 = kTwoPi * 0.11 / fs;
    wob2 = kTwoPi * 0.29 / fs;
    wobCos1 = std::cos (wob1);
    wobSin1 = std::sin (wob1);
    wobCos2 = std::cos (wob2);
    wobSin2 = std::sin (wob2);

    reset();
}

void Plasma::clear (Common& c) const noexcept
{
    for (auto& s : c.interp) s.reset();
    for (auto& s : c.decim8) s.reset();
    for (auto& s : c.bass) s.reset();
    for (auto& s : c.top4) s.reset();
    c.decim2.reset();
    c.top2.reset();
    c.hp90 = c.lp2500 = c.lp6000 = c.hp120 = c.lp5000 = c.hp180 = c.lp4500 = c.hp60 = 0.0;
    c.tone = c.dc = 0.0;
    c.dzPrev = c.s1Prev = c.s2Prev = c.s3Prev = 0.0;
    c.F = -1.0;
    c.T = c.L = c.St = c.B = 0.0;
    c.lastT = -1.0;
    c.lastL = c.lastSt = -1.0;
}

void Plasma::reset() noexcept
{
    clear (first.c);
    first.E = 0.0;

    clear (current.c);
    for (auto& b : current.band)
        b.reset();
    current.C1 = current.C2 = current.C3 = current.E3 = current.Ed = current.Eslow = current.M = 0.0;
    current.gA = current.gB = 1.0;
    current.R = current.Ev = current.Ew = 0.0;
    current.vPrev = current.o2Prev = current.pPrev = current.o3Prev = 0.0;
    current.Ein = current.Pk = current.Sw = 0.0;
    current.phase1 = 0.0;
    current.phase2 = 1.0;
}

void Plasma::smooth (Common& c, float fuzz, float tone, float level, float starve, bool bass) const noexcept
{
    const double b = bass ? 1.0 : 0.0;
    if (c.F < 0.0)
    {
        c.F = fuzz;
        c.T = tone;
        c.L = level;
        c.St = starve;
        c.B = b;
        return;
    }
    c.F += (fuzz - c.F) * smoothStep;
    c.T += (tone - c.T) * smoothStep;
    c.L += (level - c.L) * smoothStep;
    c.St += (starve - c.St) * smoothStep;
    c.B += (b - c.B) * smoothStep;
}

double Plasma::interpolate (Common& c, double in) const noexcept
{
    for (auto& s : c.interp)
        in = s.process (in);
    return in;
}

double Plasma::decimate (Common& c, double in) const noexcept
{
    in = c.decim2.process (in);
    for (auto& s : c.decim8)
        in = s.process (in);
    return in;
}

double Plasma::output (Common& c, double D, double dry, const OutputLaw& law) const noexcept
{
    if (c.T != c.lastT)
    {
        c.toneCoef = std::exp (-kTwoPi * toneCornerHz (c.T) / fs);
        c.lastT = c.T;
    }
    double t = lp (D, c.toneCoef, c.tone);
    t = c.top4[0].process (t);
    t = c.top4[1].process (t);
    t = c.top2.process (t);
    const double y = hp (t, c12, c.dc);
    const double bass = c.bass[1].process (c.bass[0].process (dry));

    if (c.L != c.lastL || c.St != c.lastSt)
    {
        c.lastGain = std::pow (10.0, (30.0 * c.L - 22.0 + law.k * c.St) / 20.0) * law.m;
        c.lastL = c.L;
        c.lastSt = c.St;
    }
    return (y + 2.0 * c.B * bass) * c.lastGain;
}

void Plasma::process (float* x, int n, float fuzz, float tone, float level, float starve, bool bass,
                      bool firstVoicing) noexcept
{
    if (firstVoicing)
        runFirst (x, n, fuzz, tone, level, starve, bass);
    else
        runCurrent (x, n, fuzz, tone, level, starve, bass);
}

void Plasma::runFirst (float* x, int n, float fuzz, float tone, float level, float starve, bool bass) noexcept
{
    auto& c = first.c;
    const OutputLaw law = outputLaw (true);
    double lastF = -2.0, G1 = 1.0, G2 = 1.0;

    for (int i = 0; i < n; ++i)
    {
        smooth (c, fuzz, tone, level, starve, bass);
        const double F = std::max (c.F, 0.0), St = c.St;
        if (F != lastF)
        {
            G1 = std::pow (10.0, (30.0 * std::pow (F, 1.2) + 6.0) / 20.0);
            G2 = std::pow (10.0, (6.0 * F + 16.0) / 20.0);
            lastF = F;
        }
        const double b1 = 0.9 * St + 0.3, b2 = 0.55 * St + 0.22, b3 = 0.4 * St + 0.35;
        const double w = 0.045 * St * St;

        const double dry = x[i];
        double D = 0.0;
        for (int sub = 0; sub < 4; ++sub)
        {
            double u = interpolate (c, sub == 0 ? 4.0 * dry : 0.0);
            const double h = hp (u, c90, c.hp90);
            u = 0.6 * h + 0.4 * lp (h, c2500, c.lp2500);
            u = lp (u, c6000, c.lp6000);

            const double dz = deadZone (u, c.dzPrev, w);
            const double sag = 1.0 + 2.2 * St * first.E;   // 1 / s
            const double o1 = biasedStage (1.5848932 * dz * sag, c.s1Prev, b1) / sag;
            const double o2 = biasedStage (G1 * lp (hp (o1, c120, c.hp120), c5000, c.lp5000), c.s2Prev, b2);
            const double o3 = biasedStage (G2 * lp (hp (o2, c180, c.hp180), c4500, c.lp4500), c.s3Prev, b3);

            const double a = std::abs (o3);
            const double e = first.E < a ? eFirstUp : eFirstDown;
            first.E = e * first.E + (1.0 - e) * a;

            D = decimate (c, hp (o3, c60, c.hp60));
        }
        x[i] = (float) output (c, D, dry, law);
    }
}

void Plasma::runCurrent (float* x, int n, float fuzz, float tone, float level, float starve, bool bass) noexcept
{
    auto& st = current;
    auto& c = st.c;
    const OutputLaw law = outputLaw (false);
    double lastF = -2.0, G1 = 1.0;
    // The wobbles turn by a fixed angle a sample: their sines follow by one rotation each,
    // taken afresh from the phases at every call so that no rounding builds up.
    double sin1 = std::sin (st.phase1), cos1 = std::cos (st.phase1);
    double sin2 = std::sin (st.phase2), cos2 = std::cos (st.phase2);

    for (int i = 0; i < n; ++i)
    {
        smooth (c, fuzz, tone, level, starve, bass);
        const double F = std::max (c.F, 0.0), St = c.St;
        if (F != lastF)
        {
            G1 = std::pow (10.0, (26.0 * std::pow (F, 1.1) + 2.0) / 20.0);
            lastF = F;
        }

        // Two slow, unrelated wobbles of the operating point, plus a drift with the playing.
        st.phase1 += wob1;
        if (st.phase1 > kTwoPi)
            st.phase1 -= kTwoPi;
        st.phase2 += wob2;
        if (st.phase2 > kTwoPi)
            st.phase2 -= kTwoPi;
        const double turned1 = sin1 * wobCos1 + cos1 * wobSin1;
        cos1 = cos1 * wobCos1 - sin1 * wobSin1;
        sin1 = turned1;
        const double turned2 = sin2 * wobCos2 + cos2 * wobSin2;
        cos2 = cos2 * wobCos2 - sin2 * wobSin2;
        sin2 = turned2;
        const double wob = 0.02 * (sin1 + 0.6 * sin2) + 0.1 * st.Eslow;

        const double dry = x[i];
        const double ax = std::abs (dry);
        const double eIn = st.Ein < ax ? e003 : e150;
        st.Ein = eIn * st.Ein + (1.0 - eIn) * ax;
        const double pkPrev = st.Pk;
        st.Pk = ax > st.Pk ? ax : st.Pk * peakDecay;

        const double bias1 = 0.85 * St + 0.4 + wob, bias2 = 0.55 * St + 0.25 + wob, bias3 = 0.4 * St + 0.35;
        const double k1 = 0.4 * St + 0.25, k2 = 0.4 * St + 0.3, k3 = 0.3 * St + 0.2;
        const double K = e090 + St * (e260 - e090);
        const double z = 0.045 * St * St + 2.0047489 * pkPrev * (0.08 * St + 0.022);
        const double z2 = 0.0015 * St;
        const double swellTarget = std::min (1.0, 20.047489 * st.Ein);
        const double ghostAmount = (0.65 * F + 0.35) * 0.5 * st.Sw;
        const double q = 2.2 * St + 0.45;

        double D = 0.0;
        for (int sub = 0; sub < 4; ++sub)
        {
            double u = interpolate (c, sub == 0 ? 4.0 * dry : 0.0);
            const double h = hp (u, c90, c.hp90);
            const double r = 0.22 * std::min (st.Ed, 1.0) + 0.15;
            u = (1.0 - r) * h + r * lp (h, c2500, c.lp2500);
            u = lp (u, c6000, c.lp6000);

            const double dz = deadZone (u, c.dzPrev, (1.0 + 1.5 * st.C1) * z + z2 * st.C2);
            // The sag factor s = 1 / (1 + q E3): each stage's input is divided by it and its
            // output multiplied, so the stages clip earlier as the output swells.
            const double sag = 1.0 + q * st.E3;   // 1 / s
            const double s = 1.0 / sag;
            const double d = 5.0118723 * dz;
            const double o1 = s * biasedStage (d * sag, c.s1Prev, bias1 - k1 * st.C1);

            const double o1f = lp (hp (o1, c120, c.hp120), c5000, c.lp5000);
            double ghost = std::min (ghostAmount / std::max (7.9432823 * st.gA * G1 * st.gB, 1.0), 0.5) * st.R;
            st.Ev += (std::abs (o1f) - st.Ev) * rise004;
            st.Ew += (std::abs (ghost) - st.Ew) * rise004;
            if (0.3 * st.Ev < st.Ew)
                ghost *= 0.3 * st.Ev / st.Ew;
            const double v = 7.9432823 * (o1f + ghost);

            // The stage gains' slopes divide by the input step, known before the stage runs:
            // its reciprocal is taken beside the stage rather than after it.
            const double dv = v - st.vPrev, perDv = 1.0 / dv;
            const double o2 = s * biasedStage (v * sag, c.s2Prev, bias2 - k2 * st.C2 + 1.2 * st.M);
            if (std::abs (dv) > 1e-6)
                st.gA += (clamp01 ((o2 - st.o2Prev) * perDv) - st.gA) * rise01;
            st.vPrev = v;
            st.o2Prev = o2;

            charge (st.C1, std::max (d + bias1 - 0.3, 0.0), rise0015, K);

            const double p = G1 * lp (hp (o2, c180, c.hp180), c4500, c.lp4500);
            const double dp = p - st.pPrev, perDp = 1.0 / dp;
            const double o3 = s * biasedStage (p * sag, c.s3Prev, bias3 - k3 * st.C3);
            if (std::abs (dp) > 1e-6)
                st.gB += (clamp01 ((o3 - st.o3Prev) * perDp) - st.gB) * rise01;
            st.pPrev = p;
            st.o3Prev = o3;

            charge (st.C2, std::max (v + bias2 - 0.5, 0.0), rise0015, K);
            const double ad = std::abs (d);
            const double eD = ad > st.Ed ? e002 : e060;
            st.Ed = eD * st.Ed + (1.0 - eD) * ad;
            charge (st.C3, std::max (p + bias3 - 0.6, 0.0), rise0015, K);

            const double a3 = std::abs (o3);
            const double e3 = st.E3 < a3 ? e006 : e120;
            st.E3 = e3 * st.E3 + (1.0 - e3) * a3;

            st.R = st.band[1].process (st.band[0].process (o3));
            st.Eslow += (a3 - st.Eslow) * rise25;
            st.M = c4Hz * st.M + (1.0 - c4Hz) * o3;

            D = decimate (c, hp (o3, c60, c.hp60));
        }

        const double eSw = st.Sw < swellTarget ? e350 : e080;
        st.Sw = eSw * st.Sw + (1.0 - eSw) * swellTarget;

        x[i] = (float) output (c, D, dry, law);
    }
}

} // namespace vorn::dsp
