// The hiss tamer: idle until it knows the floor, off in bass mode and on the bass amp, held off
// for 150 ms after the last loud moment, and a listening check of plucked notes over hiss.

#include "dsp/pedals/HissTamer.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hiss_tamer_test
{
using vorn::dsp::HissTamer;

namespace
{
constexpr double kRate = 48000.0;

float hissAmplitude (double rmsDb)
{
    return (float) (std::pow (10.0, rmsDb / 20.0) * std::sqrt (3.0));
}

std::vector<float> note (double f0, double seconds, double tau)
{
    std::vector<float> v ((size_t) (seconds * kRate));
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        double s = 0.0;
        for (int k = 1; k <= 12; ++k)
            s += std::sin (2.0 * vorntest::kPi * k * f0 * t) / k;
        v[i] = (float) (0.2 * s * std::exp (-t / tau));
    }
    return v;
}

/** Runs the tamer over `in` in blocks of 64 with the detector on the same signal. */
std::vector<float> tame (HissTamer& h, const std::vector<float>& in, std::vector<float>* amounts = nullptr)
{
    auto out = in;
    for (size_t i = 0; i < in.size(); i += 64)
    {
        const int n = (int) std::min<size_t> (64, in.size() - i);
        h.process (&in[i], &out[i], n, false);
        if (amounts != nullptr)
            amounts->insert (amounts->end(), (size_t) n, h.amount);
    }
    return out;
}

double highBandPower (const std::vector<float>& x, size_t from, size_t to)
{
    vorn::dsp::Biquad a, b;
    a.highPass (kRate, 2000.0, 0.70710678);
    b.highPass (kRate, 2000.0, 0.70710678);
    double sum = 0.0;
    for (size_t i = 0; i < to; ++i)
    {
        const double y = b.process (a.process (x[i]));
        if (i >= from)
            sum += y * y;
    }
    return sum;
}
} // namespace

TEST (HissTamer, IdleUntilTheInputFloorIsMeasured)
{
    HissTamer h;
    h.prepare (kRate);
    const auto hiss = vorntest::whiteNoise ((size_t) (0.9 * kRate), 5, hissAmplitude (-70.0));
    const auto out = tame (h, hiss);
    EXPECT_EQ (out, hiss);
    EXPECT_EQ (h.amount, 0.0f);
    EXPECT_LE (h.inputFloor.estimate, -150.0f);
}

TEST (HissTamer, OffInBassModeAndOnTheBassAmp)
{
    HissTamer h;
    h.prepare (kRate);
    auto hiss = vorntest::whiteNoise ((size_t) (2.0 * kRate), 5, hissAmplitude (-70.0));
    tame (h, hiss);
    ASSERT_GT (h.amount, 0.5f);
    auto x = hiss;
    h.process (hiss.data(), x.data(), 256, true);
    EXPECT_EQ (h.amount, 0.0f);
    EXPECT_EQ (h.hold, 0.0f);
    EXPECT_TRUE (std::equal (x.begin(), x.begin() + 256, hiss.begin()));
}

TEST (HissTamer, StaysOffFor150msAfterTheLastLoudMoment)
{
    HissTamer h;
    h.prepare (kRate);
    const size_t lead = (size_t) (2.0 * kRate);
    auto in = vorntest::whiteNoise (lead + (size_t) (0.6 * kRate), 9, hissAmplitude (-70.0));
    const auto tone = vorntest::sineWave (440.0, kRate, (size_t) (0.05 * kRate), 0.3f);
    for (size_t i = 0; i < tone.size(); ++i)
        in[lead + i] += tone[i];
    std::vector<float> amounts;
    tame (h, in, &amounts);

    // The last loud moment: the 1 ms level falls below the threshold a few ms after the tone.
    const size_t toneEnd = lead + tone.size();
    EXPECT_EQ (amounts[toneEnd + (size_t) (0.150 * kRate)], 0.0f);
    EXPECT_GT (amounts[toneEnd + (size_t) (0.200 * kRate)], 0.0f);
}

TEST (HissTamer, ListeningPluckedNotesOverHiss)
{
    // 2 s of hiss at -70 dBFS alone, then notes with long gaps.
    const size_t lead = (size_t) (2.0 * kRate), gap = (size_t) (2.0 * kRate);
    const auto tone = note (146.83, 1.2, 0.12);
    std::vector<float> clean (lead, 0.0f);
    std::vector<size_t> onsets;
    for (int k = 0; k < 3; ++k)
    {
        onsets.push_back (clean.size());
        clean.insert (clean.end(), tone.begin(), tone.end());
        clean.insert (clean.end(), gap, 0.0f);
    }
    const auto hiss = vorntest::whiteNoise (clean.size(), 21, hissAmplitude (-70.0));
    std::vector<float> in (clean.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = clean[i] + hiss[i];

    HissTamer h;
    h.prepare (kRate);
    const auto out = tame (h, in);
    EXPECT_NEAR (h.inputFloor.estimate, -70.0f, 1.0f);
    EXPECT_NEAR (h.thresholdDb(), -60.0f, 1.0f);

    for (size_t o : onsets)
    {
        SCOPED_TRACE (o);
        // Onsets unchanged: the first 50 ms of each note are as played.
        const size_t a = o, b = o + (size_t) (0.05 * kRate);
        double err = 0.0, sig = 0.0;
        for (size_t i = a; i < b; ++i)
        {
            err += (double) (out[i] - in[i]) * (out[i] - in[i]);
            sig += (double) in[i] * in[i];
        }
        EXPECT_LT (10.0 * std::log10 (err / sig), -20.0);

        // The gap, 0.5 s after the hold that follows the note's fall below the threshold: at
        // least 15 dB less hiss above 2 kHz.
        const size_t from = o + tone.size() + (size_t) (0.65 * kRate), to = from + (size_t) (0.3 * kRate);
        EXPECT_LT (10.0 * std::log10 (highBandPower (out, from, to) / highBandPower (in, from, to)), -15.0);
    }
}
} // namespace hiss_tamer_test
