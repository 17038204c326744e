#include "dsp/amp/NamOs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <vector>

namespace nam_os_test
{
using vorn::dsp::NamOs;

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Prototype
{
    const char* name;
    const float* taps;
    int size;
    int factor;
    double halfPowerAt;  // -3 dB point, x fN (the base-rate Nyquist frequency)
    double stopFrom;     // x fN: at least 80 dB down from here on
    double farStopDb;    // ceiling from 1.1 fN up to the oversampled Nyquist frequency
    int largestTap;
    double loopDelay;    // run-rate samples through interpolator, identity model and decimator
};

const Prototype kPrototypes[] = {
    { "2x", vorn::dsp::kNamOsH, 96, 2, 0.95, 1.08, -93.0, 4, 3.0 },
    { "4x", vorn::dsp::kNamOs4H, 256, 4, 0.96, 1.06, -82.0, 10, 3.3 },
};

double baseNyquist (const Prototype& p) { return 0.5 / p.factor; } // cycles per fine sample

// |H| at f cycles per oversampled sample, by a direct DFT of the float taps.
double magnitude (const Prototype& p, double f)
{
    std::complex<double> sum;
    for (int n = 0; n < p.size; ++n)
        sum += (double) p.taps[n] * std::polar (1.0, -2.0 * kPi * f * n);
    return std::abs (sum);
}

double peakDb (const Prototype& p, double from, double to)
{
    constexpr int kSteps = 4000;
    double peak = 0.0;
    for (int i = 0; i <= kSteps; ++i)
        peak = std::max (peak, magnitude (p, from + (to - from) * i / kSteps));
    return 20.0 * std::log10 (peak);
}

// The capture slot's oversampled path with a model whose output equals its input: phase k of
// the interpolated block is sample F*i + k of the zero-stuffed input (gain F) filtered by h; the
// output is sample F*i + F - 1 of the re-interleaved phases filtered by h.
struct IdentityLoop
{
    NamOs os;
    std::vector<std::vector<float>> phaseIn;

    IdentityLoop (int factor, int block)
    {
        os.prepare (factor, block);
        phaseIn.assign ((size_t) os.factor, std::vector<float> ((size_t) block));
    }

    void run (const float* in, float* out, int n)
    {
        const int F = os.factor, L = os.tapsPerPhase;
        const float* h = os.taps;

        std::copy (in, in + n, os.history.begin() + L);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < F; ++k)
            {
                double sum = 0.0;
                for (int t = 0; t < L; ++t)
                    sum += h[k + F * t] * os.history[(size_t) (L + i - t)];
                phaseIn[(size_t) k][(size_t) i] = (float) (F * sum);
            }
        std::copy (os.history.begin() + n, os.history.begin() + n + L, os.history.begin());

        for (int p = 0; p < F; ++p)
            std::copy (phaseIn[(size_t) p].begin(), phaseIn[(size_t) p].begin() + n,
                       os.phaseHistory[(size_t) p].begin() + L);
        for (int i = 0; i < n; ++i)
        {
            double sum = 0.0;
            for (int k = 0; k < F; ++k)
                for (int t = 0; t < L; ++t)
                    sum += h[k + F * t] * os.phaseHistory[(size_t) (F - 1 - k)][(size_t) (L + i - t)];
            out[i] = (float) sum;
        }
        for (auto& v : os.phaseHistory)
            std::copy (v.begin() + n, v.begin() + n + L, v.begin());
    }

    // Runs the whole signal in blocks of uneven sizes, so every carry-over path is used.
    std::vector<float> runAll (const std::vector<float>& in)
    {
        constexpr int kBlocks[] = { 64, 17, 40, 1 };
        std::vector<float> out (in.size());
        for (size_t pos = 0, b = 0; pos < in.size(); pos += (size_t) kBlocks[b], b = (b + 1) % std::size (kBlocks))
            run (in.data() + pos, out.data() + pos, (int) std::min<size_t> ((size_t) kBlocks[b], in.size() - pos));
        return out;
    }
};
} // namespace

TEST (NamOsPrototype, TableAndEveryBranchSumToUnityGain)
{
    for (const auto& p : kPrototypes)
    {
        SCOPED_TRACE (p.name);
        double total = 0.0;
        for (int k = 0; k < p.factor; ++k)
        {
            double branch = 0.0;
            for (int n = k; n < p.size; n += p.factor)
                branch += p.taps[n];
            EXPECT_NEAR (branch, 1.0 / p.factor, 2e-5) << "branch " << k;
            total += branch;
        }
        EXPECT_NEAR (total, 1.0, 1e-8);
    }
}

TEST (NamOsPrototype, MagnitudeShapeAroundTheBaseNyquist)
{
    for (const auto& p : kPrototypes)
    {
        SCOPED_TRACE (p.name);
        const double fN = baseNyquist (p);

        double worst = 0.0;
        for (int i = 0; i <= 2000; ++i)
            worst = std::max (worst, std::abs (magnitude (p, 0.8 * fN * i / 2000) - 1.0));
        EXPECT_LE (worst, 1e-5) << "pass band up to 0.8 fN";

        // The magnitude falls monotonically through the transition band: bisect the -3 dB point.
        double lo = 0.8 * fN, hi = fN;
        for (int i = 0; i < 40; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (magnitude (p, mid) > std::sqrt (0.5) ? lo : hi) = mid;
        }
        EXPECT_NEAR (lo / fN, p.halfPowerAt, 0.03 * p.halfPowerAt);

        EXPECT_LT (peakDb (p, p.stopFrom * fN, 1.1 * fN), -80.0);
        EXPECT_LT (peakDb (p, 1.1 * fN, 0.5), p.farStopDb);
    }
}

TEST (NamOsPrototype, EnergySitsAtTheStartLikeAMinimumPhaseFilter)
{
    for (const auto& p : kPrototypes)
    {
        SCOPED_TRACE (p.name);
        double firstHalf = 0.0, total = 0.0;
        int largest = 0;
        for (int n = 0; n < p.size; ++n)
        {
            const double e = (double) p.taps[n] * p.taps[n];
            total += e;
            firstHalf += n < p.size / 2 ? e : 0.0;
            if (std::abs (p.taps[n]) > std::abs (p.taps[largest]))
                largest = n;
        }
        EXPECT_NEAR (largest, p.largestTap, 1);
        EXPECT_GT (firstHalf / total, 0.995);
    }
}

TEST (NamOs, PrepareChoosesTheFactorAndClearsSizedHistories)
{
    struct Case { int requested, block, factor, tapsPerPhase; const float* taps; };
    const Case cases[] = {
        { 3, 512, 2, 48, vorn::dsp::kNamOsH },
        { 4, 64, 4, 64, vorn::dsp::kNamOs4H },
        { 2, 128, 2, 48, vorn::dsp::kNamOsH },
        { 8, 32, 2, 48, vorn::dsp::kNamOsH },
    };

    NamOs os; // one instance throughout: each prepare must replace what the previous one left
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "prepare (" << c.requested << ", " << c.block << ")");
        std::fill (os.history.begin(), os.history.end(), 1.0f);
        for (auto& v : os.phaseHistory)
            std::fill (v.begin(), v.end(), 1.0f);

        os.prepare (c.requested, c.block);

        EXPECT_EQ (os.factor, c.factor);
        EXPECT_EQ (os.tapsPerPhase, c.tapsPerPhase);
        EXPECT_EQ (os.taps, c.taps);
        const std::vector<float> zeros ((size_t) (c.block + c.tapsPerPhase), 0.0f);
        EXPECT_EQ (os.history, zeros);
        ASSERT_EQ (os.phaseHistory.size(), (size_t) c.factor);
        for (const auto& v : os.phaseHistory)
            EXPECT_EQ (v, zeros);
    }
}

TEST (NamOs, IdentityModelGivesEveryPhaseUnityDcGain)
{
    for (const auto& p : kPrototypes)
    {
        SCOPED_TRACE (p.name);
        IdentityLoop loop (p.factor, 64);
        const std::vector<float> ones (64, 1.0f);
        std::vector<float> out (64);
        for (int b = 0; b < 4; ++b) // 256 samples: past both filters' lengths at the run rate
            loop.run (ones.data(), out.data(), 64);

        for (int k = 0; k < p.factor; ++k)
            for (float v : loop.phaseIn[(size_t) k])
                ASSERT_NEAR (v, 1.0, p.factor * 2e-5) << "phase " << k;
        for (float v : out)
            ASSERT_NEAR (v, 1.0, 1e-5);
    }
}

TEST (NamOs, IdentityModelPassesLowFrequenciesWithTheExpectedDelay)
{
    for (const auto& p : kPrototypes)
    {
        SCOPED_TRACE (p.name);
        constexpr double kCycles = 0.01; // per run-rate sample: 480 Hz at 48 kHz
        constexpr int kLength = 3000, kSettle = 300;
        const double w = 2.0 * kPi * kCycles;

        std::vector<float> in (kLength);
        for (int i = 0; i < kLength; ++i)
            in[(size_t) i] = (float) std::sin (w * i);
        IdentityLoop loop (p.factor, 64);
        const auto out = loop.runAll (in);

        // Least-squares fit y = a sin(w i) + b cos(w i) = A sin(w (i - delay)).
        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
        for (int i = kSettle; i < kLength; ++i)
        {
            const double s = std::sin (w * i), c = std::cos (w * i), y = out[(size_t) i];
            ss += s * s; cc += c * c; sc += s * c; ys += y * s; yc += y * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        double residual = 0.0;
        for (int i = kSettle; i < kLength; ++i)
            residual = std::max (residual, std::abs (out[(size_t) i] - (a * std::sin (w * i) + b * std::cos (w * i))));

        EXPECT_NEAR (std::hypot (a, b), 1.0, 1e-4);
        EXPECT_NEAR (std::atan2 (-b, a) / w, p.loopDelay, 0.1);
        EXPECT_LT (residual, 1e-5) << "the block hand-over leaves a glitch";
    }
}
} // namespace nam_os_test
