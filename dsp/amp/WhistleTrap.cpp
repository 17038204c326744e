#include "WhistleTrap.h"
#include "dsp/core/MathConstants.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn::dsp
{

namespace
{

// A peak's floor is the 30th percentile of the 61 bins around it (the 19th smallest): low enough
// that a few neighbouring whistles or the peak's own skirt do not lift it.
constexpr int kHalfNeighbourhood = 30;
constexpr int kFloorRank = 18;

// Two peaks closer than this are the same tone; a notch closer than kRetuneHz is left alone.
constexpr double kSameToneHz = 1.5;
constexpr double kRetuneHz = 0.5;

// A tuning value that reads as infinite or not a number ("inf", "nan", "1e999") keeps its
// default: every size and bin the trap derives from it must stay finite.
double tuning (const char* name, double fallback)
{
    const double v = WhistleTrap::env (name, fallback);
    return std::isfinite (v) ? v : fallback;
}

// Bin index of a frequency, truncated toward zero; a band edge far beyond the spectrum (either
// side) is held at a bin outside it, which leaves the search empty.
int binOf (double hz, double binHz, int fftSize) noexcept
{
    const double limit = (double) fftSize;
    return (int) std::trunc (std::clamp (hz / binHz, -limit, limit));
}
} // namespace

WhistleTrap::WhistleTrap()
{
    for (auto& n : notches)
        n.reset();
    guardEnabled = ! guardOffForTests();
    bank.guardEnabled = guardEnabled;
}

WhistleTrap::~WhistleTrap() = default;

double WhistleTrap::env (const char* name, double fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable (name, juce::String (fallback));
    auto p = text.getCharPointer();
    return juce::CharacterFunctions::readDoubleValue (p);
}

bool WhistleTrap::offForTests()
{
    static const bool off = juce::SystemStats::getEnvironmentVariable ("VORN_WHISTLE", "1") == "0";
    return off;
}

bool WhistleTrap::guardOffForTests()
{
    static const bool off = juce::SystemStats::getEnvironmentVariable ("VORN_WT_GUARD", "1") == "0";
    return off;
}

void WhistleTrap::prepare (double rate)
{
    // The switch is read here, off the audio thread, so the first block never reads the
    // environment; the value is the same one process() would see.
    (void) offForTests();

    sampleRate = rate;
    fftOrder = rate > 140000.0 ? 16 : (rate > 70000.0 ? 15 : 14);
    fftSize = 1 << fftOrder;
    hopSize = fftSize / 2;

    fft.prepare (fftOrder - 1);

    fifo.assign ((size_t) fftSize, 0.0f);
    fftBuffer.assign ((size_t) (2 * fftSize), 0.0f);
    // The window and the twiddles depend on the size alone: a preparation at a rate of the same
    // window size (every device restart) keeps them.
    if (window.size() != (size_t) fftSize || twiddles.size() != (size_t) (fftSize / 2))
    {
        window.resize ((size_t) fftSize);
        for (int i = 0; i < fftSize; ++i)
            window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / fftSize));
        twiddles.resize ((size_t) (fftSize / 2));
        for (int k = 0; k < fftSize / 2; ++k)
        {
            const double angle = -2.0 * kPi * k / fftSize;
            twiddles[(size_t) k] = { (float) std::cos (angle), (float) std::sin (angle) };
        }
    }
    spectrumDb.assign ((size_t) (fftSize / 2 + 1), 0.0f);

    cands.clear();
    cands.reserve ((size_t) (fftSize / 2));

    // A bandwidth of 0 puts the notch's poles on the unit circle and a negative one outside it;
    // such a setting (text reads as 0) keeps the default width.
    bandwidthHz = tuning ("VORN_WT_BW", 4.0);
    if (! (bandwidthHz > 0.0))
        bandwidthHz = 4.0;
    prominenceDb = tuning ("VORN_WT_PROM", 10.0);
    maxNotches = (int) std::clamp (std::trunc (tuning ("VORN_WT_N", 32.0)), 0.0, (double) kMaxNotches);
    loHz = tuning ("VORN_WT_LO", 1400.0);
    hiHz = tuning ("VORN_WT_HI", 6000.0);
    ceilingDb = (float) std::clamp (tuning ("VORN_WT_CEIL", -50.0), -1.0e30, 1.0e30);
    powerCoeff = 1.0 - std::exp (-1.0 / (sampleRate * 0.01));
    guardOnRatio = std::pow (10.0, tuning ("VORN_WT_GON", 4.0) / 10.0);
    guardOffRatio = std::pow (10.0, tuning ("VORN_WT_GOFF", 2.0) / 10.0);

    bank.sampleRate = sampleRate;
    bank.bandwidthHz = bandwidthHz;
    bank.powerCoeff = powerCoeff;
    bank.guardOnRatio = guardOnRatio;
    bank.guardOffRatio = guardOffRatio;
    bank.rampStep = 1.0 / (0.3 * sampleRate);
    bank.fadeStep = 1.0 / (0.01 * sampleRate);
    bank.guardEnabled = guardEnabled;
    bank.inputAboveCeiling = false;

    floorsValid = false;
    previousCount = 0;
    inputAboveCeiling = false;
    inputMeanSquare = 0.0;
    fifoPos = hopFill = framesAnalysed = framesSinceUpdate = hopsSeen = 0;
    hopEnergy = lastHopEnergy[0] = lastHopEnergy[1] = 0.0;
    fastFloorDb = slowFloorDb = 0.0f;
    for (auto& n : notches)
        n.reset();
}

void WhistleTrap::measureInput (const float* samples, int n) noexcept
{
    if (fftSize == 0 || n <= 0)
        return;

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) samples[i] * (double) samples[i];

    // The hop energy takes the whole block before its samples pass through process(), so a hop
    // boundary inside a block counts that block in the hop that ends there.
    hopEnergy += sum;

    const double a = std::exp (-n / (0.03 * sampleRate));
    inputMeanSquare += (1.0 - a) * (sum / n - inputMeanSquare);
    inputAboveCeiling = 10.0 * std::log10 (inputMeanSquare + 1e-30) > ceilingDb;
}

void WhistleTrap::process (float* samples, int n, bool hissEngaged) noexcept
{
    if (fftSize == 0 || offForTests())
        return;

    if (! hissEngaged)
    {
        bool anyActive = false;
        for (auto& notch : notches)
        {
            if (notch.active)
            {
                notch.target = 0.0;
                anyActive = true;
            }
        }

        // Nothing to fade: pass the block and keep what was learnt for when the limiter returns.
        if (! anyActive)
        {
            hopFill = 0;
            hopEnergy = 0.0;
            return;
        }
    }

    bank.inputAboveCeiling = inputAboveCeiling;

    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];

        // Stored before any notch, so the analysis keeps seeing the tones being removed.
        fifo[(size_t) fifoPos] = x;
        fifoPos = fifoPos + 1 == fftSize ? 0 : fifoPos + 1;

        double y = x;
        for (auto& notch : notches)
            if (notch.active)
                y = notch.runSample (y, bank);
        samples[i] = (float) y;

        if (++hopFill == hopSize)
            hopBoundary (hissEngaged);
    }

    for (auto& notch : notches)
        notch.flush();
}

void WhistleTrap::hopBoundary (bool hissEngaged) noexcept
{
    hopFill = 0;
    lastHopEnergy[hopsSeen % 2] = hopEnergy;
    hopEnergy = 0.0;
    ++hopsSeen;

    // The first hop after preparation has no full window behind it.
    if (hopsSeen > 1)
    {
        const auto levelDb = (float) (10.0 * std::log10 ((lastHopEnergy[0] + lastHopEnergy[1]) / fftSize + 1e-30));

        // Digital silence says nothing about the noise floor.
        if (levelDb >= -150.0f)
        {
            const auto hopSeconds = (float) hopSize / (float) sampleRate;
            if (floorsValid)
            {
                fastFloorDb = levelDb < fastFloorDb ? levelDb : fastFloorDb + 0.5f * hopSeconds;
                slowFloorDb = levelDb < slowFloorDb ? levelDb : slowFloorDb + 0.05f * hopSeconds;
            }
            else
            {
                fastFloorDb = slowFloorDb = levelDb;
            }
            floorsValid = true;

            // Analyse only while the player is silent: the input at its noise floor and below
            // the ceiling. A played note would otherwise look like a row of whistles.
            const bool quiet = levelDb <= fastFloorDb + 6.0f
                            && levelDb <= slowFloorDb + 12.0f
                            && levelDb <= ceilingDb;

            if (hissEngaged && quiet)
            {
                for (auto& notch : notches)
                    notch.updateReference (hopSize);
                analyseFrame();
            }
        }
    }

    for (auto& notch : notches)
        notch.bandEnergy = 0.0;
}

float WhistleTrap::magnitudeAt (int bin) const noexcept
{
    // Bin k of the real frame from bins k and N/2 - k of the half-size transform of its
    // (even, odd) pairs: X[k] = E[k] + W^k O[k].
    const auto* z = reinterpret_cast<const std::complex<float>*> (fftBuffer.data()) + fftSize / 2;
    const auto zk = z[bin];
    const auto zc = std::conj (z[fftSize / 2 - bin]);
    const auto even = 0.5f * (zk + zc);
    const auto odd = std::complex<float> (0.0f, -0.5f) * (zk - zc);
    return std::abs (even + twiddles[(size_t) bin] * odd);
}

void WhistleTrap::analyseFrame() noexcept
{
    // Oldest sample first. Pairs of real samples form the complex input of the half-size
    // transform, which writes its output into the second half of the buffer.
    for (int i = 0; i < fftSize; ++i)
    {
        int src = fifoPos + i;
        if (src >= fftSize)
            src -= fftSize;
        fftBuffer[(size_t) i] = fifo[(size_t) src] * window[(size_t) i];
    }

    auto* frame = reinterpret_cast<std::complex<float>*> (fftBuffer.data());
    fft.perform (frame, frame + fftSize / 2);

    const double binHz = sampleRate / fftSize;
    const int loBin = binOf (loHz, binHz, fftSize);
    const int hiBin = binOf (hiHz, binHz, fftSize);
    const int base = std::max (loBin, 35);
    bandStart = base - kHalfNeighbourhood - 2;
    bandEnd = std::min (hiBin + kHalfNeighbourhood + 2, fftSize / 2 - 3);

    const int k = framesAnalysed + 1;
    if (bandStart <= bandEnd)
    {
        const float weight = 1.0f / (float) std::min (k, 16);
        for (int q = bandStart; q <= bandEnd; ++q)
        {
            const float x = 20.0f * std::log10 (magnitudeAt (q) + 1e-12f);
            auto& s = spectrumDb[(size_t) q];
            // A plain mean over the first 16 frames, then an exponential average of weight 1/16.
            s = framesAnalysed == 0 ? x : s + (x - s) * weight;
        }
    }
    framesAnalysed = k;

    if (framesSinceUpdate++ == 7)
    {
        framesSinceUpdate = 0;
        update (binHz, loBin, hiBin, base, bandEnd);
    }
}

void WhistleTrap::update (double binHz, int loBin, int hiBin, int base, int lastBandBin) noexcept
{
    cands.clear();

    const int first = std::max (base - 2, loBin);
    const int last = std::min (lastBandBin - kHalfNeighbourhood, hiBin);
    const float* s = spectrumDb.data();

    for (int q = first; q <= last; ++q)
    {
        const float v = s[q];

        // A flat top counts once, at its right end.
        if (! (v >= s[q - 1] && v > s[q + 1] && v >= s[q - 2] && v > s[q + 2]))
            continue;

        std::array<float, 2 * kHalfNeighbourhood + 1> around;
        std::copy (s + q - kHalfNeighbourhood, s + q + kHalfNeighbourhood + 1, around.begin());
        std::nth_element (around.begin(), around.begin() + kFloorRank, around.end());
        if (v - around[(size_t) kFloorRank] < prominenceDb)
            continue;

        const double d = (double) s[q - 1] - 2.0 * v + s[q + 1];
        const double delta = d < 0.0 ? std::clamp (0.5 * ((double) s[q - 1] - s[q + 1]) / d, -0.5, 0.5) : 0.0;

        if (cands.size() < cands.capacity())
            cands.push_back ({ (q + delta) * binHz, v });
    }

    std::sort (cands.begin(), cands.end(), [] (const Cand& a, const Cand& b) { return a.levelDb > b.levelDb; });
    if ((int) cands.size() > maxNotches)
        cands.resize ((size_t) maxNotches);

    for (auto& notch : notches)
        notch.seen = false;

    for (const auto& c : cands)
    {
        Notch* match = nullptr;
        for (auto& notch : notches)
        {
            if (notch.active && notch.target > 0.0 && std::abs (notch.freqHz - c.freqHz) < kSameToneHz)
            {
                match = &notch;
                break;
            }
        }

        if (match != nullptr)
        {
            if (std::abs (match->freqHz - c.freqHz) > kRetuneHz)
                match->retune (c.freqHz, bank);
            match->seen = true;
            match->misses = 0;
            continue;
        }

        // A new tone must be there at two updates in a row before it is notched. A releasing
        // notch is never revived, and a full bank never gives up a notch for a newcomer.
        bool confirmed = false;
        for (int i = 0; i < previousCount && ! confirmed; ++i)
            confirmed = std::abs (previousFreqs[i] - c.freqHz) < kSameToneHz;

        if (confirmed)
        {
            for (auto& notch : notches)
            {
                if (! notch.active)
                {
                    notch.engage (c.freqHz, bank);
                    break;
                }
            }
        }
    }

    previousCount = (int32_t) std::min (cands.size(), std::size (previousFreqs));
    for (int i = 0; i < previousCount; ++i)
        previousFreqs[i] = cands[(size_t) i].freqHz;

    for (auto& notch : notches)
    {
        if (notch.active && notch.target > 0.0 && ! notch.seen)
        {
            // Released at the third update in a row without its tone.
            if (notch.misses++ >= 2)
                notch.target = 0.0;
        }
    }
}

} // namespace vorn::dsp
