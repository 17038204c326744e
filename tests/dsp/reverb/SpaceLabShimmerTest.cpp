// The reverb's shimmer: the send into the style's engine, the faded and scaled return, the loop-
// gain limit, CLASSIC FB's swell and level boost, and octaves growing in the tail of the
// processor's reverb stage for each style.

#include "support/ProcessorTestSupport.h"
#include "engine/stages/SpaceLabStage.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/SpaceLabTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace space_lab_shimmer_test
{
using vorn::dsp::ReverbSettings;
using vorn::dsp::SpaceLab;
using namespace vorntest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

ReverbSettings shimmerSettings (int style)
{
    ReverbSettings s;
    s.shimOn = true;
    s.shimmer = 1.0f;
    s.shimStyle = style;
    return s;
}

/** Plays `seconds` of a held tone and calls `probe` with the time after each block. */
template <typename Probe>
void holdTone (SpaceLab& lab, const ReverbSettings& s, double seconds, double hz, Probe&& probe)
{
    // The engine writes its output over these buffers, so the tone is filled in again for each
    // block. Its phase follows from `pos`, which makes it continuous within a call but restarts it
    // at zero on the next. The length is rounded up to whole blocks: 0.5 s is 24000 samples, so
    // 188 blocks or 24064 samples are played.
    float l[kBlock], r[kBlock];
    const size_t total = (size_t) (seconds * kRate);
    for (size_t pos = 0; pos < total; pos += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
            l[i] = r[i] = 0.25f * (float) std::sin (2.0 * kPi * hz * (double) (pos + (size_t) i) / kRate);
        float* ch[2] { l, r };
        lab.process (ch, 2, kBlock, s);
        probe ((double) (pos + kBlock) / kRate);
    }
}
} // namespace

TEST (SpaceLabShimmer, ReturnFadesInOverThreeTenthsAndOffLeavesNothingRunning)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    auto s = shimmerSettings (9);
    s.shimOn = false;
    auto& net = Inspect::net (lab);
    holdTone (lab, s, 0.5, 220.0, [&] (double) {
        // A failed ASSERT returns from this lambda, not from the test, so the later blocks still
        // play.
        ASSERT_EQ (net.shimOutL, 0.0f);
        ASSERT_FALSE (net.shimRan);
    });
    s.shimOn = true;
    // -1 marks a value not yet taken, so each probe keeps the first block that reaches its time.
    // For 0.29 s that is block 109, which ends at 13952 samples or 0.2907 s, shortly before the
    // 0.3 s fade can be complete. A value that was never taken fails the checks below.
    float fadeEarly = -1.0f, fadeLate = -1.0f;
    holdTone (lab, s, 0.4, 220.0, [&] (double t) {
        if (fadeEarly < 0.0f && t >= 0.29)
            fadeEarly = net.shimFade;
        if (fadeLate < 0.0f && t >= 0.33)
            fadeLate = net.shimFade;
    });
    // The gate opens within the first block, so the fade is a little behind the clock.
    EXPECT_GT (fadeEarly, 0.9f);
    EXPECT_LT (fadeEarly, 1.0f);
    EXPECT_EQ (fadeLate, 1.0f);
    EXPECT_TRUE (net.shimRan);

    // Off: once the gate has shut every engine is cleared and the fade starts again.
    s.shimOn = false;
    holdTone (lab, s, 0.5, 220.0, [] (double) {});
    EXPECT_FALSE (net.shimRan);
    EXPECT_EQ (net.shimFade, 0.0f);
    EXPECT_EQ (net.shimOutL, 0.0f);
}

TEST (SpaceLabShimmer, LoopLimitHoldsBackLongStrongShimmers)
{
    struct Case
    {
        int algo;
        float decay, shimmer;
        bool limited;
    };
    const Case cases[] {
        { 0, 20.0f, 1.0f, true },    // a 20 s hall at full shimmer would run away
        { 0, 2.4f, 0.5f, false },
        { 1, 20.0f, 1.0f, true },    // ROOM weighs its loop at 0.3 ...
        { 1, 6.0f, 1.0f, false },    // ... so a shorter room stays free
        { 4, 20.0f, 1.0f, false },   // IR: no network loop
    };
    const float weight[4] { 1.0f, 0.3f, 0.3f, 0.3f };
    for (const auto& c : cases)
    {
        SpaceLab lab;
        lab.prepare (kRate, kBlock);
        auto s = shimmerSettings (6);
        s.algo = c.algo;
        s.decay = c.decay;
        s.shimmer = c.shimmer;
        holdTone (lab, s, 0.3, 220.0, [] (double) {});
        const auto& net = Inspect::net (lab);
        // This has to come before the estimate, because `weight` has entries for algorithms 0 to 3
        // and none for 4.
        if (c.algo == 4)
        {
            EXPECT_EQ (net.shimLoopScale, 1.0f);
            continue;
        }
        float lenSum = 0.0f;
        for (float l : net.curLen)
            lenSum += l;
        // This rebuilds the loop estimate from the settings and the current line lengths. Shimmer
        // stretches the decay, so 20 s at full amount becomes t = 44 s. g is the gain of one pass
        // through a line of average length, and k rises from 0.42 at t = 1 s to 0.64 from 10 s on.
        // With an average line of 0.1 s, g is about 0.984 and the loop 0.64 / 0.176 = 3.64; the
        // scale would then have to be about 0.444.
        const float p = std::pow (c.shimmer, 1.6f), t = c.decay * (1.0f + 1.2f * p);
        const float g = std::pow (10.0f, -3.0f * lenSum / (8.0f * (float) kRate) / t);
        const float k = (t < 1.0f ? 0.42f : 0.42f + 0.22f * std::min (1.0f, (t - 1.0f) / 9.0f)) * weight[c.algo];
        const float loop = k * p / std::sqrt (1.0f - g * g);
        EXPECT_EQ (loop > 1.6179169f, c.limited) << c.algo << " " << c.decay;
        // The limit brings the estimated loop gain down to 1.6179169 exactly.
        if (c.limited)
            EXPECT_NEAR (net.shimLoopScale * loop, 1.6179169f, 1.0e-3f) << c.algo << " " << c.decay;
        else
            EXPECT_EQ (net.shimLoopScale, 1.0f) << c.algo << " " << c.decay;
    }
}

TEST (SpaceLabShimmer, ClassicFbSwellsOverASecondAndLiftsItsLevelAfterward)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    const auto s = shimmerSettings (6);
    const auto& net = Inspect::net (lab);
    float swellAt03 = -1.0f, swellAt15 = -1.0f, levelAt1 = -1.0f, levelAt5 = -1.0f, startSwell = -1.0f;
    auto first = [] (float& slot, double t, double at, float value)
    {
        // A negative slot counts as empty, so each one keeps the value of the first block at or
        // after its time. This works because the swell and the level are not negative.
        if (slot < 0.0f && t >= at)
            slot = value;
    };
    holdTone (lab, s, 5.0, 330.0, [&] (double t) {
        first (startSwell, t, 0.0, net.cfbSwell);
        first (swellAt03, t, 0.3, net.cfbSwell);
        first (swellAt15, t, 1.5, net.cfbSwell);
        first (levelAt1, t, 1.0, net.cfbLevel);
        first (levelAt5, t, 4.99, net.cfbLevel);
    });
    EXPECT_NEAR (startSwell, 0.08f, 0.02f);
    EXPECT_LT (swellAt03, 0.8f);
    EXPECT_GT (swellAt15, 0.97f);
    EXPECT_EQ (levelAt1, 1.0f);
    // 0.468 dB is a factor of about 1.055; after one second the level must still be exactly 1, so
    // the lift starts later than that.
    EXPECT_NEAR (20.0 * std::log10 (levelAt5), 0.468, 0.01);
}

TEST (SpaceLabShimmer, EveryStyleCopiesOnBitIdentically)
{
    const auto di = pluckedDi (kRate, 5.0);
    for (int style : { 0, 6, 9 })
    {
        SpaceLab a, b;
        a.prepare (kRate, kBlock);
        b.prepare (kRate, kBlock);
        auto s = shimmerSettings (style);
        s.shimmer = 0.8f;
        std::vector<float> l (di.begin(), di.begin() + (long) (2 * kRate)), r = l;
        playStereo (a, l, r, s);
        b.copyAudioFrom (a);
        std::vector<float> la (di.begin() + (long) (2 * kRate), di.end()), ra = la;
        for (auto& x : ra)
            x *= -0.5f;
        // Taken before either engine plays, because playing overwrites the input.
        auto lb = la, rb = ra;
        playStereo (a, la, ra, s);
        playStereo (b, lb, rb, s);
        for (size_t i = 0; i < la.size(); ++i)
        {
            ASSERT_EQ (la[i], lb[i]) << style << " sample " << i;
            ASSERT_EQ (ra[i], rb[i]) << style << " sample " << i;
        }
    }
}

#if VORN_COUNT_ALLOCATIONS
TEST (SpaceLabShimmer, StylesAndTheirChangesAllocateNothing)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    auto s = shimmerSettings (0);
    // The order moves between styles in both directions and ends with -1, which stands for shimmer
    // off; std::max keeps the style index valid there. Each step has its own counting scope, so a
    // failure names the style that was being entered. holdTone works on stack arrays and adds
    // nothing to the count.
    for (int style : { 0, 9, 6, 0, 6, -1 })
    {
        s.shimOn = style >= 0;
        s.shimStyle = std::max (style, 0);
        testalloc::Scope scope;
        holdTone (lab, s, 0.3, 220.0, [] (double) {});
        EXPECT_EQ (scope.allocations(), 0) << style;
    }
}
#endif

TEST (SpaceLabShimmer, EachStyleGrowsTheOctaveInTheProcessorsReverb)
{
    // Declared before the processor, so it is in place when the processor is built and is
    // destroyed after it.
    RuntimeDirScope dir;
    vorn::VornProcessor p { false };
    auto set = [&p] (const char* id, float v)
    {
        auto* param = p.apvts.getParameter (id);
        // setValueNotifyingHost takes a normalised 0 to 1 value, so the plain value is converted
        // through the parameter's own range first.
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    };
    set ("tlOn", 0.0f);
    set ("slOn", 1.0f);
    set ("slAlgo", 0.0f);
    set ("slShimmer", 1.0f);
    set ("slMix", 0.5f);
    p.prepareToPlay (kRate, kBlock);

    auto octaveIn = [&] (bool shimOn, int style)
    {
        set ("slShimOn", shimOn ? 1.0f : 0.0f);
        p.slShimStyle.store (style);
        // Clears the tail of the previous style, which would otherwise add its own 440 Hz to this
        // measurement.
        p.spaceLab.reset();
        const size_t total = (size_t) (3.0 * kRate);
        std::vector<float> l (total), r (total);
        for (size_t i = 0; i < total; ++i)
            l[i] = r[i] = 0.25f * (float) std::sin (2.0 * kPi * 220.0 * (double) i / kRate);
        for (size_t pos = 0; pos < total; pos += kBlock)
        {
            // Each call gets a full block, which stays inside the buffers because 3 s is 144000
            // samples, exactly 1125 blocks.
            float* io[2] { l.data() + pos, r.data() + pos };
            vorn::SpaceLabStage::run (p, io, 2, kBlock);
        }
        return toneAmplitude (l, (size_t) (1.5 * kRate), total, 440.0, kRate);
    };
    const double plain = octaveIn (false, 0);
    // The input holds 220 Hz alone, so 440 Hz has to come from the shimmer; 20 dB means ten times
    // the amplitude measured with it off.
    for (int style : { 0, 6, 9 })
        EXPECT_GT (20.0 * std::log10 (octaveIn (true, style) / plain), 20.0) << style;
}

// A plate style scales the network's own wet while the shimmer is on; the scale follows the
// gate, so switching the shimmer on or off moves the tail's level without a step. With the
// shimmer amount at 0 the scale is all that switches.
TEST (SpaceLabShimmer, PlateStylesMoveTheWetScaleWithTheGate)
{
    for (int style : { 0, 9 })
    {
        SCOPED_TRACE (style);
        SpaceLab lab;
        lab.prepare (kRate, kBlock);
        auto s = shimmerSettings (style);
        s.shimmer = 0.0f;
        s.mix = 1.0f;
        std::vector<float> out;
        for (int part = 0; part < 4; ++part)
        {
            s.shimOn = part % 2 == 1;
            // Half a second holds 110 whole cycles of 220 Hz, so the parts join without a jump of
            // their own and a click in the output must come from the switch.
            auto tone = sineWave (220.0, kRate, (size_t) (0.5 * kRate), 0.25f), right = tone;
            playStereo (lab, tone, right, s, kBlock);
            out.insert (out.end(), tone.begin(), tone.end());
        }
        const auto band = highBandMagnitude (out, kRate);
        // Skips the start of the tone, whose onset is itself a broadband event. The three switches
        // at 0.5, 1.0 and 1.5 s all lie inside the measured range.
        const size_t from = (size_t) (0.3 * kRate);
        const double peak = *std::max_element (band.begin() + (long) from, band.end());
        EXPECT_LT (20.0 * std::log10 (peak / rms (out, from)), -50.0);
        EXPECT_GT (Inspect::net (lab).shimGate, 0.0f) << "the gate was open in between";
    }
}
} // namespace space_lab_shimmer_test
