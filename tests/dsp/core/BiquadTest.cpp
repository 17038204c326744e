#include "dsp/core/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace biquad_test
{
using vorn::dsp::Biquad;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

double digitalDb (const Biquad& s, double sr, double f)
{
    const auto zi = std::polar (1.0, -2.0 * kPi * f / sr);
    const auto num = s.b0 + s.b1 * zi + s.b2 * zi * zi;
    const auto den = 1.0 + s.a1 * zi + s.a2 * zi * zi;
    return 20.0 * std::log10 (std::abs (num / den));
}

// Analog second-order section in Hz (s = j f): (N2 s^2 + N1 s + N0) / (s^2 + (f0/Q) s + f0^2).
struct Analog
{
    double N2, N1, N0, f0, Q;

    double db (double f) const
    {
        const double nr = N0 - N2 * f * f, ni = N1 * f;
        const double dr = f0 * f0 - f * f, di = f0 * f / Q;
        return 10.0 * std::log10 ((nr * nr + ni * ni) / (dr * dr + di * di));
    }
};

bool isStable (const Biquad& s)
{
    return std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)
        && std::isfinite (s.a1) && std::isfinite (s.a2)
        && std::abs (s.a2) < 1.0 && std::abs (s.a1) < 1.0 + s.a2;
}

enum class Designer { peak, lowPass, highPass, highShelf, lowShelf };

struct Band
{
    Designer designer;
    double f;
    double q;      // quality (peak and passes)
    double dB;     // gain (peak and shelves)
    double slope;  // shelves

    void design (Biquad& s, double sr) const
    {
        switch (designer)
        {
            case Designer::peak:      s.peak (sr, f, q, dB); break;
            case Designer::lowPass:   s.lowPass (sr, f, q); break;
            case Designer::highPass:  s.highPass (sr, f, q); break;
            case Designer::highShelf: s.highShelf (sr, f, dB, slope); break;
            case Designer::lowShelf:  s.lowShelf (sr, f, dB, slope); break;
        }
    }

    // The analog prototype the band is drawn from, at corner fc.
    Analog prototype (double fc) const
    {
        const double A = std::pow (10.0, dB / 40.0);
        const double Qs = 1.0 / std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
        switch (designer)
        {
            case Designer::peak:      return { 1.0, fc * A / q, fc * fc, fc, q * A };
            case Designer::lowPass:   return { 0.0, 0.0, fc * fc, fc, q };
            case Designer::highPass:  return { 1.0, 0.0, 0.0, fc, q };
            case Designer::highShelf: return { A * A, A * std::sqrt (A) * fc / Qs, A * fc * fc, fc * std::sqrt (A), Qs };
            case Designer::lowShelf:  return { 1.0, std::sqrt (A) * fc / Qs, A * fc * fc, fc / std::sqrt (A), Qs };
        }
        return {};
    }

    std::string name() const
    {
        static const char* names[] = { "peak", "lowPass", "highPass", "highShelf", "lowShelf" };
        return std::string (names[(int) designer]) + " " + std::to_string ((int) f) + " Hz";
    }
};

// Bands that the signal chain actually designs, from tone controls to top-octave voicings.
const std::vector<Band>& musicalBands()
{
    static const std::vector<Band> bands {
        { Designer::peak,      1000.0, 0.7,    6.0,  0.0 },
        { Designer::peak,      3000.0, 2.0,   -9.0,  0.0 },
        { Designer::peak,      8000.0, 1.0,    6.0,  0.0 },
        { Designer::peak,     16000.0, 1.0,    6.0,  0.0 },
        { Designer::lowPass,    300.0, 0.5,    0.0,  0.0 },
        { Designer::lowPass,   5000.0, 0.7071, 0.0,  0.0 },
        { Designer::lowPass,  12000.0, 2.0,    0.0,  0.0 },
        { Designer::lowPass,  18000.0, 0.541,  0.0,  0.0 },
        { Designer::highPass,    80.0, 0.7071, 0.0,  0.0 },
        { Designer::highPass,  4000.0, 1.307,  0.0,  0.0 },
        { Designer::highPass, 15000.0, 0.7071, 0.0,  0.0 },
        { Designer::highShelf,  500.0, 0.0,    6.0,  0.8 },
        { Designer::highShelf, 6000.0, 0.0,   -6.0,  0.8 },
        { Designer::highShelf,10000.0, 0.0,    9.0,  1.0 },
        { Designer::lowShelf,   200.0, 0.0,    6.0,  0.8 },
        { Designer::lowShelf,  5000.0, 0.0,   -9.0,  1.0 },
    };
    return bands;
}

// How closely the least-squares fit follows the analog band inside the fitted range: the fit
// has less room below Nyquist at the lower rates.
double matchedToleranceDb (double sr)
{
    return sr < 50000.0 ? 0.6 : 0.1;
}
} // namespace

TEST (Biquad, DefaultSectionPassesInputUnchanged)
{
    Biquad s;
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (int i = 0; i < 1000; ++i)
    {
        const double x = dist (rng);
        ASSERT_EQ (s.process (x), x);
    }
}

// Each designer at every host rate: bands below a 24th of the rate (or refused by the matched
// design) must be the bilinear transform of their analog prototype exactly, i.e. the analog
// response at the pre-warped frequency; bands above it must follow the analog response itself,
// with poles placed by z = e^(sT).
TEST (Biquad, DesignersFollowTheirAnalogPrototypesAtEveryRate)
{
    for (double sr : kRates)
    {
        for (const auto& band : musicalBands())
        {
            SCOPED_TRACE (band.name() + " at " + std::to_string ((int) sr));
            Biquad s;
            band.design (s, sr);
            ASSERT_TRUE (isStable (s));

            const double fc = std::min (band.f, 0.49 * sr);
            const Analog analog = band.prototype (fc);
            const bool matchedPath = band.designer != Designer::lowShelf && band.f >= sr / 24.0
                                  && analog.f0 < 0.45 * sr && analog.Q > 0.05;

            if (matchedPath)
            {
                const double w0 = 2.0 * kPi * analog.f0 / sr;
                const double zeta = 1.0 / (2.0 * analog.Q);
                EXPECT_NEAR (s.a2, std::exp (-2.0 * zeta * w0), 1e-12);
                EXPECT_NEAR (s.a1, -2.0 * std::exp (-zeta * w0) * std::cos (w0 * std::sqrt (1.0 - zeta * zeta)), 1e-12);

                const double fmax = std::min (0.46 * sr, 20000.0);
                for (int i = 0; i <= 60; ++i)
                {
                    const double f = 20.0 * std::pow (fmax / 20.0, i / 60.0);
                    EXPECT_NEAR (digitalDb (s, sr, f), analog.db (f), matchedToleranceDb (sr)) << "at " << f << " Hz";
                }
            }
            else
            {
                const double warp = std::tan (kPi * fc / sr);
                for (int i = 0; i <= 60; ++i)
                {
                    const double f = 20.0 * std::pow (0.46 * sr / 20.0, i / 60.0);
                    const double fWarped = fc * std::tan (kPi * f / sr) / warp;
                    EXPECT_NEAR (digitalDb (s, sr, f), analog.db (fWarped), 1e-6) << "at " << f << " Hz";
                }
            }
        }
    }
}

// A +6 dB band at 16 kHz keeps its shape up to Nyquist where a bilinear design has
// collapsed to about +0.1 dB.
TEST (Biquad, MatchedPeakKeepsItsShapeNearNyquist)
{
    Biquad s;
    s.peak (48000.0, 16000.0, 1.0, 6.0);
    EXPECT_NEAR (digitalDb (s, 48000.0, 16000.0), 5.85, 0.02);
    EXPECT_NEAR (digitalDb (s, 48000.0, 23000.0), 4.46, 0.05);

    // At 44.1 kHz the same band still reaches its gain and holds up at 20 kHz.
    s.peak (44100.0, 16000.0, 1.0, 6.0);
    const double A = std::pow (10.0, 6.0 / 40.0);
    const Analog analog { 1.0, 16000.0 * A, 16000.0 * 16000.0, 16000.0, A };
    EXPECT_NEAR (digitalDb (s, 44100.0, 16000.0), 6.0, 0.3);
    EXPECT_NEAR (digitalDb (s, 44100.0, 20000.0), analog.db (20000.0), 0.3);
}

TEST (Biquad, PeakSwitchesToMatchedAtATwentyFourthOfTheRate)
{
    Biquad below, at;
    below.peak (48000.0, 1999.0, 1.0, 6.0);
    at.peak (48000.0, 2000.0, 1.0, 6.0);

    // The bilinear peak shares one coefficient between numerator and denominator.
    EXPECT_EQ (below.b1, below.a1);

    // The matched peak's poles come from the analog denominator (Q = q A) by z = e^(sT).
    const double A = std::pow (10.0, 6.0 / 40.0);
    const double w0 = 2.0 * kPi * 2000.0 / 48000.0;
    EXPECT_NEAR (at.a2, std::exp (-w0 / A), 1e-14);
    EXPECT_NE (at.b1, at.a1);
}

TEST (Biquad, FlatPeakIsExactIdentity)
{
    const double cases[][3] = { { 100.0, 0.7, 0.0 }, { 4000.0, 1.0, 0.0 }, { 16000.0, 8.0, 0.0 },
                                { 30000.0, 0.2, -0.0 }, { 2.0, 3.0, 0.0 } };
    for (double sr : kRates)
        for (const auto& c : cases)
        {
            Biquad s;
            s.peak (sr, c[0], c[1], c[2]);
            EXPECT_EQ (s.b0, 1.0);
            EXPECT_EQ (s.b1, s.a1);
            EXPECT_EQ (s.b2, s.a2);
        }
}

TEST (Biquad, MatchedRefusalLeavesSectionUntouched)
{
    const double num[3] = { 1.0, 1000.0, 1e6 };
    Biquad s;
    s.peak (48000.0, 500.0, 1.0, 3.0);
    const Biquad before = s;

    EXPECT_FALSE (s.matched (48000.0, Biquad::general, num, 0.45 * 48000.0, 1.0));
    EXPECT_FALSE (s.matched (48000.0, Biquad::general, num, 5000.0, 0.05));
    EXPECT_FALSE (s.matched (48000.0, Biquad::general, num, 0.0, 1.0));
    EXPECT_FALSE (s.matched (48000.0, Biquad::general, num, 5000.0, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (s.matched (48000.0, Biquad::general, num, std::nan (""), 1.0));

    // A numerator that is zero everywhere leaves no target for a high-pass fit.
    const double silent[3] = { 0.0, 0.0, 0.0 };
    EXPECT_FALSE (s.matched (48000.0, Biquad::highPassForm, silent, 5000.0, 0.7));

    for (double Biquad::*field : { &Biquad::b0, &Biquad::b1, &Biquad::b2, &Biquad::a1, &Biquad::a2 })
        EXPECT_EQ (s.*field, before.*field);
}

TEST (Biquad, MatchedNumeratorFormsAndOverdampedPoles)
{
    for (double sr : kRates)
    {
        const double f0 = 6000.0;
        Biquad lp, hp, overdamped;
        const double lpNum[3] = { 0.0, 0.0, f0 * f0 };
        const double hpNum[3] = { 1.0, 0.0, 0.0 };
        ASSERT_TRUE (lp.matched (sr, Biquad::lowPassForm, lpNum, f0, 0.7071));
        ASSERT_TRUE (hp.matched (sr, Biquad::highPassForm, hpNum, f0, 0.7071));

        EXPECT_EQ (lp.b2, 0.0);
        EXPECT_EQ (hp.b1, -2.0 * hp.b0);
        EXPECT_EQ (hp.b2, hp.b0);

        // Q 0.3: real poles through cosh, still stable and still tracking the prototype.
        ASSERT_TRUE (overdamped.matched (sr, Biquad::lowPassForm, lpNum, f0, 0.3));
        EXPECT_TRUE (isStable (overdamped));
        const double zeta = 1.0 / 0.6, w0 = 2.0 * kPi * f0 / sr;
        EXPECT_NEAR (overdamped.a1, -2.0 * std::exp (-zeta * w0) * std::cosh (w0 * std::sqrt (zeta * zeta - 1.0)), 1e-12);
        const Analog analog { 0.0, 0.0, f0 * f0, f0, 0.3 };
        for (double f : { 100.0, 1000.0, 6000.0, 15000.0 })
            EXPECT_NEAR (digitalDb (overdamped, sr, f), analog.db (f), matchedToleranceDb (sr));
    }
}

TEST (Biquad, CornersAreClampedToFiveHertzAndBelowNyquist)
{
    Biquad low, floor;
    low.lowPass (48000.0, 3.0, 0.7071);
    floor.lowPass (48000.0, 5.0, 0.7071);
    EXPECT_EQ (low.b0, floor.b0);
    EXPECT_EQ (low.a1, floor.a1);
    EXPECT_EQ (low.a2, floor.a2);

    // 30 kHz at 48 kHz designs at 23520 Hz, which the matched design refuses: bilinear form.
    Biquad high;
    high.lowPass (48000.0, 30000.0, 0.7071);
    const double w0 = 2.0 * kPi * 23520.0 / 48000.0, alpha = std::sin (w0) / (2.0 * 0.7071);
    EXPECT_NEAR (high.b0, (1.0 - std::cos (w0)) / 2.0 / (1.0 + alpha), 1e-12);
    EXPECT_NEAR (high.a2, (1.0 - alpha) / (1.0 + alpha), 1e-12);
    EXPECT_TRUE (isStable (high));
}

TEST (Biquad, RedesignKeepsRunningState)
{
    Biquad running;
    running.lowPass (48000.0, 800.0, 0.7071);
    for (int i = 0; i < 100; ++i)
        running.process (i % 7 == 0 ? 1.0 : -0.25);

    const double z1 = running.z1, z2 = running.z2;
    running.peak (48000.0, 5000.0, 1.0, 6.0);
    EXPECT_EQ (running.z1, z1);
    EXPECT_EQ (running.z2, z2);
}

// Degenerate settings a control or a caller can produce: zero, negative or infinite quality,
// a zero or impossible shelf slope, corners at 0 Hz or far above Nyquist, extreme gains.
// Every designer must still give a finite section with its poles inside the unit circle.
TEST (Biquad, DegenerateSettingsGiveFiniteStableSections)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Band cases[] = {
        { Designer::lowPass,   1000.0, 0.0,   0.0,  0.0 },
        { Designer::lowPass,   5000.0, -1.0,  0.0,  0.0 },
        { Designer::highPass,  5000.0, 0.0,   0.0,  0.0 },
        { Designer::highPass,   100.0, inf,   0.0,  0.0 },
        { Designer::lowPass,  10000.0, nan,   0.0,  0.0 },
        { Designer::peak,      3000.0, 0.0,   6.0,  0.0 },
        { Designer::peak,       500.0, -2.0, -6.0,  0.0 },
        { Designer::peak,      8000.0, 1e-9, 12.0,  0.0 },
        { Designer::peak,      8000.0, 1e9,  12.0,  0.0 },
        { Designer::peak,     12000.0, 1.0,  60.0,  0.0 },
        { Designer::peak,     12000.0, 1.0, -60.0,  0.0 },
        { Designer::peak,         0.0, 1.0,   6.0,  0.0 },
        { Designer::peak,   1000000.0, 1.0,   6.0,  0.0 },
        { Designer::lowPass,   -200.0, 0.7,   0.0,  0.0 },
        { Designer::highShelf, 4000.0, 0.0,  24.0,  0.0 },
        { Designer::highShelf, 4000.0, 0.0,  24.0, 10.0 },
        { Designer::highShelf, 8000.0, 0.0, -48.0, -1.0 },
        { Designer::lowShelf,   300.0, 0.0,  24.0,  0.0 },
        { Designer::lowShelf,   300.0, 0.0, -24.0, 10.0 },
        { Designer::lowShelf, 90000.0, 0.0,  12.0,  0.8 },
    };

    for (double sr : kRates)
        for (const auto& band : cases)
        {
            SCOPED_TRACE (band.name() + " q " + std::to_string (band.q) + " dB " + std::to_string (band.dB)
                          + " slope " + std::to_string (band.slope) + " at " + std::to_string ((int) sr));
            Biquad s;
            band.design (s, sr);
            ASSERT_TRUE (isStable (s));

            bool finite = std::isfinite (s.process (1.0));
            for (int i = 0; i < (int) sr; ++i)
                finite = finite && std::isfinite (s.process (0.0));
            EXPECT_TRUE (finite);
        }
}
} // namespace biquad_test
