/*
 * Checks how the reverb decides whether a sound that follows a pause may enter its tail. Engines
 * are played a lead, a pause that shuts the input gate, and then bursts or a sustained sound; a
 * second engine that hears silence instead, or that starts with its gate open, serves as the
 * reference. While the gate is shut a twin hears the new sound on trial, and the main engine fades
 * over to it once the sound has lasted long enough. The last test checks that a copied engine
 * continues exactly like its source, which this handover builds on.
 */
#include "support/SignalSupport.h"
#include "support/SpaceLabTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace space_lab_admission_test
{
using vorn::dsp::ReverbSettings;
using vorn::dsp::SpaceLab;
using namespace vorntest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr size_t kLead = 24000;     // 0.5 s of playing
constexpr size_t kOnset = 96000;    // then a 1.5 s pause; block-aligned

/** Noise that never comes near zero, so every sample counts as sounding. */
std::vector<float> steadyNoise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
    {
        const float r = u (rng);
        // The magnitude lies between 0.05 and 0.2: r = -0.5 gives -(0.05 + 0.075) = -0.125.
        x = (r < 0.0f ? -1.0f : 1.0f) * (0.05f + 0.15f * std::abs (r));
    }
    return v;
}

ReverbSettings admissionSettings()
{
    ReverbSettings s;
    s.mix = 0.5f;
    s.decay = 4.0f;
    return s;
}

/** Lead, pause, then `bursts` sounding runs separated by `gap` silent samples, then silence. */
std::vector<float> scene (std::initializer_list<size_t> bursts, size_t gap, size_t total)
{
    std::vector<float> v (total, 0.0f);
    // The lead has the same seed in each scene, so two scenes are identical up to kOnset and any
    // later difference comes from the bursts. Two bursts of 2500 with a gap of 300 start at 96000
    // and 98800. Bursts and gaps together have to fit between kOnset and `total`.
    auto lead = steadyNoise (kLead, 1);
    std::copy (lead.begin(), lead.end(), v.begin());
    size_t pos = kOnset;
    unsigned seed = 2;
    for (size_t len : bursts)
    {
        auto p = steadyNoise (len, seed++);
        std::copy (p.begin(), p.end(), v.begin() + (long) pos);
        pos += len + gap;
    }
    return v;
}

/** Largest difference between two engines' outputs beyond what the dry paths explain. */
double wetDifference (const std::vector<float>& outA, const std::vector<float>& outB, const std::vector<float>& inA,
                      const std::vector<float>& inB, size_t from, size_t to, float dryGain)
{
    // Each output is dryGain times the input plus the wet, so taking dryGain x (inA - inB) off the
    // difference leaves wet A minus wet B. The dry gain is 1 - 0.5 x mix, which is 0.75 at the mix
    // of 0.5 used here.
    double worst = 0;
    for (size_t i = from; i < to; ++i)
        worst = std::max (worst, std::abs ((double) outA[i] - outB[i] - dryGain * ((double) inA[i] - inB[i])));
    return worst;
}
} // namespace

TEST (SpaceLabAdmission, ShortBurstsAfterAPauseStayOutOfTheTail)
{
    // 2000 + 300 + 2000 = 4300 falls short of 4800 even with the bridged gap counted, while 2500 +
    // 2500 = 5000 passes without it. A gap of 600 is longer than 384, so there each 2500 is judged
    // on its own.
    struct Case
    {
        std::initializer_list<size_t> bursts;
        size_t gap;
        bool admitted;
    };
    // 4800 flagged samples (100 ms) admit; gaps up to 384 samples (8 ms) are bridged.
    const Case cases[] = {
        { { 4000 }, 0, false },
        { { 4799 }, 0, false },
        { { 2000, 2000 }, 300, false },
        { { 2500, 2500 }, 300, true },
        { { 2500, 2500 }, 600, false },
        { { 6000 }, 0, true },
    };
    const size_t total = kOnset + 48000;
    const auto s = admissionSettings();
    for (const auto& c : cases)
    {
        SpaceLab a, b;
        a.prepare (kRate, kBlock);
        b.prepare (kRate, kBlock);
        auto inA = scene (c.bursts, c.gap, total);
        auto inB = scene ({}, 0, total);
        auto aL = inA, aR = inA, bL = inB, bR = inB;
        playStereo (a, aL, aR, s);
        playStereo (b, bL, bR, s);
        const double diff = wetDifference (aL, bL, inA, inB, 0, total, 0.75f);
        if (c.admitted)
            EXPECT_GT (diff, 1e-3) << c.bursts.size() << " bursts, gap " << c.gap;
        else
            EXPECT_LT (diff, 1e-6) << c.bursts.size() << " bursts, gap " << c.gap;
    }
}

TEST (SpaceLabAdmission, ASustainedSoundCrossFadesInFromItsHundredthMillisecond)
{
    const size_t total = kOnset + 48000;
    const auto s = admissionSettings();
    auto in = scene ({ 30000 }, 0, total);
    auto silent = scene ({}, 0, total);

    // `a` hears the sound through a shut gate, `closed` hears silence in its place, and `open`
    // hears the sound with its gate already open. The wet of `a` must match `closed` until the
    // sound is admitted and `open` once the fade is over.
    SpaceLab a, closed, open;
    a.prepare (kRate, kBlock);
    closed.prepare (kRate, kBlock);
    open.prepare (kRate, kBlock);
    auto aL = in, aR = in, cL = silent, cR = silent;
    std::vector<float> oL = in, oR = in;

    // Up to the onset both play the same; there `open` becomes a copy of `a` whose gate is
    // open, which is what the twin starts as.
    std::vector<float> headL (aL.begin(), aL.begin() + (long) kOnset), headR = headL;
    std::vector<float> cHeadL (cL.begin(), cL.begin() + (long) kOnset), cHeadR = cHeadL;
    playStereo (a, headL, headR, s);
    playStereo (closed, cHeadL, cHeadR, s);
    EXPECT_FALSE (Inspect::inputOpen (a));
    open.copyAudioFrom (a);

    std::vector<float> tailL (aL.begin() + (long) kOnset, aL.end()), tailR = tailL;
    std::vector<float> cTailL (cL.begin() + (long) kOnset, cL.end()), cTailR = cTailL;
    std::vector<float> oTailL (oL.begin() + (long) kOnset, oL.end()), oTailR = oTailL;
    const std::vector<float> tailIn (in.begin() + (long) kOnset, in.end());
    const std::vector<float> tailSilent (silent.begin() + (long) kOnset, silent.end());
    playStereo (a, tailL, tailR, s);
    playStereo (closed, cTailL, cTailR, s);
    playStereo (open, oTailL, oTailR, s);

    const size_t commit = 4800, fade = 960;
    // Before the 4800th sounding sample the reverb has not heard the sound.
    EXPECT_LT (wetDifference (tailL, cTailL, tailIn, tailSilent, 0, commit, 0.75f), 1e-6);
    // From there it fades over 960 samples to the twin, which heard it from its first sample.
    EXPECT_GT (wetDifference (tailL, cTailL, tailIn, tailSilent, commit, commit + fade, 0.75f), 1e-4);
    // The 4800th sample has index 4799, so the fade is complete from 4799 + 960 = 5759 on. The
    // comparison is exact and runs past the end of the sound at 30000 into the silence, so the
    // whole state must have been handed over, not just a similar level.
    for (size_t i = commit - 1 + fade; i < tailL.size(); ++i)
    {
        ASSERT_EQ (tailL[i], oTailL[i]) << i;
        ASSERT_EQ (tailR[i], oTailR[i]) << i;
    }
    EXPECT_TRUE (Inspect::inputOpen (a));
    EXPECT_FALSE (Inspect::twinActive (a));
}

TEST (SpaceLabAdmission, FreezeAdmitsAtOnceAndIrNeverJudges)
{
    const auto s0 = admissionSettings();
    for (bool ir : { false, true })
    {
        SpaceLab lab;
        lab.prepare (kRate, kBlock);
        auto lead = steadyNoise (kLead, 1), leadR = lead;
        std::vector<float> pause (kOnset - kLead, 0.0f), pauseR = pause;
        playStereo (lab, lead, leadR, s0);
        playStereo (lab, pause, pauseR, s0);
        ASSERT_FALSE (Inspect::inputOpen (lab));

        auto s = s0;
        if (ir)
            s.algo = 4;
        // Four blocks are 512 samples, far short of the 4800 that admit, so the twin is still on
        // trial when the freeze arrives.
        auto sound = steadyNoise (kBlock * 4, 3), soundR = sound;
        playStereo (lab, sound, soundR, s);
        EXPECT_EQ (Inspect::twinActive (lab), ! ir);
        if (ir)
            continue;

        s.freeze = true;
        auto more = steadyNoise (kBlock, 4), moreR = more;
        playStereo (lab, more, moreR, s);
        EXPECT_FALSE (Inspect::twinActive (lab));
        EXPECT_TRUE (Inspect::inputOpen (lab));
    }
}

TEST (SpaceLabAdmission, ACopyPlaysOnBitIdentically)
{
    SpaceLab a, b;
    a.prepare (kRate, kBlock);
    b.prepare (kRate, kBlock);
    ReverbSettings s;
    s.mix = 0.6f;
    s.mod = 0.8f;
    s.wetHp = 120.0f;
    s.wetLoDb = -4.0f;
    // This is a member of the engine, not part of the settings, and it is set on `a` alone. The
    // copy has to bring it along for the outputs to match.
    a.followAmount = 0.7f;
    auto di = pluckedDi (kRate, 13.0);
    std::vector<float> l (di.begin(), di.begin() + (long) (3 * kRate)), r = l;
    for (auto& x : r)
        x *= 0.6f;
    playStereo (a, l, r, s);
    b.copyAudioFrom (a);

    // Ten seconds of the same playing and the same settings changes.
    const size_t start = (size_t) (3 * kRate), chunk = (size_t) kRate;
    // The changes accumulate in `s`, and each one starts while the tail of the earlier settings
    // still sounds. Both engines must therefore agree on smoothed values and running fades as well
    // as on the delay contents. The 13 s of input are the 3 s played before the copy plus these
    // ten.
    for (int second = 0; second < 10; ++second)
    {
        if (second == 2) s.decay = 6.0f;
        if (second == 3) s.size = 0.9f;
        if (second == 4) s.algo = 2;
        if (second == 6) s.algo = 3;
        if (second == 7) { s.damp = 0.9f; s.wetLp = 5000.0f; s.pre = 80.0f; }
        if (second == 8) s.algo = 1;
        std::vector<float> la (di.begin() + (long) (start + second * chunk), di.begin() + (long) (start + (second + 1) * chunk));
        std::vector<float> ra = la;
        for (auto& x : ra)
            x *= -0.4f;
        auto lb = la, rb = ra;
        playStereo (a, la, ra, s);
        playStereo (b, lb, rb, s);
        for (size_t i = 0; i < la.size(); ++i)
        {
            ASSERT_EQ (la[i], lb[i]) << second << " s, sample " << i;
            ASSERT_EQ (ra[i], rb[i]) << second << " s, sample " << i;
        }
    }
}
} // namespace space_lab_admission_test
