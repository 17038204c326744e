#include "dsp/modulation/Orbit.h"
#include "dsp/modulation/OrbitVoices.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"
#include "support/StoredRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace orbit_test
{
using namespace vorn::dsp;

namespace
{
constexpr double kSr = 48000.0;

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo (size_t n, unsigned seed, float amp = 0.25f)
        : l (vorntest::whiteNoise (n, seed, amp)), r (vorntest::whiteNoise (n, seed + 1, amp)) {}
};

// Runs a holder over the pair in blocks; nch 1 uses only the left.
void run (OrbitVoices& orbit, int voice, Stereo& s, int nch, int block, float rate, float depth, float mix)
{
    for (size_t at = 0; at < s.l.size(); at += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, s.l.size() - at);
        float* ch[2] = { s.l.data() + at, s.r.data() + at };
        orbit.process (voice, ch, nch, n, rate, depth, mix);
    }
}
} // namespace

TEST (Orbit, MixLawFigures)
{
    const OrbitMix full (1.0f);
    EXPECT_NEAR (full.norm * full.dry, 0.9535f * 0.5f, 1.0e-4f);
    EXPECT_NEAR (full.norm, 0.9535f, 1.0e-4f);
    EXPECT_NEAR (OrbitMix (0.35f).norm, 1.1456f, 1.0e-4f);
    EXPECT_EQ (OrbitMix (0.0f).norm * OrbitMix (0.0f).dry, 1.0f);
}

TEST (Orbit, MixZeroFromTheFirstCallReturnsTheInputExactlyInEveryVoicing)
{
    for (int voice = 0; voice < 3; ++voice)
        for (int nch : { 1, 2 })
        {
            OrbitVoices orbit;
            orbit.prepare (kSr, 256);
            orbit.process (voice, nullptr, 0, 0, 0.5f, 0.5f, 0.0f);  // settle the selection first
            Stereo s (9600, 11);
            const Stereo in = s;
            run (orbit, voice, s, nch, 256, 0.7f, 1.0f, 0.0f);
            EXPECT_EQ (s.l, in.l) << "voice " << voice << " nch " << nch;
            if (nch == 2)
                EXPECT_EQ (s.r, in.r) << "voice " << voice;
            else
                EXPECT_EQ (s.r, in.r) << "mono never touches the right channel";
        }
}

TEST (Orbit, ModernSweepWidthFollowsTheRate)
{
    struct Case { float rate, depth; double widthMs; };
    for (const Case& c : { Case { 0.0f, 1.0f, 3.5 }, Case { 1.0f, 1.0f, 0.2362 }, Case { 0.0f, 0.0f, 0.105 } })
    {
        Orbit orbit;
        orbit.prepare (kSr);
        std::vector<float> x (64, 0.0f);
        float* ch[1] = { x.data() };
        orbit.processStereo (ch, 1, 64, c.rate, c.depth, 0.5f);
        EXPECT_NEAR (orbit.sweepWidthMs(), c.widthMs, 0.001) << "rate " << c.rate << " depth " << c.depth;
    }
}

TEST (Orbit, ClassicAndDimensionDelays)
{
    OrbitBBD bbd;
    bbd.prepare (kSr);
    std::vector<float> x (4800, 0.0f);
    float* ch[1] = { x.data() };
    bbd.processStereo (ch, 1, 4800, 0.5f, 0.0f, 0.5f);
    EXPECT_NEAR (bbd.delayMs(), 3.4133f, 1.0e-3f) << "no modulation at depth 0";

    struct Case { float depth; float sweepMs; };
    for (const Case& c : { Case { 0.0f, 0.15f }, Case { 1.0f, 1.0f } })
    {
        OrbitDim dim;
        dim.prepare (kSr);
        dim.processStereo (ch, 1, 4800, 0.5f, c.depth, 0.5f);
        EXPECT_NEAR (dim.sweepMs(), c.sweepMs, 1.0e-5f) << c.depth;
    }
}

TEST (Orbit, VoicingChangeBlendsOver1200SamplesAcrossBlocks)
{
    OrbitVoices orbit;
    orbit.prepare (kSr, 512);
    Stereo warm (4800, 5);
    run (orbit, 0, warm, 2, 100, 0.35f, 0.5f, 0.35f);

    Stereo s (100, 6);
    int samples = 0;
    for (int voice : { -3, 7 })  // clamped: MODERN, then DIMENSION
    {
        run (orbit, voice, s, 2, 100, 0.35f, 0.5f, 0.35f);
        EXPECT_EQ (orbit.currentVoice(), voice < 0 ? 0 : 2);
    }
    samples = 100;
    while (orbit.fading())
    {
        Stereo b (100, (unsigned) samples);
        run (orbit, 2, b, 2, 100, 0.35f, 0.5f, 0.35f);
        samples += 100;
    }
    EXPECT_EQ (samples, 1200);
}

TEST (Orbit, SilenceStaysSilentAndLoudNoiseStaysBounded)
{
    for (int voice = 0; voice < 3; ++voice)
    {
        OrbitVoices orbit;
        orbit.prepare (kSr, 256);
        Stereo quiet (9600, 1, 0.0f);
        run (orbit, voice, quiet, 2, 256, 0.8f, 1.0f, 1.0f);
        EXPECT_EQ (vorntest::rms (quiet.l) + vorntest::rms (quiet.r), 0.0) << voice;

        for (float rate : { 0.0f, 1.0f })
        {
            Stereo loud (48000, 2, 4.0f);
            run (orbit, voice, loud, 2, 256, rate, 1.0f, 1.0f);
            for (size_t i = 0; i < loud.l.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (loud.l[i]) && std::isfinite (loud.r[i])) << voice;
                ASSERT_LT (std::abs (loud.l[i]) + std::abs (loud.r[i]), 20.0f) << voice;
            }
        }
    }
}

TEST (Orbit, ChangesAndSwitchOnAllocateNothingOncePrepared)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    OrbitVoices orbit;
    orbit.prepare (kSr, 256);
    Stereo s (256, 9);
    const auto history = vorntest::whiteNoise (1008, 4);

    testalloc::Scope scope;
    for (int step = 0; step < 12; ++step)
    {
        const int voice = step % 3;
        if (step % 4 == 3)
            orbit.switchOn ((voice + 1) % 3, history.data(), (int) history.size());
        float* ch[2] = { s.l.data(), s.r.data() };
        orbit.process (voice, ch, 2, 256, 0.1f * (float) step, 0.6f, 0.4f);
    }
    EXPECT_EQ (scope.allocations(), 0);
#endif
}

TEST (Orbit, ClassicSwingAndItsRateCap)
{
    // Depth 1: 0.53 octave of clock swing at 0.1 Hz, cut to about 0.248 octave at 5 Hz so the
    // delay's mean slope stays at 12 ms per second.
    struct Case { float rate; double octaves; };
    for (const Case& c : { Case { 0.0f, 0.53 }, Case { 1.0f, 0.53 * 12.0 / (10.0 * 2.562) } })
    {
        OrbitBBD bbd;
        bbd.prepare (kSr);
        float lo = 1.0e9f, hi = 0.0f;
        std::vector<float> x (48, 0.0f);
        float* ch[1] = { x.data() };
        for (int b = 0; b < 12 * 1000; ++b)
        {
            bbd.processStereo (ch, 1, 48, c.rate, 1.0f, 0.5f);
            lo = std::min (lo, bbd.delayMs());
            hi = std::max (hi, bbd.delayMs());
        }
        const double rest = 512.0 / 150.0;
        EXPECT_NEAR (hi, rest * std::exp2 (c.octaves), 0.01 * rest) << c.rate;
        EXPECT_NEAR (lo, rest * std::exp2 (-c.octaves), 0.01 * rest) << c.rate;
    }
}

TEST (Orbit, SwitchOnPrimesTheSelectedVoicingSoTheWetStartsAtOnce)
{
    // A held tone before the switch-on: with the line primed the wet is there from the first
    // sample; without, the first 5 ms of the wet are missing.
    const auto history = vorntest::whiteNoise (1008, 12, 0.5f);
    for (int voice = 0; voice < 3; ++voice)
    {
        auto firstBlockRms = [&] (bool primed) {
            OrbitVoices orbit;
            orbit.prepare (kSr, 256);
            if (primed)
                orbit.switchOn (voice, history.data(), (int) history.size());
            else
                orbit.switchOn (voice, history.data(), 0);
            Stereo s (240, 1, 0.0f);  // 5 ms of silence: whatever comes out is the wet of the past
            run (orbit, voice, s, 2, 240, 0.35f, 0.45f, 1.0f);
            return vorntest::rms (s.l) + vorntest::rms (s.r);
        };
        EXPECT_EQ (firstBlockRms (false), 0.0) << voice;
        EXPECT_GT (firstBlockRms (true), 0.01) << voice;
    }
}

namespace
{
// A voice of the MODERN voicing as it shows in an impulse response.
struct Tap
{
    size_t peak = 0;  // sample of the peak
    double ms = 0.0;  // the peak's lag, parabolic between samples
};

// The three voices of a mono MODERN impulse response h (the click at sample 0): the three
// largest peaks between 2 and 12 ms that lie at least 1 ms apart, in order of lag.
std::vector<Tap> voiceTaps (const std::vector<float>& h, double sr)
{
    const size_t apart = (size_t) (0.001 * sr);
    std::vector<bool> taken (h.size(), false);
    std::vector<Tap> taps;
    for (int v = 0; v < 3; ++v)
    {
        size_t best = 0;
        for (size_t k = (size_t) (0.002 * sr); k < (size_t) (0.012 * sr); ++k)
            if (! taken[k] && (best == 0 || h[k] > h[best]))
                best = k;
        for (size_t k = best - apart; k < best + apart; ++k)
            taken[k] = true;
        const double a = h[best - 1], b = h[best], c = h[best + 1];
        taps.push_back ({ best, ((double) best + 0.5 * (a - c) / (a - 2.0 * b + c)) * 1000.0 / sr });
    }
    std::sort (taps.begin(), taps.end(), [] (const Tap& x, const Tap& y) { return x.ms < y.ms; });
    return taps;
}

// Samples peak - 20 .. peak + 39 of h: one voice's copy of the click at 48 kHz, clear of its
// neighbours 1.7 ms away.
std::vector<float> cutAround (const std::vector<float>& h, size_t peak)
{
    return { h.begin() + (long) peak - 20, h.begin() + (long) peak + 40 };
}

// The wet path's filters on their own (the 9 kHz input low-pass, the 6.8 kHz wet low-pass and
// the 180 Hz high-pass in series) answering a unit click, cut around their peak like a voice.
std::vector<float> wetFiltersCut()
{
    Biquad inLow, wetLow, wetHigh;
    inLow.lowPass (kSr, 9000.0, 0.7071);
    wetLow.lowPass (kSr, 6800.0, 0.6);
    wetHigh.highPass (kSr, 180.0, 0.7071);
    std::vector<float> h (200);
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = (float) wetHigh.process (wetLow.process (inLow.process (k == 20 ? 1.0 : 0.0)));
    return cutAround (h, (size_t) (std::max_element (h.begin(), h.end()) - h.begin()));
}

double energy (const std::vector<float>& x)
{
    return std::inner_product (x.begin(), x.end(), x.begin(), 0.0);
}

// A click of 0.01 at the start of a block of h.size() samples through a MODERN voicing at mix
// 1 (the saturator stays linear at that level); h comes back as the unit impulse response.
void clickThrough (Orbit& orbit, std::vector<float>& h, float rate, float depth)
{
    std::fill (h.begin(), h.end(), 0.0f);
    h[0] = 0.01f;
    float* ch[1] = { h.data() };
    orbit.processStereo (ch, 1, (int) h.size(), rate, depth, 1.0f);
    for (auto& v : h)
        v *= 100.0f;
}

// Just after prepare the drift has not moved yet, and at rate 1 and depth 0 the sweep is
// 0.007 ms: each voice sits on its base delay.
std::vector<float> freshModernResponse()
{
    Orbit orbit;
    orbit.prepare (kSr);
    std::vector<float> h (1024);
    clickThrough (orbit, h, 1.0f, 0.0f);
    return h;
}
} // namespace

TEST (Orbit, ModernVoicesSitAtTheirDelaysWithTheirWeights)
{
    // The click comes back as the dry half at lag 0 and one band-limited copy per voice. A
    // voice's weight is the root of its energy against that of the wet filters' own response,
    // over the wet gain of the mix law, which is twice the dry gain measured at lag 0.
    const auto h = freshModernResponse();
    const double wetGain = 2.0 * h[0];
    EXPECT_NEAR (wetGain, 0.9535, 1e-3);
    const double filtersEnergy = energy (wetFiltersCut());

    struct Case { double baseMs, weight; };
    const Case voices[] = { { 5.3, 0.5 }, { 7.0, 0.72 }, { 8.8, 0.5 } };
    const auto taps = voiceTaps (h, kSr);
    for (size_t j = 0; j < 3; ++j)
    {
        SCOPED_TRACE (voices[j].baseMs);
        // The filters put the peak a sample or two late; the line is read one sample early.
        EXPECT_NEAR (taps[j].ms, voices[j].baseMs, 0.05);
        const double weight = std::sqrt (energy (cutAround (h, taps[j].peak)) / filtersEnergy) / wetGain;
        EXPECT_NEAR (weight, voices[j].weight, 0.02);
    }
}

TEST (Orbit, ModernWetRollsOffAtTheNineKilohertzInputCorner)
{
    // The 7 ms voice's copy of the click has the spectrum of the wet filters: flat below a few
    // kHz, 3 dB down at the 9 kHz input corner on top of the 6.8 kHz wet low-pass, and falling
    // fast above. The filters' own response, cut the same way, is the reference, so the short
    // window shapes both alike.
    const auto h = freshModernResponse();
    const auto voice = cutAround (h, voiceTaps (h, kSr)[1].peak);
    const auto filters = wetFiltersCut();
    auto relativeDb = [] (const std::vector<float>& x, double hz) {
        return vorntest::impulseResponseDb (x, kSr, hz) - vorntest::impulseResponseDb (x, kSr, 3000.0);
    };
    // The input section alone is 0.8, 3.1 and 8 dB down at these; a 12 kHz corner would be
    // 0.3, 1.2 and 4.2 dB down.
    for (double hz : { 6000.0, 9000.0, 13500.0 })
        EXPECT_NEAR (relativeDb (voice, hz), relativeDb (filters, hz), 0.3) << hz;
}

TEST (Orbit, ModernBaseDelaysWanderWithTheDrift)
{
    // Each voice draws a new random drift target every 0.7 s and glides to it through two 1.2 s
    // smoothers, at 0.2 ms of base delay per unit of drift. Over two minutes the delays wander
    // about their means by some 0.04 ms RMS; drawing every 0.3 s would average the targets down
    // to under 0.03 ms. A click every 1024 samples at 24 kHz reads the three delays; at rate 1
    // and depth 0 the sweep adds only 0.007 ms.
    constexpr double sr = 24000.0;
    Orbit orbit;
    orbit.prepare (sr);
    std::vector<float> h (1024);
    std::vector<double> lags[3];
    for (int b = 0; b < (int) (120.0 * sr / 1024.0); ++b)
    {
        clickThrough (orbit, h, 1.0f, 0.0f);
        const auto taps = voiceTaps (h, sr);
        for (size_t j = 0; j < 3; ++j)
            lags[j].push_back (taps[j].ms);
    }
    double squares = 0.0;
    size_t count = 0;
    for (const auto& lag : lags)
    {
        const double mean = std::accumulate (lag.begin(), lag.end(), 0.0) / (double) lag.size();
        for (double v : lag)
            squares += (v - mean) * (v - mean);
        count += lag.size();
    }
    EXPECT_NEAR (std::sqrt (squares / (double) count), 0.04, 0.007);
}
// The modern voicing over a plucked chord and its quiet tail, in stereo fast and deep and in
// mono slow, in host blocks of 128, against the same renders stored from the unit with each
// channel's wet saturation taken by the library: the unit may differ from them by float
// rounding only.
TEST (Orbit, ModernRenderStaysWithinFloatRoundingOfTheStoredOne)
{
    struct Case
    {
        int nch;
        float rate, depth, mix;
    };
    const Case cases[] = { { 2, 0.8f, 0.9f, 0.6f }, { 1, 0.2f, 0.5f, 0.4f } };
    constexpr size_t kLength = 24000;
    std::vector<float> out;
    for (const Case& c : cases)
    {
        std::vector<float> l (kLength), r (kLength);
        for (size_t i = 0; i < kLength; ++i)
        {
            l[i] = storedrender::chord (i, kSr);
            r[i] = storedrender::chord (i, kSr, true);
        }
        Orbit orbit;
        orbit.prepare (kSr);
        for (size_t at = 0; at < kLength; at += 128)
        {
            float* ch[2] = { l.data() + at, r.data() + at };
            orbit.processStereo (ch, c.nch, (int) std::min<size_t> (128, kLength - at), c.rate, c.depth, c.mix);
        }
        out.insert (out.end(), l.begin(), l.end());
        if (c.nch == 2)
            out.insert (out.end(), r.begin(), r.end());
    }
    storedrender::expectWithinRounding (out, storedrender::read (VORN_TESTDATA_DIR "/orbit/render.f32", out.size()), kLength);
}

} // namespace orbit_test
