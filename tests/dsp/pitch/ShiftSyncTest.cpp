// The grain splicer's search: the fine pass and the parabola around the coarse winner, checked
// against a plain restatement of the search, above all where the fine winner sits on the edge of
// its five-lag window (silence, where every lag ties, and waveforms whose even and odd samples
// favour different lags).

#include "dsp/pitch/OctDown.h"
#include "dsp/pitch/ShiftSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace shift_sync_test
{
using vorn::dsp::OctDown;
using vorn::dsp::ShiftSync;

namespace
{
constexpr double kPi = 3.14159265358979323846;

double correlation (const ShiftSync& s, std::int64_t base, int lag, int win, int stride, double eps)
{
    double c = 0.0, e0 = 0.0, e1 = 0.0;
    for (int k = 0; k < win; k += stride)
    {
        const double a = s.at (base - k), b = s.at (base + lag - k);
        c += a * b;
        e0 += a * a;
        e1 += b * b;
    }
    return c / std::sqrt (e0 * e1 + eps);
}

enum class Edge { Inside, Low, High };

struct Search
{
    double result;
    int lo, hi, coarse, fine;
    Edge edge; // where the fine winner sits in its window best - 2 .. best + 2 (clipped to lo..hi)
};

/** The splice search written out step by step: a coarse pass with a bonus for long jumps, a
    fine pass over the five lags around its winner, and a parabola through the fine winner and
    its two neighbours, each measured at full resolution, unless the winner ends the range. */
Search reference (const ShiftSync& s, double pos, double maxJump, double period, bool classic)
{
    const double sr = s.sampleRate;
    const int y = (int) std::floor (maxJump);
    int lo, win, lagStep = 2;
    double bonus, coarseEps;
    if (classic)
    {
        lo = std::max (1, (int) ((double) y - 0.015 * sr));
        win = (int) (0.010 * sr);
        lagStep = 1;
        bonus = 0.05;
        coarseEps = 1e-12;
    }
    else
    {
        lo = (int) std::max ({ 0.8 * period, 0.0015 * sr, 0.5 * maxJump });
        lo = std::max (lo, y - (int) std::max (1.25 * period, 0.015 * sr));
        win = period >= 8.0 ? (int) std::clamp (2.0 * period, 0.004 * sr, 0.020 * sr) : (int) (0.010 * sr);
        bonus = 0.02;
        coarseEps = 1e-18;
    }
    const auto base = (std::int64_t) std::floor (pos);
    double top = -2.0;
    int coarse = y;
    for (int l = y; l >= lo; l -= lagStep)
    {
        const double score = correlation (s, base, l, win, 2, coarseEps) + bonus * (l - lo) / std::max (1, y - lo);
        if (score > top)
        {
            top = score;
            coarse = l;
        }
    }
    const int from = std::max (coarse - 2, lo), to = std::min (coarse + 2, y);
    int fine = from;
    top = -2.0;
    for (int l = from; l <= to; ++l)
    {
        const double v = correlation (s, base, l, win, 1, 1e-18);
        if (v > top)
        {
            top = v;
            fine = l;
        }
    }
    double result = fine;
    if (fine > lo && fine < y)
    {
        const double cm = correlation (s, base, fine - 1, win, 1, 1e-18);
        const double c0 = correlation (s, base, fine, win, 1, 1e-18);
        const double cp = correlation (s, base, fine + 1, win, 1, 1e-18);
        const double den = cm - 2.0 * c0 + cp;
        if (den < -1e-12)
            result += std::clamp (0.5 * (cm - cp) / den, -0.5, 0.5);
        if (classic && std::abs (result - std::round (result)) < 0.004)
            result = std::round (result);
    }
    const Edge edge = fine == from && from > lo ? Edge::Low : fine == to && to < y ? Edge::High : Edge::Inside;
    return { std::min (maxJump, result), lo, y, coarse, fine, edge };
}

/** Fills the whole history: samples of the same parity as `base` carry a cosine of period
    `evenPeriod`, the others one of period `oddPeriod` and `oddGain` times louder. The coarse
    pass only compares the first set, the fine pass both, so their winners can lie two apart. */
void fillSplit (ShiftSync& s, std::int64_t base, double evenPeriod, double oddPeriod, double oddGain)
{
    for (int n = 0; n < ShiftSync::kSize; ++n)
    {
        const bool even = ((n - base) & 1) == 0;
        s.ring[(size_t) n] = even ? (float) std::cos (2.0 * kPi * n / evenPeriod)
                                  : (float) (oddGain * std::cos (2.0 * kPi * n / oddPeriod));
    }
}
} // namespace

TEST (ShiftSync, FineWinnerOnTheEdgeOfItsWindowIsRefinedWithinRange)
{
    // 8 kHz keeps the windows short: tracked search with period 40 and a jump of at most 70.5
    // covers lags 35..70 with an 80-sample window; the classic search covers 1..70.
    constexpr double sr = 8000.0, pos = 1000.0, maxJump = 70.5, period = 40.0;
    struct Case
    {
        const char* name;
        bool classic;
        double evenPeriod, oddPeriod, oddGain; // evenPeriod 0: silence
        Edge edge;
        int fine;
    };
    const Case cases[] {
        // Every lag ties on silence, so the first lag of the fine window wins: best - 2.
        { "tracked silence", false, 0.0, 0.0, 0.0, Edge::Low, 68 },
        { "classic silence", true, 0.0, 0.0, 0.0, Edge::Low, 68 },
        // Coarse winner 50, the louder odd samples pull the fine winner two lags down or up.
        { "fine winner two below", false, 50.0, 48.0, 3.0, Edge::Low, 48 },
        { "fine winner two above", false, 50.0, 52.0, 3.0, Edge::High, 52 },
        // Coarse winner 36 next to the range's start: the fine window 35..38 is clipped.
        { "clipped window, winner above", false, 36.0, 38.0, 3.0, Edge::High, 38 },
        { "classic winner two above", true, 50.0, 52.0, 3.0, Edge::High, 52 },
        // The ordinary case: both passes agree on the peak of one waveform.
        { "fine winner inside", false, 50.0, 50.0, 1.0, Edge::Inside, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShiftSync s;
        s.setRate (sr);
        s.clear();
        if (c.evenPeriod > 0.0)
            fillSplit (s, (std::int64_t) pos, c.evenPeriod, c.oddPeriod, c.oddGain);
        const Search want = reference (s, pos, maxJump, period, c.classic);
        ASSERT_EQ (want.fine, c.fine);
        ASSERT_EQ ((int) want.edge, (int) c.edge);
        const double got = c.classic ? s.classicJump (pos, maxJump) : s.jump (pos, maxJump, period, +1);
        EXPECT_NEAR (got, want.result, 1e-9);
        EXPECT_GE (got, (double) want.lo);
        EXPECT_LE (got, maxJump);
    }
}

TEST (ShiftSync, GridOctaveDownStaysSilentOnSilence)
{
    // Silence is where every splice search ends on the edge of its fine window.
    for (const bool classic : { false, true })
    {
        SCOPED_TRACE (classic ? "classic" : "tracked");
        OctDown od;
        od.reset (48000.0);
        int splices = 0, last = -1;
        for (int n = 0; n < 48000; ++n)
        {
            ASSERT_EQ (od.step (0.0f, classic), 0.0f);
            if (od.sync.current != last)
            {
                ++splices;
                last = od.sync.current;
                const double behind = (double) od.sync.count - od.sync.voices[(size_t) last].pos;
                ASSERT_GE (behind, 14.0);
            }
        }
        EXPECT_GT (splices, 10);
    }
}
} // namespace shift_sync_test
