/*
 * Compares the summed mic responses of two cabinets and publishes the delay, level match,
 * correlation, notch and band energies of their blend. An update folds the settings into a
 * fingerprint under the processor's lock; if that has changed or the call is forced, and cabinet B
 * is on, it sums the mics of each cabinet into one buffer and compares the two by their spectra. A
 * setting that shapes the sums must also go into the fingerprint, or its change goes unnoticed.
 * The work allocates and waits on a mutex, so it must stay off the audio thread.
 */
#include "DualCabAnalysis.h"

#include "VornProcessor.h"
#include "dsp/cab/CabFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <vector>

namespace vorn
{
namespace
{
using Complex = std::complex<double>;

// Running hash of the settings, in which the order of the adds matters. Numbers count to three
// decimals: 0.5 and 0.5004 both fold in as 500, 0.501 as 501. An int would fit the double and bool
// overloads equally well, hence the casts at the calls.
struct Fold
{
    std::uint64_t h = 0x14650fb0739d0383ULL;
    void add (double v) { h = (h ^ (std::uint64_t) std::llround (v * 1000.0)) * 0x100000001b3ULL; }
    void add (bool v) { add (v ? 1.0 : 0.0); }
    void add (const juce::String& text) { h = (h ^ (std::uint64_t) text.hashCode64()) * 0x100000001b3ULL; }
};

// At -100 dB and below the gain is exactly 0; -20 dB gives 0.1.
float gainOfDb (float dB) { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; }

/** Adds w x (polarity) x level x the mic's shaped response into sum (grown as needed). */
void addMic (juce::AudioBuffer<float>& sum, dsp::CabSim& cab, int mic, bool irOn, double rate, float position,
             float levelDb, float weight, bool invert)
{
    juce::AudioBuffer<float> r;
    // A mic without a response adds nothing, so the sum may stay empty, which compare answers with
    // the invalid values.
    if (! cab.snapshotIr (mic, irOn, r) || r.getNumSamples() == 0)
        return;
    dsp::DualCab::applyPosition (r, rate, position);
    const float g = weight * gainOfDb (levelDb) * (invert ? -1.0f : 1.0f);
    // Growing keeps what earlier mics added and clears the new tail, so a longer response adds
    // onto zeros there.
    if (sum.getNumSamples() < r.getNumSamples())
        sum.setSize (1, r.getNumSamples(), true, true, false);
    sum.addFrom (0, 0, r, 0, 0, r.getNumSamples(), g);
}

/** Normalised blend weights of two mics for a blend b: each full up to the middle. */
std::pair<float, float> weights (float b, bool on1, bool on2)
{
    // For b = 0.25 with both mics on, the raw weights 1 and 0.5 become 0.667 and 0.333. With both
    // off they stay 0 and skip the division.
    float w1 = on1 ? juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - b)) : 0.0f;
    float w2 = on2 ? juce::jlimit (0.0f, 1.0f, 2.0f * b) : 0.0f;
    const float s = w1 + w2;
    if (s > 1.0e-6f)
    {
        w1 /= s;
        w2 /= s;
    }
    return { w1, w2 };
}
} // namespace

dsp::DualCab::Analysis DualCabAnalysis::compare (const juce::AudioBuffer<float>& A, const juce::AudioBuffer<float>& B,
                                                 double sr)
{
    dsp::DualCab::Analysis out; // the invalid values
    if (A.getNumChannels() == 0 || B.getNumChannels() == 0 || sr <= 0.0)
        return out;
    const int lenA = std::min (A.getNumSamples(), (int) (0.25 * sr));
    const int lenB = std::min (B.getNumSamples(), (int) (0.25 * sr));
    if (lenA < 8 || lenB < 8)
        return out;

    // Lags up to 3 ms either way are searched. The padding keeps the circular correlation from
    // wrapping into them: at 48 kHz two inputs of 12000 samples give M = 144, a needed length of
    // 24288 and N = 32768.
    const int M = (int) std::lround (0.003 * sr);
    int N = 16;
    while (N < lenA + lenB + 2 * M)
        N <<= 1;
    std::vector<Complex> XA ((size_t) N), XB ((size_t) N);
    for (int i = 0; i < lenA; ++i)
        XA[(size_t) i] = A.getSample (0, i);
    for (int i = 0; i < lenB; ++i)
        XB[(size_t) i] = B.getSample (0, i);
    dsp::cfft (XA, false);
    dsp::cfft (XB, false);
    const double binHz = sr / N;
    // Bins above N/2 mirror the lower ones, so both halves pass the same band and the inverse
    // transform stays real.
    auto hz = [&] (int k) { return std::min (k, N - k) * binHz; };
    auto inBand = [&] (int k, double lo, double hi) { const double f = hz (k); return f >= lo && f <= hi; };

    // Band-limited cross-correlation and the best lag within +-M.
    std::vector<Complex> C ((size_t) N);
    double EA = 0.0, EB = 0.0;
    for (int k = 0; k < N; ++k)
        if (inBand (k, 200.0, 5000.0))
            C[(size_t) k] = XA[(size_t) k] * std::conj (XB[(size_t) k]);
    for (int k = 0; k <= N / 2; ++k)
        if (inBand (k, 200.0, 5000.0))
        {
            EA += std::norm (XA[(size_t) k]);
            EB += std::norm (XB[(size_t) k]);
        }
    dsp::cfft (C, true);
    int L = 0;
    double best = -1.0e30;
    for (int lag = -M; lag <= M; ++lag)
    {
        // Negative lags sit at the end of the transform, lag -1 at N - 1. A peak at sample 40 in A
        // and 30 in B gives L = 10. The signed value counts, so a match in opposite polarity is
        // not taken for a peak.
        const double v = C[(size_t) ((N + lag) % N)].real();
        if (v > best + 1.0e-12)
        {
            best = v;
            L = lag;
        }
        else if (std::abs (v - best) <= 1.0e-12 && std::abs (lag) < std::abs (L))
            L = lag; // a tie goes to the smaller shift
    }

    // Cab B delayed by L.
    std::vector<Complex> XBd ((size_t) N / 2 + 1);
    // The phase ramp shifts B without changing its magnitudes, so EB holds for the shifted B too;
    // a negative L advances it.
    for (int k = 0; k <= N / 2; ++k)
        XBd[(size_t) k] = XB[(size_t) k] * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * L / N);
    double S = 0.0;
    for (int k = 0; k <= N / 2; ++k)
        if (inBand (k, 200.0, 5000.0))
            S += (XA[(size_t) k] * std::conj (XBd[(size_t) k])).real();
    // Must come before the divisions by EA and EB below.
    if (EA < 1.0e-20 || EB < 1.0e-20)
        return out;

    // Each trio gives the energy of a blend a + g b as A + g * g * B + 2 * g * C, so B goes in
    // without the level match. The pink weight is 10 at 100 Hz and 0.1 at 10 kHz; starting at bin
    // 1 avoids dividing by zero.
    double pinkA = 0.0, pinkB = 0.0, pinkC = 0.0, lowA = 0.0, lowB = 0.0, lowC = 0.0;
    for (int k = 1; k <= N / 2; ++k)
    {
        const double f = hz (k);
        const Complex a = XA[(size_t) k], b = XBd[(size_t) k];
        if (f >= 70.0 && f <= 10000.0)
        {
            const double w = 1000.0 / f;
            pinkA += w * std::norm (a);
            pinkB += w * std::norm (b);
            pinkC += w * (a * std::conj (b)).real();
        }
        if (f >= 60.0 && f <= 250.0)
        {
            lowA += std::norm (a);
            lowB += std::norm (b);
            lowC += (a * std::conj (b)).real();
        }
    }
    // Energies go as amplitude squared, hence the root: EA = 4 and EB = 1 give 2. The limits are
    // about 18 dB either way.
    const double g = juce::jlimit (0.125, 8.0, std::sqrt (EA / EB));

    // The deepest sixth-octave band of the level-matched blend.
    double notchDb = 0.0, notchHz = 0.0;
    for (int j = 0;; ++j)
    {
        const double f = 100.0 * std::pow (2.0, j / 6.0);
        if (f > 5000.0)
            break;
        // Edges lie a twelfth of an octave either side of the centre, 94.4 to 105.9 Hz for the
        // first band. A band that holds no bin up to N/2 is skipped.
        const int kLo = std::max (1, (int) (f * std::pow (2.0, -1.0 / 12.0) / binHz));
        const int kHi = std::min ((int) (f * std::pow (2.0, 1.0 / 12.0) / binHz), N / 2);
        if (kLo > kHi)
            continue;
        double num = 0.0, den = 0.0;
        for (int k = kLo; k <= kHi; ++k)
        {
            const Complex a = XA[(size_t) k], b = g * XBd[(size_t) k];
            num += std::norm (a + b);
            den += std::norm (a) + std::norm (b);
        }
        if (den > 1.0e-30)
        {
            // Equal, in-phase responses give 0 dB, unrelated ones of equal level about -3 dB, and
            // full cancellation stops at -120 dB.
            const double d = 10.0 * std::log10 (std::max (num / (2.0 * den), 1.0e-12));
            if (d < notchDb)
            {
                notchDb = d;
                notchHz = f;
            }
        }
    }

    out.alignSamples = L;
    out.levelGain = (float) g;
    out.energyA = (float) EA;
    out.energyB = (float) EB;
    out.crossAB = (float) S;
    out.correlation = (float) (S / std::sqrt (EA * EB));
    out.notchDb = (float) notchDb;
    out.notchHz = (float) notchHz;
    out.lowEnergyA = (float) lowA;
    out.lowEnergyB = (float) lowB;
    out.lowCross = (float) lowC;
    out.pinkEnergyA = (float) pinkA;
    out.pinkEnergyB = (float) pinkB;
    out.pinkCross = (float) pinkC;
    out.valid = true;
    return out;
}

std::uint64_t DualCabAnalysis::fingerprint (VornProcessor& p)
{
    auto v = [&p] (int slot) { return (double) p.liveRaw (slot); };
    auto on = [&p] (int slot) { return p.liveRaw (slot) > 0.5f; };
    Fold f;
    f.add (on (rp::cabBOn));
    f.add (p.cabA.sampleRate);
    for (int slot : { (int) rp::cabType, (int) rp::cabBType, (int) rp::cabBVoice })
        f.add (v (slot));
    f.add (on (rp::cabBIrOn));
    f.add (on (rp::cabBInv));
    f.add (v (rp::micBlend));
    for (int m = 0; m < 2; ++m)
    {
        f.add (on (rp::micOn + m));
        f.add (v (rp::micLevel + m));
        f.add (on (rp::micIrOn + m));
        f.add (v (rp::micPos + m));
        f.add (p.cabA.hasUserIr[m].load());
        f.add (p.cabA.copyIrInfo (m).path);
        f.add ((double) p.cabA.micVoice[m].load());
    }
    f.add (p.cabB.cab.copyIrInfo (0).path);
    f.add (v (rp::cabBPos));
    f.add ((double) p.cabB.cab.micVoice[0].load());
    // A finished tone bake changes a snapshot without any parameter moving: the cabinets count
    // their bakes, so a new tone is compared once it is in place.
    f.add ((double) p.cabA.toneRebuilds.load());
    f.add ((double) p.cabB.cab.toneRebuilds.load());
    // Cabinet B's second mic is folded in only when it is on or the first is off, so moving its
    // idle controls starts no new comparison.
    const bool twoMics = on (rp::micBOn + 1) || ! on (rp::micBOn);
    if (twoMics)
    {
        f.add (on (rp::micBOn));
        f.add (on (rp::micBOn + 1));
        f.add (v (rp::micBLevel));
        f.add (v (rp::micBLevel + 1));
        f.add (v (rp::micBPos + 1));
        f.add (on (rp::micBIrOn + 1));
        f.add (v (rp::cabBMicBlend));
        f.add (p.cabB.cab.hasUserIr[0].load());
        f.add (p.cabB.cab.hasUserIr[1].load());
        f.add (p.cabB.cab.copyIrInfo (1).path);
        f.add (on (rp::micBInv));
        f.add (on (rp::micBInv + 1));
        f.add ((double) p.cabB.cab.micVoice[1].load());
    }
    else
    {
        f.add (v (rp::micBLevel)); // a level away from 0 dB leaves the single-mic shortcut
        f.add (on (rp::micBInv));
    }
    return f.h;
}

void DualCabAnalysis::update (VornProcessor& p, bool force)
{
    // The timer and a preparation on the device's thread may both get here; the published
    // record takes one writer at a time.
    const std::lock_guard<std::mutex> lock (p.dualCabCompare);
    const auto h = fingerprint (p);
    if (! force && h == p.dualCabFingerprint)
        return;
    // Stored from values read before the responses are taken, so a setting that moves during the
    // comparison makes the next fingerprint differ.
    p.dualCabFingerprint = h;
    p.dualCabDirty.exchange (true); // the output analysis starts a new measuring cycle
    // The last published record stays while cabinet B is off. Switching it on changes the
    // fingerprint, which brings a fresh comparison.
    if (p.liveRaw (rp::cabBOn) <= 0.5f)
        return;

    auto on = [&p] (int slot) { return p.liveRaw (slot) > 0.5f; };
    const double rate = p.cabA.sampleRate;

    juce::AudioBuffer<float> A (1, 0);
    {
        // Weighted as if both mics were on: with one off at blend 0.5, the other still counts at
        // 0.5.
        const auto [w1, w2] = weights (p.liveRaw (rp::micBlend), true, true);
        const float w[2] { w1, w2 };
        for (int m = 0; m < 2; ++m)
            if (on (rp::micOn + m) && w[m] > 0.0f)
                addMic (A, p.cabA, m, on (rp::micIrOn + m), rate, p.liveRaw (rp::micPos + m), p.liveRaw (rp::micLevel + m),
                        w[m], false);
    }

    juce::AudioBuffer<float> B (1, 0);
    auto& cabB = p.cabB.cab;
    const bool m1On = on (rp::micBOn), m2On = on (rp::micBOn + 1);
    if (m1On && ! m2On && std::abs (p.liveRaw (rp::micBLevel)) < 1.0e-4f && ! on (rp::micBInv))
        addMic (B, cabB, 0, on (rp::cabBIrOn), rate, p.liveRaw (rp::cabBPos), 0.0f, 1.0f, false);
    else
    {
        // A lone mic gets the blend at its own end and so full weight, unlike in cabinet A. With
        // both off the weights are 0 and B stays empty.
        const float blend = m1On && m2On ? p.liveRaw (rp::cabBMicBlend) : (m2On ? 1.0f : 0.0f);
        const auto [w1, w2] = weights (blend, m1On, m2On);
        if (w1 > 0.0f)
            addMic (B, cabB, 0, on (rp::cabBIrOn), rate, p.liveRaw (rp::cabBPos), p.liveRaw (rp::micBLevel), w1,
                    on (rp::micBInv));
        if (w2 > 0.0f)
            addMic (B, cabB, 1, on (rp::micBIrOn + 1), rate, p.liveRaw (rp::micBPos + 1), p.liveRaw (rp::micBLevel + 1), w2,
                    on (rp::micBInv + 1));
    }

    // An invalid result is published as well, so it replaces an earlier valid one.
    p.cabB.publish (compare (A, B, rate));
}

} // namespace vorn

namespace vorn
{
// The caller must not hold dualCabCompare, since update locks it and a std::mutex cannot be locked
// twice by one thread.
void VornProcessor::updateDualCabAnalysis (bool force)
{
    DualCabAnalysis::update (*this, force);
}
} // namespace vorn
