// The whole-guitar transposer's parts: sizes and tables, the linear-prediction analysis and its
// lattices, the splice search, the band equaliser that keeps the formants, the decay shaping,
// and the per-chunk loop's run, glide, voice and splice rules.

#include "dsp/pitch/FormantKeep.h"
#include "dsp/pitch/Transpose.h"
#include "dsp/pitch/TransposeShape.h"
#include "engine/stages/TransposeStage.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace transpose_test
{
using vorn::TransposeStage;
using vorn::dsp::FormantKeep;
using vorn::dsp::Transpose;
using vorn::dsp::TransposeShape;

namespace
{
std::unique_ptr<Transpose> preparedShifter (double rate)
{
    auto t = std::make_unique<Transpose>();
    t->prepare (rate);
    return t;
}

/** Writes x into the history and envelope rings as the running shifter's input side does. */
void writeHistory (Transpose& t, const std::vector<float>& x)
{
    for (float v : x)
    {
        t.plainRing[(size_t) (t.W & t.mask)] = v;
        t.e1 += 0.3f * (v - t.e1);
        t.e2 += 0.3f * (t.e1 - t.e2);
        if ((t.W & 3) == 3)
            t.coarseRing[(size_t) ((t.W >> 2) & t.coarseMask)] = t.e2;
        ++t.W;
    }
}

/** Magnitude of a 64-tap kernel row at f cycles per sample. */
double rowGain (const float* row, double f)
{
    std::complex<double> sum;
    for (int k = 0; k < Transpose::kTaps; ++k)
        sum += (double) row[k] * std::polar (1.0, -2.0 * vorntest::kPi * f * k);
    return std::abs (sum);
}
} // namespace

TEST (Transpose, SizesFollowTheRate)
{
    struct Case { double rate; int N, coarse, E, H, L, D; };
    const Case cases[] = { { 44100.0, 8192, 2048, 939, 118, 265, 3969 },
                           { 48000.0, 8192, 2048, 1022, 128, 288, 4320 },
                           { 96000.0, 16384, 4096, 2045, 256, 576, 8640 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto t = preparedShifter (c.rate);
        EXPECT_EQ (t->N, c.N);
        EXPECT_EQ (t->coarseSize, c.coarse);
        EXPECT_EQ (t->frameLength, c.E);
        EXPECT_EQ (t->hop, c.H);
        EXPECT_EQ (t->L, c.L);
        EXPECT_EQ (t->searchSpan, c.D);
        EXPECT_EQ (t->frameCount, c.N / c.H + 4);
        EXPECT_EQ (t->kernels.size(), (size_t) 107328);
        EXPECT_FALSE (t->active);
        EXPECT_EQ (t->currentVoice, -1);
    }
}

TEST (Transpose, KernelSetsHaveUnityDcAndTheirCutOffs)
{
    const auto t = preparedShifter (48000.0);
    for (int band : { 0, 5, 12 })
        for (int phase : { 0, 37, 64, 128 })
        {
            double sum = 0.0;
            for (int k = 0; k < Transpose::kTaps; ++k)
                sum += t->kernelRow (band, phase)[k];
            EXPECT_NEAR (sum, 1.0, 1e-5);
        }
    // Windowed sinc: half amplitude at the cut-off, the pass band flat, the stop band far down.
    struct Case { int band; double cutoff; };
    for (const auto& c : { Case { 0, 0.455 }, Case { 12, 0.205 } })
    {
        const float* row = t->kernelRow (c.band, 0);
        EXPECT_NEAR (rowGain (row, c.cutoff), 0.5, 0.02) << c.band;
        EXPECT_NEAR (rowGain (row, 0.5 * c.cutoff), 1.0, 0.01) << c.band;
        EXPECT_LT (rowGain (row, c.cutoff + 0.045), 0.01) << c.band;
    }

    // An integer read is the sample through the kernel, not the raw sample.
    auto s = preparedShifter (48000.0);
    std::vector<float> impulse (200, 0.0f);
    impulse[100] = 1.0f;
    writeHistory (*s, impulse);
    EXPECT_FLOAT_EQ (s->readSincPlain (100.0, 0), s->kernelRow (0, 0)[31]);
    EXPECT_LT (s->readSincPlain (100.0, 0), 0.95f);
    EXPECT_GT (s->readSincPlain (100.0, 0), 0.85f);
}

TEST (Transpose, AnalysisOfSilenceIsFlatAndTheLatticesUndoEachOther)
{
    auto t = preparedShifter (48000.0);
    float k[Transpose::kOrder];
    std::fill (k, k + Transpose::kOrder, 1.0f);
    t->analyse (5000, k);
    for (float v : k)
        EXPECT_EQ (v, 0.0f);

    // A resonant (second-order autoregressive) signal: whitening takes most of its power away,
    // colouring with the same coefficients gives it back exactly.
    std::mt19937 rng (3);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    std::vector<float> x (4000);
    float y1 = 0.0f, y2 = 0.0f;
    for (auto& v : x)
    {
        v = noise (rng) + 1.6f * y1 - 0.9f * y2;
        y2 = y1;
        y1 = v;
    }
    for (size_t i = 0; i < x.size(); ++i)
        t->emphasisRing[i] = x[i];
    t->analyse (3999, k);
    for (float v : k)
        EXPECT_LE (std::abs (v), 0.995f);
    double inPower = 0.0, residualPower = 0.0, worst = 0.0;
    for (size_t i = 1000; i < x.size(); ++i)
    {
        const float r = t->whiten (x[i], k);
        const float back = t->recolour (r, k);
        inPower += (double) x[i] * x[i];
        residualPower += (double) r * r;
        worst = std::max (worst, (double) std::abs (back - x[i]));
    }
    EXPECT_LT (worst, 1e-4);
    EXPECT_LT (residualPower, 0.1 * inPower);
}

TEST (Transpose, CoefficientsMidHopAreTheMeanOfTwoFrames)
{
    auto t = preparedShifter (48000.0);
    const int h = t->hop;
    for (int c = 0; c < Transpose::kOrder; ++c)
    {
        t->frames[(size_t) (9 * Transpose::kOrder + c)] = 0.1f * (float) c;
        t->frames[(size_t) (10 * Transpose::kOrder + c)] = -0.3f;
    }
    float k[Transpose::kOrder];
    t->kAt (10.0 * h + 0.5 * h + 0.7, k); // the fraction of a sample is dropped
    for (int c = 0; c < Transpose::kOrder; ++c)
        EXPECT_NEAR (k[c], 0.5f * (0.1f * (float) c - 0.3f), 1e-6f);
    t->kAt (10.0 * h, k);
    EXPECT_NEAR (k[3], 0.3f, 1e-6f);
}

TEST (Transpose, SearchFindsThePeriodAndResolvesTies)
{
    // A sine of period 228.57 samples: the search lands on two periods to a tenth of a sample.
    auto t = preparedShifter (48000.0);
    writeHistory (*t, vorntest::sineWave (210.0, 48000.0, 6000, 0.5f));
    const double pos = (double) t->W - 900.0;
    double score = 0.0;
    const double lag = t->search (pos, 1, 72.0, 600.0, 600.0, score, false);
    EXPECT_NEAR (lag, 2.0 * 48000.0 / 210.0, 0.1);
    EXPECT_GT (score, 0.99);
    EXPECT_TRUE (t->searchInterior);
    const double back = t->search (pos, -1, 72.0, 300.0, 72.0, score, false);
    EXPECT_NEAR (back, 48000.0 / 210.0, 0.1);

    // A range narrower than a sample only scores its lower end.
    EXPECT_EQ (t->search (pos, 1, 100.3, 100.9, 100.5, score, false), 100.3);
    EXPECT_FALSE (t->searchInterior);

    // Silence scores 0 everywhere: the penalty decides, ties go to the first lag examined.
    auto quiet = preparedShifter (48000.0);
    writeHistory (*quiet, std::vector<float> (6000, 0.0f));
    EXPECT_EQ (quiet->search (3000.0, 1, 40.0, 48.0, 42.0, score, true), 40.0);
    EXPECT_EQ (quiet->search (3000.0, -1, 40.0, 48.0, 42.0, score, true), 44.0);
    EXPECT_EQ (score, 0.0);
}

TEST (FormantKeep, BandsSettleAtTheirOffsetsAndNeverBoostAnEmptyBand)
{
    FormantKeep keep;
    keep.prepare (48000.0);
    keep.setDelay (0);
    std::mt19937 rng (5);
    std::normal_distribution<double> noise (0.0, 0.1);
    for (int i = 0; i < 48000; ++i)
    {
        const double x = noise (rng);
        keep.process (x, x);
    }
    const double expected[] = { 3.0, 4.0, 4.0, 1.5, 0.0, 0.0, 0.0, 0.0 };
    for (int k = 0; k < FormantKeep::kBands; ++k)
        EXPECT_NEAR (keep.bandGainDb (k), expected[k], 0.3) << k;

    // The shifted signal is a 60 Hz tone under noise: its 8 kHz band holds under 1e-4 of its
    // energy and is never boosted, while the 2 kHz band, a little fuller, takes the full lift.
    keep.markStale();
    for (int i = 0; i < 48000; ++i)
        keep.process (noise (rng), 0.3 * std::sin (2.0 * vorntest::kPi * 60.0 * i / 48000.0));
    EXPECT_NEAR (keep.bandGainDb (7), 0.0, 1e-6);
    EXPECT_NEAR (keep.bandGainDb (5), 0.7 * 12.0, 0.2);
}

TEST (FormantKeep, OutputIsHeldToOnePointFourTimesTheDryPeak)
{
    FormantKeep keep;
    keep.prepare (48000.0);
    keep.setDelay (0);
    for (int i = 0; i < 4800; ++i)
        keep.process (0.1 * std::sin (0.05 * i), 0.1 * std::sin (0.05 * i));
    const double burst = keep.process (0.1 * std::sin (0.05 * 4800), 2.0);
    EXPECT_LE (std::abs (burst), 1.4 * 0.1 + 1e-6);
    EXPECT_GT (std::abs (burst), 1.4 * 0.1 - 1e-3);
}

TEST (TransposeShape, ReductionsFollowShiftDepthBassShareAndDecay)
{
    // A held note that drops 10 dB: the lanes settle by the shift's amount and the low-band share.
    struct Case { int semitones; double hz; double mid, high; };
    const Case cases[] = { { -12, 80.0, -6.0, -4.0 },   // the mid lane hits its 6 dB floor
                           { -6, 80.0, -2.0, -1.0 },    // amount 0.25
                           { -12, 1000.0, 0.0, 0.0 },   // no bass in it: nothing
                           { 3, 80.0, 0.0, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        SCOPED_TRACE (c.hz);
        TransposeShape shape;
        shape.prepare (48000.0, 128, 288);
        auto x = vorntest::sineWave (c.hz, 48000.0, 48000 + 12000, 0.3f);
        for (size_t i = 48000; i < x.size(); ++i)
            x[i] *= 0.316228f;
        const double target = TransposeShape::amountFor (c.semitones);
        for (size_t i = 0; i + 128 <= x.size(); i += 128)
        {
            shape.analyse (x.data() + i, 128, target);
            std::vector<float> out (128, 0.0f);
            shape.apply (out.data(), nullptr, 128);
        }
        EXPECT_NEAR (shape.midDb, c.mid, 0.15); // the held level has relaxed a little by now
        EXPECT_NEAR (shape.highDb, c.high, 0.15);
        EXPECT_EQ (shape.active, target > 0.0);
    }
}

TEST (TransposeShape, GainsDarkenAboveTheSplitsAndTheShaperReturnsToRest)
{
    // Queued gains of -6 dB (mids) and -4 dB (highs): below 130 Hz untouched, then each band lower.
    struct Case { double hz, db; };
    for (const auto& c : { Case { 30.0, 0.0 }, Case { 700.0, -6.0 }, Case { 9000.0, -4.0 } })
    {
        SCOPED_TRACE (c.hz);
        TransposeShape shape;
        shape.prepare (48000.0, 128, 288);
        shape.active = true;
        shape.amountTarget = 1.0;
        shape.midDb = shape.highDb = -6.0;
        const auto x = vorntest::sineWave (c.hz, 48000.0, 48000, 0.5f);
        std::vector<float> y (x);
        for (size_t i = 0; i + 128 <= y.size(); i += 128)
        {
            std::fill (shape.midGainRing.begin(), shape.midGainRing.end(), 0.501187f);
            std::fill (shape.highGainRing.begin(), shape.highGainRing.end(), 0.630957f);
            shape.apply (y.data() + i, nullptr, 128);
        }
        EXPECT_NEAR (20.0 * std::log10 (vorntest::rms (y, 24000) / vorntest::rms (x, 24000)), c.db, 0.5);
    }

    // Back at 0 the amount falls, the lanes recover and the shaper goes to rest, rings at 1.
    TransposeShape shape;
    shape.prepare (48000.0, 128, 288);
    auto x = vorntest::sineWave (80.0, 48000.0, 48000 + 9600, 0.3f);
    for (size_t i = 48000; i < x.size(); ++i)
        x[i] *= 0.316228f;
    std::vector<float> out (128);
    for (size_t i = 0; i + 128 <= x.size(); i += 128)
    {
        shape.analyse (x.data() + i, 128, 1.0);
        shape.apply (out.data(), nullptr, 128);
    }
    ASSERT_LT (shape.midDb, -5.0);
    std::vector<float> quiet (128, 0.0f);
    int chunks = 0;
    for (; chunks < 2000 && shape.active; ++chunks)
    {
        shape.analyse (quiet.data(), 128, 0.0);
        shape.apply (quiet.data(), nullptr, 128);
    }
    EXPECT_FALSE (shape.active);
    EXPECT_GT (chunks, 10);
    for (float g : shape.midGainRing)
        EXPECT_EQ (g, 1.0f);
}

//==============================================================================
TEST (TransposeStage, AtRestTheSignalPassesAndTheHistoryKeepsUp)
{
    auto t = preparedShifter (48000.0);
    const auto x = vorntest::pluckedDi (48000.0, 0.1);
    auto y = x;
    for (size_t i = 0; i < y.size(); i += 100)
        TransposeStage::shift (*t, y.data() + i, 100, 0.4f); // rounds to 0
    EXPECT_EQ (y, x);
    EXPECT_EQ (t->W, (std::int64_t) x.size());
    EXPECT_EQ (t->plainRing[(size_t) ((x.size() - 1) & (size_t) t->mask)], x.back());
    EXPECT_FALSE (t->active);
}

TEST (TransposeStage, ARunStartsWithOneVoiceGlidesAndFadesIn)
{
    auto t = preparedShifter (48000.0);
    auto x = vorntest::pluckedDi (48000.0, 1.0);
    TransposeStage::shift (*t, x.data(), 1000, 0.0f);
    TransposeStage::shift (*t, x.data() + 1000, 128, -12.0f);
    ASSERT_TRUE (t->active);
    EXPECT_TRUE (t->formantLive);
    EXPECT_EQ (t->formantBlend, 1.0f); // a downward target uses the formant path at once
    EXPECT_NEAR (t->wet, 128.0f / 576.0f, 1e-5f); // 12 ms linear fade from the dry input
    const double g = std::exp (-1.0 / (0.04 * 48000.0));
    EXPECT_NEAR (t->currentSemis, -12.0 * (1.0 - std::pow (g, 128.0)), 1e-4);
    // The first voice started L behind the input at full weight and has moved at the ratio since.
    EXPECT_EQ (t->currentVoice, 0);
    EXPECT_EQ (t->voices[0].fade, 1.0f);
    EXPECT_EQ (t->voices[0].serial, 0);

    // The glide snaps to the target within 1e-5, and the splice rules keep at most four voices.
    int chunks = 0;
    for (size_t i = 1128; i + 128 <= x.size() && t->currentSemis != -12.0f; i += 128, ++chunks)
        TransposeStage::shift (*t, x.data() + i, 128, -12.0f);
    EXPECT_EQ (t->currentSemis, -12.0);
    EXPECT_NEAR (chunks * 128 / 48000.0, 0.04 * std::log (12.0 / 1e-5), 0.01);
    EXPECT_EQ (t->wet, 1.0f);
    EXPECT_GT (t->serialCounter, 5); // spliced along the way

    // The formant path at an octave down: the fill high-pass at 0.455 x 0.5 x 48 kHz, the
    // formant-kept band lowered by the square root of the ratio.
    // (The fill is redesigned only when the ratio has moved by 0.001, so it may sit that close.)
    EXPECT_NEAR (t->fillRatio, 0.5f, 0.001f);
    EXPECT_NEAR (t->ratioGain, 0.70710678f, 1e-6f);
    const auto& hp = t->fill[0];
    EXPECT_NEAR (vorntest::sectionDb (hp.b0, hp.b1, hp.b2, hp.a1, hp.a2, 48000.0, 10920.0), 20.0 * std::log10 (0.5412), 0.1);
}

TEST (TransposeStage, TheRunEndsInTheChunkItsFadeCompletes)
{
    auto t = preparedShifter (48000.0);
    auto x = vorntest::sineWave (220.0, 48000.0, 96000, 0.3f);
    size_t i = 0;
    for (; i < 24000; i += 64)
        TransposeStage::shift (*t, x.data() + i, 64, 5.0f);
    EXPECT_TRUE (t->active);
    EXPECT_EQ (t->formantBlend, 0.0f); // shifting up keeps to the plain path
    bool ended = false;
    for (; i + 64 <= x.size() && ! ended; i += 64)
    {
        const float wetBefore = t->wet;
        TransposeStage::shift (*t, x.data() + i, 64, 0.0f);
        if (t->wet <= 0.0f)
        {
            EXPECT_GT (wetBefore, 0.0f);
            EXPECT_FALSE (t->active);
            EXPECT_EQ (t->currentVoice, -1);
            ended = true;
        }
        else
            EXPECT_TRUE (t->active);
    }
    EXPECT_TRUE (ended);
    EXPECT_EQ (t->currentSemis, 0.0f);
    // Idle again: bit-exact.
    auto y = std::vector<float> (x.begin() + (long) i, x.begin() + (long) i + 64);
    const auto dry = y;
    TransposeStage::shift (*t, y.data(), 64, 0.0f);
    EXPECT_EQ (y, dry);
}

namespace
{
/** A running shifter at a fixed shift with no attack detection: the state a test then arranges. */
std::unique_ptr<Transpose> steadyShifter (float semitones, const std::vector<float>& history)
{
    auto t = preparedShifter (48000.0);
    t->settings.transientsOn = false;
    t->settings.formantPathOn = false;
    writeHistory (*t, history);
    t->active = true;
    t->wet = 1.0f;
    t->targetSemis = semitones;
    t->currentSemis = semitones;
    return t;
}
} // namespace

TEST (TransposeStage, OverlappingVoicesSumByTheirSpliceScore)
{
    // Two voices at half weight on a steady level: matched (score 1) they sum to the level,
    // unrelated (score 0) they keep constant power, the level times sqrt 2.
    for (float score : { 1.0f, 0.0f })
    {
        auto t = steadyShifter (-12.0f, std::vector<float> (4000, 0.25f));
        for (int v = 0; v < 2; ++v)
            t->voices[v] = Transpose::Voice { 2000.0 + 100.0 * v, 0.5f, 0.5f, 0.0f, v == 1 ? score : 1.0f, 0, true, v };
        t->currentVoice = -1; // no splicing in this sample
        float x = 0.25f;
        TransposeStage::shift (*t, &x, 1, -12.0f);
        EXPECT_NEAR (x, score == 1.0f ? 0.25f : 0.25f * std::sqrt (2.0f), 1e-4f) << score;
    }
}

TEST (TransposeStage, APendingResyncHoldsDownwardSplicesUntilTheLagLimit)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    std::vector<float> history (6000);
    for (auto& v : history)
        v = noise (rng);
    auto t = steadyShifter (-12.0f, history);
    const double limit = t->ms (t->settings.maxLagMs) + t->L;   // 36 ms + L behind the input
    t->voices[0] = Transpose::Voice { (double) t->W - limit + 3.25, 1.0f, 1.0f, 1.0f, 1.0f, 0, true, 0 };
    t->currentVoice = 0;
    t->serialCounter = 1;
    t->resyncPending = true;
    t->resyncTime = t->W + 100000;
    int samples = 0;
    while (t->currentVoice == 0 && samples < 20)
    {
        const double lagBefore = (double) t->W - t->voices[0].pos;
        float x = noise (rng);
        TransposeStage::shift (*t, &x, 1, -12.0f);
        ++samples;
        if (t->currentVoice == 0)
            EXPECT_LT (lagBefore, limit);
        else
            EXPECT_GE (lagBefore, limit);
    }
    EXPECT_EQ (samples, 8); // the lag grows by half a sample per sample at an octave down
    EXPECT_NE (t->currentVoice, 0);
    EXPECT_TRUE (t->resyncPending);

    // A fifth voice start while four sound takes over the quietest.
    auto u = steadyShifter (-12.0f, history);
    const float fades[] = { 0.6f, 0.2f, 0.9f, 0.2f };
    for (int v = 0; v < 4; ++v)
        u->voices[v] = Transpose::Voice { 3000.0, fades[v], 0.0f, 0.001f, 1.0f, 0, true, v };
    u->voices[2].fadeTarget = 1.0f;
    u->currentVoice = 2;
    u->serialCounter = 4;
    u->resyncPending = true;
    u->resyncSource = (double) u->W - 48.0;
    u->resyncTime = u->W; // due now: a re-synchronisation voice starts
    float x = 0.0f;
    TransposeStage::shift (*u, &x, 1, -12.0f);
    EXPECT_EQ (u->currentVoice, 1);
    EXPECT_EQ (u->voices[1].serial, 4);
    EXPECT_EQ (u->voices[1].match, 0.0f);
    // It reads the attack exactly L samples after it was played.
    const double k = u->resyncSource + u->L - (double) (u->W - 1);
    EXPECT_NEAR (u->voices[1].pos, u->resyncSource - k * 0.5 + 0.5, 1e-9); // already moved one sample
}
} // namespace transpose_test
