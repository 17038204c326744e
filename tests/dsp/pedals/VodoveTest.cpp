// The VODOVE octave pedal: the grid octave-down's reader, grains and onsets, the pitch tracker's
// grid schedule and glide, the sub generators, chunk independence and the level trim.

#include "dsp/pitch/OctDown.h"
#include "dsp/pedals/Vodove.h"
#include "engine/stages/VodoveStage.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace vodove_test
{
using vorn::VodoveStage;
using vorn::dsp::OctDown;
using vorn::dsp::ShiftSync;
using vorn::dsp::Vodove;

namespace
{
constexpr double kPi = 3.14159265358979323846;

/** Amplitude of the hz component of x[from..] by least squares on a sine and a cosine, and the
    ratio of everything else's power to that component's, in dB. */
struct Fit { double amplitude; double residualDb; };
Fit fitSine (const std::vector<float>& x, double hz, double sr, size_t from)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double s = std::sin (2 * kPi * hz * i / sr), c = std::cos (2 * kPi * hz * i / sr);
        ss += s * s, cc += c * c, sc += s * c, xs += x[i] * s, xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double fitPower = 0, restPower = 0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double f = a * std::sin (2 * kPi * hz * i / sr) + b * std::cos (2 * kPi * hz * i / sr);
        fitPower += f * f;
        restPower += (x[i] - f) * (x[i] - f);
    }
    return { std::sqrt (a * a + b * b), 10.0 * std::log10 (restPower / fitPower) };
}

std::unique_ptr<Vodove> preparedUnit (double sr)
{
    auto unit = std::make_unique<Vodove>();
    unit->prepare (sr);
    return unit;
}
} // namespace

TEST (OctDown, ReaderAndKernel)
{
    OctDown od;
    od.reset (48000.0);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i)
        od.sync.ring[(size_t) i] = dist (rng);

    EXPECT_EQ (od.read (100.0), od.sync.ring[100]);
    EXPECT_EQ (od.read (100.2), od.sync.ring[100]);
    float half = 0.0f;
    for (int k = 0; k < 8; ++k)
        half += OctDown::halfTaps[k] * (od.sync.ring[(size_t) (100 - k)] + od.sync.ring[(size_t) (101 + k)]);
    EXPECT_FLOAT_EQ (od.read (100.5), half);

    // Every phase of the sinc table has unit DC gain, and phase 0 is the stored sample.
    for (int r = 0; r < ShiftSync::kRows; ++r)
    {
        double sum = 0.0;
        for (int j = 0; j < ShiftSync::kTaps; ++j)
            sum += od.sync.kernel[r][j];
        EXPECT_NEAR (sum, 1.0, 1e-6) << "row " << r;
    }
    EXPECT_NEAR (od.readF (100.0), od.sync.ring[100], 1e-6);
}

TEST (OctDown, AFifthGrainReplacesTheQuietest)
{
    ShiftSync s;
    const float fades[] { 0.9f, 0.3f, 0.3f, 0.7f };
    for (int v = 0; v < 4; ++v)
    {
        s.start (10.0 * v, 10.0);
        s.voices[(size_t) v].fade = fades[v];
    }
    EXPECT_EQ (s.start (500.0, 4.0), 1); // lower index on a tie
    EXPECT_EQ (s.current, 1);
    EXPECT_EQ (s.voices[1].pos, 500.0);
    EXPECT_EQ (s.voices[1].fade, 0.0f);
    EXPECT_FLOAT_EQ (s.voices[1].step, 0.25f);
}

TEST (OctDown, AnAttackRestartsJustBehindTheInput)
{
    const double sr = 48000.0;
    struct Case { bool classic; double lead; };
    for (const Case c : { Case { true, 24.0 }, Case { false, 28.8 } })
    {
        OctDown od;
        od.reset (sr);
        for (int i = 0; i < 4800; ++i)
            od.step (0.0f, c.classic);   // silence, then a pluck
        int fired = -1;
        for (int i = 0; i < 4800 && fired < 0; ++i)
        {
            const double before = (double) od.sync.count;
            od.step (i < 600 ? 0.5f * (float) std::sin (0.07 * i) : 0.0f, c.classic);
            if (od.holdoff > 0)
            {
                fired = i;
                const auto& g = od.sync.voices[(size_t) od.sync.current];
                EXPECT_NEAR (g.pos - 0.5 - before, -c.lead, 1e-9);
                EXPECT_FLOAT_EQ (g.step, (float) (1.0 / (0.0015 * sr)));
                EXPECT_EQ (od.holdoff, (int) (0.05 * sr)) << "50 ms before the next";
                for (const auto& v : od.sync.voices)
                    if (v.active && &v != &g)
                        EXPECT_EQ (v.target, 0.0f);
            }
        }
        EXPECT_GE (fired, 0) << "classic " << c.classic;
        EXPECT_LT (fired, 8) << "the first rise fires";
    }
}

TEST (OctDown, TrackedModeTurnsASineIntoItsSubOctave)
{
    // A whole-sample period splices exactly; a fractional one lands its jumps on the whole
    // sample below the period, which leaves the sub a fraction of a cent flat but just as pure.
    const double sr = 48000.0;
    for (const double hz : { 48000.0 / 436.0, 110.0, 82.41 })
    {
        OctDown od;
        od.reset (sr);
        od.period = (float) (sr / hz);
        const auto in = vorntest::sineWave (hz, sr, (size_t) sr, 0.5f);
        std::vector<float> out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = od.step (in[i], false);
        const size_t settled = (size_t) (0.3 * sr);
        const double measured = vorntest::crossingHz (out, settled, sr);
        EXPECT_NEAR (1200.0 * std::log2 (measured / (0.5 * hz)), 0.0, 3.0) << hz;
        const auto fit = fitSine (out, measured, sr, settled);
        EXPECT_NEAR (fit.amplitude, 0.5, 0.01) << hz;
        EXPECT_LT (fit.residualDb, -40.0) << hz;
    }
}

TEST (Vodove, DecimationFollowsTheRate)
{
    const struct { double sr; int decimation; } cases[] { { 8000, 1 }, { 44100, 4 }, { 48000, 4 }, { 96000, 8 } };
    for (const auto& c : cases)
    {
        auto unit = preparedUnit (c.sr);
        EXPECT_EQ (unit->decimation, c.decimation) << c.sr;
        EXPECT_DOUBLE_EQ (unit->detectRate, c.sr / c.decimation);
        EXPECT_EQ (unit->ffPeriod, (int) (c.sr / 110.0));
    }
}

TEST (Vodove, TuningGlidesAtMostTwelvePercentPerGrid)
{
    // Silence keeps the level gate shut, so the detector leaves the candidate where it is put.
    const struct { float from, to; int grids; } cases[] {
        { 100.0f, 400.0f, 13 },    // x1.12 per 16-sample grid: 208 samples
        { 100.0f, 120.0f, 2 },     // 12 %, then the rest
        { 100.0f, 101.4f, 0 },     // within 1.5 %: no retune
    };
    for (const auto& c : cases)
    {
        auto unit = preparedUnit (48000.0);
        unit->f0 = c.from;
        unit->retune();
        unit->candidate = c.to;
        std::vector<float> silence (16, 0.0f);
        int grids = 0;
        for (; grids < 40 && unit->f0 != c.to; ++grids)
        {
            const float before = unit->f0;
            VodoveStage::runUnit (*unit, silence.data(), 16, 1.0f, 1.0f, 1.0f);
            if (unit->f0 == before)
                break;
        }
        if (c.grids == 0)
            EXPECT_EQ (unit->f0, c.from);
        else
        {
            EXPECT_EQ (grids, c.grids) << c.to;
            EXPECT_EQ (unit->f0, c.to);
        }
    }
}

TEST (Vodove, DirectOnlyConvergesToTheInput)
{
    const double sr = 48000.0;
    auto unit = preparedUnit (sr);
    unit->trackMix = 1.0f;
    auto in = vorntest::pluckedDi (sr, 1.0);
    auto x = in;
    VodoveStage::runUnit (*unit, x.data(), 9600, 1.0f, 1.0f, 0.3f);
    VodoveStage::runUnit (*unit, x.data() + 9600, (int) x.size() - 9600, 0.0f, 0.0f, 1.0f);
    double worst = 0.0;
    for (size_t i = x.size() - 4800; i < x.size(); ++i)
        worst = std::max (worst, (double) std::abs (x[i] - in[i]));
    EXPECT_LT (worst, 1e-4);
}

TEST (Vodove, FlipFlopSubOfTheOc2Voicing)
{
    const double sr = 48000.0;
    auto unit = preparedUnit (sr);
    unit->trackMix = 1.0f;
    unit->oc2 = true;
    auto x = vorntest::sineWave (110.0, sr, (size_t) sr, 0.3f);
    VodoveStage::runUnit (*unit, x.data(), (int) x.size(), 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR (unit->f0, 110.0f, 110.0f * 0.015f);
    const auto sub = fitSine (x, 55.0, sr, (size_t) (0.5 * sr));
    const auto fund = fitSine (x, 110.0, sr, (size_t) (0.5 * sr));
    EXPECT_GT (sub.amplitude, 0.05);
    EXPECT_GT (sub.amplitude, 10.0 * fund.amplitude);

    // A 400 Hz note tilts the sub level down by (90/400)^1.5.
    auto high = vorntest::sineWave (400.0, sr, (size_t) (0.5 * sr), 0.3f);
    VodoveStage::runUnit (*unit, high.data(), (int) high.size(), 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR (unit->f0, 400.0f, 400.0f * 0.015f);
    EXPECT_FLOAT_EQ (unit->tilt, std::pow (90.0f / unit->f0, 1.5f));
    EXPECT_NEAR (unit->subGain, unit->tilt, 1e-4);
}

TEST (Vodove, OctaveUpDoublesTheTrackedNote)
{
    // Up alone: the rectified fundamental, its DC taken out, leaves twice the note and nothing of
    // the note itself, over the guitar's range.
    const double sr = 48000.0;
    for (double hz : { 110.0, 220.0, 440.0 })
    {
        auto unit = preparedUnit (sr);
        unit->trackMix = 1.0f;
        auto x = vorntest::sineWave (hz, sr, (size_t) sr, 0.3f);
        VodoveStage::runUnit (*unit, x.data(), (int) x.size(), 0.0f, 1.0f, 0.0f);
        const auto up = fitSine (x, 2.0 * hz, sr, (size_t) (0.5 * sr));
        const auto note = fitSine (x, hz, sr, (size_t) (0.5 * sr));
        EXPECT_GT (up.amplitude, 0.1) << hz;
        EXPECT_GT (up.amplitude, 100.0 * note.amplitude) << hz;
    }
}

// The detector's difference function against a plain sum of squares at every lag, and its
// 256-bit build against the plain one bit for bit (the tracked pitch must not depend on the
// processor), on a plucked note with the level gate open, at rates whose windows end on every
// remainder of the lags taken four at a time.
TEST (Vodove, DetectorDifferencesAreExactOnEveryBuild)
{
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
    {
        auto unit = preparedUnit (sr);
        unit->trackMix = 1.0f;
        auto x = vorntest::pluckedDi (sr, 0.5);
        VodoveStage::runUnit (*unit, x.data(), (int) x.size(), 1.0f, 0.0f, 0.0f);
        ASSERT_TRUE (unit->gateOpen) << sr;

        const int w = std::min ((int) (unit->detectRate / 40.0), 854);
        unit->wideVectors = false;
        unit->detect();
        const std::vector<float> plain (unit->cmnd, unit->cmnd + w + 1);
        const std::vector<double> plainSums (unit->lagSums + 1, unit->lagSums + w + 1);
        unit->wideVectors = true;
        unit->detect();
        EXPECT_EQ (std::vector<float> (unit->cmnd, unit->cmnd + w + 1), plain) << sr;

        const double* now = unit->frame + w + 1;
        double worst = 0.0, largest = 0.0;
        for (int tau = 1; tau <= w; ++tau)
        {
            double sum = 0.0;
            for (int i = 0; i < 168; ++i)
                sum += (now[i] - now[i - tau]) * (now[i] - now[i - tau]);
            worst = std::max (worst, std::abs (sum - plainSums[(size_t) tau - 1]));
            largest = std::max (largest, sum);
        }
        EXPECT_GT (largest, 1e-3) << sr;
        EXPECT_LE (worst, 1e-12 * largest) << sr;
    }
}

TEST (Vodove, AnyChunkingGivesTheSameOutput)
{
    const double sr = 44100.0;
    const auto in = vorntest::pluckedDi (sr, 1.5);
    auto render = [&] (unsigned seed)
    {
        auto unit = preparedUnit (sr);
        unit->trackMix = 1.0f;
        unit->drive = 0.5f;
        unit->tone = 900.0f;
        unit->growl = 0.5f;
        auto x = in;
        std::mt19937 rng (seed);
        std::uniform_int_distribution<int> size (1, 700);
        for (size_t p = 0; p < x.size();)
        {
            const int n = seed == 0 ? (int) x.size() : std::min (size (rng), (int) (x.size() - p));
            VodoveStage::runUnit (*unit, x.data() + p, n, 0.8f, 0.4f, 0.6f);
            p += (size_t) n;
        }
        return x;
    };
    const auto whole = render (0);
    EXPECT_EQ (render (5), whole);
    EXPECT_EQ (render (9), whole);
}

TEST (Vodove, TrimLowersByTwoPointFourDecibelsWithinThirtyMilliseconds)
{
    const double sr = 48000.0;
    const int n = 480; // a third of the 30 ms time scale per chunk
    float gain = 1.0f;
    std::vector<float> ones (n, 1.0f);
    float* ch[] { ones.data() };
    VodoveStage::trim (gain, 4, sr, ch, 1, n);
    const float first = 1.0f + (VodoveStage::kTrim - 1.0f) / 3.0f;
    EXPECT_FLOAT_EQ (gain, first);
    EXPECT_FLOAT_EQ (ones[(size_t) n - 1], first);
    EXPECT_FLOAT_EQ (ones[0], 1.0f + (first - 1.0f) / n);
    for (int k = 0; k < 40 && gain != VodoveStage::kTrim; ++k)
        VodoveStage::trim (gain, 4, sr, ch, 1, n);
    EXPECT_EQ (gain, VodoveStage::kTrim) << "lands exactly";

    // Other bits leave unity untouched.
    float unity = 1.0f;
    std::vector<float> x (n, 0.5f);
    float* xc[] { x.data() };
    VodoveStage::trim (unity, 1 | 2 | 8 | 16, sr, xc, 1, n);
    EXPECT_EQ (unity, 1.0f);
    EXPECT_EQ (x[(size_t) n - 1], 0.5f);
}
} // namespace vodove_test
