#include "dsp/amp/Notch.h"
#include "dsp/amp/WhistleTrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vorn::dsp
{
// Read-only view of the trap's bank and analysis state for these tests.
struct WhistleTrapProbe
{
    static const Notch& notch (const WhistleTrap& t, int i) { return t.notches[i]; }
    static const Notch::Context& bank (const WhistleTrap& t) { return t.bank; }
    static const std::vector<WhistleTrap::Cand>& cands (const WhistleTrap& t) { return t.cands; }
    static int fftOrder (const WhistleTrap& t) { return t.fftOrder; }
    static int hopSize (const WhistleTrap& t) { return t.hopSize; }
    static int framesAnalysed (const WhistleTrap& t) { return t.framesAnalysed; }
    static int bandStart (const WhistleTrap& t) { return t.bandStart; }
    static int bandEnd (const WhistleTrap& t) { return t.bandEnd; }
    static int maxNotches (const WhistleTrap& t) { return t.maxNotches; }
    static float spectrumDb (const WhistleTrap& t, int bin) { return t.spectrumDb[(size_t) bin]; }
    static double bandwidthHz (const WhistleTrap& t) { return t.bandwidthHz; }
    static bool guardEnabled (const WhistleTrap& t) { return t.guardEnabled; }
};
} // namespace vorn::dsp

namespace whistle_trap_test
{
using vorn::dsp::Notch;
using vorn::dsp::WhistleTrap;
using Probe = vorn::dsp::WhistleTrapProbe;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr int kHop = 8192;                     // at 48 kHz
constexpr int kUpdateHops = 8;                 // analysed hops between updates
constexpr int kRampSamples = 14400;            // 300 ms at 48 kHz
constexpr double kBinHz = kRate / 16384.0;     // 2.9296875 Hz

struct Tone
{
    double hz = 0.0;
    float amplitude = 0.0f;
    double driftHzPerSecond = 0.0;
};

/** Drives a trap at 48 kHz the way a capture slot does, block by block: the guitar input goes to the meter,
    then the capture output (broadband hiss plus tones) runs through the trap. Keeps the output's
    differences from its input so tests can tell when the bank touched the audio. */
struct SlotBench
{
    SlotBench() { trap.prepare (kRate); }

    std::vector<Tone> tones;
    float hissRms = 0.05f;            // the capture output's broadband level, about -26 dB
    float inputLevel = 1.0e-4f;       // the guitar input: at its noise floor, -80 dB
    double playedHz = 0.0;            // > 0: the input carries a played note at this pitch instead
    bool hissEngaged = true;

    int64_t now = 0;                  // samples run so far
    int64_t firstChange = -1, lastChange = -1;

    double measureHz = 0.0;           // > 0: correlate input and output with this frequency
    std::complex<double> inTone, outTone;

    void run (int64_t samples)
    {
        constexpr int kBlock = 512;
        float in[kBlock], out[kBlock], original[kBlock];
        while (samples > 0)
        {
            const int n = (int) std::min<int64_t> (kBlock, samples);
            for (int i = 0; i < n; ++i)
            {
                const double t = (double) (now + i) / kRate;
                in[i] = playedHz > 0.0 ? 0.3f * (float) std::sin (2.0 * kPi * playedHz * t) : inputLevel;
                double x = hissRms * noise (rng);
                for (const auto& tone : tones)
                    x += tone.amplitude * std::sin (2.0 * kPi * (tone.hz * t + 0.5 * tone.driftHzPerSecond * t * t));
                out[i] = original[i] = (float) x;
            }
            trap.measureInput (in, n);
            trap.process (out, n, hissEngaged);
            for (int i = 0; i < n; ++i)
            {
                if (measureHz > 0.0)
                {
                    const auto phasor = std::polar (1.0, -2.0 * kPi * measureHz * (double) (now + i) / kRate);
                    inTone += (double) original[i] * phasor;
                    outTone += (double) out[i] * phasor;
                }
                if (out[i] != original[i])
                {
                    if (firstChange < 0)
                        firstChange = now + i;
                    lastChange = now + i;
                }
            }
            now += n;
            samples -= n;
        }
    }

    void runHops (int hops) { run ((int64_t) hops * Probe::hopSize (trap)); }

    /** Index of the active, engaged or releasing, notch within 1.5 Hz of hz; -1 when none. */
    int notchNear (double hz) const
    {
        for (int i = 0; i < WhistleTrap::kMaxNotches; ++i)
            if (Probe::notch (trap, i).active && std::abs (Probe::notch (trap, i).freqHz - hz) < 1.5)
                return i;
        return -1;
    }

    int activeNotches() const
    {
        int count = 0;
        for (int i = 0; i < WhistleTrap::kMaxNotches; ++i)
            count += Probe::notch (trap, i).active ? 1 : 0;
        return count;
    }

    bool candidateNear (double hz) const
    {
        for (const auto& c : Probe::cands (trap))
            if (std::abs (c.freqHz - hz) < 1.5)
                return true;
        return false;
    }

    WhistleTrap trap;
    std::mt19937 rng { 20240607u };
    std::normal_distribution<float> noise { 0.0f, 1.0f };
};

/** Sets an environment variable for one scope; nullptr leaves it unset. */
struct ScopedEnv
{
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    ~ScopedEnv() { unsetenv (name); }
    const char* name;
};

/** Samples from `now` to the next update of a trap at 48 kHz whose every hop is analysed
    (updates end hops 9, 17, 25, ...). */
int64_t untilNextUpdate (int64_t now)
{
    const int64_t period = (int64_t) kUpdateHops * kHop;
    const int64_t sinceFirst = now - (int64_t) (1 + kUpdateHops) * kHop;
    return sinceFirst % period == 0 ? 0 : period - sinceFirst % period;
}

/** A notch context as a trap prepared at 48 kHz hands to its notches. */
Notch::Context bankAt48k()
{
    WhistleTrap trap;
    trap.prepare (kRate);
    return Probe::bank (trap);
}
} // namespace

/** In a fresh process: sets the switch, runs a steady whistle long enough to be notched and
    exits with bit 0 = the audio was touched, bit 1 = the notches' guard is on. */
[[noreturn]] static void runWhistleWithSwitch (const char* name, const char* text)
{
    setenv (name, text, 1);
    SlotBench bench;
    bench.tones = { { 3000.0, 0.01f } };
    bench.runHops (20);   // a steady whistle is notched from the 17th hop on
    std::_Exit ((bench.firstChange >= 0 ? 1 : 0) | (Probe::guardEnabled (bench.trap) ? 2 : 0));
}

//==============================================================================
TEST (WhistleTrap, EnvReadsALeadingNumberOrTheFallback)
{
    struct Case { const char* text; double fallback; double expected; };
    const Case cases[] = {
        { nullptr, 4.0, 4.0 },
        { nullptr, -50.0, -50.0 },
        { nullptr, 1400.0, 1400.0 },
        { "3.5", 4.0, 3.5 },
        { "-2", 4.0, -2.0 },
        { " 8000Hz", 6000.0, 8000.0 },
        { "abc", 4.0, 0.0 },
        { "", 32.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        ScopedEnv env ("VORN_WT_TEST_VALUE", c.text);
        EXPECT_DOUBLE_EQ (WhistleTrap::env ("VORN_WT_TEST_VALUE", c.fallback), c.expected)
            << (c.text != nullptr ? c.text : "(unset)");
    }
}

TEST (WhistleTrap, TuningIsReadAtEveryPrepareAndBadBandwidthKeepsTheDefault)
{
    struct Case { const char* name; const char* text; double (*read) (const WhistleTrap&); double expected; };
    const auto bandwidth = [] (const WhistleTrap& t) { return Probe::bandwidthHz (t); };
    const auto kept = [] (const WhistleTrap& t) { return (double) Probe::maxNotches (t); };
    const Case cases[] = {
        // A width of 0 or below would put the notch poles on or outside the unit circle.
        { "VORN_WT_BW", "2.5", bandwidth, 2.5 },
        { "VORN_WT_BW", "0", bandwidth, 4.0 },
        { "VORN_WT_BW", "-4", bandwidth, 4.0 },
        { "VORN_WT_BW", "wide", bandwidth, 4.0 },
        { "VORN_WT_BW", "nan", bandwidth, 4.0 },
        { "VORN_WT_N", "7.9", kept, 7.0 },
        { "VORN_WT_N", "100", kept, 32.0 },
        { "VORN_WT_N", "-3", kept, 0.0 },
        { "VORN_WT_N", "some", kept, 0.0 },
    };
    WhistleTrap trap;   // one trap: every row's prepare must see that row's text
    for (const auto& c : cases)
    {
        ScopedEnv env (c.name, c.text);
        trap.prepare (kRate);
        EXPECT_DOUBLE_EQ (c.read (trap), c.expected) << c.name << "=" << c.text;
    }
}

TEST (WhistleTrap, SwitchesAreReadOncePerProcessAndCompareTheWholeText)
{
    // Each case runs in a fresh process, because both switches are read once per process.
    const auto style = GTEST_FLAG_GET (death_test_style);
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    struct Case { const char* name; const char* text; bool audioTouched; bool guardOn; };
    const Case cases[] = {
        { "VORN_WHISTLE", "0", false, true },
        { "VORN_WHISTLE", "00", true, true },
        { "VORN_WT_GUARD", "0", true, false },
        { "VORN_WT_GUARD", " 0", true, true },
    };
    for (const auto& c : cases)
    {
        const int expected = (c.audioTouched ? 1 : 0) | (c.guardOn ? 2 : 0);
        EXPECT_EXIT (runWhistleWithSwitch (c.name, c.text), ::testing::ExitedWithCode (expected), "")
            << c.name << "=\"" << c.text << "\"";
    }
    GTEST_FLAG_SET (death_test_style, style);
}

TEST (WhistleTrap, FftOrderFollowsTheHostRate)
{
    const std::pair<double, int> cases[] = {
        { 44100.0, 14 }, { 48000.0, 14 }, { 70000.0, 14 }, { 70001.0, 15 },
        { 96000.0, 15 }, { 140000.0, 15 }, { 140001.0, 16 }, { 192000.0, 16 },
    };
    for (const auto& [rate, order] : cases)
    {
        WhistleTrap trap;
        EXPECT_EQ (trap.getFftSize(), 0);
        trap.prepare (rate);
        EXPECT_EQ (Probe::fftOrder (trap), order) << rate;
        EXPECT_EQ (trap.getFftSize(), 1 << order) << rate;
        EXPECT_EQ (Probe::hopSize (trap), (1 << order) / 2) << rate;
    }
}

TEST (WhistleTrap, PreparedAgainItAnalysesAsAFreshTrap)
{
    // A trap prepared for another window size, then twice for this one, reads the same spectrum
    // as a trap prepared once.
    SlotBench fresh, reused;
    reused.trap.prepare (192000.0);
    reused.trap.prepare (kRate);
    reused.trap.prepare (kRate);
    for (auto* bench : { &fresh, &reused })
    {
        bench->tones = { { 1500 * kBinHz, 0.1f }, { 2200.0, 0.02f } };
        bench->runHops (2);
        ASSERT_EQ (Probe::framesAnalysed (bench->trap), 1);
    }
    for (int bin = 0; bin <= 8192; ++bin)
        ASSERT_EQ (Probe::spectrumDb (reused.trap, bin), Probe::spectrumDb (fresh.trap, bin)) << "bin " << bin;
}

TEST (WhistleTrap, SpectrumHasTheUnnormalisedScaleOfARealFft)
{
    // A Hann-windowed sine of amplitude A centred on bin k reads A * N / 4 at k and half that
    // at k +- 1, wherever k lies in the band.
    constexpr float amplitude = 0.1f;
    const float onBinDb = 20.0f * std::log10 (amplitude * 16384.0f / 4.0f);
    for (const int bin : { 480, 1024, 1500, 2047 })
    {
        SlotBench bench;
        bench.hissRms = 0.0f;
        bench.tones = { { bin * kBinHz, amplitude } };
        bench.runHops (2);   // the first analysed frame
        ASSERT_EQ (Probe::framesAnalysed (bench.trap), 1);
        EXPECT_NEAR (Probe::spectrumDb (bench.trap, bin), onBinDb, 0.01) << "bin " << bin;
        EXPECT_NEAR (Probe::spectrumDb (bench.trap, bin - 1), onBinDb - 6.0206f, 0.01) << "bin " << bin;
        EXPECT_NEAR (Probe::spectrumDb (bench.trap, bin + 1), onBinDb - 6.0206f, 0.01) << "bin " << bin;
        EXPECT_LT (Probe::spectrumDb (bench.trap, bin + 3), onBinDb - 60.0f) << "bin " << bin;
    }
}

//==============================================================================
TEST (WhistleTrapNotch, DesignAt48kHzBandwidth4Hz3000Hz)
{
    const auto bank = bankAt48k();
    Notch n;
    n.design (3000.0, bank);

    const double alpha = (1.0 - n.a2) / (1.0 + n.a2);
    EXPECT_NEAR (alpha, 0.000255122, 1e-9);
    EXPECT_NEAR (n.b0, 0.999744943, 1e-9);
    EXPECT_NEAR (n.b1, -1.847287781, 1e-9);
    EXPECT_EQ (n.a1, n.b1);
    EXPECT_NEAR (n.a2, 0.999489886, 1e-9);

    // The notch removes its centre and keeps the neighbourhood 50 Hz away.
    const auto gainAt = [&] (double hz) {
        const double w = 2.0 * kPi * hz / kRate;
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        return std::abs ((n.b0 + n.b1 * z1 + n.b0 * z2) / (1.0 + n.a1 * z1 + n.a2 * z2));
    };
    EXPECT_LT (gainAt (3000.0), 1e-6);
    EXPECT_GT (gainAt (3050.0), 0.99);
}

TEST (WhistleTrapNotch, DepthRampsInAndOutOver300ms)
{
    const auto bank = bankAt48k();
    EXPECT_DOUBLE_EQ (bank.rampStep, 1.0 / 14400.0);
    EXPECT_DOUBLE_EQ (bank.fadeStep, 1.0 / 480.0);
    EXPECT_NEAR (bank.powerCoeff, 0.0020812, 1e-7);

    Notch n;
    n.engage (3000.0, bank);
    n.runSample (0.0, bank);
    EXPECT_DOUBLE_EQ (n.depth, bank.rampStep);   // the first sample already mixes one step in
    for (int i = 1; i < kRampSamples - 1; ++i)
        n.runSample (0.0, bank);
    EXPECT_LT (n.depth, 1.0);
    n.runSample (0.0, bank);
    n.runSample (0.0, bank);
    EXPECT_EQ (n.depth, 1.0);

    // Release: idle on the sample the depth reaches 0, 300 ms later; an idle record passes as is.
    n.target = 0.0;
    int releaseSamples = 0;
    while (n.active && releaseSamples < 2 * kRampSamples)
    {
        n.runSample (0.0, bank);
        ++releaseSamples;
    }
    EXPECT_NEAR (releaseSamples, kRampSamples, 1);
    EXPECT_EQ (n.runSample (0.25, bank), 0.25);
}

TEST (WhistleTrapNotch, GuardLiftsOnlyForAPlayedNoteAboveItsQuietLevel)
{
    struct Case { const char* what; bool guardEnabled; bool playing; double refPower; bool lifts; };
    const Case cases[] = {
        { "played note over a learnt reference", true, true, 1e-6, true },
        { "louder whistle while the player is silent", true, false, 1e-6, false },
        { "no reference learnt yet", true, true, 0.0, false },
        { "guard switched off", false, true, 1e-6, false },
    };
    for (const auto& c : cases)
    {
        auto bank = bankAt48k();
        bank.guardEnabled = c.guardEnabled;
        bank.inputAboveCeiling = c.playing;

        Notch n;
        n.engage (3000.0, bank);
        n.depth = 1.0;
        n.refPower = c.refPower;

        // A loud note right at the notch centre for one second (a 4 Hz notch needs a few hundred
        // milliseconds to null a tone that starts at once); the last 100 ms are measured.
        int trippedAt = -1, liftedAt = -1;
        double inPower = 0.0, outPower = 0.0;
        for (int i = 0; i < (int) kRate; ++i)
        {
            const double x = 0.5 * std::sin (2.0 * kPi * 3000.0 * i / kRate);
            const double y = n.runSample (x, bank);
            if (trippedAt < 0 && n.guardTripped)
                trippedAt = i;
            if (liftedAt < 0 && n.guardGain == 0.0)
                liftedAt = i;
            if (i >= (int) kRate - 4800)
            {
                inPower += x * x;
                outPower += y * y;
            }
        }

        if (c.lifts)
        {
            ASSERT_GE (trippedAt, 0) << c.what;
            EXPECT_NEAR (liftedAt - trippedAt, 479, 1) << c.what;   // 480 fade steps, the first on the trip
            EXPECT_NEAR (outPower / inPower, 1.0, 1e-9) << c.what;  // the note passes untouched

            // Back to rest once the band falls quiet, even while the player goes on: 300 ms up.
            int recovered = 0;
            while (n.guardGain < 1.0 && recovered < 10 * kRampSamples)
            {
                n.runSample (0.0, bank);
                ++recovered;
            }
            EXPECT_FALSE (n.guardTripped) << c.what;
            EXPECT_EQ (n.guardGain, 1.0) << c.what;
            EXPECT_GE (recovered, kRampSamples - 1) << c.what;
        }
        else
        {
            EXPECT_LT (trippedAt, 0) << c.what;
            EXPECT_EQ (n.guardGain, 1.0) << c.what;
            EXPECT_LT (outPower / inPower, 1e-3) << c.what;   // notched
        }
    }
}

//==============================================================================
TEST (WhistleTrap, QuietWhistleIsNotchedAtTheSecondUpdateAndReleasedAfterThreeMisses)
{
    // A whistle about 17 dB below the capture's own hiss, while the guitar input is at its floor.
    SlotBench bench;
    bench.tones = { { 1024 * kBinHz, 0.01f } };   // 3000 Hz, on a bin
    const double whistleHz = bench.tones[0].hz;

    // First update after nine hops (the first hop is never analysed): seen, not yet notched.
    bench.runHops (1 + kUpdateHops);
    EXPECT_EQ (Probe::framesAnalysed (bench.trap), kUpdateHops);
    EXPECT_EQ (Probe::bandStart (bench.trap), 445);   // search bins 477..2048, +-32 for the floor
    EXPECT_EQ (Probe::bandEnd (bench.trap), 2080);
    EXPECT_TRUE (bench.candidateNear (whistleHz));
    EXPECT_EQ (bench.activeNotches(), 0);
    EXPECT_EQ (bench.firstChange, -1);

    // Second update: confirmed and notched; the audio is untouched up to that hop boundary.
    bench.runHops (kUpdateHops);
    ASSERT_EQ (bench.activeNotches(), 1);
    const int index = bench.notchNear (whistleHz);
    ASSERT_EQ (index, 0);
    EXPECT_NEAR (Probe::notch (bench.trap, index).freqHz, whistleHz, 0.1);
    bench.run (2 * kRampSamples);
    EXPECT_GE (bench.firstChange, (int64_t) (1 + 2 * kUpdateHops) * kHop);
    EXPECT_LT (bench.firstChange, (int64_t) (1 + 2 * kUpdateHops) * kHop + 2000);

    // Engaged at full depth, the whistle is gone from the output.
    EXPECT_EQ (Probe::notch (bench.trap, index).depth, 1.0);
    bench.measureHz = whistleHz;
    bench.run ((int64_t) kRate);
    EXPECT_LT (std::abs (bench.outTone) / std::abs (bench.inTone), 0.03);   // below -30 dB
    bench.measureHz = 0.0;

    // Run on to the next update, then the whistle stops.
    bench.run (untilNextUpdate (bench.now));
    bench.tones.clear();

    // The average forgets the tone over a few updates; from the first update without it, the
    // notch holds through two misses and is released at the third.
    int misses = 0;
    int64_t releasedAt = -1;
    for (int update = 0; update < 12 && releasedAt < 0; ++update)
    {
        bench.runHops (kUpdateHops);
        const auto& n = Probe::notch (bench.trap, index);
        ASSERT_TRUE (n.active);
        if (misses == 0 && bench.candidateNear (whistleHz))
        {
            EXPECT_EQ (n.target, 1.0);
            continue;
        }
        EXPECT_FALSE (bench.candidateNear (whistleHz));
        ++misses;
        if (misses < 3)
        {
            EXPECT_EQ (n.target, 1.0) << "miss " << misses;
            EXPECT_EQ (n.misses, misses);
        }
        else
        {
            EXPECT_EQ (n.target, 0.0);
            releasedAt = bench.now;   // the hop boundary ending this run
        }
    }
    ASSERT_GT (releasedAt, 0);

    // 300 ms of fade, then the bank is empty and the audio passes bit for bit.
    bench.run (kUpdateHops * kHop);
    EXPECT_EQ (bench.activeNotches(), 0);
    EXPECT_LE (bench.lastChange, releasedAt + kRampSamples);
    EXPECT_GT (bench.lastChange, releasedAt + kRampSamples - 200);
}

TEST (WhistleTrap, SearchCoversBins477To2048At48kHz)
{
    // 1400 Hz falls in bin 477 and 6000 Hz is bin 2048: those are searched, their outer
    // neighbours are not.
    const std::pair<int, bool> cases[] = { { 476, false }, { 477, true }, { 2048, true }, { 2049, false } };
    for (const auto& [bin, notched] : cases)
    {
        SlotBench bench;
        bench.tones = { { bin * kBinHz, 0.01f } };
        bench.runHops (1 + 2 * kUpdateHops);
        EXPECT_EQ (bench.notchNear (bin * kBinHz) >= 0, notched) << "bin " << bin;
        EXPECT_EQ (bench.activeNotches(), notched ? 1 : 0) << "bin " << bin;
    }
}

TEST (WhistleTrap, PlayedNotesAreNotNotchedWhileADriftingWhistleIsFollowed)
{
    struct Case { const char* what; Tone tone; bool playing; bool notched; };
    const Case cases[] = {
        // Lines in the output while the player plays: the input is above the ceiling, so
        // nothing is analysed, whether the note holds or bends.
        { "held note", { 3000.0, 0.01f, 0.0 }, true, false },
        { "bent note", { 2500.0, 0.01f, 30.0 }, true, false },
        // A whistle drifting about 0.7 Hz between updates keeps its notch, which follows it.
        { "drifting whistle", { 2500.0, 0.01f, 0.5 }, false, true },
    };
    for (const auto& c : cases)
    {
        SlotBench bench;
        bench.tones = { c.tone };
        bench.playedHz = c.playing ? 196.0 : 0.0;
        bench.runHops (1 + 6 * kUpdateHops);

        if (! c.notched)
        {
            EXPECT_EQ (bench.activeNotches(), 0) << c.what;
            EXPECT_EQ (bench.firstChange, -1) << c.what;
            continue;
        }
        const double hzNow = c.tone.hz + c.tone.driftHzPerSecond * (double) bench.now / kRate;
        EXPECT_EQ (bench.activeNotches(), 1) << c.what;
        EXPECT_GE (bench.notchNear (hzNow), 0) << c.what << ": notch left behind at "
                                               << Probe::notch (bench.trap, 0).freqHz << " Hz";
    }
}

TEST (WhistleTrap, NotchLiftsWhileAPlayedNoteBendsThroughIt)
{
    SlotBench bench;
    const double whistleHz = 1024 * kBinHz;
    bench.tones = { { whistleHz, 0.01f } };
    bench.runHops (1 + 2 * kUpdateHops + 3);   // notched, then two quiet hops learn its reference
    const int index = bench.notchNear (whistleHz);
    ASSERT_GE (index, 0);
    ASSERT_GT (Probe::notch (bench.trap, index).refPower, 0.0);

    // The player bends a loud note from 2950 to 3050 Hz over one second, across the notch.
    const double t0 = (double) bench.now / kRate;
    bench.tones.push_back ({ 2950.0 - 100.0 * t0, 0.3f, 100.0 });
    bench.playedHz = 196.0;
    double lowestGain = 1.0;
    for (int block = 0; block < (int) kRate / 512; ++block)
    {
        bench.run (512);
        lowestGain = std::min (lowestGain, Probe::notch (bench.trap, index).guardGain);
    }
    EXPECT_EQ (lowestGain, 0.0);

    // The player stops: the notch is back at full strength and still on its whistle.
    bench.tones.pop_back();
    bench.playedHz = 0.0;
    bench.run ((int64_t) kRate);
    const auto& n = Probe::notch (bench.trap, index);
    EXPECT_TRUE (n.active);
    EXPECT_EQ (n.target, 1.0);
    EXPECT_EQ (n.guardGain, 1.0);
    EXPECT_NEAR (n.freqHz, whistleHz, 0.5);
    EXPECT_EQ (bench.activeNotches(), 1);
}

TEST (WhistleTrap, FullBankNeverDisplacesANotch)
{
    // 32 whistles fill the bank; the weakest sits at bin 520. A louder 33rd whistle pushes the
    // weakest out of the 32 candidates an update keeps, but gets a notch only once the weakest
    // has been released and has faded out.
    SlotBench bench;
    for (int i = 0; i < WhistleTrap::kMaxNotches; ++i)
        bench.tones.push_back ({ (520 + 40 * i) * kBinHz, i == 0 ? 0.005f : 0.015f });
    bench.runHops (1 + 2 * kUpdateHops);
    ASSERT_EQ (bench.activeNotches(), WhistleTrap::kMaxNotches);

    double engagedHz[WhistleTrap::kMaxNotches];
    for (int i = 0; i < WhistleTrap::kMaxNotches; ++i)
        engagedHz[i] = Probe::notch (bench.trap, i).freqHz;
    const int weakest = bench.notchNear (520 * kBinHz);
    ASSERT_GE (weakest, 0);

    const double newHz = 1840 * kBinHz;
    bench.tones.push_back ({ newHz, 0.05f });

    bool weakestReleased = false;
    int updates = 0;
    for (; updates < 12 && bench.notchNear (newHz) < 0; ++updates)
    {
        bench.runHops (kUpdateHops);
        for (int i = 0; i < WhistleTrap::kMaxNotches; ++i)
        {
            const auto& n = Probe::notch (bench.trap, i);
            if (n.active)
            {
                if (std::abs (n.freqHz - newHz) < 1.5)
                {
                    EXPECT_TRUE (weakestReleased) << "engaged while the bank was full";
                    EXPECT_EQ (i, weakest) << "takes the record that was freed";
                }
                else
                {
                    EXPECT_EQ (n.freqHz, engagedHz[i]) << "record " << i << " was displaced";
                }
            }
            else
            {
                EXPECT_EQ (i, weakest) << "record " << i << " released while its whistle stands";
            }
        }
        // A released notch fades out well within one update period.
        weakestReleased = weakestReleased || Probe::notch (bench.trap, weakest).target == 0.0;
    }
    EXPECT_GE (bench.notchNear (newHz), 0) << "after " << updates << " updates";
    EXPECT_EQ (bench.activeNotches(), WhistleTrap::kMaxNotches);
}

TEST (WhistleTrap, HissLimiterOffFadesEveryNotchThenPassesUntouched)
{
    SlotBench bench;
    bench.tones = { { 1024 * kBinHz, 0.01f }, { 1500 * kBinHz, 0.01f } };
    bench.runHops (1 + 2 * kUpdateHops);
    ASSERT_EQ (bench.activeNotches(), 2);
    bench.run (2 * kRampSamples);
    const int analysed = Probe::framesAnalysed (bench.trap);

    bench.hissEngaged = false;
    const int64_t off = bench.now;
    bench.runHops (4 * kUpdateHops);
    EXPECT_EQ (bench.activeNotches(), 0);
    EXPECT_EQ (Probe::framesAnalysed (bench.trap), analysed);   // no analysis without the limiter
    EXPECT_LE (bench.lastChange, off + kRampSamples);
    EXPECT_GT (bench.lastChange, off + kRampSamples - 200);
}
} // namespace whistle_trap_test
