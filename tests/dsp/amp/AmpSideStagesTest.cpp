/*
 * Runs five amp side stages on generated sines, noise and silence, and compares the result with a
 * dry copy or with values worked out from the expected curves. Each stage is first prepared with a
 * sample rate and then, except VodoveBxTone, fed block by block in place; VodoveBxTone is judged
 * on its sections after a reset. BrightCap also needs begin before runPre or run in each block,
 * because begin sets the fade and ramp values they work from. Many checks read the stages' fields
 * directly, so renaming or rescaling those fields breaks the tests even when the sound stays the
 * same.
 */
#include "support/AmpTestSupport.h"

#include "dsp/amp/BrightCap.h"
#include "dsp/amp/CaptureToneStack.h"
#include "dsp/amp/LoadReflect.h"
#include "dsp/amp/VodoveBxClean.h"
#include "dsp/amp/VodoveBxTone.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace amp_side_stages_test
{
using namespace amptest;
using vorn::dsp::AmpSettings;
using vorn::dsp::Biquad;
using vorn::dsp::BrightCap;
using vorn::dsp::CaptureToneStack;
using vorn::dsp::LoadReflect;
using vorn::dsp::VodoveBxClean;
using vorn::dsp::VodoveBxTone;

namespace
{
// The sample counts in the tests follow from this rate: 20 ms is 960 samples, 50 ms is 2400, and
// the 15 ms glide constant is 720. Changing it means reworking those literals.
constexpr double kRate = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Level in dB of the last tail samples, so that fades and ramps at the start stay out of the
// measurement. The default is 100 ms at 48 kHz, which holds whole cycles of the 100, 1000 and
// 18000 Hz tones. The vector must hold at least tail samples, or the pointer lands before its
// start.
double tailDb (const std::vector<float>& v, int tail = 4800)
{
    return toDb (rms (v.data() + v.size() - (size_t) tail, tail));
}

// The generator is seeded anew on each call, so equal arguments give the same samples within a
// build and a failure can be repeated.
std::vector<float> noise (int n, float amplitude, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

// Sets only the model and the four knobs; the rest of AmpSettings keeps its defaults. Knobs run
// from 0 to 10 in these tests, with 5 as the flat middle.
AmpSettings tone (int model, float bass, float mid, float treble, float presence)
{
    AmpSettings s;
    s.model = model;
    s.bass = bass;
    s.mid = mid;
    s.treble = treble;
    s.presence = presence;
    return s;
}
} // namespace

//==============================================================================
TEST (BrightCap, IdleStageHasNothingToDo)
{
    BrightCap cap;
    cap.prepare (kRate);
    // Boost and mix are given real values here to show that a stage which is off and fully faded
    // out ignores them. The targets stay at -1, outside the range of real values, which marks that
    // there is nothing yet to ramp from.
    EXPECT_FALSE (cap.begin (false, 128, 12.0f, 1.0f));
    EXPECT_FALSE (cap.active);
    EXPECT_EQ (cap.level, 0.0f);
    EXPECT_EQ (cap.amount, -1.0f);
    EXPECT_EQ (cap.mix, -1.0f);
    EXPECT_TRUE (cap.useVoiceShelf);
}

// The on/off fade takes 20 ms (960 samples at 48 kHz) whatever the block size, and the stage
// returns to idle, its filters cleared, one block after fading out.
TEST (BrightCap, FadesOverTwentyMsWithAnyBlockSize)
{
    // The sizes cover a single sample, blocks that do not divide the 960-sample fade (960 / 128 is
    // 7.5) and one block longer than the whole fade.
    for (int n : { 1, 7, 128, 500, 2048 })
    {
        SCOPED_TRACE ("block " + std::to_string (n));
        BrightCap cap;
        cap.prepare (kRate);
        std::vector<float> block ((size_t) n, 0.25f);

        int done = 0;
        // Running on to 1200 samples goes past the end of the fade, so the level is also seen to
        // hold at 1. With blocks of 500 it reads about 0.52, then 1, then 1.
        while (done < 1200)
        {
            ASSERT_TRUE (cap.begin (true, n, 6.0f, 1.0f));
            cap.runPre (block.data(), n);
            done += n;
            EXPECT_NEAR (cap.level, std::min (done / 960.0, 1.0), 1e-3);
        }
        EXPECT_EQ (cap.level, 1.0f);

        done = 0;
        while (cap.level > 0.0f)
        {
            // Although the stage is switched off, begin must keep returning true while the level
            // is above zero; otherwise the caller would skip the rest of the fade and the sound
            // would jump.
            ASSERT_TRUE (cap.begin (false, n, 6.0f, 1.0f));
            cap.run (cap.voicePeak, &cap.voiceShelf, block.data(), n, cap.mixStart, cap.mix);
            done += n;
            // Stops a fade that never ends from looping forever. The fade may overrun 960 by the
            // unfinished part of its last block, plus one sample for rounding: blocks of 7 end at
            // 966, under the limit of 968.
            ASSERT_LT (done, 960 + n + 1);
        }
        EXPECT_GE (done, 960 - 1);
        EXPECT_TRUE (cap.active);
        // The block that brought the level to zero still counted as active, as its start was
        // audible. Only this next begin finds nothing left to do, clears the flag and empties the
        // filters, so a later switch-on does not replay old state.
        EXPECT_FALSE (cap.begin (false, n, 6.0f, 1.0f));
        EXPECT_FALSE (cap.active);
        EXPECT_EQ (cap.preShelf.z1, 0.0);
        EXPECT_EQ (cap.voicePeak.z1, 0.0);
        EXPECT_EQ (cap.voiceShelf.z1, 0.0);
    }
}

TEST (BrightCap, AmountAndMixRampFromThePreviousBlock)
{
    BrightCap cap;
    cap.prepare (kRate);

    // First block after preparation: nothing to ramp from.
    ASSERT_TRUE (cap.begin (true, 64, 12.0f, 0.7f));
    // A boost of 12 dB equals the gain of the full shelf, so the blend amount is 1.
    EXPECT_FLOAT_EQ (cap.amount, 1.0f);
    EXPECT_EQ (cap.amountStart, cap.amount);
    EXPECT_EQ (cap.mixStart, 0.7f);

    ASSERT_TRUE (cap.begin (true, 64, 6.0f, 0.3f));
    EXPECT_FLOAT_EQ (cap.amountStart, 1.0f);
    // The amount blends linear gains, not decibels. For 6 dB it is (1.995 - 1) / (3.981 - 1),
    // about 0.334, and 1 + 0.334 * 2.981 gives back 1.995, which is 6 dB.
    EXPECT_NEAR (cap.amount, (std::pow (10.0, 6.0 / 20.0) - 1.0) / (std::pow (10.0, 12.0 / 20.0) - 1.0), 1e-6);
    EXPECT_EQ (cap.mixStart, 0.7f);
    EXPECT_EQ (cap.mix, 0.3f);

    // A negative boost is held at zero and does not turn into a treble cut. begin still returns
    // true, because the stage is switched on whatever the boost.
    for (float boost : { 0.0f, -6.0f })
    {
        ASSERT_TRUE (cap.begin (true, 64, boost, 0.3f));
        EXPECT_EQ (cap.amount, 0.0f);
    }

    // A reset forgets the targets: again no ramp.
    cap.reset();
    ASSERT_TRUE (cap.begin (true, 64, 12.0f, 0.5f));
    EXPECT_EQ (cap.amountStart, cap.amount);
    EXPECT_EQ (cap.mixStart, 0.5f);
}

// Fully faded in, the boost blends the +12 dB shelf so the top of the band rises by the
// requested dB; with boost 0 the block passes untouched.
TEST (BrightCap, BoostReachesTheRequestedTreble)
{
    for (float boostDb : { 0.0f, 3.0f, 9.0f, 12.0f })
    {
        SCOPED_TRACE ("boost " + std::to_string (boostDb));
        BrightCap cap;
        cap.prepare (kRate);
        // At 18 kHz the tone lies high on the shelf, where nearly its full gain applies. The
        // measured tail starts at sample 19200, long after the 960-sample fade-in.
        auto signal = sine (18000.0, kRate, 24000, 0.1f);
        const auto dry = signal;
        for (size_t i = 0; i < signal.size(); i += 100)
        {
            ASSERT_TRUE (cap.begin (true, 100, boostDb, 1.0f));
            cap.runPre (signal.data() + i, 100);
        }
        // With no boost the compare is exact and covers the whole signal, fade-in included, so the
        // blend must return the input bit for bit.
        if (boostDb == 0.0f)
            EXPECT_EQ (signal, dry);
        else
            EXPECT_NEAR (tailDb (signal) - tailDb (dry), boostDb, 0.5);
    }

    // Low frequencies are left alone by the shelf.
    BrightCap cap;
    cap.prepare (kRate);
    auto low = sine (100.0, kRate, 24000, 0.1f);
    const auto dry = low;
    for (size_t i = 0; i < low.size(); i += 100)
    {
        ASSERT_TRUE (cap.begin (true, 100, 12.0f, 1.0f));
        cap.runPre (low.data() + i, 100);
    }
    EXPECT_NEAR (tailDb (low) - tailDb (dry), 0.0, 0.1);
}

TEST (BrightCap, RunBlendsTheVoicingByMix)
{
    const auto input = noise (4096, 0.5f);

    for (float mix : { 0.0f, 1.0f })
    {
        BrightCap cap;
        cap.prepare (kRate);
        // Fade fully in first.
        std::vector<float> scratch (1024, 0.0f);
        // 1024 samples of silence outlast the 960-sample fade, so the level is 1 before the
        // measured block. Using the same mix in both calls also leaves no mix ramp in that block.
        cap.begin (true, 1024, 0.0f, mix);
        cap.run (cap.voicePeak, &cap.voiceShelf, scratch.data(), 1024, cap.mixStart, cap.mix);
        // The reference filters below start from zero state, so the stage's own filters must do so
        // too for a sample-by-sample match.
        cap.voicePeak.reset();
        cap.voiceShelf.reset();

        auto signal = input;
        ASSERT_TRUE (cap.begin (true, 4096, 0.0f, mix));
        cap.run (cap.voicePeak, &cap.voiceShelf, signal.data(), 4096, cap.mixStart, cap.mix);

        // A separate copy of the voicing, peak first and high shelf second. Its settings must
        // match those in BrightCap, so a change of voicing there has to be made here as well.
        Biquad peak, shelf;
        peak.peak (kRate, 2600.0, 0.9, 3.5);
        shelf.highShelf (kRate, 6500.0, -3.5, 0.7);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float voiced = (float) shelf.process ((float) peak.process (input[i]));
            const float expected = mix == 0.0f ? input[i] : voiced;
            ASSERT_NEAR (signal[i], expected, 1e-6f) << "mix " << mix << " sample " << i;
        }
    }
}

//==============================================================================
TEST (LoadReflect, MatchedLoadIsABypass)
{
    LoadReflect lr;
    lr.prepare (kRate);
    auto signal = sine (200.0, kRate, 4800, 0.9f);
    const auto dry = signal;
    lr.process (signal.data(), 4800, 1.0f, 0.5f);
    EXPECT_EQ (signal, dry);
    // The envelope is still zero after 100 ms of loud signal, so a ratio of exactly 1 skips the
    // whole stage, not just the gain change.
    EXPECT_EQ (lr.peak, 0.0f);

    // A NaN ratio leaves the audio alone but keeps the peak envelope running.
    lr.process (signal.data(), 4800, kNaN, 0.5f);
    EXPECT_EQ (signal, dry);
    EXPECT_GT (lr.peak, 0.5f);
}

TEST (LoadReflect, RatioIsHeldToItsRange)
{
    // Builds a new stage on each call, so no envelope carries over and two renders can be compared
    // bit for bit. The 9600 samples make exactly 75 blocks of 128.
    auto render = [] (float ratio)
    {
        LoadReflect lr;
        lr.prepare (kRate);
        auto signal = sine (200.0, kRate, 9600, 0.9f);
        for (size_t i = 0; i < signal.size(); i += 128)
            lr.process (signal.data() + i, 128, ratio, 0.5f);
        return signal;
    };
    EXPECT_EQ (render (0.1f), render (0.25f));
    EXPECT_EQ (render (10.0f), render (4.0f));
    // Guards the two checks above: they would also pass if the ratio had no effect at all.
    EXPECT_NE (render (4.0f), render (1.0f));
}

// Above 1 the peaks are soft-clipped to the peak envelope over L^exponent, and everything below
// 0.6 of that ceiling passes untouched; below 1 the gain dips by up to
// 1 / (1 + ((1/L)^exponent - 1) / 2) with the level envelope. The tone's period is not a whole
// number of samples, so its samples sweep every level and find the knee finely.
TEST (LoadReflect, PeaksClipAboveAndGainSagsBelow)
{
    struct Case
    {
        float ratio, exponent;
        double ceiling;              // clip ceiling as a fraction of the input peak (0 = none)
        double minGainDb, maxGainDb; // steady RMS change
    };
    // For the clipping rows the ceiling is 1 / L^exponent: 4^0.5 gives 0.5, while 4^0.25 and 2^0.5
    // both give 0.707. Their dB limits are placeholders that are not read. For ratio 0.25 with
    // exponent 0.5 the deepest dip is 1 / (1 + (2 - 1) / 2) = 1 / 1.5, about -3.5 dB. The last row
    // allows at most about -0.8 dB.
    const Case cases[] = {
        { 4.0f, 0.5f, 0.5, -99, 0 },
        { 4.0f, 0.25f, 1.0 / std::sqrt (2.0), -99, 0 },
        { 2.0f, 0.5f, 1.0 / std::sqrt (2.0), -99, 0 },
        { 0.25f, 0.5f, 0.0, toDb (1.0 / 1.5), toDb (1.0 / 1.25) },
        { 0.5f, 0.25f, 0.0, toDb (1.0 / (1.0 + (std::pow (2.0, 0.25) - 1.0) / 2.0)), -0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ratio " + std::to_string (c.ratio) + " exponent " + std::to_string (c.exponent));
        LoadReflect lr;
        lr.prepare (kRate);
        const float amplitude = 0.8f;
        auto signal = sine (197.0, kRate, 24576, amplitude);
        const auto dry = signal;
        for (size_t i = 0; i < signal.size(); i += 128)
            lr.process (signal.data() + i, 128, c.ratio, c.exponent);

        float peak = 0.0f, knee = 0.0f; // knee: the largest input level that passed unchanged
        // Skips the first 250 ms, while the envelopes settle. A sample counts as below the knee
        // only if it is bit-identical to the input, so the clipper must not touch quiet samples
        // even by a rounding step.
        for (size_t i = 12000; i < signal.size(); ++i)
        {
            peak = std::max (peak, std::abs (signal[i]));
            if (signal[i] == dry[i])
                knee = std::max (knee, std::abs (dry[i]));
        }

        if (c.ceiling > 0.0)
        {
            // For ratio 4 and exponent 0.5 the ceiling is 0.8 * 0.5 = 0.4, so the output peak must
            // lie between 0.388 and 0.4001 and the knee near 0.24.
            const double ceiling = amplitude * c.ceiling;
            EXPECT_LE (peak, ceiling + 1e-4);
            EXPECT_GT (peak, ceiling * 0.97);
            EXPECT_NEAR (knee / ceiling, 0.6, 0.01);
        }
        else
        {
            // The dip moves with the level envelope, so the steady change is only held between two
            // limits: no deeper than the full dip, but clearly present.
            const double change = tailDb (signal) - tailDb (dry);
            EXPECT_GE (change, c.minGainDb);
            EXPECT_LE (change, c.maxGainDb);
        }
    }
}

//==============================================================================
TEST (VodoveBxClean, LevelFollowsTheGainKnob)
{
    struct Case
    {
        float knob;
        double levelDb; // before the channel's fixed make-up
    };
    // The knob gives 1.6 dB per unit around 5, so 7.5 is +4 dB. NaN reads as the middle, and 40 is
    // held to 10.
    const Case cases[] = { { 5.0f, 0.0 }, { 10.0f, 8.0 }, { 0.0f, -8.0 }, { 7.5f, 4.0 }, { kNaN, 0.0 }, { 40.0f, 8.0 } };
    const double makeUpDb = toDb (3.775722);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("knob " + std::to_string (c.knob));
        VodoveBxClean clean;
        clean.prepare (kRate);
        // The amplitude is kept tiny so that the soft ceiling plays no part: even at +8 dB the
        // peak is only about 0.025. The 2400-sample level ramp is over before the measured tail
        // starts at 4800.
        auto signal = sine (1000.0, kRate, 9600, 0.01f);
        const auto dry = signal;
        for (size_t i = 0; i < signal.size(); i += 128)
            clean.process (signal.data() + i, 128, c.knob);
        EXPECT_NEAR (tailDb (signal) - tailDb (dry), c.levelDb + makeUpDb, 0.01);
    }
}

TEST (VodoveBxClean, KnobMovesRampOverFiftyMsUnlessStarted)
{
    VodoveBxClean clean;
    clean.prepare (kRate);
    std::vector<float> block (2400, 0.0f);

    // The ramp starts from the level that prepare sets, so halfway through it must lie strictly
    // between that level and the target. The second half must then land on the target.
    clean.process (block.data(), 1200, 10.0f); // half the 2400-sample ramp
    EXPECT_GT (clean.level.getCurrentValue(), 1.0f);
    EXPECT_LT (clean.level.getCurrentValue(), VodoveBxClean::levelFor (10.0f));
    clean.process (block.data(), 1200, 10.0f);
    EXPECT_FLOAT_EQ (clean.level.getCurrentValue(), VodoveBxClean::levelFor (10.0f));

    // startAt takes the new level without a ramp and clears the high-pass, for starting the
    // channel afresh and not for a knob move during play.
    clean.startAt (0.0f);
    EXPECT_FLOAT_EQ (clean.level.getCurrentValue(), VodoveBxClean::levelFor (0.0f));
    EXPECT_FALSE (clean.level.isSmoothing());
    EXPECT_EQ (clean.highPass.z1, 0.0);
}

TEST (VodoveBxClean, SoftCeilingBoundsTheOutput)
{
    VodoveBxClean clean;
    clean.prepare (kRate);
    auto signal = sine (100.0, kRate, 9600, 20.0f);
    clean.startAt (10.0f);
    for (size_t i = 0; i < signal.size(); i += 128)
        clean.process (signal.data() + i, 128, 10.0f);

    // The ceiling is the -1 dB knee, 0.891251, plus the remaining 0.108749 up to full scale, so
    // the limited signal stays within 1. The make-up comes after it, which puts the bound at about
    // 3.78 and not at 1.
    const float bound = 3.775722f * (0.891251f + 0.10874897f);
    float peak = 0.0f;
    for (float x : signal)
        peak = std::max (peak, std::abs (x));
    EXPECT_LE (peak, bound);
    EXPECT_GT (peak, 0.99f * bound);

    // Below the -1 dB knee the channel is linear.
    auto quiet = sine (1000.0, kRate, 9600, 0.2f);
    const auto dry = quiet;
    // Puts the level at 0 dB at once and drops what the overdriven tone left in the high-pass. The
    // 0.2 peak then stays well below the knee, so only the make-up gain should remain.
    clean.startAt (5.0f);
    for (size_t i = 0; i < quiet.size(); i += 128)
        clean.process (quiet.data() + i, 128, 5.0f);
    EXPECT_NEAR (tailDb (quiet) - tailDb (dry), toDb (3.775722), 0.01);
}

//==============================================================================
TEST (VodoveBxTone, ResetLeavesEverySectionTransparent)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 16000.0 })
        for (float middle : { 220.0f, 800.0f, 3000.0f, 0.0f })
        {
            SCOPED_TRACE ("rate " + std::to_string (fs) + " middle " + std::to_string (middle));
            VodoveBxTone tone;
            // The middle frequency is set before prepare. Zero is included as an edge case: the
            // sections must still come out stable and transparent.
            tone.middleHz = middle;
            tone.prepare (fs);
            // Dirties one filter state, one current gain, one target, the grid position and the
            // designed flag, so the checks below prove that reset clears them and does not just
            // find them untouched.
            tone.sections[3].z1 = 0.5;
            tone.currentDb[2] = 4.0;
            tone.targetDb[7] = -3.0;
            tone.gridPhase = 17;
            tone.designed = true;
            tone.reset();

            // The share of the remaining distance covered at each 32-sample step for a 15 ms time
            // constant. At 48 kHz it is 1 - exp(-32 / 720), about 0.043; it depends on the rate,
            // so prepare has to work it out.
            EXPECT_NEAR (tone.glide, 1.0 - std::exp (-32.0 / (0.015 * fs)), 1e-7);
            EXPECT_FALSE (tone.designed);
            EXPECT_EQ (tone.gridPhase, 0);
            for (int i = 0; i < VodoveBxTone::numSections; ++i)
            {
                EXPECT_TRUE (isPassThrough (tone.sections[i])) << i;
                EXPECT_TRUE (isStable (tone.sections[i])) << i;
                EXPECT_EQ (tone.sections[i].z1, 0.0) << i;
                EXPECT_EQ (tone.currentDb[i], 0.0) << i;
                EXPECT_EQ (tone.targetDb[i], 0.0) << i;
            }

            // Transparent in use: noise passes every section unchanged.
            auto signal = noise (2048, 0.5f);
            for (auto& x : signal)
            {
                float y = x;
                for (auto& s : tone.sections)
                    y = (float) s.process (y);
                ASSERT_EQ (y, x);
            }
        }
}

//==============================================================================
TEST (CaptureToneStack, KnobsAtFiveAreFlat)
{
    CaptureToneStack stack;
    stack.prepare (kRate);
    auto signal = noise (4800, 0.9f);
    const auto dry = signal;
    // 4800 is not a multiple of 128, so the last block has only 64 samples; the minimum keeps it
    // from reading past the end.
    for (size_t i = 0; i < signal.size(); i += 128)
        stack.process (signal.data() + i, (int) std::min<size_t> (128, signal.size() - i), tone (3, 5, 5, 5, 5));
    EXPECT_EQ (signal, dry);

    // A NaN knob reads as the flat middle.
    stack.process (signal.data(), 128, tone (3, kNaN, 5, 5, kNaN));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (signal[(size_t) i], dry[(size_t) i]);
}

TEST (CaptureToneStack, SectionsAtTheirReferenceGains)
{
    struct Case
    {
        float bass, mid, treble, presence;
        double presenceHz;
    };
    const Case cases[] = {
        { 10, 0, 10, 0, 5000 }, { 0, 10, 0, 10, 5000 }, { 7, 3, 2, 9, 2200 }, { 5, 5, 5, 0, 2200 },
    };
    const double freqs[] = { 20, 50, 100, 300, 700, 1500, 3000, 6000, 12000 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("presence corner " + std::to_string (c.presenceHz));
        CaptureToneStack stack;
        stack.prepare (kRate);
        stack.setPresenceHz (c.presenceHz);
        float x = 0.0f;
        // One sample is enough: the first call after prepare takes the knob targets at once, so
        // the sections already hold their final shapes.
        stack.process (&x, 1, tone (3, c.bass, c.mid, c.treble, c.presence));

        // Bass and treble give 2.4 dB per knob unit, mid 2.0 and presence 1.6, so their ranges are
        // 12, 10 and 8 dB either way. Knobs at 7, 3, 2 and 9 give +4.8, -4, -7.2 and +6.4 dB. The
        // order here must match the order of the stack's sections.
        const Shape shapes[4] = {
            Shape::LS (110, (c.bass - 5) * 2.4, 0.8), Shape::Peak (700, 0.7, (c.mid - 5) * 2.0),
            Shape::HS (2500, (c.treble - 5) * 2.4, 0.8), Shape::HS (c.presenceHz, (c.presence - 5) * 1.6, 0.8),
        };
        for (int i = 0; i < 4; ++i)
            EXPECT_LT (worstDeviationDb (stack.sections[i], kRate, shapes[i], freqs), 0.3) << "section " << i;
        // A low shelf reaches its full gain at 0 Hz and a peak at its centre, so these two points
        // allow a much tighter limit than the whole curve.
        EXPECT_NEAR (sectionDb (stack.sections[0], kRate, 0.0), (c.bass - 5) * 2.4, 1e-6);
        EXPECT_NEAR (sectionDb (stack.sections[1], kRate, 700.0), (c.mid - 5) * 2.0, 1e-3);
    }
}

// A knob move glides on the 32-sample grid with a 15 ms time constant and lands exactly on its
// target; a change of model or of the presence corner jumps at once.
TEST (CaptureToneStack, KnobMovesGlideAndModelChangesJump)
{
    CaptureToneStack stack;
    stack.prepare (kRate);
    std::vector<float> block (8, 0.0f);
    stack.process (block.data(), 8, tone (3, 5, 5, 5, 5)); // adopt; counter now 8

    // The grid carries over: the first step comes at the next multiple of 32.
    double previous = stack.currentDb[0];
    std::vector<int> stepsAt;
    // Feeding one sample per call shows exactly which sample carries a step. The first 8 samples
    // are already counted, so the step falls at i = 24, where 32 samples have gone by, and then
    // every 32 samples.
    for (int i = 0; i < 720; ++i)
    {
        float x = 0.0f;
        stack.process (&x, 1, tone (3, 10, 5, 5, 5));
        if (stack.currentDb[0] != previous)
            stepsAt.push_back (i);
        previous = stack.currentDb[0];
    }
    ASSERT_FALSE (stepsAt.empty());
    EXPECT_EQ (stepsAt.front(), 24);
    for (size_t k = 1; k < stepsAt.size(); ++k)
        EXPECT_EQ (stepsAt[k] - stepsAt[k - 1], 32);
    // Each step leaves exp(-32 / 720) of the distance, so the gap shrinks with the number of steps
    // and not with the samples run. The 22 steps at 24, 56, up to 696 give about 7.49 of the 12
    // dB.
    const double expected = 12.0 * (1.0 - std::exp (-32.0 * (double) stepsAt.size() / (0.015 * kRate)));
    EXPECT_NEAR (stack.currentDb[0], expected, 1e-3);
    EXPECT_NEAR (sectionDb (stack.sections[0], kRate, 0.0), stack.currentDb[0], 1e-6);

    // One second is more than 60 time constants. The exact compare after it needs the glide to
    // finish on the target and not stall a rounding step short of it.
    std::vector<float> longBlock (48000, 0.0f);
    stack.process (longBlock.data(), 48000, tone (3, 10, 5, 5, 5));
    EXPECT_EQ (stack.currentDb[0], 12.0);

    // New model: straight to the targets.
    stack.process (block.data(), 8, tone (0, 0, 10, 0, 10));
    EXPECT_EQ (stack.currentDb[0], -12.0);
    EXPECT_EQ (stack.currentDb[1], 10.0);
    EXPECT_EQ (stack.currentDb[2], -12.0);
    EXPECT_EQ (stack.currentDb[3], 8.0);

    // New presence corner: straight to the targets too, same model.
    stack.setPresenceHz (2200.0);
    stack.process (block.data(), 8, tone (0, 5, 5, 5, 0));
    EXPECT_EQ (stack.currentDb[0], 0.0);
    EXPECT_EQ (stack.currentDb[3], -8.0);
    const double freqs[] = { 500, 1000, 2200, 5000, 10000 };
    EXPECT_LT (worstDeviationDb (stack.sections[3], kRate, Shape::HS (2200, -8, 0.8), freqs), 0.3);
}

//==============================================================================
// After a loud note every side stage decays to exact zeros, never through subnormal numbers,
// even with the processor's flush-to-zero off.
TEST (AmpSideStages, DecayToZeroWithoutSubnormals)
{
    // One row per stage: how to run a block in place, and two probes of its memory. The probes are
    // needed because the output can be zero while a filter or envelope still holds a tiny value.
    struct Stage
    {
        const char* name;
        std::function<void (float*, int)> run;
        std::function<bool()> stateIsZero;
        std::function<bool()> stateIsSubnormal;
    };

    auto bq = [] (const Biquad& s) { return isSubnormal (s.z1) || isSubnormal (s.z2); };
    auto bqZero = [] (const Biquad& s) { return s.z1 == 0.0 && s.z2 == 0.0; };

    BrightCap cap;
    cap.prepare (kRate);
    // Two instances, since ratios below and above 1 take different paths: the first also has a
    // level envelope to check, and neither may disturb the other's state.
    LoadReflect sag, clip;
    sag.prepare (kRate);
    clip.prepare (kRate);
    VodoveBxClean clean;
    clean.prepare (kRate);
    CaptureToneStack stack;
    stack.prepare (kRate);

    // The lambdas hold references to the stages above, so state built up by the note is still
    // there during the silence. The BrightCap row calls begin for each block, as runPre and run
    // depend on it.
    const Stage stages[] = {
        { "BrightCap",
          [&] (float* b, int n) { cap.begin (true, n, 9.0f, 1.0f); cap.runPre (b, n); cap.run (cap.voicePeak, &cap.voiceShelf, b, n, cap.mixStart, cap.mix); },
          [&] { return bqZero (cap.preShelf) && bqZero (cap.voicePeak) && bqZero (cap.voiceShelf); },
          [&] { return bq (cap.preShelf) || bq (cap.voicePeak) || bq (cap.voiceShelf); } },
        { "LoadReflect below 1", [&] (float* b, int n) { sag.process (b, n, 0.3f, 0.5f); },
          [&] { return sag.peak == 0.0f && sag.level == 0.0f; },
          [&] { return isSubnormal (sag.peak) || isSubnormal (sag.level); } },
        { "LoadReflect above 1", [&] (float* b, int n) { clip.process (b, n, 3.0f, 0.25f); },
          [&] { return clip.peak == 0.0f; },
          [&] { return isSubnormal (clip.peak); } },
        { "VodoveBxClean", [&] (float* b, int n) { clean.process (b, n, 10.0f); },
          [&] { return bqZero (clean.highPass); },
          [&] { return bq (clean.highPass); } },
        { "CaptureToneStack", [&] (float* b, int n) { stack.process (b, n, tone (3, 10, 0, 10, 10)); },
          [&] { return bqZero (stack.sections[0]) && bqZero (stack.sections[1]) && bqZero (stack.sections[2]) && bqZero (stack.sections[3]); },
          [&] { return bq (stack.sections[0]) || bq (stack.sections[1]) || bq (stack.sections[2]) || bq (stack.sections[3]); } },
    };

    // 24576 is a multiple of 512, so the note loop ends exactly at the end of the buffer; another
    // block size must keep that true.
    const int n = 512;
    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        auto note = sine (80.0, kRate, 24576, 1.0f);
        for (size_t i = 0; i < note.size(); i += n)
            stage.run (note.data() + i, n);

        // The peak envelope releases over 3 s: it takes about four minutes to fall from full
        // scale to the flush threshold.
        bool subnormal = false;
        std::vector<float> block ((size_t) n);
        // 300 s of silence, or 28125 blocks, which leaves a margin beyond the four minutes the
        // peak envelope needs. A slower release or a lower flush threshold would need a longer
        // run.
        for (int b = 0; b < (int) (300 * kRate) / n; ++b)
        {
            // The stages write into the block, so it is cleared again each time; otherwise the
            // previous output would be fed back in as input.
            std::fill (block.begin(), block.end(), 0.0f);
            stage.run (block.data(), n);
            for (float x : block)
                subnormal = subnormal || isSubnormal (x);
            // Checked after every block, because a value could pass through the subnormal range
            // and still be zero by the end.
            subnormal = subnormal || stage.stateIsSubnormal();
        }
        EXPECT_FALSE (subnormal);
        EXPECT_TRUE (stage.stateIsZero());
    }
}
} // namespace amp_side_stages_test
