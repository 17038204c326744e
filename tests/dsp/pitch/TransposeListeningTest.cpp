// Listening checks of the whole-guitar transposer: the pitch that comes out at each shift on a
// sine and on a plucked-string DI, an even level on the sine (a bad splice is a dip or a click),
// the formants staying put when shifting down, and its place in the processor (chain A only,
// the keys pass untouched, nothing allocated on the audio thread while it moves).

#include "support/AllocationCounter.h"
#include "support/ProcessorTestSupport.h"
#include "dsp/pitch/Transpose.h"
#include "engine/stages/KeysStage.h"
#include "engine/stages/TransposeStage.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace transpose_listening_test
{
using vorn::TransposeStage;
using vorn::dsp::Transpose;

namespace
{
/** Runs x through a fresh shifter at `semitones` in blocks of 128; with `settle`, the shifter
    first glides to the shift on a second of silence. */
std::vector<float> shifted (const std::vector<float>& x, double rate, float semitones, bool settle,
                            bool formant = true)
{
    auto t = std::make_unique<Transpose>();
    t->settings.formantPathOn = formant;
    t->prepare (rate);
    std::vector<float> silence (128, 0.0f);
    for (int i = 0; settle && i < (int) rate / 128; ++i)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        TransposeStage::shift (*t, silence.data(), 128, semitones);
    }
    auto y = x;
    for (size_t i = 0; i < y.size(); i += 128)
        TransposeStage::shift (*t, y.data() + i, (int) std::min<size_t> (128, y.size() - i), semitones);
    return y;
}

/** The period (samples) of x[from, to) by normalised autocorrelation, between minLag and maxLag,
    refined by a parabola through the peak. */
double periodOf (const std::vector<float>& x, size_t from, size_t to, int minLag, int maxLag)
{
    auto score = [&] (int lag)
    {
        double num = 0.0, e0 = 0.0, e1 = 0.0;
        for (size_t i = from; i + (size_t) lag < to; ++i)
        {
            num += (double) x[i] * x[i + (size_t) lag];
            e0 += (double) x[i] * x[i];
            e1 += (double) x[i + (size_t) lag] * x[i + (size_t) lag];
        }
        return num / std::sqrt (e0 * e1 + 1e-30);
    };
    int best = minLag;
    double bestScore = -2.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (const double s = score (lag); s > bestScore)
            bestScore = s, best = lag;
    const double a = score (best - 1), b = bestScore, c = score (best + 1);
    const double d = a - 2.0 * b + c;
    return best + (d < 0.0 ? 0.5 * (a - c) / d : 0.0);
}

double cents (double f, double reference)
{
    return 1200.0 * std::log2 (f / reference);
}
} // namespace

TEST (TransposeListening, SineComesOutAtTheShiftedPitchWithAnEvenLevel)
{
    for (double rate : { 44100.0, 48000.0 })
        for (int n : { -12, -7, -1, 5, 12 })
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (n);
            const auto x = vorntest::sineWave (220.0, rate, (size_t) (1.6 * rate), 0.3f);
            const auto y = shifted (x, rate, (float) n, false);
            const size_t from = (size_t) (0.8 * rate);
            const double expected = 220.0 * std::pow (2.0, n / 12.0);
            EXPECT_NEAR (cents (vorntest::crossingHz (y, from, rate), expected), 0.0, 3.0);

            // RMS over windows of whole periods, at least 5 ms long.
            const double period = rate / expected;
            const auto window = (size_t) std::lround (std::ceil (0.005 * rate / period) * period);
            double lo = 1e9, hi = 0.0;
            for (size_t i = from; i + window <= y.size(); i += window / 4)
            {
                const double r = vorntest::rms (y, i, i + window);
                lo = std::min (lo, r);
                hi = std::max (hi, r);
            }
            EXPECT_LT (20.0 * std::log10 (hi / lo), 1.0);
        }
}

TEST (TransposeListening, PluckedStringComesOutAtTheShiftedPitch)
{
    // The DI's first note, the low B of a seven-string, rings alone for 0.45 s.
    for (double rate : { 44100.0, 48000.0 })
        for (int n : { -12, -7, -1, 5, 12 })
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (n);
            const auto x = vorntest::pluckedDi (rate, 0.5);
            const auto y = shifted (x, rate, (float) n, true);
            const auto from = (size_t) (0.12 * rate), to = (size_t) (0.44 * rate);
            const double inPeriod = periodOf (x, from, to, (int) (rate / 70.0), (int) (rate / 55.0));
            const double ratio = std::pow (2.0, n / 12.0);
            const double outPeriod = periodOf (y, from, to, (int) (0.9 * inPeriod / ratio), (int) (1.1 * inPeriod / ratio));
            EXPECT_NEAR (cents (inPeriod / outPeriod, ratio), 0.0, 3.0);
        }
}

TEST (TransposeListening, ShiftingDownKeepsTheFormant)
{
    // A 110 Hz pulse train through a resonance at 1.8 kHz: an octave down the plain shift moves
    // the resonance to 900 Hz, the formant path keeps it where it was.
    const double rate = 48000.0;
    std::vector<float> x ((size_t) rate, 0.0f);
    vorn::dsp::Biquad body;
    body.peak (rate, 1800.0, 8.0, 24.0);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.05 * body.process (i % 436 == 0 ? 1.0 : 0.0));
    auto bandEnergy = [rate] (const std::vector<float>& y, double lo, double hi)
    {
        const std::vector<float> tail (y.begin() + (long) (0.4 * rate), y.end());
        const auto db = vorntest::spectrumDb (tail, 15);
        double e = 0.0;
        for (size_t k = 0; k < db.size(); ++k)
        {
            const double f = k * rate / 32768.0;
            if (f >= lo && f <= hi)
                e += std::pow (10.0, db[k] / 10.0);
        }
        return 10.0 * std::log10 (e + 1e-30);
    };
    const auto kept = shifted (x, rate, -12.0f, true, true);
    const auto plain = shifted (x, rate, -12.0f, true, false);
    const double keptTilt = bandEnergy (kept, 1500.0, 2200.0) - bandEnergy (kept, 750.0, 1100.0);
    const double plainTilt = bandEnergy (plain, 1500.0, 2200.0) - bandEnergy (plain, 750.0, 1100.0);
    // The input leans about 16 dB toward the resonance; kept, it still leans that way.
    EXPECT_GT (keptTilt, 2.0);
    EXPECT_LT (plainTilt, -6.0);
    EXPECT_GT (keptTilt - plainTilt, 10.0);
}

TEST (TransposeListening, MovingTheShiftNeverClicks)
{
    const double rate = 48000.0;
    const auto x = vorntest::sineWave (220.0, rate, (size_t) (3.0 * rate), 0.3f);
    auto t = std::make_unique<Transpose>();
    t->prepare (rate);
    auto y = x;
    const float steps[] = { -12.0f, 5.0f, -1.0f, 12.0f, -7.0f, 0.0f };
    for (size_t i = 0; i < y.size(); i += 128)
        TransposeStage::shift (*t, y.data() + i, 128, steps[(i / (size_t) (0.5 * rate)) % 6]);
    // The steepest a clean sine gets here is an octave up; a splice click is far steeper.
    const double steepest = 0.3 * 2.0 * vorntest::kPi * 440.0 / rate;
    double worst = 0.0, peak = 0.0;
    for (size_t i = 1; i < y.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (y[i]));
        worst = std::max (worst, (double) std::abs (y[i] - y[i - 1]));
        peak = std::max (peak, (double) std::abs (y[i]));
    }
    EXPECT_LT (worst, 2.0 * steepest);
    EXPECT_LT (peak, 0.3 * 1.5);
}

TEST (TransposeListening, RunsOnChainAOnlyAndNeverAllocates)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#endif
    RuntimeDirScope scope;
    vorn::VornProcessor p (false);
    p.prepareToPlay (48000.0, 256);
    auto set = [&p] (const char* id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    set ("quOn", 1.0f);        // VODOVE
    set ("wmOn", 1.0f);        // ZAZOZUVE
    set ("wmInterval", 2.0f);  // -1 OCT
    set ("dualOn", 1.0f);      // chain B plays beside chain A
    pumpMessages (20);

    const auto x = vorntest::pluckedDi (48000.0, 4.0);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const float shifts[] = { -12.0f, 7.0f, -3.0f, 0.0f, 12.0f, -7.0f };
    long allocations = 0;
    size_t pos = 0;
    for (int round = 0; pos + 256 <= x.size(); ++round, pos += 256)
    {
        if (round % 60 == 0)
            set ("transpose", shifts[(round / 60) % 6]);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), x.data() + pos, 256);
        testalloc::Scope counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (p.transposer.serialCounter, 10);
    ASSERT_NE (p.chainB, nullptr);
    EXPECT_EQ (p.chainB->transposer.W, 0);
    EXPECT_FALSE (p.chainB->transposer.active);
    EXPECT_FALSE (p.chainB->transposeShape.active);

    // The keys pedal pass leaves the shifter alone.
    const auto written = p.transposer.W;
    vorn::KeysStage::pedalPass (p, 128);
    EXPECT_EQ (p.transposer.W, written);
    pumpMessages (20);
}
} // namespace transpose_listening_test
