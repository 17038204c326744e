#include "Pulsar.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp
{

namespace
{
constexpr int kGrid = 16;             // samples between redesign checks and compensation steps
constexpr double kMidHz = 720.0;
constexpr double kDcHz = 15.0;
constexpr double kPrepTightHz = 180.0;

// One pass of the oversampling cascade, five transposed-direct-form-II sections; z holds
// (z1, z2) pairs. Sections 2 to 5 have b0 = b2 = 1 exactly, so their multiplies by one are
// left out (the result is the same to the bit), which shortens the chain each sample waits on.
inline double runCascade (const Pulsar::OversamplingSection (&s)[5], double* z, double x) noexcept
{
    {
        const auto& c = s[0];
        const double y = c.b0 * x + z[0];
        z[0] = c.b1 * x - c.a1 * y + z[1];
        z[1] = c.b2 * x - c.a2 * y;
        x = y;
    }
    for (int i = 1; i < 5; ++i)
    {
        const auto& c = s[i];
        double* st = z + 2 * i;
        const double y = x + st[0];
        st[0] = c.b1 * x - c.a1 * y + st[1];
        st[1] = x - c.a2 * y;
        x = y;
    }
    return x;
}

// ln cosh(u + Q) - u tanh(Q), the antiderivative of the biased shaper, written so that it
// never overflows for large |u + Q|. ln(1 + e) stands for log1p(e): for e in (0, 1] the two
// differ by less than 1e-16, far below what the difference quotient resolves, and it is
// several times cheaper.
inline double shaperAd (double u, double Q, double S) noexcept
{
    const double a = std::abs (u + Q);
    return std::log (1.0 + std::exp (-2.0 * a)) + a - kLn2 - u * S;
}

double interp (const float (&table)[11], double d) noexcept
{
    const double t = std::min (10.0 * d, 10.0);
    const int i = std::min ((int) t, 9);
    return table[i] + (table[i + 1] - table[i]) * (t - i);
}
} // namespace

const float Pulsar::driveRiseDb[11] = { 0.0f, 0.92f, 2.8f, 5.35f, 8.37f, 11.61f, 14.74f, 17.49f, 19.75f, 21.57f, 22.96f };
const float Pulsar::driveExtraDb[11] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.7f, 1.4f, 2.3f, 3.3f, 4.2f, 5.0f };

const Pulsar::OversamplingSection (&Pulsar::oversamplingFilter())[5]
{
    static const OversamplingSection sections[5] = {
        { 0.0019567055228617487, 0.0036885216672854415, 0.0019567055228617495, -1.067547108432855, 0.3237895185693621 },
        { 1.0, 1.2476044007922746, 1.0, -0.8722731891095545, 0.47336207375510486 },
        { 1.0, 0.6621750109852143, 1.0, -0.6337565340384033, 0.6641176788097712 },
        { 1.0, 0.3281898295178928, 1.0, -0.462304682127758, 0.8226466102443539 },
        { 1.0, 0.18682892380056368, 1.0, -0.3854756475195053, 0.9444166421582163 },
    };
    return sections;
}

float Pulsar::compensationGain (float d, bool on) noexcept
{
    if (! on || ! (d > 0.0f))
        return 1.0f;
    const double rise = interp (driveRiseDb, d);
    const double extra = interp (driveExtraDb, d);
    return (float) std::pow (10.0, -(0.85 * rise + extra) / 20.0);
}

double Pulsar::preGain (double d) noexcept
{
    return std::pow (10.0, (6.0 + 36.0 * std::pow (std::max (d, 0.0), 1.6)) / 20.0);
}

double Pulsar::midBoostDb (double d) noexcept
{
    return 3.0 + 7.0 * std::pow (std::max (d, 0.0), 1.6);
}

double Pulsar::bias (double d) noexcept
{
    // The asymmetry only grows in the top 30 % of the knob.
    return 0.12 + 1.1 * std::max (d - 0.7, 0.0);
}

double Pulsar::tightCornerHz (double t) noexcept
{
    return 80.0 * std::pow (3.125, t);
}

double Pulsar::toneCornerHz (double t) noexcept
{
    return 900.0 * std::pow (10.0, 0.95 * t);
}

double Pulsar::levelDb (double level) noexcept
{
    return 30.0 * level - 24.0;
}

void Pulsar::prepare (double sampleRate) noexcept
{
    sr = sampleRate;
    reset();
    tight.highPass (sr, kPrepTightHz, 0.7071);
    dc.highPass (sr, kDcHz, 0.7071);
}

void Pulsar::reset() noexcept
{
    tight.reset();
    mid.reset();
    toneLp.reset();
    dc.reset();
    compGain = -1.0f;
    smoothTight = -1.0f;
    lastTightCorner = -1.0f;
    smoothDrive = -1.0f;
    lastTone = -1.0f;
    lastDrive = -1.0f;
    clipPrev = 0.0;
    clipPrevAd = 0.0;
    clipPrimed = false;
    countdown = 0;
    std::fill (std::begin (up), std::end (up), 0.0);
    std::fill (std::begin (down), std::end (down), 0.0);
    gainForDrive = -1.0f;
    levelForGain = -1.0f;
}

double Pulsar::clip (double u, double q, double s) noexcept
{
    // After a clear the stored antiderivative is taken at the cleared input, so the first
    // difference quotient starts from the clipper's resting point instead of from zero.
    if (! clipPrimed)
    {
        clipPrevAd = shaperAd (clipPrev, q, s);
        clipPrimed = true;
    }

    const double ad = shaperAd (u, q, s);
    double y;
    if (std::abs (u - clipPrev) > 1e-6)
        y = (ad - clipPrevAd) / (u - clipPrev);
    else
        y = std::tanh (0.5 * (u + clipPrev) + q) - s;
    clipPrev = u;
    clipPrevAd = ad;
    return y;
}

void Pulsar::process (float* x, int n, float drive, float tone, float level, float tightKnob) noexcept
{
    if (n <= 0)
        return;

    // Tight: smoothed once per block over 30 ms, redesigned when the corner moves audibly.
    if (smoothTight < 0.0f)
        smoothTight = tightKnob;
    smoothTight += (float) (1.0 - std::exp (-n / (0.03 * sr))) * (tightKnob - smoothTight);
    const float corner = (float) tightCornerHz (smoothTight);
    if (lastTightCorner < 0.0f || std::abs (corner - lastTightCorner) > 0.5f)
    {
        tight.highPass (sr, corner, 0.6);
        lastTightCorner = corner;
    }

    const float k = (float) std::exp (-1.0 / (0.025 * sr));
    if (smoothDrive < 0.0f)
    {
        smoothDrive = drive;
        smoothTone = tone;
        smoothLevel = level;
    }

    if (compGain < 0.0f)
    {
        compGain = compensationGain (smoothDrive, compensate);
        compFrom = compTo = compGain;
        compStep = kGrid;
    }

    const auto& os = oversamplingFilter();

    for (int i = 0; i < n; ++i)
    {
        smoothDrive += (1.0f - k) * (drive - smoothDrive);
        smoothTone += (1.0f - k) * (tone - smoothTone);
        smoothLevel += (1.0f - k) * (level - smoothLevel);

        // Compensation glides linearly between values taken every 16 samples.
        if (compStep < kGrid)
            ++compStep;
        else
        {
            compFrom = compTo;
            compTo = compensationGain (smoothDrive, compensate);
            compStep = 1;
        }
        compGain = compFrom + (compTo - compFrom) * (float) compStep / (float) kGrid;

        if (countdown-- < 2 || lastDrive < 0.0f)
        {
            countdown = kGrid;
            if (lastDrive < 0.0f || std::abs (smoothDrive - lastDrive) > 1e-5f)
            {
                mid.peak (sr, std::min (kMidHz, 0.49 * sr), 0.8, midBoostDb (smoothDrive));
                lastDrive = smoothDrive;
            }
            if (lastTone < 0.0f || std::abs (smoothTone - lastTone) > 1e-5f)
            {
                toneLp.lowPass (sr, toneCornerHz (smoothTone), 0.6);
                lastTone = smoothTone;
            }
        }

        if (smoothDrive != gainForDrive)
        {
            g = preGain (smoothDrive);
            Q = bias (smoothDrive);
            S = std::tanh (Q);
            gainForDrive = smoothDrive;
        }
        if (smoothLevel != levelForGain)
        {
            levelGain = std::pow (10.0, levelDb (smoothLevel) / 20.0);
            levelForGain = smoothLevel;
        }

        float y = (float) tight.process (x[i]);
        y = (float) mid.process (y);
        // Inserting a zero halves the level; the factor 2 restores it.
        const double v = 2.0 * g * y;

        const double u1 = runCascade (os, up, v);
        const double u2 = runCascade (os, up, 0.0);
        const float c1 = (float) clip (u1, Q, S);
        const float c2 = (float) clip (u2, Q, S);
        const double r = runCascade (os, down, c1);
        runCascade (os, down, c2);

        float out = (float) toneLp.process (r);
        out = (float) dc.process (out);
        x[i] = (float) (out * levelGain * compGain);
    }
}

} // namespace vorn::dsp
