// Palm Tight: the strength law, a sustained note kept, a palm-muted note cut lows first, and the
// gains' recovery at the next pick.

#include "dsp/pedals/PalmTight.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace palm_tight_test
{
using vorn::dsp::PalmTight;

namespace
{
constexpr double kRate = 48000.0;

/** A note of a few harmonics of f0 (0.3 peak) whose amplitude decays with tau seconds. */
std::vector<float> note (double f0, double seconds, double tau)
{
    std::vector<float> v ((size_t) (seconds * kRate));
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        double s = 0.0;
        for (int k = 1; k <= 8; ++k)
            s += std::sin (2.0 * vorntest::kPi * k * f0 * t) / k;
        v[i] = (float) (0.18 * s * std::exp (-t / tau));
    }
    return v;
}

PalmTight prepared()
{
    PalmTight p;
    p.prepare (kRate);
    return p;
}

double bandRms (const std::vector<float>& x, size_t from, size_t to, bool lows)
{
    vorn::dsp::Biquad a, b;
    if (lows)
        a.lowPass (kRate, 200.0, 0.707), b.lowPass (kRate, 200.0, 0.707);
    else
        a.highPass (kRate, 600.0, 0.707), b.highPass (kRate, 600.0, 0.707);
    double sum = 0.0;
    for (size_t i = 0; i < to; ++i)
    {
        const double y = b.process (a.process (x[i]));
        if (i >= from)
            sum += y * y;
    }
    return std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST (PalmTight, StrengthZeroActsAsFourAndNaNSkips)
{
    const auto in = note (82.41, 0.4, 0.04);
    auto a = in, b = in, c = in;
    auto pa = prepared(), pb = prepared(), pc = prepared();
    pa.process (a.data(), (int) a.size(), 0.0f);
    pb.process (b.data(), (int) b.size(), 4.0f);
    pc.process (c.data(), (int) c.size(), std::nanf (""));
    EXPECT_EQ (a, b);
    EXPECT_NE (a, in);
    EXPECT_EQ (c, in);
}

TEST (PalmTight, SustainedNoteKeepsItsLevel)
{
    // A held note whose envelope falls far less than 2 dB in 20 ms is never cut beyond the knee.
    const auto in = note (110.0, 2.0, 2.0);
    auto out = in;
    auto p = prepared();
    for (size_t i = 0; i < out.size(); i += 128)
        p.process (&out[i], (int) std::min<size_t> (128, out.size() - i), 4.0f);
    EXPECT_GT (std::min (p.gainFull, p.gainLow), std::pow (10.0f, -3.0f / 20.0f));
    for (size_t from = (size_t) (0.1 * kRate); from + 4800 <= out.size(); from += 4800)
        EXPECT_GT (vorntest::rms (out, from, from + 4800), 0.7 * vorntest::rms (in, from, from + 4800)) << from;
}

TEST (PalmTight, PalmMutedNoteIsCutLowsFirst)
{
    // A palm-muted note: its amplitude falls with a 30 ms time constant.
    const auto in = note (82.41, 0.3, 0.03);
    auto out = in;
    auto p = prepared();
    p.process (out.data(), (int) out.size(), 4.0f);

    // Early in the fall (20..40 ms after the peak) the lows are cut while the highs still pass.
    const size_t a = (size_t) (0.045 * kRate), b = (size_t) (0.065 * kRate);
    const double lowCut = bandRms (out, a, b, true) / bandRms (in, a, b, true);
    const double highCut = bandRms (out, a, b, false) / bandRms (in, a, b, false);
    EXPECT_LT (lowCut, 0.7);
    EXPECT_GT (highCut, 0.85);
    EXPECT_LT (lowCut, highCut);

    // Later the whole note is turned down too, its lows still the most.
    const size_t c = (size_t) (0.15 * kRate), d = (size_t) (0.25 * kRate);
    EXPECT_LT (vorntest::rms (out, c, d), 0.6 * vorntest::rms (in, c, d));
    EXPECT_LT (bandRms (out, c, d, true) / bandRms (in, c, d, true), bandRms (out, c, d, false) / bandRms (in, c, d, false));
}

TEST (PalmTight, GainsRecoverAtTheNextPick)
{
    auto first = note (82.41, 0.25, 0.03);
    const auto second = note (82.41, 0.05, 0.03);
    auto p = prepared();
    p.process (first.data(), (int) first.size(), 4.0f);
    ASSERT_LT (std::min (p.gainFull, p.gainLow), 0.3f);

    auto x = second;
    const int within = (int) (0.0015 * kRate);
    p.process (x.data(), within, 4.0f);
    EXPECT_GT (p.gainFull, 0.9f);
    EXPECT_GT (p.gainLow, 0.9f);
}
} // namespace palm_tight_test
