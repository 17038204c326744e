// TIME LAB: the delay unit, its stage's time and bass-mode keep, and tap tempo.

#include "dsp/time/TimeLab.h"
#include "engine/stages/TimeLabStage.h"
#include "support/ProcessorTestSupport.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace time_lab_test
{
using vorn::dsp::TimeLab;

namespace
{
constexpr double kSr = 48000.0;

// With these defaults a run gives a single repeat after 100 ms: no feedback, no modulation,
// filters wide open, mix at full.
struct Controls
{
    float timeMs = 100.0f, feedback = 0.0f, mix = 1.0f, mod = 0.0f;
    float hiCut = 20000.0f, loCut = 20.0f;
    bool pingPong = false;
    float width = 1.0f;
};

// Runs two channels through the unit in blocks of 128 (the last block may be shorter).
void run (TimeLab& lab, std::vector<float>& l, std::vector<float>& r, const Controls& c, int block = 128)
{
    // The audio is replaced in place, so `l` and `r` hold the output afterwards. The lab keeps its
    // state between calls, and tests run it in pieces, down to one sample, to look at its members
    // in between.
    for (size_t at = 0; at < l.size(); at += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, l.size() - at);
        float* ch[2] { l.data() + at, r.data() + at };
        lab.process (ch, 2, n, c.timeMs, c.feedback, c.mix, c.mod, c.hiCut, c.loCut, c.pingPong, c.width);
    }
}

std::vector<float> impulseAt (size_t n, size_t at, float v = 1.0f)
{
    std::vector<float> x (n, 0.0f);
    x[at] = v;
    return x;
}

TimeLab preparedLab (double sr = kSr)
{
    TimeLab lab;
    lab.prepare (sr);
    return lab;
}
} // namespace

TEST (TimeLab, LinesHoldTwoPointSixSecondsAsAPowerOfTwo)
{
    // 2.6 s are 114660 samples at 44.1 kHz and 124800 at 48 kHz, both rounded up to 2^17 = 131072.
    // At 96 kHz the 249600 go up to 2^18 = 262144.
    const struct { double sr; size_t length; } cases[] { { 44100.0, 131072 }, { 48000.0, 131072 }, { 96000.0, 262144 } };
    for (const auto& c : cases)
    {
        const auto lab = preparedLab (c.sr);
        EXPECT_EQ (lab.lineL.size(), c.length) << c.sr;
        EXPECT_EQ (lab.lineR.size(), c.length) << c.sr;
        // With a power of two the mask, length - 1, wraps a line position with a single AND. It
        // has to change whenever the length does.
        EXPECT_EQ (lab.maskL, (int) c.length - 1) << c.sr;
    }
}

TEST (TimeLab, MixZeroIsTheIdentityAndMixOneLeavesSixTenthsDry)
{
    const auto noise = vorntest::whiteNoise (4800, 3, 0.5f);
    for (float mix : { 0.0f, 1.0f })
    {
        auto lab = preparedLab();
        auto l = noise, r = noise;
        Controls c;
        c.mix = mix;
        c.feedback = 0.5f;
        run (lab, l, r, c);
        // The delay is 100 ms = 4800 samples: the whole signal is still dry.
        for (size_t i = 0; i < noise.size(); ++i)
        {
            // The first repeat would come at index 4800, one past the end, so even a feedback of
            // 0.5 cannot show. Full mix still keeps 0.6 of the dry signal, so mix is not a plain
            // dry/wet swap.
            ASSERT_FLOAT_EQ (l[i], (mix == 0.0f ? 1.0f : 0.6f) * noise[i]) << "mix " << mix << " at " << i;
            ASSERT_FLOAT_EQ (r[i], l[i]);
        }
    }
}

TEST (TimeLab, AnImpulseReturnsAfterExactlyTheDelayUnfilteredThenFilteredOnce)
{
    // 2000 ms at 48 kHz is 96000 samples; the feedback path bends only what is fed back.
    auto lab = preparedLab();
    // Two delays of 96000 samples put the second repeat at 192000; the extra 400 leave room for
    // the 300 samples of its filtered tail.
    const size_t n = 96000 * 2 + 400;
    auto l = impulseAt (n, 0), r = impulseAt (n, 0);
    Controls c;
    c.timeMs = 2000.0f;
    c.feedback = 0.3f;
    c.hiCut = 3000.0f;
    c.loCut = 400.0f;
    run (lab, l, r, c);

    EXPECT_FLOAT_EQ (l[0], 0.6f);
    for (size_t i = 1; i < 96000; ++i)
        ASSERT_EQ (l[i], 0.0f) << i;
    EXPECT_FLOAT_EQ (l[96000], 1.0f);        // the first repeat is the input as written
    EXPECT_EQ (l[96001], 0.0f);

    // The second repeat: the impulse once through the hi-cut, the low-cut and the saturator.
    vorn::dsp::Biquad hi, lo;
    // Same cut-offs as the controls, with a Q of 0.6. Starting from silence and fed a 1 followed
    // by zeros, the pair gives its impulse response, hi-cut first and low-cut second.
    hi.lowPass (kSr, 3000.0, 0.6);
    lo.highPass (kSr, 400.0, 0.6);
    double energy = 0.0;
    for (size_t i = 0; i < 300; ++i)
    {
        const float v = (float) lo.process ((float) hi.process (i == 0 ? 1.0 : 0.0));
        // The feedback of 0.3 is applied before the saturator. As 1.25 * 0.8 = 1, small signals
        // pass at unity gain, while large ones are held below 1.25.
        const float expected = 1.25f * std::tanh (0.8f * 0.3f * v);
        ASSERT_NEAR (l[192000 + i], expected, 1.0e-6f) << i;
        energy += expected * expected;
    }
    // Guards the comparison above: had the expected tail been next to nothing, a silent output
    // would have passed it.
    EXPECT_GT (energy, 1.0e-4);
}

TEST (TimeLab, SmallTimeChangesGlideAndLargeOnesCrossfadeOver80Ms)
{
    // From 375 ms, the first change is 5 ms or 240 samples and crossfades; the second is 0.5 ms or
    // 24 samples and glides.
    const struct { float to; bool crossfades; } cases[] { { 380.0f, true }, { 375.5f, false } };
    for (const auto& k : cases)
    {
        auto lab = preparedLab();
        std::vector<float> l (4800, 0.0f), r (4800, 0.0f);
        Controls c;
        c.timeMs = 375.0f;
        run (lab, l, r, c);
        ASSERT_DOUBLE_EQ (lab.delayNow, 18000.0);

        c.timeMs = k.to;
        // One single sample after the change shows the state at its very start, before the glide
        // or the crossfade has got far.
        std::vector<float> one (1, 0.0f), oneR (1, 0.0f);
        run (lab, one, oneR, c);
        if (k.crossfades)
        {
            // In a crossfade the new distance counts at once. `delayPrev` keeps the old tap
            // readable while `xfade` runs from 0 to 1, so neither tap moves and the pitch does not
            // bend.
            EXPECT_DOUBLE_EQ (lab.delayNow, 18240.0);
            EXPECT_DOUBLE_EQ (lab.delayPrev, 18000.0);
            EXPECT_LT (lab.xfade, 0.01f);
            // 1 + 3838 samples stop one short of the 3840, so `xfade` must still be below 1. The
            // two samples that follow carry it over the end, where it has to be exactly 1.
            std::vector<float> rest (3838, 0.0f), restR (3838, 0.0f);   // 80 ms = 3840 samples in all
            run (lab, rest, restR, c);
            EXPECT_LT (lab.xfade, 1.0f);
            std::vector<float> last (2, 0.0f), lastR (2, 0.0f);
            run (lab, last, lastR, c);
            EXPECT_EQ (lab.xfade, 1.0f);
        }
        else
        {
            // `xfade` rests at 1 when no crossfade is running, so this shows that the small change
            // did not start one.
            EXPECT_EQ (lab.xfade, 1.0f);
            EXPECT_GT (lab.delayNow, 18000.0);
            EXPECT_LT (lab.delayNow, 18001.0);   // a 60 ms glide toward 18024
            // A whole second is many times the 60 ms of the glide, so what is left of the 24
            // samples must have vanished.
            std::vector<float> more (48000, 0.0f), moreR (48000, 0.0f);
            run (lab, more, moreR, c);
            EXPECT_NEAR (lab.delayNow, 18024.0, 1.0e-3);
            EXPECT_EQ (lab.xfade, 1.0f);
        }
    }
}

TEST (TimeLab, ModulationRunsAt1p75HzAndAtMostAboutThirteenHundredthsOfAMillisecondPerRate)
{
    // A ramp in: the cubic read is exact on it, so the output tells the tap's distance.
    for (float mod : { 0.0f, 1.0f })
    {
        auto lab = preparedLab();
        const size_t n = 96000;
        std::vector<float> l (n), r (n);
        // The ramp climbs by 1e-5 per sample, so a value read from the line divided by 1e-5 is the
        // index it was written at.
        for (size_t i = 0; i < n; ++i)
            l[i] = r[i] = 1.0e-5f * (float) i;
        const auto in = l;
        Controls c;
        c.timeMs = 50.0f;   // 2400 samples
        c.mod = mod;
        run (lab, l, r, c);

        double lo = 1.0e9, hi = -1.0e9;
        // Starts at 4000 because the farthest tap lies about 2400 + 127 samples back; earlier on
        // it would still read the silence from before the ramp.
        for (size_t i = 4000; i < n; ++i)
        {
            // Taking away the dry 0.6 leaves the repeat, whose value names the index being read.
            // `offset` is then how much farther back than 2400 samples the tap lies.
            const double tap = ((double) l[i] - 0.6 * in[i]) / 1.0e-5;
            const double offset = (double) i - 2400.0 - tap;
            lo = std::min (lo, offset);
            hi = std::max (hi, offset);
        }
        // At full modulation this is 696 / (2 pi * 1.75), about 63.3 samples or 1.32 ms. The
        // offset swings from 0 to twice that, so modulation only lengthens the delay and does not
        // read closer than the set time.
        const double depth = mod > 0.0f ? 0.0145 * kSr / (2.0 * vorntest::kPi * 1.75) : 0.0;   // ~0.00132 sr
        EXPECT_NEAR (lo, 0.0, 0.3) << mod;
        EXPECT_NEAR (hi, 2.0 * depth, 0.3) << mod;
        // The rate goes from 0.25 Hz without modulation to 1.75 Hz at full. Over the two seconds
        // that is 0.5 and 3.5 cycles, so the phase ends on 0.5 in both cases. It also shows that
        // the oscillator keeps turning while the depth is 0.
        EXPECT_NEAR (lab.lfoPhase, std::fmod ((0.25 + 1.5 * mod) * 2.0, 1.0), 1.0e-6) << mod;
    }
}

TEST (TimeLab, PingPongBouncesLeftThenRightAndTheBalanceScalesTheFirstRepeat)
{
    // At full width the first repeat is sqrt(2), up from 1 at width 0. With the balance on it is
    // scaled by 0.5 at a feedback of 0.5, giving about 0.707, and by 0.1 at a feedback of 0.05,
    // giving about 0.141.
    const struct { float width, feedback; bool balance; float firstLeft; } cases[] {
        { 1.0f, 0.5f, false, 1.41421356f },
        { 1.0f, 0.5f, true, 1.41421356f * 0.5f },
        { 1.0f, 0.05f, true, 1.41421356f * 0.1f },
    };
    for (const auto& k : cases)
    {
        auto lab = preparedLab();
        lab.balanceTarget = k.balance ? 1.0f : 0.0f;
        Controls c;
        c.pingPong = true;
        c.width = k.width;
        c.feedback = k.feedback;
        c.timeMs = 100.0f;   // 4800 samples
        // The warm-up is silent, so it leaves nothing in the lines that could mix with the impulse
        // that follows.
        std::vector<float> warm (24000, 0.0f), warmR (24000, 0.0f);   // lets the balance settle
        run (lab, warm, warmR, c);

        auto l = impulseAt (4800 * 3, 0), r = impulseAt (4800 * 3, 0);
        run (lab, l, r, c);
        EXPECT_NEAR (l[4800], k.firstLeft, 1.0e-4f);
        EXPECT_EQ (r[4800], 0.0f);
        float rightSecond = 0.0f, leftSecond = 0.0f;
        // The second repeat has been through the feedback filters and is spread over many samples,
        // so its peak is searched over 200 of them.
        for (size_t i = 9600; i < 9600 + 200; ++i)
        {
            rightSecond = std::max (rightSecond, std::abs (r[i]));
            leftSecond = std::max (leftSecond, std::abs (l[i]));
        }
        // The bound follows the feedback, since the second repeat shrinks with it: 0.05 at a
        // feedback of 0.5, and 0.005 at 0.05.
        EXPECT_GT (rightSecond, 0.1f * k.feedback);
        // Compared with exactly 0: at full width nothing of the second repeat may leak back to the
        // left.
        EXPECT_EQ (leftSecond, 0.0f);
    }

    // Width 0 puts the repeat in both channels.
    auto lab = preparedLab();
    Controls c;
    c.pingPong = true;
    c.width = 0.0f;
    auto l = impulseAt (6000, 0), r = impulseAt (6000, 0);
    run (lab, l, r, c);
    EXPECT_NEAR (l[4800], 1.0f, 1.0e-5f);
    EXPECT_NEAR (r[4800], 1.0f, 1.0e-5f);
}

TEST (TimeLab, AfterAResetTheInputFadesInOver10MsAndPingPongIsAlreadyFull)
{
    auto lab = preparedLab();
    Controls c;
    std::vector<float> l (480, 0.3f), r (480, 0.3f);
    run (lab, l, r, c);   // something in the lines
    lab.reset();

    c.pingPong = true;
    c.width = 0.0f;
    std::vector<float> step (4800 + 1000, 1.0f), stepR (4800 + 1000, 1.0f);
    run (lab, step, stepR, c);
    // The amount must be at exactly 1 after the run: following a reset, ping-pong does not have to
    // be faded in the way the input is.
    EXPECT_EQ (lab.pingPongAmount, 1.0f);
    // The line holds the faded input: its repeat (width 0: both taps in both outputs) follows
    // smoothstep((i + 1) / 480) and reaches the full step after 10 ms.
    for (int i : { 0, 239, 479, 900 })
    {
        // Index 239 gives a = 240/480 = 0.5 and an expected 0.25 * 2 = 0.5; from 479 on, a is held
        // at 1. The 0.6 taken off below is the dry step, which is not faded.
        const float a = std::min (1.0f, (float) (i + 1) / 480.0f);
        EXPECT_NEAR (step[(size_t) (4800 + i)] - 0.6f, a * a * (3.0f - 2.0f * a), 1.0e-5f) << i;
    }
}

TEST (TimeLabStage, TheSyncedTimeComesFromTheNoteAndTheTempoWithinOneTo2400Ms)
{
    // A quarter note at 120 BPM is 500 ms, so a dotted eighth is 0.75 * 500 = 375 ms and a whole
    // note 2000 ms. Note numbers outside the list go to its nearest end, and the result is held to
    // 1 to 2400 ms with sync on or off. Without sync the note is ignored, as 333 ms shows.
    const struct { bool sync; float note, timeMs; double bpm; float ms; } cases[] {
        { true, 6.0f, 0.0f, 120.0, 375.0f },      // 1/8D
        { true, 7.0f, 0.0f, 120.0, 500.0f },      // 1/4
        { true, 11.0f, 0.0f, 40.0, 2400.0f },     // 1/1 asks 6000 ms
        { true, -3.0f, 0.0f, 120.0, 62.5f },      // below the list: 1/32
        { true, 40.0f, 0.0f, 120.0, 2000.0f },    // above it: 1/1
        { false, 7.0f, 333.0f, 120.0, 333.0f },
        { false, 0.0f, 0.2f, 120.0, 1.0f },
    };
    for (const auto& k : cases)
        EXPECT_FLOAT_EQ (vorn::TimeLabStage::delayTimeMs (k.sync, k.note, k.timeMs, k.bpm), k.ms)
            << k.sync << " " << k.note << " " << k.bpm;
}

TEST (TimeLabStage, InBassModeTheRepeatsCarryNoLowsBelowTheCrossover)
{
    // A 50 Hz burst under a 200 Hz crossover: kept dry, and (almost) absent from the repeat.
    const int n = 48000;
    // 9600 samples are ten whole cycles of 50 Hz. The burst is over long before its repeat begins
    // at 19200, so dry sound and repeat can be measured apart.
    const auto burst = vorntest::sineWave (50.0, kSr, 9600, 0.5f);
    float repeat[2] {}, dryRms = 0.0f;
    // The first round, with the keep off, gives the level that the second is judged against.
    for (int keepOn = 0; keepOn < 2; ++keepOn)
    {
        vorn::TimeLabStage stage;
        stage.prepare (128);
        auto lab = preparedLab();
        std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        std::copy (burst.begin(), burst.end(), l.begin());
        std::copy (burst.begin(), burst.end(), r.begin());
        vorn::TimeLabStage::Settings s;
        s.timeMs = 400.0f;   // the repeat starts at 19200
        s.mix = 1.0f;
        // Every call passes a full 128 samples, so `n` has to stay a multiple of 128, or the last
        // block would run past the vectors. 48000 is 375 blocks.
        for (int at = 0; at < n; at += 128)
        {
            float* ch[2] { l.data() + at, r.data() + at };
            stage.runUnit (lab, ch, 2, 128, s, kSr, 200.0f, (float) keepOn, (float) keepOn);
        }
        double e = 0.0;
        // The window lies inside the repeat, which runs from 19200 to 28800. The first 2000
        // samples are left out because the burst's sudden start also holds energy above the
        // crossover.
        for (int i = 19200 + 2000; i < 19200 + 9000; ++i)
            e += (double) l[(size_t) i] * l[(size_t) i];
        repeat[keepOn] = (float) std::sqrt (e / 7000.0);
        if (keepOn == 1)
        {
            double d = 0.0;   // before the repeat: the dry lows pass whole beside 0.6 of the little above
            for (int i = 4000; i < 9000; ++i)
                d += (double) l[(size_t) i] * l[(size_t) i];
            dryRms = (float) std::sqrt (d / 5000.0);
        }
    }
    EXPECT_GT (repeat[0], 0.3f);
    // At most 1 % of the level without the keep, so the lows in the repeat are at least 40 dB
    // down.
    EXPECT_LT (repeat[1], 0.01f * repeat[0]);
    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The dry lows must keep
    // that level although the mix is at full; scaled by 0.6 they would be near 0.212.
    EXPECT_NEAR (dryRms, 0.5f / std::sqrt (2.0f), 0.02f);
}

TEST (TapTempo, TheMeanOfTheLastTapsSetsTheTimeAndTurnsSyncOff)
{
    auto& p = sharedProcessor();
    auto* sync = p.apvts.getParameter ("tlSync");
    auto* time = p.apvts.getParameter ("tlTime");
    // The processor is shared with other tests, so both values are saved here and put back at the
    // end. They are normalised 0 to 1, the form in which setValueNotifyingHost takes them.
    const float syncBefore = sync->getValue(), timeBefore = time->getValue();

    // `kept` is the number of tap times still stored after the last tap.
    struct Case { std::vector<double> taps; float expectMs; size_t kept; };
    // In the second case the 2500 ms gap drops the earlier taps and leaves one, which has no
    // interval, so the 500 ms from the first two stay. The third shows that no more than five taps
    // are kept. In the last, a mean of 10 ms is raised to 20.
    const Case cases[] {
        { { 0.0, 500.0, 1000.0 }, 500.0f, 3 },
        { { 0.0, 500.0, 3000.0 }, 500.0f, 1 },        // a gap over 2 s starts again, nothing changes
        { { 0.0, 400.0, 800.0, 1200.0, 1600.0, 2000.0, 2400.0 }, 400.0f, 5 },
        { { 0.0, 10.0, 20.0 }, 20.0f, 3 },            // at least 20 ms
    };
    for (const auto& k : cases)
    {
        // Each case starts at the same clock time, so taps left from the one before would come out
        // as false intervals.
        p.tapTimes.clear();
        // Sync starts on and the time at 375 ms, a value that no case expects, so both checks
        // below can pass only if the taps changed them.
        sync->setValueNotifyingHost (1.0f);
        time->setValueNotifyingHost (time->convertTo0to1 (375.0f));
        double now = 0.0;
        // The clock reads `now` through a reference, so the loop below can place each tap at a
        // chosen millisecond without waiting.
        p.tapClock = [&now] { return now; };
        for (double t : k.taps)
        {
            // Adds the same offset to every tap; the expected times rest on differences alone.
            now = t + 1.0e6;
            p.tapTempo();
        }
        EXPECT_EQ (p.tapTimes.size(), k.kept);
        EXPECT_NEAR (p.apvts.getRawParameterValue ("tlTime")->load(), k.expectMs, 0.5f);
        EXPECT_EQ (p.apvts.getRawParameterValue ("tlSync")->load(), 0.0f);
    }
    // The lambda refers to a `now` that no longer exists after the loop, so it must be removed
    // before anyone taps on the shared processor again.
    p.tapClock = nullptr;
    p.tapTimes.clear();
    sync->setValueNotifyingHost (syncBefore);
    time->setValueNotifyingHost (timeBefore);
}
} // namespace time_lab_test
