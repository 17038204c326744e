// The input noise gate: the plain hysteresis gate's opening and hold, and the tracking gate
// telling a pick from a click, opening fast and closing once the note has gone.

#include "dsp/pedals/InputGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace input_gate_test
{
using vorn::dsp::InputGate;

namespace
{
constexpr double kRate = 48000.0;

/** Runs `seconds` of f(i) through the gate in 64-sample blocks; returns the gain after each block. */
template <typename Signal>
std::vector<float> gains (InputGate& g, double seconds, float threshold, bool tracking, Signal&& f, int& clock)
{
    std::vector<float> out;
    float block[64];
    for (int b = 0; b < (int) (seconds * kRate / 64); ++b)
    {
        for (int i = 0; i < 64; ++i)
            block[i] = f (clock++);
        g.process (block, 64, threshold, tracking);
        out.push_back (tracking ? g.trackGain : g.plainGain);
    }
    return out;
}

float sineAt (int i, float amplitude, double hz = 200.0)
{
    return amplitude * (float) std::sin (2.0 * M_PI * hz * i / kRate);
}

/** Milliseconds until the gain first reaches 0.5, or -1. */
double msToOpen (const std::vector<float>& g)
{
    for (size_t b = 0; b < g.size(); ++b)
        if (g[b] >= 0.5f)
            return (double) (b + 1) * 64.0 * 1000.0 / kRate;
    return -1.0;
}
} // namespace

TEST (InputGate, PlainGateOpensByLevelAndHoldsBeforeClosing)
{
    // Amplitude -> how soon the gate opens, at a -60 dB threshold with no floor learnt yet.
    const struct { float amplitude; double minMs, maxMs; } cases[] = {
        { 0.05f, 0.0, 3.0 },     // far over the threshold: as soon as the level is seen
        { 0.0016f, 4.0, 14.0 },  // just over it: once the level has stayed over it for 2 ms
    };
    for (const auto& c : cases)
    {
        InputGate g;
        g.prepare (kRate);
        int clock = 0;
        gains (g, 0.5, -60.0f, false, [] (int) { return 0.0f; }, clock); // closes on silence
        ASSERT_LT (g.plainGain, 0.01f);
        const auto open = gains (g, 0.1, -60.0f, false, [&c] (int i) { return sineAt (i, c.amplitude, 1000.0); }, clock);
        const double ms = msToOpen (open);
        EXPECT_GE (ms, c.minMs) << c.amplitude;
        EXPECT_LE (ms, c.maxMs) << c.amplitude;

        // After the signal stops the gate stays open while the level falls and for 30 ms more.
        const auto after = gains (g, 0.6, -60.0f, false, [] (int) { return 0.0f; }, clock);
        EXPECT_GT (after[(size_t) (0.03 * kRate / 64)], 0.9f) << c.amplitude;
        EXPECT_LT (after.back(), 0.01f) << c.amplitude;
    }
}

TEST (InputGate, TrackingGateOpensForAPickNotForAClickAndClosesAfterTheNote)
{
    const float threshold = -70.0f;
    {
        // A small click: its power collapses inside the note window, so the gate stays shut.
        InputGate g;
        g.prepare (kRate);
        int clock = 0;
        gains (g, 0.1, threshold, true, [] (int) { return 0.0f; }, clock);
        const int at = clock + 100;
        const auto click = gains (g, 0.1, threshold, true, [at] (int i) { return i == at ? 0.01f : 0.0f; }, clock);
        EXPECT_LT (*std::max_element (click.begin(), click.end()), 0.1f);
    }
    {
        // A sustained pick opens within a couple of milliseconds.
        InputGate g;
        g.prepare (kRate);
        int clock = 0;
        gains (g, 0.1, threshold, true, [] (int) { return 0.0f; }, clock);
        const int from = clock;
        const auto pick = gains (g, 0.5, threshold, true, [from] (int i) { return sineAt (i - from, 0.05f); }, clock);
        const double ms = msToOpen (pick);
        EXPECT_GT (ms, 0.0);
        EXPECT_LE (ms, 3.0);
        EXPECT_GT (pick.back(), 0.99f);

        // The note stops: the gate closes to silence.
        const auto after = gains (g, 0.5, threshold, true, [] (int) { return 0.0f; }, clock);
        EXPECT_LT (after.back(), 1.0e-3f);
    }
}

TEST (InputGate, StaysOpenUnderAPlayedNoteAndFinite)
{
    // A note decaying over two seconds: the gate never chops it while it is well above -70 dB.
    InputGate g;
    g.prepare (kRate);
    int clock = 0;
    const auto note = gains (g, 2.0, -70.0f, true, [] (int i)
    {
        return sineAt (i, 0.2f * (float) std::exp (-1.5 * i / kRate), 110.0);
    }, clock);
    const size_t from = (size_t) (0.01 * kRate / 64);
    for (size_t b = from; b < note.size(); ++b)
    {
        ASSERT_TRUE (std::isfinite (note[b]));
        EXPECT_GT (note[b], 0.9f) << b;
    }
}
} // namespace input_gate_test
