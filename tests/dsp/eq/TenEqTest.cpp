/*
 * Tests the ten-band equaliser TenEq, from the design of its sections to the sound that comes out.
 * Settings holds a full set of controls and run applies it again before every block, so a test
 * changes a field and runs on. Sections are compared with what matched designs for the expected
 * kind, frequency, gain and Q, and measured spectra with the sum of those sections. Further tests
 * cover dynamic gain, recovery from NaN, restarting, switching the cuts and the drawn response
 * curve.
 */
#include "dsp/eq/TenEq.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ten_eq_test
{
using vorn::dsp::TenEq;
using namespace vorntest;

namespace
{

// Every band flat at its graphic frequency, Q 1, no dynamics, cuts off, output 0 dB.
struct Settings
{
    bool parametric = false;
    float freq[10] {}, gain[10] {}, q[10] {};
    bool dynamic[10] {};
    float threshold[10] {};
    // On by default but without effect until parametric is set, as graphic mode uses peaks
    // throughout.
    bool shelfLo = true, shelfHi = true;
    bool hpOn = false, lpOn = false;
    float hp = 80.0f, lp = 9000.0f, out = 0.0f;

    Settings()
    {
        for (int i = 0; i < 10; ++i)
        {
            freq[i] = TenEq::kGraphicHz[i];
            q[i] = 1.0f;
            threshold[i] = -24.0f;
        }
    }

    // Sets every control, so nothing from an earlier Settings lingers in an eq that is used again.
    void apply (TenEq& eq) const
    {
        eq.setOn (true);
        eq.setParametric (parametric);
        for (int i = 0; i < 10; ++i)
            eq.setBand (i, freq[i], gain[i], q[i], dynamic[i], threshold[i]);
        eq.setShelves (shelfLo, shelfHi);
        eq.setHighPass (hpOn, hp);
        eq.setLowPass (lpOn, lp);
        eq.setOutputDb (out);
    }
};

// Filters in place. The block size sets how often the controls are applied, and r must be at least
// as long as l.
void run (TenEq& eq, const Settings& s, std::vector<float>& l, std::vector<float>& r, int block = 128)
{
    for (size_t i = 0; i < l.size(); i += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, l.size() - i);
        s.apply (eq);
        float* ch[2] = { l.data() + i, r.data() + i };
        eq.process (ch, 2, n);
    }
}

// Exact on purpose of the comparison: a section designed from even slightly different values, such
// as a gain still gliding, must not pass as equal.
bool sameSection (const TenEq::Co& a, const TenEq::Co& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

double coDb (const TenEq::Co& c, double sr, double f)
{
    return sectionDb (c.b0, c.b1, c.b2, c.a1, c.a2, sr, f);
}

// Starts at phase zero and computes each sample from its index, so no phase error builds up over a
// long tone.
std::vector<float> sine (double sr, double hz, float amplitude, size_t n)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * (float) std::sin (2.0 * kPi * hz * (double) i / sr);
    return v;
}

TEST (TenEq, GraphicBandsNarrowAsTheyArePushed)
{
    struct Case
    {
        float gain;
        float q;  // 0: no band
    };
    // In graphic mode Q is 1 + 2 * |gain| / 15: 7.5 dB gives 2 and 15 dB gives 3. A gain of 40 dB
    // is held to 15 first, so its Q stays at 3. At 0.01 dB the band is not run at all.
    const Case cases[] = { { 15.0f, 3.0f }, { -15.0f, 3.0f }, { 7.5f, 2.0f }, { -7.5f, 2.0f },
                           { 0.01f, 0.0f }, { -0.01f, 0.0f }, { 40.0f, 3.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.gain << " dB");
        TenEq eq;
        eq.prepare (48000.0);
        Settings s;
        s.gain[5] = c.gain;
        s.freq[5] = 333.0f;  // ignored in graphic mode
        s.q[5] = 9.0f;       // likewise
        auto l = whiteNoise (2048, 1), r = whiteNoise (2048, 2);
        const auto l0 = l;
        run (eq, s, l, r);
        if (c.q == 0.0f)
        {
            EXPECT_FALSE (eq.isBandActive (5));
            // Compares bits, so even a filter with almost no effect would be noticed.
            EXPECT_EQ (std::memcmp (l.data(), l0.data(), l.size() * sizeof (float)), 0);
            continue;
        }
        ASSERT_TRUE (eq.isBandActive (5));
        TenEq::Co expected;
        // 1600 Hz is the fixed frequency of band 5. Had the 333 Hz or the Q of 9 been used, the
        // sections would differ.
        eq.matched (TenEq::peak, 1600.0f, std::clamp (c.gain, -15.0f, 15.0f), c.q, expected);
        EXPECT_TRUE (sameSection (eq.bandSection (5), expected));
    }
}

// Each row names the section kind and the frequency that must result from the mode, the shelf
// switches and the asked frequency. Shelves are possible only on bands 0 and 9. The upper limit is
// 45 % of the rate, so 32 kHz allows 14.4 kHz.
TEST (TenEq, ShelvesOnlyInParametricModeAndFrequencyLimits)
{
    struct Case
    {
        const char* name;
        double sr;
        bool parametric, shelfLo, shelfHi;
        int band;
        float asked, usedHz;
        TenEq::Kind kind;
    };
    const Case cases[] = {
        { "parametric low shelf", 48000.0, true, true, false, 0, 120.0f, 120.0f, TenEq::lowShelf },
        { "parametric high shelf", 48000.0, true, false, true, 9, 8000.0f, 8000.0f, TenEq::highShelf },
        { "parametric, shelves off", 48000.0, true, false, false, 0, 120.0f, 120.0f, TenEq::peak },
        { "graphic ignores the shelves", 48000.0, false, true, true, 0, 120.0f, 80.0f, TenEq::peak },
        { "graphic top band", 48000.0, false, true, true, 9, 8000.0f, 10000.0f, TenEq::peak },
        { "10 Hz is used as 20 Hz", 48000.0, true, false, false, 3, 10.0f, 20.0f, TenEq::peak },
        { "18 kHz at 32 kHz is used as 14.4 kHz", 32000.0, true, false, false, 6, 18000.0f, 14400.0f, TenEq::peak },
        { "a middle band is never a shelf", 48000.0, true, true, true, 4, 800.0f, 800.0f, TenEq::peak },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TenEq eq;
        eq.prepare (c.sr);
        Settings s;
        s.parametric = c.parametric;
        s.shelfLo = c.shelfLo;
        s.shelfHi = c.shelfHi;
        s.gain[c.band] = 6.0f;
        s.freq[c.band] = c.asked;
        s.q[c.band] = 0.8f;
        // 256 samples are less than half of the 576-sample glide time constant, so an exact match
        // also shows that the first settings after prepare take hold at once instead of gliding
        // in.
        std::vector<float> l (256), r (256);
        run (eq, s, l, r);
        EXPECT_EQ (eq.currentFreqHz (c.band), c.usedHz);
        TenEq::Co expected;
        // Graphic mode ignores the asked Q of 0.8; its 6 dB give 1 + 2 * 6 / 15 = 1.8.
        eq.matched (c.kind, c.usedHz, 6.0f, c.parametric ? 0.8f : 1.0f + 2.0f * 6.0f / 15.0f, expected);
        EXPECT_TRUE (sameSection (eq.bandSection (c.band), expected));
    }

    // A low shelf lifts everything below it; a peak there does not.
    TenEq eq;
    // Needed before matched, which takes no sample rate of its own.
    eq.prepare (48000.0);
    TenEq::Co shelf, bell;
    eq.matched (TenEq::lowShelf, 200.0f, 6.0f, 0.7f, shelf);
    eq.matched (TenEq::peak, 200.0f, 6.0f, 0.7f, bell);
    // 20 Hz is a decade below the corner, where the shelf has reached its full 6 dB and the bell
    // has fallen back to nearly nothing.
    EXPECT_NEAR (coDb (shelf, 48000.0, 20.0), 6.0, 0.2);
    EXPECT_LT (coDb (bell, 48000.0, 20.0), 1.0);
}

TEST (TenEq, CutsAreHeldToTheirRanges)
{
    struct Case
    {
        bool high;
        float asked, used;
    };
    // The high-pass is held to 20 to 1000 Hz and the low-pass to 1000 to 20000 Hz. Each cut has
    // one value below its range, one above and one inside, which must pass unchanged.
    const Case cases[] = { { false, 10.0f, 20.0f }, { false, 1500.0f, 1000.0f }, { false, 120.0f, 120.0f },
                           { true, 500.0f, 1000.0f }, { true, 30000.0f, 20000.0f }, { true, 6000.0f, 6000.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.high ? "low-pass " : "high-pass ") << c.asked);
        TenEq eq;
        eq.prepare (48000.0);
        Settings s;
        (c.high ? s.lpOn : s.hpOn) = true;
        (c.high ? s.lp : s.hp) = c.asked;
        std::vector<float> l (64), r (64);
        run (eq, s, l, r);
        TenEq::Co expected;
        // Cuts have no gain or Q control: the gain is passed as 0 and the Q is fixed at 0.7071.
        eq.matched (c.high ? TenEq::lowPass : TenEq::highPass, c.used, 0.0f, 0.7071f, expected);
        EXPECT_TRUE (sameSection (c.high ? eq.lowPassSection() : eq.highPassSection(), expected));
    }
}

// The dynamic rule on the band's own detector level: nothing at the threshold (-24 dB here),
// half 6 dB above, all of it 12 dB above. The signal is a tone at the band; its level is set
// from the detector's reading, which is proportional to the input.
TEST (TenEq, DynamicBandAppliesItsGainByLevelAboveThreshold)
{
    const double sr = 48000.0;
    struct Case
    {
        float levelDb, share;
    };
    // The share is (level + 24) / 12, held to 0 to 1: -18 dB gives 6 / 12 = 0.5, while -3 dB would
    // give 1.75 and is held to 1.
    const Case cases[] = { { -30.0f, 0.0f }, { -18.0f, 0.5f }, { -12.0f, 1.0f }, { -3.0f, 1.0f } };

    Settings s;
    s.gain[4] = 12.0f;  // 800 Hz in graphic mode
    s.dynamic[4] = true;
    s.threshold[4] = -24.0f;

    // Plays one second of tone and returns the average detector level in dB. The eq comes in by
    // reference, so the caller can read the gain and band state it ended with.
    auto levelOf = [&] (float amplitude, TenEq& eq)
    {
        eq.prepare (sr);
        auto l = sine (sr, 800.0, amplitude, (size_t) sr), r = l;
        double sum = 0.0;
        int count = 0;
        for (size_t i = 0; i < l.size(); i += 128)
        {
            // One second is exactly 375 blocks of 128, so the end of this range never passes the
            // end of l.
            std::vector<float> a (l.begin() + (long) i, l.begin() + (long) i + 128), b = a;
            run (eq, s, a, b);
            // Only the second half counts, when the detector has settled. Averaging evens out what
            // ripple remains in its reading.
            if (i > l.size() / 2)
            {
                sum += 20.0 * std::log10 (eq.envelope (4));
                ++count;
            }
        }
        return sum / count;
    };

    TenEq probe;
    const double probeDb = levelOf (0.1f, probe);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band level " << c.levelDb << " dB");
        TenEq eq;
        // Scales the probe's amplitude by the missing decibels: had the probe read -23 dB, a
        // target of -18 dB would need 0.1 * 10^(5 / 20), about 0.178.
        const float amplitude = 0.1f * (float) std::pow (10.0, (c.levelDb - probeDb) / 20.0);
        const double measured = levelOf (amplitude, eq);
        // Confirms the level before the gain is judged, so a wrong scaling is not mistaken for a
        // wrong dynamic rule.
        EXPECT_NEAR (measured, c.levelDb, 0.05);
        EXPECT_NEAR (eq.currentGainDb (4) / 12.0f, c.share, 0.05);
        EXPECT_EQ (eq.isBandActive (4), c.share > 0.0f);
    }
}

// All bands are flat and the cuts are off, which leaves only the output gain: 10^(-12 / 20) =
// 0.2511886. The check begins at sample 0, so the gain must not fade in after prepare.
TEST (TenEq, OutputGainScalesTheFilteredSignal)
{
    TenEq eq;
    eq.prepare (48000.0);
    Settings s;
    s.out = -12.0f;
    auto l = whiteNoise (1024, 3), r = whiteNoise (1024, 4);
    const auto l0 = l;
    run (eq, s, l, r);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], 0.2511886f * l0[i], 1e-6f);
}

TEST (TenEq, NonFiniteStatesAreGoneAfterTheBlock)
{
    const double sr = 48000.0;
    struct Case
    {
        const char* name;
        bool dynamic, cuts;
    };
    const Case cases[] = { { "static band", false, false }, { "dynamic band and cuts", true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Settings s;
        s.gain[2] = 9.0f;
        s.dynamic[2] = c.dynamic;
        // Far below the level of the noise used later, so the dynamic band should be working in
        // both equalisers.
        s.threshold[2] = -60.0f;
        s.hpOn = s.lpOn = c.cuts;

        // Both get the same settings and the same noise; only hit is given a NaN first. Any later
        // difference between them therefore comes from the fault.
        TenEq hit, clean;
        hit.prepare (sr);
        clean.prepare (sr);
        // l2 is copied before the NaN is written, so the clean side gets pure silence.
        std::vector<float> l (512, 0.0f), r (512, 0.0f), l2 = l, r2 = r;
        l[100] = std::numeric_limits<float>::quiet_NaN();
        run (hit, s, l, r);
        run (clean, s, l2, r2);

        auto a = whiteNoise (24000, 5), b = whiteNoise (24000, 6);
        auto a2 = a, b2 = b;
        run (hit, s, a, b);
        run (clean, s, a2, b2);
        // Checked from the first sample after the faulty run. One bad value left in a filter's
        // state would feed back and spoil everything that follows.
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE (std::isfinite (a[i]) && std::isfinite (b[i])) << "sample " << i;
        if (! c.dynamic)
        {
            EXPECT_EQ (a, a2);  // nothing of the fault is left
        }
        // A dynamic band keeps following its level instead of dropping out for good.
        EXPECT_TRUE (hit.isBandActive (2));
        // After half a second of noise the gains need only agree within 0.1 dB, as the detector
        // has a history of its own.
        EXPECT_NEAR (hit.currentGainDb (2), clean.currentGainDb (2), 0.1);
    }
}

TEST (TenEq, RestartFromOffGlidesTheBandsInFromFlat)
{
    const double sr = 48000.0;
    TenEq eq;
    eq.prepare (sr);
    Settings s;
    s.gain[7] = 10.0f;
    std::vector<float> l (512), r (512);
    run (eq, s, l, r);
    // The band must be fully in before the restart; otherwise a small gain afterwards would prove
    // nothing.
    ASSERT_EQ (eq.currentGainDb (7), 10.0f);

    eq.restartFromOff();
    std::vector<float> a (32), b (32);
    run (eq, s, a, b);
    // 32 samples of a 576-sample time constant keep exp(-32 / 576), about 0.946, of the distance,
    // so the gain stands near 0.54 dB.
    const double keep = std::pow (std::exp (-1.0 / (0.012 * sr)), 32.0);
    EXPECT_NEAR (eq.currentGainDb (7), 10.0 * (1.0 - keep), 1e-3);
}

// Impulse through the settled EQ against its designed sections and output gain.
TEST (TenEq, MeasuredResponseEqualsItsSectionsAndBandsHitTheirGainAtTheCentre)
{
    const double sr = 48000.0;
    struct Case
    {
        const char* name;
        bool parametric, cuts;
        float gains[10];
        float out;
    };
    const Case cases[] = {
        { "graphic, every band", false, false, { 6, -4, 3, -9, 12, -15, 5, -2, 8, 15 }, 0.0f },
        { "parametric with shelves and cuts", true, true, { 5, -3, 0, 7, 0, -6, 0, 4, 0, 6 }, -3.0f },
        { "single graphic band", false, false, { 0, 0, 0, 0, 0, 0, 9, 0, 0, 0 }, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TenEq eq;
        eq.prepare (sr);
        Settings s;
        s.parametric = c.parametric;
        s.hpOn = s.lpOn = c.cuts;
        s.hp = 60.0f;
        s.lp = 15000.0f;
        s.out = c.out;
        const float qs[10] = { 0.7f, 2.0f, 1.0f, 4.0f, 1.0f, 1.5f, 1.0f, 6.0f, 1.0f, 0.9f };
        for (int i = 0; i < 10; ++i)
        {
            s.gain[i] = c.gains[i];
            s.q[i] = qs[i];
        }
        // A run of silence first, so that the settings are in place while the filter states stay
        // at rest for the impulse.
        std::vector<float> warm (2048), warmR (2048);
        run (eq, s, warm, warmR);

        std::vector<float> l (1 << 15, 0.0f), r (l.size(), 0.0f);
        l[0] = 1.0f;
        run (eq, s, l, r);
        const auto measured = spectrumDb (l, 15);
        for (size_t k = 1; k < measured.size(); ++k)
        {
            const double f = (double) k * sr / (double) (1 << 15);
            if (f < 20.0 || f > 20000.0)
                continue;
            // Sections and output gain act in series, so their decibels add. Bands that are not
            // active have no part in the sound and are left out of the sum.
            double designed = c.out;
            for (int i = 0; i < 10; ++i)
                if (eq.isBandActive (i))
                    designed += coDb (eq.bandSection (i), sr, f);
            if (c.cuts)
                designed += coDb (eq.highPassSection(), sr, f) + coDb (eq.lowPassSection(), sr, f);
            // Deep in the cuts a tiny absolute error becomes a large one in decibels, so those
            // bins are not compared.
            if (designed < -40.0)
                continue;
            ASSERT_NEAR (measured[k], designed, 0.05) << f << " Hz";
        }

        // Cuts or an output gain would shift the level at the centres. Each band gets its own
        // equaliser here, because in the full set the skirts of its neighbours add to it.
        if (! c.cuts && c.out == 0.0f)
        {
            // Each band alone measures its gain at its centre.
            for (int i = 0; i < 10; ++i)
            {
                if (c.gains[i] == 0.0f)
                    continue;
                SCOPED_TRACE (testing::Message() << "band " << i + 1);
                TenEq one;
                one.prepare (sr);
                Settings single;
                single.gain[i] = c.gains[i];
                std::vector<float> w (2048), wr (2048);
                run (one, single, w, wr);
                std::vector<float> h (1 << 14, 0.0f), hr (h.size(), 0.0f);
                h[0] = 1.0f;
                run (one, single, h, hr);
                EXPECT_NEAR (impulseResponseDb (h, sr, TenEq::kGraphicHz[i]), c.gains[i], 0.05);
            }
        }
    }
}

} // namespace

// The cuts switched while a tone plays, back and forth: each change crossfades over 20 ms, so
// nothing reaches the band above 8 kHz (a 300 Hz tone has nothing there), and a cut coming back
// starts from rest rather than from the state it was left in.
TEST (TenEq, CutSwitchesCrossfadeWithoutAClick)
{
    const double sr = 48000.0;
    for (const bool high : { false, true })
    {
        SCOPED_TRACE (high ? "low-pass" : "high-pass");
        TenEq eq;
        eq.prepare (sr);
        Settings s;
        auto l = sine (sr, 300.0, 0.5f, 9600), r = l;
        std::vector<float> outL, outR;
        // The cut runs off, on, off, on, off, so it comes in and goes out twice. The same eq is
        // kept throughout, as its state is what carries over from part to part.
        for (int part = 0; part < 5; ++part)
        {
            (high ? s.lpOn : s.hpOn) = part % 2 == 1;
            auto a = l, b = r;
            run (eq, s, a, b);
            outL.insert (outL.end(), a.begin(), a.end());
            outR.insert (outR.end(), b.begin(), b.end());
            const float amount = high ? eq.lowPassAmount() : eq.highPassAmount();
            // Exactly 1 or 0: a 20 ms fade is 960 samples, a tenth of each part, and must land on
            // its end value instead of only nearing it.
            EXPECT_EQ (amount, part % 2 == 1 ? 1.0f : 0.0f) << "settled within its part, " << part;
        }
        const auto band = highBandMagnitude (outL, sr);
        // Takes the highest value after the first 480 entries. A click is brief, and an average
        // would hide it.
        const double peak = *std::max_element (band.begin() + 480, band.end());
        EXPECT_LT (20.0 * std::log10 (peak / rms (outL)), -50.0);

        // Each part holds 60 whole cycles, so the parts join into one unbroken tone; with the
        // cut in, the tone comes out shifted by it.
        EXPECT_NE (outL[9600 + 5000], l[5000]);
    }
}
// The response the EQ page draws: every section as `matched` designs it, evaluated directly, in
// both modes, with gains beyond +-15 dB, cuts outside their ranges and the output gain.
TEST (TenEq, ResponseIsTheSumOfTheMatchedSectionsPlusTheOutput)
{
    struct Case
    {
        const char* name;
        Settings s;
    };
    std::vector<Case> cases;
    {
        Settings s;
        s.gain[0] = 20.0f;   // counts as 15, Q 3
        s.gain[3] = -6.0f;
        s.gain[9] = 4.0f;
        s.freq[1] = 700.0f;  // graphic mode keeps the fixed frequency
        cases.push_back ({ "graphic", s });
    }
    {
        Settings s;
        s.parametric = true;
        s.gain[0] = 5.0f;
        s.freq[0] = 90.0f;
        s.gain[9] = -20.0f;
        s.q[4] = 4.0f;
        s.gain[4] = 8.0f;
        s.freq[4] = 950.0f;
        // The curve counts a dynamic band at its full set gain, whatever the signal level.
        s.dynamic[4] = true;
        s.hpOn = s.lpOn = true;
        s.hp = 5.0f;       // held to 20 Hz
        s.lp = 40000.0f;   // held to 20 kHz
        s.out = 2.0f;
        cases.push_back ({ "parametric with shelves and cuts", s });
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TenEq eq;
        eq.prepare (48000.0);
        // No audio is processed before the curve is read, so responseDb has to work from the
        // controls as set.
        c.s.apply (eq);
        for (const double f : { 30.0, 95.0, 120.0, 800.0, 950.0, 5000.0, 12000.0, 19000.0 })
        {
            double expected = c.s.out;
            for (int b = 0; b < 10; ++b)
            {
                // Clamped before the Q is worked out, so the 20 dB of band 0 narrow it no further
                // than 15 dB would.
                const float g = std::clamp (c.s.gain[b], -15.0f, 15.0f);
                auto kind = TenEq::peak;
                if (c.s.parametric && b == 0 && c.s.shelfLo)
                    kind = TenEq::lowShelf;
                if (c.s.parametric && b == 9 && c.s.shelfHi)
                    kind = TenEq::highShelf;
                TenEq::Co co;
                // Flat bands are designed and added too; at 0 dB they contribute nothing beyond
                // the tolerance.
                eq.matched (kind, c.s.parametric ? c.s.freq[b] : TenEq::kGraphicHz[b], g,
                            c.s.parametric ? c.s.q[b] : 1.0f + 2.0f * std::min (1.0f, std::abs (g) / 15.0f), co);
                expected += coDb (co, 48000.0, f);
            }
            if (c.s.hpOn)
            {
                TenEq::Co co;
                eq.matched (TenEq::highPass, std::clamp (c.s.hp, 20.0f, 1000.0f), 0.0f, 0.7071f, co);
                expected += coDb (co, 48000.0, f);
            }
            if (c.s.lpOn)
            {
                TenEq::Co co;
                eq.matched (TenEq::lowPass, std::clamp (c.s.lp, 1000.0f, 20000.0f), 0.0f, 0.7071f, co);
                expected += coDb (co, 48000.0, f);
            }
            EXPECT_NEAR (eq.responseDb ((float) f), expected, 1.0e-3) << f << " Hz";
        }
    }

    // All flat: the curve lies on 0 dB.
    TenEq flat;
    // The shelf switches are on by default here as well, and must not bend the curve.
    flat.prepare (48000.0);
    Settings().apply (flat);
    for (const float f : { 20.0f, 1000.0f, 20000.0f })
        EXPECT_NEAR (flat.responseDb (f), 0.0f, 1.0e-3f);
}
} // namespace ten_eq_test
