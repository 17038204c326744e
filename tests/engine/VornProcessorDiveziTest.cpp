// The DIVEZI DO bass amp in the amp stage: its tone section's targets, flat pass and glide, and
// the channel switch between the clean preamp and the capture (hold, crossfade, latency).

#include "support/RuntimeDirScope.h"
#include "dsp/amp/VodoveBxTone.h"
#include "engine/VornProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn_processor_divezi_test
{
using vorn::VornProcessor;
using vorn::dsp::VodoveBxTone;

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> sine (double hz, double rate, int samples, float amplitude)
{
    std::vector<float> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * kPi * hz * i / rate);
    return x;
}

double rmsFrom (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}
} // namespace

TEST (VornProcessorDivezi, ToneTargetsGainsAndFlatPass)
{
    // bass, mid, treble knobs, middle centre, EQ switch, band 6 (1 kHz) in dB, probe (Hz) and the
    // gain expected there; NaN expects the input back bit for bit.
    const double exact = std::nan ("");
    const struct { float bass, mid, treble; int freq; bool eqOn; float band6; double hz, db; } cases[] = {
        { 5, 5, 5, 2, false, 6.0f, 1000.0, exact },   // EQ off: the bands do nothing
        { 5, 5, 5, 2, true, 0.005f, 1000.0, exact },  // a whisker from flat counts as flat
        { 5, 5, 5, 2, true, 0.0f, 1000.0, exact },
        { 5, 5, 5, 2, true, 20.0f, 1000.0, 12.0 },    // the bands stop at +-12 dB
        { 5, 5, 5, 2, true, -20.0f, 1000.0, -12.0 },
        { 5, 5, 5, 2, true, 3.0f, 1000.0, 3.0 },
        // The bands' width (Q 1.4): an octave either side keeps about 2.5 dB of a 12 dB boost, half
        // an octave about 6 dB of a cut (the cookbook peak's response at 48 kHz).
        { 5, 5, 5, 2, true, 12.0f, 500.0, 2.547 },
        { 5, 5, 5, 2, true, 12.0f, 2000.0, 2.527 },
        { 5, 5, 5, 2, true, -12.0f, 707.1, -6.041 },
        { 5, 10, 5, 4, true, 0.0f, 3000.0, 12.0 },    // middle at 3 kHz, 2.4 dB a step
        { 5, 0, 5, 0, true, 0.0f, 220.0, -12.0 },
        { 10, 5, 5, 2, true, 0.0f, 8.0, 12.0 },       // the shelves reach their gain far out
        { 5, 5, 0, 2, true, 0.0f, 20000.0, -12.0 },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        VodoveBxTone tone;
        tone.prepare (rate);
        float bands[VodoveBxTone::numBands] {};
        bands[5] = c.band6;
        tone.setTargets (c.bass, c.mid, c.treble, c.freq, c.eqOn, bands);
        const auto in = sine (c.hz, rate, 48000, 0.25f);
        auto out = in;
        for (int i = 0; i < (int) out.size(); i += 100) // chunks off the 32-sample grid
            tone.process (out.data() + i, std::min (100, (int) out.size() - i));
        if (std::isnan (c.db))
        {
            EXPECT_EQ (out, in) << c.band6;
            continue;
        }
        const double db = 20.0 * std::log10 (rmsFrom (out, 24000) / rmsFrom (in, 24000));
        EXPECT_NEAR (db, c.db, 0.3) << c.bass << " " << c.mid << " " << c.treble << " " << c.band6;
    }
}

TEST (VornProcessorDivezi, MiddleCentreGlidesWithoutCoefficientJumps)
{
    const double rate = 48000.0;
    VodoveBxTone tone;
    tone.prepare (rate);
    const float bands[VodoveBxTone::numBands] {};
    tone.setTargets (5, 10, 5, 0, true, bands);
    auto noise = sine (97.0, rate, 4800, 0.1f);
    tone.process (noise.data(), (int) noise.size());
    ASSERT_EQ (tone.middleHz, 220.0f); // the first block designs at its targets directly

    // 220 to 3000 Hz: 15 ms later two thirds of the way in octaves, settled well before 300 ms.
    tone.setTargets (5, 10, 5, 4, true, bands);
    const int samples = (int) (0.3 * rate);
    std::vector<double> b0 ((size_t) samples);
    double hzAt15ms = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        float x = 0.1f * (float) std::sin (0.05 * i);
        tone.process (&x, 1);
        b0[(size_t) i] = tone.sections[VodoveBxTone::middle].b0;
        if (i == (int) (0.015 * rate) - 1)
            hzAt15ms = tone.middleHz;
    }
    const double octaves = std::log2 (3000.0 / 220.0);
    EXPECT_NEAR (std::log2 (3000.0 / hzAt15ms) / octaves, std::exp (-1.0), 0.05);
    EXPECT_EQ (tone.middleHz, 3000.0f);

    // The coefficients walk between grid points: no single sample carries a grid step's change.
    double perGrid = 0.0, perSample = 0.0;
    for (size_t i = 32; i < b0.size(); ++i)
    {
        perGrid = std::max (perGrid, std::abs (b0[i] - b0[i - 32]));
        perSample = std::max (perSample, std::abs (b0[i] - b0[i - 1]));
    }
    ASSERT_GT (perGrid, 0.0);
    EXPECT_LT (perSample, perGrid / 16.0);
}

namespace
{
/** A processor playing DIVEZI DO with its built-in capture, gate off, at 44.1 kHz so that the
    capture brings resampling latency. */
struct BassRig
{
    RuntimeDirScope scope;
    VornProcessor p { false };
    juce::AudioBuffer<float> buffer { 2, 128 };
    juce::MidiBuffer midi;
    int played = 0;

    BassRig()
    {
        set ("gateOn", 0.0f);
        set ("ampModel", 4.0f);
        set ("qbChannel", 0.0f);
        p.prepareToPlay (44100.0, 128);
    }

    void set (const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    void block()
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++played)
        {
            buffer.setSample (0, i, 0.2f * (float) std::sin (0.02 * played));
            buffer.setSample (1, i, 0.0f);
        }
        p.processBlock (buffer, midi);
    }
};
} // namespace

TEST (VornProcessorDivezi, CleanToDriveHoldsThenCrossfadesAndReturnsAtOnce)
{
    BassRig r;
    ASSERT_TRUE (r.p.frontSlots[VornProcessor::vodoveSlot].liveLoaded.load());
    ASSERT_GT (r.p.latencySamples, 0);
    for (int k = 0; k < 150; ++k)
        r.block();
    ASSERT_EQ (r.p.ampModelActive, 4);
    ASSERT_EQ (r.p.ampMix, 1.0f);
    EXPECT_EQ (r.p.qbMix, 0.0f);
    EXPECT_EQ (r.p.ampLatency, 0); // only the clean preamp plays: no capture latency

    // To DRIVE: 100 ms of hold, then a 30 ms rise; the capture's latency counts from the switch.
    r.set ("qbChannel", 1.0f);
    const double hold = std::floor (0.1 * 44100.0), fade = 0.03 * 44100.0;
    for (int k = 1; k <= 60; ++k)
    {
        r.block();
        const double expected = std::clamp ((k * 128.0 - hold) / fade, 0.0, 1.0);
        ASSERT_NEAR (r.p.qbMix, expected, 2.0e-3) << "block " << k;
        ASSERT_EQ (r.p.ampLatency, r.p.latencySamples) << "block " << k;
    }
    ASSERT_EQ (r.p.qbMix, 1.0f);

    // Back to CLEAN: no hold, the fall starts with the first block.
    r.set ("qbChannel", 0.0f);
    r.block();
    EXPECT_NEAR (r.p.qbMix, 1.0 - 128.0 / fade, 2.0e-3);
    for (int k = 0; k < 20; ++k)
        r.block();
    EXPECT_EQ (r.p.qbMix, 0.0f);
    EXPECT_EQ (r.p.ampLatency, 0);
}

TEST (VornProcessorDivezi, BassFollowFadesOutOfTheCleanGainAlongTheCrossfade)
{
    // With the bass follow linked, its gain carries the crossfade weight the path used: at full
    // gain the clean channel's +8 dB fades out along 0.5 - 0.5 cos(pi mix).
    BassRig r;
    r.set ("ampGain", 10.0f);
    r.set ("bxLink", 1.0f);
    for (int k = 0; k < 150; ++k)
        r.block();
    r.set ("qbChannel", 1.0f);
    bool sawMiddle = false;
    for (int k = 0; k < 60; ++k)
    {
        r.block();
        const double w = 0.5 - 0.5 * std::cos (kPi * r.p.qbMix);
        const double expected = std::pow (10.0, (8.0 * (1.0 - w) + 11.54) / 20.0);
        ASSERT_NEAR (r.p.bassFollowGain / expected, 1.0, 1.0e-4) << "block " << k;
        sawMiddle |= r.p.qbMix > 0.2f && r.p.qbMix < 0.8f;
    }
    EXPECT_TRUE (sawMiddle);
    EXPECT_TRUE (r.p.bassFollowOn);
}
} // namespace vorn_processor_divezi_test
