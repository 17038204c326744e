/*
 * Checks the stereo reverb convolution and the slot that conditions and exchanges impulse
 * responses. The convolver is compared with a plain sum in double over many lengths and block
 * patterns, then with two hand-placed taps for a one-channel response. The slot is loaded between
 * blocks and judged by the size it reports and by impulses or a tone played through it, where the
 * expected samples follow from its fixed energy. In builds that count allocations, playing through
 * a change of response must take no memory and lock no mutex.
 */
#include "dsp/reverb/ReverbConvolver.h"
#include "dsp/reverb/ReverbIrSlot.h"
#include "support/AllocationCounter.h"
#include "support/Noise.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace reverb_convolver_test
{
using vorn::dsp::ReverbConvolver;
using vorn::dsp::ReverbIrSlot;
using namespace vorntest;

namespace
{
/** Plays `l`/`r` through `conv` in place, in blocks cycling through `pattern`. */
void playInBlocks (ReverbConvolver& conv, std::vector<float>& l, std::vector<float>& r, const std::vector<int>& pattern)
{
    // The pattern must hold at least one entry and no zeros, or the loop could not advance. The
    // last block is cut to what is left of the buffer.
    size_t done = 0, next = 0;
    while (done < l.size())
    {
        const int n = (int) std::min ((size_t) pattern[next++ % pattern.size()], l.size() - done);
        conv.process (l.data() + done, r.data() + done, l.data() + done, r.data() + done, n);
        done += (size_t) n;
    }
}

/** Direct convolution, in double, of x with h at every `stride`-th output. */
std::vector<double> direct (const std::vector<float>& x, const float* h, int taps, size_t outputs, size_t stride)
{
    // Outputs between strides stay at zero, so a caller may compare only every stride-th sample.
    std::vector<double> y (outputs, 0.0);
    for (size_t t = 0; t < outputs; t += stride)
    {
        double sum = 0.0;
        // Limiting the taps to t + 1 keeps the unsigned t - k from wrapping below zero; at t = 0
        // only h[0] is used. Input past the end of x counts as silence.
        const size_t top = std::min (t + 1, (size_t) taps);
        for (size_t k = 0; k < top; ++k)
            if (t - k < x.size())
                sum += (double) h[k] * x[t - k];
        y[t] = sum;
    }
    return y;
}
} // namespace

// Responses that end inside the head, on and just past each stage's start, and across several
// of the largest partitions; blocks of one sample, uneven ones, ones smaller than every
// partition and ones larger than the smallest.
TEST (ReverbConvolver, EqualsDirectConvolutionForAnyLengthAndBlocks)
{
    const std::vector<std::vector<int>> patterns { { 64 }, { 128 }, { 1, 37, 200, 63, 500, 7, 4096 }, { 1000 } };
    for (const int length : { 5, 128, 129, 1024, 1025, 8193, 26000 })
    {
        juce::AudioBuffer<float> ir (2, length);
        for (int c = 0; c < 2; ++c)
        {
            // Each side has its own noise, so swapped or mixed channels would show as an error.
            // The envelope ends near exp (-3), about 0.05, which leaves the late partitions enough
            // level to matter.
            const auto noise = whiteNoise ((size_t) length, 21 + (unsigned) c, 0.5f);
            for (int i = 0; i < length; ++i)
                ir.setSample (c, i, noise[(size_t) i] * std::exp (-3.0f * (float) i / (float) length));
        }
        const size_t inputs = (size_t) std::min (length + 3000, 12000);
        const auto xl = whiteNoise (inputs, 3, 0.5f), xr = whiteNoise (inputs, 4, 0.5f);
        // A full convolution has inputs + length - 1 samples, so this covers the whole tail and
        // one sample more.
        const size_t outputs = inputs + (size_t) length;
        // Long responses are checked at every seventh output to keep the direct sum affordable. As
        // 7 is odd, the checks still fall on every position within a power-of-two block over time.
        const size_t stride = length > 5000 ? 7 : 1;
        const auto wantL = direct (xl, ir.getReadPointer (0), length, outputs, stride);
        const auto wantR = direct (xr, ir.getReadPointer (1), length, outputs, stride);
        // The loudest expected sample sets the scale, so the error limit is relative: 2.0e-5 is
        // about 94 dB below that peak.
        double scale = 0.0;
        for (size_t t = 0; t < outputs; t += stride)
            scale = std::max ({ scale, std::abs (wantL[t]), std::abs (wantR[t]) });

        ReverbConvolver conv;
        conv.setResponse (ir);
        ASSERT_EQ (conv.getResponseLength(), length);
        for (const auto& pattern : patterns)
        {
            // Clears the sound left by the previous pattern; the response, set once before the
            // loop, has to survive it.
            conv.reset();
            auto l = xl, r = xr;
            // Zeros after the input let the tail ring out inside the compared range.
            l.resize (outputs, 0.0f);
            r.resize (outputs, 0.0f);
            playInBlocks (conv, l, r, pattern);
            double worst = 0.0;
            for (size_t t = 0; t < outputs; t += stride)
                worst = std::max ({ worst, std::abs (l[t] - wantL[t]), std::abs (r[t] - wantR[t]) });
            EXPECT_LT (worst, 2.0e-5 * scale) << "length " << length << ", first block " << pattern[0];
        }
    }
}

TEST (ReverbConvolver, MonoResponseFeedsBothSides)
{
    juce::AudioBuffer<float> ir (1, 3000);
    ir.clear();
    ir.setSample (0, 0, 0.5f);
    ir.setSample (0, 2500, -0.25f);
    ReverbConvolver conv;
    conv.setResponse (ir);
    std::vector<float> l (4000, 0.0f), r (4000, 0.0f);
    // The impulses sit at different places on the two sides. The tap at 0 must answer at the same
    // index, without latency, and the one at 2500 turns l[10] into -0.25 at l[2510].
    l[10] = 1.0f;
    r[20] = 1.0f;
    playInBlocks (conv, l, r, { 64 });
    EXPECT_NEAR (l[10], 0.5f, 1e-6f);
    EXPECT_NEAR (l[2510], -0.25f, 1e-6f);
    EXPECT_NEAR (r[20], 0.5f, 1e-6f);
    EXPECT_NEAR (r[2520], -0.25f, 1e-6f);
}

namespace
{
constexpr double kRate = 48000.0;

// The same tap on both channels; at must lie below length.
juce::AudioBuffer<float> oneTap (int at, float gain, int length)
{
    juce::AudioBuffer<float> ir (2, length);
    ir.clear();
    ir.setSample (0, at, gain);
    ir.setSample (1, at, gain);
    return ir;
}

void playSlot (ReverbIrSlot& slot, std::vector<float>& l, std::vector<float>& r, int block)
{
    // Works in place. The counter moves on by a whole block even when the last one is shorter,
    // which still ends the loop.
    for (size_t done = 0; done < l.size(); done += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, l.size() - done);
        slot.process (l.data() + done, r.data() + done, n);
    }
}
} // namespace

// The response is trimmed of its silent lead and tail, normalised to an energy of 1/64 and
// resampled to the engine's rate, and built again when the engine's rate changes.
TEST (ReverbIrSlot, TrimsNormalisesAndResamples)
{
    ReverbIrSlot slot;
    slot.prepare (kRate);
    auto ir = oneTap (300, 0.9f, 2000);
    ir.setSample (0, 700, 0.9f);   // two taps, 400 apart, after 300 silent samples
    ir.setSample (1, 700, 0.9f);
    slot.load (ir, kRate);
    std::vector<float> l (2048, 0.0f), r (2048, 0.0f);
    l[0] = r[0] = 1.0f;
    playSlot (slot, l, r, 128);
    // After the 300 silent samples are cut, the taps lie at 0 and 400, so 401 samples remain of
    // the 2000.
    EXPECT_EQ (slot.getCurrentIrSize(), 401);
    // Past the crossfade from silence: play the impulse again.
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    l[0] = r[0] = 1.0f;
    playSlot (slot, l, r, 128);
    // Two equal taps g share the energy: 2 * g * g = 1/64, so g is about 0.0884, whatever the
    // source's 0.9 was.
    const float tap = 0.125f / std::sqrt (2.0f);
    EXPECT_NEAR (l[0], tap, 1e-6f);
    EXPECT_NEAR (r[400], tap, 1e-6f);
    EXPECT_NEAR (l[1], 0.0f, 1e-6f);

    std::vector<float> silence (1024, 0.0f), silenceR (1024, 0.0f);
    auto tail = oneTap (0, 1.0f, 9600);
    // The last sample sounds on the left only, so the trim must keep a tail that either channel
    // still needs.
    tail.setSample (0, 9599, 1.0f);
    slot.load (tail, 2.0 * kRate);
    playSlot (slot, silence, silenceR, 128);
    // The source is at 96 kHz and the engine at 48 kHz, so 9600 samples become 4800.
    EXPECT_EQ (slot.getCurrentIrSize(), 4800);
    slot.prepare (2.0 * kRate);
    // No second load is made: the new rate alone brings back the full 9600 samples, which the 4800
    // resampled ones could not restore.
    EXPECT_EQ (slot.getCurrentIrSize(), 9600);
}

// A new response comes in over a crossfade: a steady tone through one response then its
// inverse never steps by more than the tone itself moves plus the fade's slope.
TEST (ReverbIrSlot, ChangeOfResponseIsCrossfaded)
{
    ReverbIrSlot slot;
    slot.prepare (kRate);
    // A single tap is normalised to 0.125, since 0.125 squared is 1/64, so the output is simply
    // the tone at an eighth of its level.
    slot.load (oneTap (0, 1.0f, 1), kRate);
    const auto tone = sineWave (200.0, kRate, 48000, 1.0f);
    std::vector<float> l = tone, r = tone;
    const size_t half = l.size() / 2;
    for (size_t done = 0; done < l.size(); done += 64)
    {
        // The half point, 24000, is a multiple of 64, so this comparison is met exactly once.
        if (done == half)
            slot.load (oneTap (0, -1.0f, 1), kRate);
        slot.process (l.data() + done, r.data() + done, 64);
    }
    float worstStep = 0.0f;
    for (size_t i = 1; i < l.size(); ++i)
        worstStep = std::max (worstStep, std::abs (l[i] - l[i - 1]));
    const float toneStep = 0.125f * 2.0f * 3.14159265f * 200.0f / (float) kRate;
    // The gain runs from 0.125 to -0.125, a change of 0.25 spread over the fade; that slope adds
    // to the tone's own largest step of about 0.0033.
    EXPECT_LT (worstStep, toneStep + 2.0f * 0.125f / (float) (ReverbIrSlot::fadeSeconds * kRate) + 1e-5f);
    EXPECT_NEAR (l.back(), -0.125f * tone.back(), 1e-5f);
    EXPECT_NEAR (l[half - 1], 0.125f * tone[half - 1], 1e-5f);
}

#if VORN_COUNT_ALLOCATIONS
TEST (ReverbIrSlot, ProcessingAndHandOverNeverAllocate)
{
    ReverbIrSlot slot;
    slot.prepare (kRate);
    auto noise = whiteNoise (48000, 9, 0.3f), noiseR = noise;
    std::vector<float> l = noise, r = noiseR;
    long allocations = 0;
    for (int round = 0; round < 3; ++round)
    {
        juce::AudioBuffer<float> ir (2, 30000);
        // The temporary noise lives until the end of this statement, long enough for the copy.
        // Seeds differ for each round and channel, so every load brings a new response.
        for (int c = 0; c < 2; ++c)
            ir.copyFrom (c, 0, whiteNoise (30000, 30 + (unsigned) (round * 2 + c), 0.5f).data(), 30000);
        slot.load (ir, kRate);
        // Opened after the load, which may allocate, so the count covers the blocks that take over
        // the new response and fade to it.
        testalloc::Scope scope;
        for (size_t done = 0; done + 64 <= l.size(); done += 64)
            slot.process (l.data() + done, r.data() + done, 64);
        allocations += scope.allocations() + scope.mutexLocks();
    }
    EXPECT_EQ (allocations, 0);
    // The full size shows that the last response was really taken up, so the zero count does not
    // come from a hand-over that never happened.
    EXPECT_EQ (slot.getCurrentIrSize(), 30000);
}
#endif
} // namespace reverb_convolver_test
