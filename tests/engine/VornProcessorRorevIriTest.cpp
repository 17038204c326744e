// The harmoniser as the chain plays it: switched on it fades in over 15 ms after the reverb,
// listens to the guitar input and adds its voices without allocating; a hot output heals and
// clears it; switched off it fades out and stops.

#include "support/ProcessorTestSupport.h"
#include "engine/Params.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace vorn_processor_rorev_iri_test
{
using vorn::VornProcessor;

namespace
{
void set (VornProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** Hann-windowed magnitude of x[from, end) at f Hz. */
double levelAt (const std::vector<float>& x, size_t from, double f, double sr)
{
    const double pi = juce::MathConstants<double>::pi;
    const double n = (double) (x.size() - from);
    std::complex<double> sum;
    for (size_t i = from; i < x.size(); ++i)
        sum += (0.5 - 0.5 * std::cos (2.0 * pi * (double) (i - from) / n)) * (double) x[i]
             * std::polar (1.0, -2.0 * pi * f * (double) i / sr);
    return std::abs (sum) / n;
}

std::vector<float> eTone (double sr, double seconds)
{
    std::vector<float> x ((size_t) (seconds * sr));
    for (size_t i = 0; i < x.size(); ++i)
        for (int k = 1; k <= 4; ++k)
            x[i] += (float) (0.1 / k * std::sin (2.0 * juce::MathConstants<double>::pi * k * 329.6 * (double) i / sr));
    return x;
}
} // namespace

TEST (VornProcessorRorevIri, PlaysVoicesFromTheInputFadesAndHeals)
{
    RuntimeDirScope scope;
    VornProcessor p (false);
    for (const char* id : { "ampOn", "cabOn", "gateOn" })
        set (p, id, 0.0f);
    const double sr = 48000.0;
    const int block = 128;
    p.prepareToPlay (sr, block);
    pumpMessages (20);

    const auto tone = eTone (sr, 0.6);
    const auto plain = runMono (p, tone, block, false);
    EXPECT_FALSE (p.rorevIriOn.load());
    EXPECT_EQ (p.unitFade[vorn::fadeRorevIri], 0.0f);

    // Key C major, voice 1 a third above an E (G, 392 Hz), the others on too.
    set (p, "vlOn", 1.0f);
    set (p, "vlKey", 0.0f);
    set (p, "vlScale", 0.0f);
    set (p, "vlMix", 1.0f);
    for (int v = 0; v < 4; ++v)
    {
        set (p, vorn::pid::voice (v, "On"), 1.0f);
        set (p, vorn::pid::voice (v, "Step"), v == 0 ? 2.0f : -7.0f + v);
    }
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    long allocations = 0;
    for (size_t start = 0; start + block <= tone.size(); start += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, tone.data() + start, block);
        buffer.clear (1, 0, block);
        {
            testalloc::Scope counter;
            p.processBlock (buffer, midi);
            allocations += counter.allocations();
        }
        if (start == 0)
        {
            EXPECT_GT (p.unitFade[vorn::fadeRorevIri], 0.1f);  // 128 of the 720 fade samples
            EXPECT_LT (p.unitFade[vorn::fadeRorevIri], 0.2f);
        }
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
#ifdef VORN_COUNT_ALLOCATIONS
    EXPECT_EQ (allocations, 0);
#endif
    EXPECT_TRUE (p.rorevIriOn.load());
    EXPECT_EQ (p.unitFade[vorn::fadeRorevIri], 1.0f);
    EXPECT_NEAR (p.rorevIri.heldNote, 64.0f, 0.1f);  // the detector heard the guitar input
    EXPECT_NEAR (p.rorevIri.shifter[0].ratio, std::pow (2.0f, 3.0f / 12.0f), 1e-3f);
    const size_t settled = (size_t) (0.3 * sr);
    EXPECT_GT (levelAt (out, settled, 392.0, sr), 20.0 * levelAt (plain, settled, 392.0, sr));

    // A hot harmoniser output silences the chunk and clears the harmoniser.
    for (size_t i = 0; i < p.rorevIri.shifter[0].ring.buffer.size(); ++i)
        p.rorevIri.shifter[0].ring.buffer[i] = (i & 1) != 0 ? 200.0f : -200.0f;
    const int healsBefore = p.heals.load();
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, tone.data(), block);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.heals.load(), healsBefore + 1);
    EXPECT_EQ (buffer.getMagnitude (0, 0, block), 0.0f);
    EXPECT_EQ (p.rorevIri.shifter[0].ring.buffer[5], 0.0f);
    EXPECT_EQ (p.rorevIri.cutoffSmooth[0], -1.0f);

    // Switched off: 15 ms later the stage rests and no longer runs.
    set (p, "vlOn", 0.0f);
    runMono (p, eTone (sr, 0.05), block, false);
    EXPECT_FALSE (p.rorevIriOn.load());
    EXPECT_EQ (p.unitFade[vorn::fadeRorevIri], 0.0f);
    const int gridBefore = p.rorevIri.gridPos;
    runMono (p, std::vector<float> (37, 0.1f), 37, false);
    EXPECT_EQ (p.rorevIri.gridPos, gridBefore);
    pumpMessages (20);
}
} // namespace vorn_processor_rorev_iri_test
