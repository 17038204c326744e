// The HORIZON gate: knob laws, the floor-following close level, hysteresis, release times, the
// sustain stage's make-up, and a listening check of plucked notes over hiss.

#include "dsp/pedals/Horizon.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace horizon_test
{
using vorn::dsp::Horizon;

namespace
{
constexpr double kRate = 48000.0;

double db (double g)
{
    return 20.0 * std::log10 (g);
}

Horizon prepared()
{
    Horizon h;
    h.prepareToPlay (kRate);
    return h;
}

/** The threshold knob for a threshold in dB. */
float threshFor (float dB)
{
    return (dB + 72.0f) / 52.0f;
}

/** A decaying plucked note: harmonics of f0 under an exponential decay, about -10 dBFS peak. */
std::vector<float> note (double f0, double seconds, double tau)
{
    std::vector<float> v ((size_t) (seconds * kRate));
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        double s = 0.0;
        for (int k = 1; k <= 6; ++k)
            s += std::sin (2.0 * 3.14159265358979 * k * f0 * t) / k;
        v[i] = (float) (0.2 * s * std::exp (-t / tau));
    }
    return v;
}
} // namespace

TEST (Horizon, KnobLawsAndCloseLevels)
{
    EXPECT_FLOAT_EQ (Horizon::thresholdDb (0.0f), -72.0f);
    EXPECT_FLOAT_EQ (Horizon::thresholdDb (1.0f), -20.0f);

    struct Case { float floorDb, thresholdDb, s, closeDb; };
    const Case cases[] = {
        { -200.0f, -40.0f, 0.0f, -46.0f },   // no estimate: 6 dB below the threshold
        { -80.0f, -40.0f, 0.0f, -67.0f },    // 13 dB above a quiet floor
        { -50.0f, -40.0f, 0.0f, -46.0f },    // a loud floor: the plain close level
        { -80.0f, -40.0f, 1.0f, -72.0f },    // sustain closes lower still: min(-72, -58)
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.floorDb);
        EXPECT_NEAR (db (Horizon::closeLevel (c.floorDb, c.thresholdDb, c.s)), c.closeDb, 1e-3);
    }

    struct Release { float knob, s, ms; };
    const Release releases[] = { { 0.0f, 0.0f, 10.0f }, { 1.0f, 0.0f, 500.0f }, { 1.0f, 1.0f, 750.0f } };
    for (const auto& r : releases)
        EXPECT_FLOAT_EQ (Horizon::releaseMs (r.knob, r.s), r.ms);

    EXPECT_EQ (Horizon::sustainAmount (0.005f), 0.0f);
}

TEST (Horizon, GateReleasesWithTheReleaseKnob)
{
    struct Case { float release, sustain; double ms; };
    const Case cases[] = { { 0.0f, 0.0f, 10.0 }, { 1.0f, 0.0f, 500.0 }, { 1.0f, 1.0f, 750.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        auto h = prepared();
        std::vector<float> loud (4800, 0.3f), quiet (1, 0.0f);
        h.process (loud.data(), (int) loud.size(), 0.5f, c.release, c.sustain, false);
        // Silence: the gate holds, then falls at its release rate.
        int k = 0;
        while (h.gain > 0.999f && k < 100000)
        {
            h.process (quiet.data(), 1, 0.5f, c.release, c.sustain, false);
            ++k;
        }
        const float start = h.gain;
        const int tau = (int) std::lround (c.ms / 1000.0 * kRate);
        for (int i = 0; i < tau; ++i)
            h.process (quiet.data(), 1, 0.5f, c.release, c.sustain, false);
        EXPECT_NEAR (h.gain / start, std::exp (-1.0), 0.02);
    }
}

TEST (Horizon, BetweenTheLevelsTheGateKeepsItsState)
{
    // Threshold -40 dB, plain close level -46 dB; a steady level of -43 dB sits between them.
    const float thresh = threshFor (-40.0f);
    const float level = std::pow (10.0f, -43.0f / 20.0f);
    for (bool startOpen : { true, false })
    {
        SCOPED_TRACE (startOpen);
        auto h = prepared();
        std::vector<float> lead (9600, startOpen ? 0.3f : 0.0f);
        h.process (lead.data(), (int) lead.size(), thresh, 0.0f, 0.0f, false);
        std::vector<float> mid (24000, level);
        h.process (mid.data(), (int) mid.size(), thresh, 0.0f, 0.0f, false);
        if (startOpen)
            EXPECT_GT (h.gain, 0.999f);
        else
            EXPECT_LT (h.gain, 1.0e-3f);
    }
}

TEST (Horizon, TinySamplesNeverReachTheNoiseFloor)
{
    auto h = prepared();
    std::vector<float> tiny (4800, 1.0e-6f);
    h.process (tiny.data(), (int) tiny.size(), 0.5f, 0.5f, 0.0f, false);
    EXPECT_EQ (h.noiseFloor.sampleCount, 0);
    EXPECT_EQ (h.noiseFloor.framesFilled, 0);
}

TEST (Horizon, SustainMakeUpByRule)
{
    // A steady level well above the gate and below the levelling threshold: the output settles
    // at the make-up gain.
    struct Case { float sustain; bool legacy; double makeUpDb; };
    const Case cases[] = { { 0.5f, false, 4.909 }, { 0.5f, true, 10.8 }, { 1.0f, false, 19.8 }, { 1.0f, true, 19.8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sustain + (c.legacy ? 10.0f : 0.0f));
        EXPECT_NEAR (Horizon::makeUpDb (c.sustain, c.legacy), c.makeUpDb, 0.01);
        auto h = prepared();
        const float in = std::pow (10.0f, -55.0f / 20.0f);
        std::vector<float> x (48000, in);
        h.process (x.data(), (int) x.size(), 0.0f, 0.5f, c.sustain, c.legacy);
        EXPECT_NEAR (db (x.back() / in), c.makeUpDb, 0.05);
        EXPECT_EQ (h.sustainMix, 1.0f);
    }

    // 0.005 counts as off: the same output as sustain 0, and the stage stays idle.
    auto a = prepared(), b = prepared();
    auto x = vorntest::whiteNoise (4800, 3, 0.3f), y = x;
    a.process (x.data(), (int) x.size(), 0.3f, 0.5f, 0.005f, false);
    b.process (y.data(), (int) y.size(), 0.3f, 0.5f, 0.0f, false);
    EXPECT_EQ (x, y);
    EXPECT_EQ (a.sustainMix, 0.0f);
    EXPECT_EQ (a.makeUp, -1.0f);
}

TEST (Horizon, ListeningPluckedNotesOverHiss)
{
    // Threshold knob 0.5, default release and sustain, hiss at -80 dBFS RMS: 2 s of hiss alone
    // teach the floor, then notes with 2 s gaps.
    const float hissAmp = (float) (std::pow (10.0, -80.0 / 20.0) * std::sqrt (3.0));
    const size_t lead = (size_t) (2.0 * kRate), gap = (size_t) (2.0 * kRate);
    const auto tone = note (196.0, 1.2, 0.12); // about -70 dB below its peak where it ends
    std::vector<size_t> onsets;
    std::vector<float> clean (lead, 0.0f);
    for (int k = 0; k < 3; ++k)
    {
        onsets.push_back (clean.size());
        clean.insert (clean.end(), tone.begin(), tone.end());
        clean.insert (clean.end(), gap, 0.0f);
    }
    const auto hiss = vorntest::whiteNoise (clean.size(), 11, hissAmp);
    std::vector<float> in (clean.size()), out (clean.size()), gains (clean.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = clean[i] + hiss[i];

    auto h = prepared();
    for (size_t i = 0; i < in.size(); i += 32)
    {
        // Blocks of 32, with the gate gain read per sample through one-sample calls at the picks.
        bool nearPick = false;
        for (size_t o : onsets)
            nearPick = nearPick || (i + 32 > o && i < o + (size_t) (0.004 * kRate));
        if (nearPick)
            for (size_t j = i; j < i + 32; ++j)
            {
                out[j] = in[j];
                h.process (&out[j], 1, 0.5f, 0.45f, 0.3f, false);
                gains[j] = h.gain;
            }
        else
        {
            std::copy (in.begin() + (long) i, in.begin() + (long) (i + 32), out.begin() + (long) i);
            h.process (&out[i], 32, 0.5f, 0.45f, 0.3f, false);
            std::fill (gains.begin() + (long) i, gains.begin() + (long) (i + 32), h.gain);
        }
    }
    EXPECT_NEAR (h.noiseFloor.estimate, -80.0f, 1.5f);

    for (size_t o : onsets)
    {
        SCOPED_TRACE (o);
        EXPECT_GT (gains[o + (size_t) (0.003 * kRate)], 0.9f);   // open within 3 ms of the pick
        const size_t end = o + tone.size();
        const size_t from = end + (size_t) kRate, to = from + (size_t) (0.5 * kRate);
        double hissPower = 0.0, outPower = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            hissPower += (double) in[i] * in[i];
            outPower += (double) out[i] * out[i];
        }
        EXPECT_LT (10.0 * std::log10 (outPower / hissPower + 1e-30), -40.0);   // gaps 40 dB down
    }
}
} // namespace horizon_test
