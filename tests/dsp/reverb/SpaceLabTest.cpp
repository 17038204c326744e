/*
 * Tests the reverb engine from its delay building blocks up to its complete output. Most engine
 * tests prepare a fresh SpaceLab, play constants, noise or an impulse through it in place, and
 * then either read the network's state or subtract the known dry share to measure the wet alone.
 * The dry gain is 1 - 0.5 x mix, so at full mix half the input is still in the output. Settings
 * are taken over at once by the first block and are smoothed or faded after it, which is why
 * several tests play one block before they change anything.
 */
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/SpaceLabTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace space_lab_test
{
using vorn::dsp::AllpassRing;
using vorn::dsp::DelayRing;
using vorn::dsp::ReverbSettings;
using vorn::dsp::SpaceLab;
using namespace vorntest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** One block of `n` samples of a constant pair through the engine; returns channel 0's first output. */
float playConstant (SpaceLab& lab, float value, int n, const ReverbSettings& s)
{
    std::vector<float> l ((size_t) n, value), r ((size_t) n, value);
    float* ch[2] { l.data(), r.data() };
    lab.process (ch, 2, n, s);
    return l[0];
}

/** RT60 from the Schroeder integral of the 500 Hz octave band (T30: -5 to -35 dB). */
double rt60At500 (const std::vector<float>& left, const std::vector<float>& right)
{
    // Each side runs through two high-pass and two low-pass sections, whose Q values 0.5412 and
    // 1.3066 together form fourth-order Butterworth slopes. The corners are 500 / sqrt 2 = 354 Hz
    // and 500 x sqrt 2 = 707 Hz.
    vorn::dsp::Biquad band[2][4];
    for (auto& chain : band)
    {
        chain[0].highPass (kRate, 354.0, 0.5412);
        chain[1].highPass (kRate, 354.0, 1.3066);
        chain[2].lowPass (kRate, 707.0, 0.5412);
        chain[3].lowPass (kRate, 707.0, 1.3066);
    }
    std::vector<double> energy (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        double l = left[i], r = right[i];
        for (auto& s : band[0])
            l = s.process (l);
        for (auto& s : band[1])
            r = s.process (r);
        energy[i] = l * l + r * r;
    }
    // Summing backward turns each entry into the energy still to come, so the curve never rises
    // and entry 0 is the total. The loop starts at the last entry but one, as the last is already
    // its own sum; the input must not be empty.
    for (size_t i = energy.size() - 1; i-- > 0;)
        energy[i] += energy[i + 1];
    const double total = energy[0];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / total + 1e-300);
        // Leaves out the first 5 dB, where the direct sound and early echoes bend the curve. Since
        // the curve never rises, the first value under -35 dB ends the range.
        if (db > -5.0)
            continue;
        if (db < -35.0)
            break;
        const double t = (double) i / kRate;
        sx += t; sy += db; sxx += t * t; sxy += t * db;
        ++count;
    }
    // Least-squares slope in dB per second, extended to 60 dB: a slope of -25 gives 60 / 25 = 2.4
    // s.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}
} // namespace

TEST (DelayRing, ReadsBackByDelayAndInterpolatesARampExactly)
{
    DelayRing ring;
    ring.allocate (16000);
    // The size is rounded up to a power of two, so it can exceed what was asked for.
    EXPECT_EQ (ring.size(), 16384);

    // A 250 ms pre-delay at 48 kHz reads at delay 12000: the sample written 11999 writes earlier.
    ring.write (1.0f);
    for (int i = 0; i < 11999; ++i)
        ring.write (0.0f);
    EXPECT_FLOAT_EQ (ring.readCubic (12000.0), 1.0f);
    EXPECT_FLOAT_EQ (ring.readCubic (11999.0), 0.0f);

    // Delay 1 is the sample just written; on a ramp the cubic read is the exact line.
    ring.clear();
    for (int i = 0; i < 64; ++i)
        ring.write ((float) i);
    EXPECT_FLOAT_EQ (ring.readCubic (1.0), 63.0f);
    // After the values 0 to 63, delay 1 reads 63 and delay d reads 64 - d, so 2.25 must give
    // 61.75.
    for (double d : { 2.25, 2.5, 7.75, 20.125 })
        EXPECT_NEAR (ring.readCubic (d), 64.0 - d, 1e-4) << d;
}

TEST (DelayRing, AllpassKeepsEnergyAndDelaysByItsLength)
{
    AllpassRing ap;
    ap.ring.allocate (64);
    ap.length = 7;
    ap.gain = 0.7f;
    double energy = 0;
    std::vector<float> y (4096);
    for (int i = 0; i < 4096; ++i)
    {
        y[(size_t) i] = ap.process (i == 0 ? 1.0f : 0.0f);
        energy += (double) y[(size_t) i] * y[(size_t) i];
    }
    // An impulse gives -g at once, then 1 - g x g = 0.51 after 7 samples, and each further pass is
    // 0.7 times the one before. The energy is 0.49 + 0.2601 / (1 - 0.49) = 0.49 + 0.51 = 1, and
    // 4096 samples are long enough for the remainder to vanish.
    EXPECT_FLOAT_EQ (y[0], -0.7f);
    EXPECT_FLOAT_EQ (y[7], 1.0f - 0.49f);
    EXPECT_NEAR (energy, 1.0, 1e-5);
}

TEST (SpaceLab, PreparedSizesAndConfiguredLengths)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    auto& net = Inspect::net (lab);
    EXPECT_EQ (net.preDelay.size(), 16384);
    for (auto& l : net.lines)
        EXPECT_EQ (l.size(), 16384);
    for (auto& d : net.diffusers)
        EXPECT_EQ (d.ring.size(), 2048);
    for (auto& a : net.springAllpass)
        EXPECT_EQ (a.ring.size(), 1024);
    EXPECT_TRUE (Inspect::hasTwin (lab));

    // HALL at size 1: the longest line is 97.3 ms x 1.55, under the 0.235 s cap.
    ReverbSettings s;
    s.size = 1.0f;
    // The line lengths follow from the settings, so one block has to play before they can be read.
    playConstant (lab, 0.0f, kBlock, s);
    EXPECT_NEAR (net.targetLen[7] / kRate * 1000.0, 150.8, 0.05);
    EXPECT_LT (net.targetLen[7], 0.235 * kRate);
    // On the first block the lines take their target lengths directly; gliding is for later
    // changes.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (net.curLen[k], net.targetLen[k]);
}

TEST (SpaceLab, EveryReadStaysInsideItsRingAtEveryRate)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int algo : { 0, 1, 2, 3 })
        {
            SpaceLab lab;
            lab.prepare (rate, 256);
            auto& net = Inspect::net (lab);
            ReverbSettings s;
            s.algo = algo;
            // Full size, modulation and pre-delay push each read as far back as the settings
            // allow. The slack added to the line lengths below is 0.0006 s plus two samples, which
            // is 117.2 samples at 192 kHz, and the 250 ms pre-delay there needs 48002.
            s.size = 1.0f;
            s.mod = 1.0f;
            s.pre = 250.0f;
            std::vector<float> l (256, 0.0f), r = l;
            float* ch[2] { l.data(), r.data() };
            lab.process (ch, 2, 256, s);
            for (int k = 0; k < 8; ++k)
                EXPECT_LT (net.targetLen[k] + 0.0006 * rate + 2.0, (double) net.lines[k].size()) << rate;
            for (auto& d : net.diffusers)
                EXPECT_LT (d.length, d.ring.size()) << rate;
            for (auto& a : net.springAllpass)
                EXPECT_LT (a.length, a.ring.size()) << rate;
            EXPECT_LT (0.25 * rate + 2.0, (double) net.preDelay.size()) << rate;
        }
}

TEST (SpaceLab, FirstBlockSoundsAtOnceAndSmallSizeMovesChangeNothing)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    auto& net = Inspect::net (lab);
    ReverbSettings s;
    s.algo = 2;
    s.mix = 0.8f;
    s.decay = 7.0f;
    playConstant (lab, 0.1f, kBlock, s);
    EXPECT_EQ (net.algoCur, 2);
    EXPECT_EQ (net.algoFade, 1.0f);
    EXPECT_EQ (net.algoFadeDir, 0);
    EXPECT_FLOAT_EQ (net.mixSm, 0.8f);
    EXPECT_FLOAT_EQ (net.decaySm, 7.0f);

    float before[8], diffuser0 = (float) net.diffusers[0].length;
    std::copy (std::begin (net.targetLen), std::end (net.targetLen), before);
    // A step of 0.002 from the size of 0.6 is too small to act on: sizeCur keeps its old value and
    // the lines their targets.
    s.size = 0.602f;
    playConstant (lab, 0.1f, kBlock, s);
    EXPECT_FLOAT_EQ (net.sizeCur, 0.6f);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (net.targetLen[k], before[k]);

    // A larger move retargets the lines, which glide; the diffusers stay.
    s.size = 0.7f;
    playConstant (lab, 0.1f, kBlock, s);
    EXPECT_GT (net.targetLen[0], before[0]);
    EXPECT_LT (net.curLen[0], net.targetLen[0]);
    EXPECT_EQ ((float) net.diffusers[0].length, diffuser0);
}

TEST (SpaceLab, DryGainFollowsTheMix)
{
    for (float mix : { 0.0f, 0.3f, 1.0f })
    {
        SpaceLab lab;
        lab.prepare (kRate, kBlock);
        ReverbSettings s;
        s.mix = mix;
        // The wet needs at least the pre-delay and a line before it sounds.
        EXPECT_FLOAT_EQ (playConstant (lab, 0.5f, kBlock, s), 0.5f * (1.0f - 0.5f * mix)) << mix;
    }
}

TEST (SpaceLab, AlgorithmChangeFadesFortyMillisecondsEachWay)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    auto& net = Inspect::net (lab);
    ReverbSettings s;
    playConstant (lab, 0.1f, kBlock, s);
    s.algo = 1;
    int switchedAt = -1, doneAt = -1;
    for (int i = 1; i <= 5000 && doneAt < 0; ++i)
    {
        // One sample per call makes `i` a sample count. The old algorithm fades out for 0.04 x
        // 48000 = 1920 samples, the switch happens there, and the new one is fully in at 3840. If
        // either event fails to come, its -1 fails the check.
        playConstant (lab, 0.1f, 1, s);
        if (switchedAt < 0 && net.algoCur == 1)
            switchedAt = i;
        if (switchedAt > 0 && net.algoFadeDir == 0)
            doneAt = i;
    }
    EXPECT_NEAR (switchedAt, 0.04 * kRate, 1);
    EXPECT_NEAR (doneAt, 0.08 * kRate, 2);
}

TEST (SpaceLab, SleepsAfterHalfASecondOfSilenceAndWakesOnInput)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    auto& net = Inspect::net (lab);
    ReverbSettings s;
    const int quiet = (int) (0.5 * kRate);
    // Calls of a single sample show the limit exactly: 24000 silent samples leave the engine awake
    // and the next one puts it to sleep.
    for (int i = 0; i < quiet; ++i)
        playConstant (lab, 0.0f, 1, s);
    EXPECT_FALSE (net.asleep);
    playConstant (lab, 0.0f, 1, s);
    EXPECT_TRUE (net.asleep);

    // Below 3e-6 it stays asleep and silent; at 3e-6 it wakes.
    EXPECT_EQ (playConstant (lab, 2.9e-6f, kBlock, s), 0.0f);
    EXPECT_TRUE (net.asleep);
    EXPECT_NE (playConstant (lab, 3.0e-6f, kBlock, s), 0.0f);
    EXPECT_FALSE (net.asleep);

    // Frozen, it never sleeps.
    s.freeze = true;
    // 375 blocks of silence make one second, twice the time that would otherwise put it to sleep.
    for (int i = 0; i < 2 * quiet / kBlock; ++i)
        playConstant (lab, 0.0f, kBlock, s);
    EXPECT_FALSE (net.asleep);
}

TEST (SpaceLab, ImpulseDecaysAtTheSetTime)
{
    for (int algo : { 0, 1, 2, 3 })
        for (float decay : { 0.5f, 2.4f, 6.0f })
        {
            SpaceLab lab;
            lab.prepare (kRate, kBlock);
            ReverbSettings s;
            s.algo = algo;
            s.decay = decay;
            s.mix = 1.0f;
            s.damp = 0.0f;
            // The fit needs the curve down to -35 dB, which takes 35 / 60 = 0.58 of the decay, so
            // 0.7 of it plus half a second leaves room. The length is then cut to whole blocks: at
            // 2.4 s, 104640 samples become 817 x 128 = 104576.
            const size_t n = (size_t) ((0.7 * decay + 0.5) * kRate) / kBlock * kBlock;
            std::vector<float> l (n, 0.0f), r (n, 0.0f);
            l[0] = r[0] = 1.0f;
            playStereo (lab, l, r, s);
            // If it stayed in, this single sample would count in the total energy and shift the -5
            // dB starting point.
            l[0] -= 0.5f;  // the dry impulse
            r[0] -= 0.5f;
            const double rt = rt60At500 (l, r);
            EXPECT_NEAR (rt, decay, 0.1 * decay) << "algo " << algo << " decay " << decay;
        }
}

TEST (SpaceLab, OppositePhaseInputStillDrivesTheTail)
{
    // Without the anti-cancellation blend a plain mono sum of L and -L would be silent.
    double energy[2] {};
    for (int polarity : { 0, 1 })
    {
        SpaceLab lab;
        lab.prepare (kRate, kBlock);
        ReverbSettings s;
        s.mix = 1.0f;
        auto l = whiteNoise ((size_t) kRate, 8, 0.2f), r = l;
        if (polarity == 1)
            for (auto& x : r)
                x = -x;
        const auto inL = l, inR = r;
        playStereo (lab, l, r, s);
        // The first half second is skipped so that the tail has built up. Both polarities use the
        // same noise, so the two energies may differ by 1 dB at most, about a quarter.
        for (size_t i = (size_t) (0.5 * kRate); i < l.size(); ++i)
        {
            const double wl = l[i] - 0.5 * inL[i], wr = r[i] - 0.5 * inR[i];
            energy[polarity] += wl * wl + wr * wr;
        }
    }
    EXPECT_NEAR (10.0 * std::log10 (energy[1] / energy[0]), 0.0, 1.0);
}

TEST (SpaceLab, WetCornerFiltersAndLowBandShapeOnlyTheWet)
{
    struct Case { float wetHp, wetLp, wetLoDb; double lowDb, highDb; };
    // Band levels of the wet against the unfiltered wet, below 100 Hz and above 6 kHz (the
    // fixed 90 Hz high-pass already thins the lowest band, so the low-band shelf shows less
    // than its full gain there).
    const Case cases[] = {
        { 400.0f, 0.0f, 0.0f, -10.0, 0.0 },
        { 0.0f, 1500.0f, 0.0f, 0.0, -15.0 },
        { 0.0f, 0.0f, -12.0f, -3.0, 0.0 },
        { 0.0f, 0.0f, 6.0f, 2.0, 0.0 },
    };
    auto bands = [] (const ReverbSettings& s) {
        SpaceLab lab;
        lab.prepare (kRate, kBlock);
        // The seeds are fixed, so the filtered and the plain run hear the same noise and its
        // random spectrum cancels in the ratio.
        auto l = whiteNoise ((size_t) kRate, 9, 0.2f), r = whiteNoise ((size_t) kRate, 10, 0.2f);
        const auto inL = l;
        playStereo (lab, l, r, s);
        vorn::dsp::Biquad lowBand, highBand;
        lowBand.lowPass (kRate, 100.0, 0.7071);
        highBand.highPass (kRate, 6000.0, 0.7071);
        double lo = 0, hi = 0;
        for (size_t i = 0; i < l.size(); ++i)
        {
            const double wet = l[i] - (1.0 - 0.5 * s.mix) * inL[i];
            const double a = lowBand.process (wet), b = highBand.process (wet);
            if (i > (size_t) (0.3 * kRate))
            {
                lo += a * a;
                hi += b * b;
            }
        }
        return std::pair<double, double> { lo, hi };
    };
    ReverbSettings plain;
    plain.mix = 1.0f;
    plain.damp = 0.0f;
    const auto ref = bands (plain);
    for (const auto& c : cases)
    {
        auto s = plain;
        s.wetHp = c.wetHp;
        s.wetLp = c.wetLp;
        s.wetLoDb = c.wetLoDb;
        const auto got = bands (s);
        const double lowDb = 10.0 * std::log10 (got.first / ref.first);
        const double highDb = 10.0 * std::log10 (got.second / ref.second);
        // The sign of the expected value picks the check: a negative one is an upper bound, a
        // positive one a lower bound, and 0 means unchanged within 1.5 dB. The 1500 Hz low-pass,
        // for example, must take more than 15 dB off the high band and leave the low band alone.
        if (c.lowDb < 0.0)
            EXPECT_LT (lowDb, c.lowDb) << c.wetHp << " " << c.wetLp << " " << c.wetLoDb;
        else if (c.lowDb > 0.0)
            EXPECT_GT (lowDb, c.lowDb) << c.wetLoDb;
        else
            EXPECT_NEAR (lowDb, 0.0, 1.5) << c.wetLp;
        if (c.highDb < 0.0)
            EXPECT_LT (highDb, c.highDb) << c.wetLp;
        else
            EXPECT_NEAR (highDb, 0.0, 1.5) << c.wetHp << " " << c.wetLoDb;
    }
}

namespace
{
/** Wet energy of each side over the second half of a second of noise played into the left only. */
std::pair<double, double> leftOnlyWet (ReverbSettings s, float follow)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    lab.followAmount = follow;
    auto l = whiteNoise ((size_t) kRate, 12, 0.2f);
    std::vector<float> r (l.size(), 0.0f);
    const auto inL = l;
    playStereo (lab, l, r, s);
    const double dry = 1.0 - 0.5 * s.mix;
    double el = 0, er = 0;
    for (size_t i = l.size() / 2; i < l.size(); ++i)
    {
        // The dry share is removed on the left; the right input is silent, so the right output is
        // wet alone.
        el += (l[i] - dry * inL[i]) * (l[i] - dry * inL[i]);
        er += (double) r[i] * r[i];
    }
    return { el, er };
}
} // namespace

TEST (SpaceLab, WetFollowLeansTowardThePlayedSide)
{
    ReverbSettings s;
    s.mix = 1.0f;
    const auto centred = leftOnlyWet (s, 0.0f);
    const auto followed = leftOnlyWet (s, 1.0f);
    EXPECT_NEAR (10.0 * std::log10 (centred.first / centred.second), 0.0, 3.0);
    // Full follow on a hard-left input: angle 0.2 pi/4, so the right wet sits about 16 dB under the left.
    EXPECT_NEAR (10.0 * std::log10 (followed.first / followed.second), 16.0 + 10.0 * std::log10 (centred.first / centred.second), 2.0);
}

TEST (SpaceLab, ReferenceCompensationOnlyLowersALongerTail)
{
    struct Case { float decay, refDecay; bool lowered; };
    const Case cases[] = { { 8.0f, 2.4f, true }, { 1.0f, 2.4f, false }, { 8.0f, 0.0f, false } };
    ReverbSettings base;
    base.mix = 1.0f;
    for (const auto& c : cases)
    {
        auto plain = base, comp = base;
        plain.decay = comp.decay = c.decay;
        comp.refDecay = c.refDecay;
        // With equal sizes the decay is the one thing that differs from the reference. A refDecay
        // of 0 turns the compensation off, as the third case shows.
        comp.refSize = comp.size;
        const double ratioDb = 10.0 * std::log10 (leftOnlyWet (comp, 0.0f).first / leftOnlyWet (plain, 0.0f).first);
        if (c.lowered)
            EXPECT_LT (ratioDb, -3.0) << c.decay;
        else
            EXPECT_NEAR (ratioDb, 0.0, 1e-6) << c.decay;
    }
}

// The two faults reach the guard in different ways: one NaN in a damping state, or delay lines
// full of finite but far too large values. In both cases the engine must clear itself within five
// blocks and let the input back in gradually.
TEST (SpaceLab, NonFiniteOrRunawayStateHealsWithAnInputFade)
{
    enum Fault { nanDamping, runawayLines };
    for (Fault fault : { nanDamping, runawayLines })
    {
        SpaceLab lab;
        lab.prepare (kRate, kBlock);
        auto& net = Inspect::net (lab);
        ReverbSettings s;
        s.decay = 20.0f;
        auto noise = whiteNoise (kBlock * 40, 3, 0.1f);
        auto noiseR = noise;
        // Forty blocks of noise fill the network first, so the fault lands in a running engine.
        playStereo (lab, noise, noiseR, s);
        if (fault == nanDamping)
            net.dampState[3] = std::nanf ("");
        else
            for (auto& line : net.lines)
                for (size_t i = 0; i < line.buffer.size(); ++i)
                    line.buffer[i] = (i & 1) ? 2.9f : -2.9f;

        int healedAfter = -1;
        for (int b = 0; b < 8 && healedAfter < 0; ++b)
        {
            auto x = whiteNoise (kBlock, 10 + (unsigned) b, 0.01f), y = x;
            playStereo (lab, x, y, s);
            // A fade of exactly 0 after a block shows that the guard has just reset the engine at
            // its end, as the fade has not moved yet. Until that block the output must stay
            // finite, even though the state is already damaged.
            if (lab.healFade == 0.0f)
                healedAfter = b;
            else
                for (float v : x)
                    ASSERT_TRUE (std::isfinite (v));
        }
        EXPECT_GE (healedAfter, 0) << fault;
        EXPECT_LE (healedAfter, 4) << fault;
        EXPECT_FLOAT_EQ (lab.healFadeStep, 1.0f / (0.05f * (float) kRate));
        // The fade back takes 0.05 x 48000 = 2400 samples, so 0.06 s or 2880 samples are enough to
        // reach exactly 1.
        auto x = whiteNoise ((size_t) (0.06 * kRate), 5, 0.1f), y = x;
        playStereo (lab, x, y, s);
        EXPECT_EQ (lab.healFade, 1.0f);
        for (float v : x)
            EXPECT_LT (std::abs (v), 1.0f);
    }
}

TEST (SpaceLab, EmptyBlocksStillRunTheGuard)
{
    for (int channels : { 0, 2 })
    {
        SpaceLab lab;
        lab.prepare (kRate, kBlock);
        ReverbSettings s;
        playConstant (lab, 0.1f, kBlock, s);
        Inspect::net (lab).dampState[0] = std::nanf ("");
        std::vector<float> l (kBlock, 0.1f), r = l;
        float* ch[2] { l.data(), r.data() };
        // The first case has samples but no channels, the second has channels but no samples.
        // Neither touches the buffers, yet the NaN must be found and the heal started.
        lab.process (ch, channels, channels == 0 ? kBlock : 0, s);
        EXPECT_EQ (lab.healFade, 0.0f) << channels;
        EXPECT_EQ (l[0], 0.1f);
    }
}

TEST (SpaceLab, IrWithoutResponseLeavesOnlyTheDry)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    ReverbSettings s;
    s.algo = 4;
    s.mix = 1.0f;
    auto l = whiteNoise (kBlock * 50, 1), r = whiteNoise (kBlock * 50, 2);
    const auto inL = l, inR = r;
    playStereo (lab, l, r, s);
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Exact equality holds because nothing at all is added: at full mix the output is half the
        // input.
        ASSERT_EQ (l[i], 0.5f * inL[i]);
        ASSERT_EQ (r[i], 0.5f * inR[i]);
    }
}

TEST (SpaceLab, IrPlaysTheLoadedResponse)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    // A synthetic stereo response: a faint direct sound that keeps the load's trim from moving
    // the response, and a tap 480 samples late that carries all but a millionth of its energy,
    // which the load normalises to 1/64.
    juce::AudioBuffer<float> ir (2, 2048);
    ir.clear();
    for (int c = 0; c < 2; ++c)
    {
        ir.setSample (c, 0, 1.0e-3f);
        ir.setSample (c, 480, 1.0f);
    }
    lab.irSlot.load (std::move (ir), kRate);
    lab.irLoaded = true;

    ReverbSettings s;
    s.algo = 4;
    s.mix = 1.0f;
    s.damp = 0.0f;
    for (int i = 0; i < 60; ++i)  // past the cross-fade to the new response
        playConstant (lab, 0.0f, kBlock, s);
    // The silence after the tap is trimmed on load, so 2048 samples become 481, up to and
    // including index 480.
    ASSERT_EQ (lab.irSlot.getCurrentIrSize(), 481);

    std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
    l[0] = r[0] = 1.0f;
    playStereo (lab, l, r, s);
    // The search starts at 1 because sample 0 carries the dry impulse at 0.5, which is larger than
    // the tap.
    size_t peakAt = 1;
    for (size_t i = 1; i < l.size(); ++i)
        if (std::abs (l[i]) > std::abs (l[peakAt]))
            peakAt = i;
    // The convolution has no latency; the tap, normalised to 0.125, passes the damping one-pole
    // (0.87 at damp 0) and the 0.8 wet scale.
    EXPECT_EQ (peakAt, 480u);
    // An energy of 1/64 is an amplitude of 0.125, so the tap comes out near 0.125 x 0.8 x 0.869 =
    // 0.087.
    EXPECT_NEAR (l[peakAt], 0.125f * 0.8f * (1.0f - std::exp (-2.0f * 3.14159265f * 15525.0f / 48000.0f)), 0.0025f);
}

#if VORN_COUNT_ALLOCATIONS
TEST (SpaceLab, ProcessingNeverAllocates)
{
    SpaceLab lab;
    lab.prepare (kRate, kBlock);
    ReverbSettings s;
    s.mix = 0.5f;
    // All buffers are built before the counting scope opens, so that their own allocations stay
    // out of the count. `more` is played in place several times, so each later pass hears the
    // output of the one before.
    auto lead = whiteNoise ((size_t) (0.5 * kRate), 4, 0.2f), leadR = lead;
    std::vector<float> pause ((size_t) kRate, 0.0f), pauseR = pause;
    auto sound = whiteNoise ((size_t) (0.3 * kRate), 5, 0.2f), soundR = sound;
    auto more = whiteNoise ((size_t) (0.5 * kRate), 6, 0.2f), moreR = more;

    testalloc::Scope scope;
    playStereo (lab, lead, leadR, s);
    playStereo (lab, pause, pauseR, s);   // the gate closes
    const bool closed = ! Inspect::inputOpen (lab);
    // 0.3 s is 14400 samples, well past the 4800 that admit the sound and the 960 of the fade to
    // the twin.
    playStereo (lab, sound, soundR, s);   // judged through the twin and handed over
    const bool handedOver = Inspect::inputOpen (lab) && ! Inspect::twinActive (lab);
    s.freeze = true;
    playStereo (lab, more, moreR, s);     // the snapshot is taken
    const bool latched = Inspect::freeze (lab).isLatched();
    s.freeze = false;
    s.algo = 3;
    playStereo (lab, more, moreR, s);
    s.algo = 4;
    playStereo (lab, more, moreR, s);
    float* mono[1] { more.data() };
    s.algo = 1;
    lab.process (mono, 1, kBlock, s);
    EXPECT_EQ (scope.allocations(), 0);
    // These flags are recorded during the run and checked after the count. They prove that the
    // gate, the twin and the snapshot were really exercised, without which a count of 0 would say
    // little.
    EXPECT_TRUE (closed);
    EXPECT_TRUE (handedOver);
    EXPECT_TRUE (latched);
}
#endif
} // namespace space_lab_test
