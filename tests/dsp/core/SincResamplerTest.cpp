#include "dsp/core/SincResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace sinc_resampler_test
{
using vorn::dsp::SincResampler;

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::string pairName (double from, double to)
{
    return std::to_string ((int) from) + " -> " + std::to_string ((int) to);
}

// Pushes `input` through a freshly prepared converter in blocks of `block`, always with room
// for everything the block allows, and returns the whole output stream.
std::vector<float> convert (double from, double to, const std::vector<float>& input, int block)
{
    SincResampler r;
    r.prepare (from, to, block);
    std::vector<float> out;
    std::vector<float> scratch ((size_t) (block * to / from) + 8);
    for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, input.size() - pos);
        const int made = r.process (input.data() + pos, n, scratch.data(), (int) scratch.size());
        out.insert (out.end(), scratch.begin(), scratch.begin() + made);
    }
    return out;
}

std::vector<float> sine (double rate, double hz, double amplitude, int count)
{
    std::vector<float> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * kPi * hz * i / rate));
    return x;
}

struct SineFit
{
    double amplitude;
    double residualRms;
};

// Least-squares fit of a sinusoid of known frequency to y[start, end): its amplitude and the
// RMS of everything else (images, aliases, interpolation error).
SineFit fitSine (const std::vector<float>& y, double rate, double hz, size_t start, size_t end)
{
    const double w = 2.0 * kPi * hz / rate;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = start; i < end; ++i)
    {
        const double s = std::sin (w * (double) i), c = std::cos (w * (double) i);
        ss += s * s; cc += c * c; sc += s * c; ys += y[i] * s; yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (size_t i = start; i < end; ++i)
    {
        const double e = y[i] - (a * std::sin (w * (double) i) + b * std::cos (w * (double) i));
        residual += e * e;
    }
    return { std::hypot (a, b), std::sqrt (residual / (double) (end - start)) };
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }

// The capture engine's latency measurement: an impulse through host -> model -> host in eight
// blocks of 128 host samples; the latency is the index of the largest output magnitude.
int measuredPairLatency (double hostRate, double modelRate)
{
    SincResampler up, down;
    up.prepare (hostRate, modelRate, 128);
    down.prepare (modelRate, hostRate, (int) std::ceil (modelRate * 128.0 / hostRate) + 16);

    std::vector<float> list;
    float block[128], mid[320], back[576];
    for (int b = 0; b < 8; ++b)
    {
        std::fill (std::begin (block), std::end (block), 0.0f);
        if (b == 0)
            block[0] = 1.0f;
        const int m = up.process (block, 128, mid, 320);
        const int n = down.process (mid, m, back, 576);
        list.insert (list.end(), back, back + n);
    }

    int best = 0;
    for (int i = 0; i < std::min<int> (1024, (int) list.size()); ++i)
        if (std::abs (list[(size_t) i]) > std::abs (list[(size_t) best]))
            best = i;
    return best;
}

// Kaiser-windowed sinc at distance u input samples for a cutoff c (fraction of input Nyquist).
double kernel (double u, double c)
{
    const double sinc = u == 0.0 ? c : std::sin (kPi * c * u) / (kPi * u);
    const double x = u / 32.0;
    return sinc * std::cyl_bessel_i (0.0, 9.5 * std::sqrt (1.0 - x * x)) / std::cyl_bessel_i (0.0, 9.5);
}
} // namespace

TEST (SincResampler, ConverterPairLatencyMatchesTheCaptureEngine)
{
    const struct { double host, model; int latency; } cases[] = {
        { 44100.0, 48000.0, 61 }, { 48000.0, 44100.0, 67 }, { 96000.0, 48000.0, 96 },
        { 192000.0, 48000.0, 160 }, { 32000.0, 48000.0, 53 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (measuredPairLatency (c.host, c.model), c.latency) << pairName (c.host, c.model);
}

// A single converter delays by 32 input samples whatever the ratio: an impulse pushed first
// comes out centred on output 32 * to / from.
TEST (SincResampler, ImpulseIsDelayedByThirtyTwoInputSamples)
{
    const double pairs[][2] = { { 44100, 48000 }, { 48000, 44100 }, { 96000, 48000 }, { 32000, 48000 }, { 48000, 48000 } };
    for (const auto& p : pairs)
    {
        std::vector<float> impulse (512, 0.0f);
        impulse[0] = 1.0f;
        const auto out = convert (p[0], p[1], impulse, 512);
        const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_LE (std::abs ((double) (peak - out.begin()) - 32.0 * p[1] / p[0]), 0.5) << pairName (p[0], p[1]);
    }
}

// At integral ratios the read point falls on whole samples, so the impulse response is the
// kernel itself at whole distances: the windowed sinc at 0.94 of the narrower band.
TEST (SincResampler, ImpulseResponseIsTheWindowedSincKernel)
{
    const struct { double from, to, cutoff; int step; } cases[] = {
        { 48000.0, 48000.0, 0.94, 1 }, { 96000.0, 48000.0, 0.47, 2 }, { 192000.0, 48000.0, 0.235, 4 },
    };
    for (const auto& c : cases)
    {
        std::vector<float> impulse (512, 0.0f);
        impulse[0] = 1.0f;
        const auto out = convert (c.from, c.to, impulse, 512);
        // Output n reads at input position n * step - 32; the impulse sits at distance 32 - n * step,
        // covered by the window from +32 down to -31.
        for (int n = 0; n * c.step < 64; ++n)
            EXPECT_NEAR (out[(size_t) n], kernel (32.0 - n * c.step, c.cutoff), 2e-7) << pairName (c.from, c.to) << " output " << n;
    }
}

TEST (SincResampler, SinesPassAtTheirFrequencyAndLevel)
{
    const struct { double from, to, hz; } cases[] = {
        { 44100.0, 48000.0, 1000.0 }, { 44100.0, 48000.0, 17000.0 }, { 48000.0, 44100.0, 10000.0 },
        { 96000.0, 48000.0, 5000.0 }, { 192000.0, 48000.0, 10000.0 }, { 32000.0, 48000.0, 12000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (pairName (c.from, c.to) + " at " + std::to_string ((int) c.hz) + " Hz");
        const auto out = convert (c.from, c.to, sine (c.from, c.hz, 0.5, (int) c.from), 512);
        const auto fit = fitSine (out, c.to, c.hz, 200, out.size() - 100);
        EXPECT_NEAR (db (fit.amplitude / 0.5), 0.0, 0.01);
        EXPECT_LT (db (fit.residualRms * std::sqrt (2.0) / 0.5), -100.0);
    }
}

// The kernel's cutoff sits at 0.94 of the narrower Nyquist band (20727 Hz for 44.1 <-> 48 kHz),
// where a windowed sinc passes half the amplitude.
TEST (SincResampler, CutoffIsAtNinetyFourPercentOfTheNarrowerBand)
{
    const double pairs[][2] = { { 44100, 48000 }, { 48000, 44100 }, { 96000, 48000 } };
    for (const auto& p : pairs)
    {
        const double cutoffHz = 0.94 * std::min (p[0], p[1]) / 2.0;
        const auto out = convert (p[0], p[1], sine (p[0], cutoffHz, 0.5, (int) p[0]), 512);
        const auto fit = fitSine (out, p[1], cutoffHz, 200, out.size() - 100);
        EXPECT_NEAR (db (fit.amplitude / 0.5), -6.02, 0.1) << pairName (p[0], p[1]);
    }
}

// Tones above the output band must not fold back: the beta 9.5 Kaiser window holds its
// stopband near -95 dB, so an alias must stay below -90 dB.
TEST (SincResampler, DownsamplingRejectsAliases)
{
    const struct { double from, to, hz; } cases[] = {
        { 48000.0, 44100.0, 23500.0 }, { 96000.0, 48000.0, 30000.0 }, { 96000.0, 44100.0, 26000.0 },
        { 192000.0, 48000.0, 60000.0 },
    };
    for (const auto& c : cases)
    {
        const auto out = convert (c.from, c.to, sine (c.from, c.hz, 0.5, (int) c.from), 512);
        const double aliasHz = std::abs (c.to * std::round (c.hz / c.to) - c.hz);
        const auto fit = fitSine (out, c.to, aliasHz, 200, out.size() - 100);
        EXPECT_LT (db (fit.amplitude / 0.5), -90.0) << pairName (c.from, c.to) << " at " << c.hz << " Hz";
    }
}

// The stream must not depend on how the caller cuts it: irregular blocks (including empty ones)
// give the same samples as regular ones, and the running count of outputs stays within one of
// the input pushed so far times to / from.
TEST (SincResampler, ArbitraryBlockSizesGiveTheSameStream)
{
    const double pairs[][2] = { { 44100, 48000 }, { 48000, 44100 }, { 192000, 48000 }, { 32000, 48000 } };
    std::mt19937 rng (11);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::vector<float> input (30000);
    for (auto& x : input)
        x = noise (rng);

    for (const auto& p : pairs)
    {
        SCOPED_TRACE (pairName (p[0], p[1]));
        const auto reference = convert (p[0], p[1], input, 4096);

        SincResampler r;
        r.prepare (p[0], p[1], 700);
        std::uniform_int_distribution<int> blockSize (0, 700);
        std::vector<float> out, scratch (4096);
        size_t pos = 0;
        while (pos < input.size())
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize (rng), input.size() - pos);
            const int made = r.process (input.data() + pos, n, scratch.data(), (int) scratch.size());
            out.insert (out.end(), scratch.begin(), scratch.begin() + made);
            pos += (size_t) n;
            ASSERT_LE (std::abs ((double) out.size() - (double) pos * p[1] / p[0]), 1.0);
        }

        // Equal up to the rounding of the read position, which grows further between history
        // shifts in long blocks: where a read point falls on a whole input sample that rounding
        // may pick the 64-sample window one sample later (a difference of the kernel's edge taps
        // only, about -110 dB), or make the last output one call earlier.
        ASSERT_LE (std::abs ((double) out.size() - (double) reference.size()), 1.0);
        for (size_t i = 0; i < std::min (out.size(), reference.size()); ++i)
            ASSERT_NEAR (out[i], reference[i], 1e-5f) << "sample " << i;
    }
}

TEST (SincResampler, OutputWaitsForTheSamplesAfterTheReadPoint)
{
    SincResampler r;
    r.prepare (48000.0, 48000.0, 512);
    float in[11] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, out[16];

    // Ten samples give ten outputs (read points 32 .. 23 samples before the first input);
    // the eleventh output needs one more input sample.
    EXPECT_EQ (r.process (in, 10, out, 16), 10);
    EXPECT_EQ (r.process (nullptr, 0, out, 16), 0);
    EXPECT_EQ (r.process (in + 10, 1, out, 16), 1);
}

TEST (SincResampler, FullOutputKeepsBacklogAndFullHistoryDropsExcess)
{
    std::vector<float> ramp (400);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 400.0f;
    std::vector<float> out (1024);

    // No room for output: the input is kept and a later call produces the backlog.
    SincResampler held;
    held.prepare (48000.0, 48000.0, 100);
    EXPECT_EQ (held.process (ramp.data(), 100, out.data(), 0), 0);
    EXPECT_EQ (held.process (nullptr, 0, out.data(), 1024), 100);

    // The history holds maxInput + 136 samples, 64 of them leading silence: of 400 pushed at
    // once only 172 are taken, and the stream ends where they end.
    SincResampler dropping;
    dropping.prepare (48000.0, 48000.0, 100);
    EXPECT_EQ (dropping.process (ramp.data(), 400, out.data(), 1024), 172);
    EXPECT_EQ (dropping.process (nullptr, 0, out.data(), 1024), 0);
}

TEST (SincResampler, ResetRestartsTheStream)
{
    const auto input = sine (44100.0, 440.0, 0.5, 2000);
    SincResampler r;
    r.prepare (44100.0, 48000.0, 2000);
    std::vector<float> first (4096), second (4096);
    const int n1 = r.process (input.data(), 2000, first.data(), 4096);
    r.reset();
    const int n2 = r.process (input.data(), 2000, second.data(), 4096);
    ASSERT_EQ (n1, n2);
    for (int i = 0; i < n1; ++i)
        ASSERT_EQ (first[(size_t) i], second[(size_t) i]);
}

TEST (SincResampler, AConverterKeepsItsKernelWhileOtherRatesComeAndGo)
{
    // Converters share their kernel table by cutoff: one prepared long before, while a dozen
    // other rate pairs were prepared, converts as one prepared just now.
    const auto input = sine (44100.0, 440.0, 0.5, 2000);
    SincResampler early;
    early.prepare (44100.0, 48000.0, 2000);
    std::vector<SincResampler> others (12);
    for (size_t i = 0; i < others.size(); ++i)
        others[i].prepare (48000.0, 8000.0 + 3000.0 * (double) i, 512);
    std::vector<float> a (4096);
    const int na = early.process (input.data(), 2000, a.data(), 4096);
    others.clear();
    const auto fresh = convert (44100.0, 48000.0, input, 2000);
    ASSERT_EQ ((size_t) na, fresh.size());
    for (int i = 0; i < na; ++i)
        ASSERT_EQ (a[(size_t) i], fresh[(size_t) i]) << i;
}
} // namespace sinc_resampler_test
