/*
 * Turns raw parameter values into dual-cab settings, and sets up and resets the state with which
 * cab B is mixed beside cab A. It also hands the comparison of the two cabinets from the message
 * thread to other threads without a lock: publish brackets its writes with a version count, and
 * readAnalysis gives up if that count is odd or has moved. prepare sizes everything for a sample
 * rate and block size and ends in clearMix, which also serves as the reset between preparations
 * and in turn calls restLevels.
 */
#include "DualCab.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

// Starts from the struct's defaults and overwrites only what has a parameter. The two mic pans
// have no field of their own: they are folded into bPan, which therefore has to be read before
// them.
DualCabSettings DualCabSettings::read (const Params& p, bool mirrorA) noexcept
{
    DualCabSettings s;
    auto flag = [&p] (int i, bool& field) {
        if (p[(size_t) i] != nullptr)
            field = p[(size_t) i]->load() > 0.5f;
    };
    auto value = [&p] (int i, float& field) {
        if (p[(size_t) i] != nullptr)
            field = p[(size_t) i]->load();
    };
    // Values that should be exactly 0 but carry a host's rounding.
    auto snapped = [&value] (int i, float& field) {
        value (i, field);
        if (std::abs (field) <= 1e-4f)
            field = 0.0f;
    };

    flag (pOn, s.on);
    flag (pAInvert, s.aInvert);
    flag (pBInvert, s.bInvert);
    flag (pAutoAlign, s.autoAlign);
    flag (pAutoLevel, s.autoLevel);
    flag (pMatch, s.loudnessMatch);
    flag (pStereo, s.stereo);
    value (pALevel, s.aLevelDb);
    value (pBLevel, s.bLevelDb);
    value (pBPan, s.bPan);
    value (pBAlign, s.bAlignMs);
    value (pBlend, s.blend);
    snapped (pBMic1Level, s.bMic1LevelDb);
    value (pBPos, s.bPos);
    flag (pBIrOn, s.bIrOn);
    flag (pBMic1On, s.bMic1On);
    flag (pBMic2On, s.bMic2On);
    flag (pBMic2IrOn, s.bMic2IrOn);
    flag (pBMic1Invert, s.bMic1Invert);
    flag (pBMic2Invert, s.bMic2Invert);
    value (pBMic2Level, s.bMic2LevelDb);
    value (pBMic2Pos, s.bMic2Pos);
    value (pBMicBlend, s.bMicBlend);
    snapped (pBMic1Align, s.bMic1AlignMs);
    snapped (pBMic2Align, s.bMic2AlignMs);

    // Cab B's mics pan within its image: their pans, weighted as the mic blend weights them,
    // move the cabinet's pan.
    float p1 = 0.0f, p2 = 0.0f;
    value (pBMic1Pan, p1);
    value (pBMic2Pan, p2);
    if (std::abs (p1) > 1e-4f || std::abs (p2) > 1e-4f)
    {
        // With a single mic on, the blend is ignored and that mic gets weight 1. With both on, a
        // blend of 0.25 gives weights 1 and 0.5, so pans of -0.6 and 0.3 move the cabinet by (-0.6
        // + 0.15) / 1.5 = -0.3. With both off, the weights are 0 and bPan stays.
        const float e = (s.bMic1On && s.bMic2On) ? s.bMicBlend : (s.bMic2On ? 1.0f : 0.0f);
        const float w1 = s.bMic1On ? juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - e)) : 0.0f;
        const float w2 = s.bMic2On ? juce::jlimit (0.0f, 1.0f, 2.0f * e) : 0.0f;
        if (w1 + w2 > 1e-6f)
            s.bPan = juce::jlimit (-1.0f, 1.0f, s.bPan + (w1 * p1 + w2 * p2) / (w1 + w2));
    }

    // Taken after the mic pans have moved bPan, so cab A mirrors the final position.
    s.aPan = mirrorA ? -s.bPan : 0.0f;
    return s;
}

void DualCab::applyPosition (juce::AudioBuffer<float>& ir, double sr, float position)
{
    if (ir.getNumChannels() == 0)
        return;
    const double p = juce::jlimit (0.0, 1.0, (double) position);
    Biquad shelf;
    // Position 0.35 gives 1.5 - 3.5 = -2 dB. The corner is held below half the sample rate, which
    // matters only at very low rates.
    shelf.highShelf (sr, std::min (2200.0, 0.49 * sr), 1.5 - 10.0 * p, 0.8);
    float* x = ir.getWritePointer (0); // marks the buffer as not silent
    for (int i = 0; i < ir.getNumSamples(); ++i)
        x[i] = (float) shelf.process ((double) x[i]);
}

// Allows one writer at a time, since two overlapping calls could make the count even while words
// are still changing. A count of 4 becomes 5 during the writes and 6 after them.
void DualCab::publish (const Analysis& r) noexcept
{
    // A sequence count: odd while the words change, so a reader can tell a torn record.
    version.fetch_add (1, std::memory_order_acq_rel);
    std::atomic_thread_fence (std::memory_order_release);
    words.alignSamples.exchange (r.alignSamples);
    words.levelGain.exchange (r.levelGain);
    words.energyA.exchange (r.energyA);
    words.energyB.exchange (r.energyB);
    words.crossAB.exchange (r.crossAB);
    words.correlation.exchange (r.correlation);
    words.notchDb.exchange (r.notchDb);
    words.notchHz.exchange (r.notchHz);
    words.lowEnergyA.exchange (r.lowEnergyA);
    words.lowEnergyB.exchange (r.lowEnergyB);
    words.lowCross.exchange (r.lowCross);
    words.pinkEnergyA.exchange (r.pinkEnergyA);
    words.pinkEnergyB.exchange (r.pinkEnergyB);
    words.pinkCross.exchange (r.pinkCross);
    words.valid.exchange (r.valid);
    version.fetch_add (1, std::memory_order_release);
}

// Collects the words in a local first, so into changes only once the record has proved whole. A
// reader that began at 4 and finds 5 or 6 at the end discards what it read.
bool DualCab::readAnalysis (Analysis& into) const noexcept
{
    const auto before = version.load (std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;
    Analysis r;
    r.alignSamples = words.alignSamples.load (std::memory_order_relaxed);
    r.levelGain = words.levelGain.load (std::memory_order_relaxed);
    r.energyA = words.energyA.load (std::memory_order_relaxed);
    r.energyB = words.energyB.load (std::memory_order_relaxed);
    r.crossAB = words.crossAB.load (std::memory_order_relaxed);
    r.correlation = words.correlation.load (std::memory_order_relaxed);
    r.notchDb = words.notchDb.load (std::memory_order_relaxed);
    r.notchHz = words.notchHz.load (std::memory_order_relaxed);
    r.lowEnergyA = words.lowEnergyA.load (std::memory_order_relaxed);
    r.lowEnergyB = words.lowEnergyB.load (std::memory_order_relaxed);
    r.lowCross = words.lowCross.load (std::memory_order_relaxed);
    r.pinkEnergyA = words.pinkEnergyA.load (std::memory_order_relaxed);
    r.pinkEnergyB = words.pinkEnergyB.load (std::memory_order_relaxed);
    r.pinkCross = words.pinkCross.load (std::memory_order_relaxed);
    r.valid = words.valid.load (std::memory_order_relaxed);
    // Keeps the relaxed loads above from moving past the second look at version, without which a
    // torn record could pass the test.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (version.load (std::memory_order_relaxed) != before)
        return false;
    into = r;
    return true;
}

void DualCab::prepare (double sampleRate, int blockSize)
{
    // Set first, because clearMix at the end designs the shelves from it.
    rate = sampleRate;
    maxBlock = blockSize;
    cab.prepare (sampleRate, blockSize);

    for (auto* b : { &input, &right })
        if (b->getNumChannels() != 1 || b->getNumSamples() != blockSize)
        {
            b->setSize (1, blockSize, false, true, true);
            b->clear();
        }

    int size = 16;
    // Room for 6 ms plus 8 samples, rounded up to a power of two so that an index wraps with a
    // mask: 48 kHz needs 296, which gives 512 and a mask of 511.
    while (size < (int) (0.006 * sampleRate) + 8)
        size <<= 1;
    for (auto& line : lines)
        line.assign ((size_t) size, 0.0f);
    lineMask = size - 1;

    alignSamples.reset (sampleRate, 0.06);
    for (auto* r : { &blend, &gainA, &gainB, &panB, &panA, &width })
        r->reset (sampleRate, 0.03);
    // Cab B's sign takes 20 ms to flip, as cab A's does. It is applied before the 165 Hz split,
    // so the split's filter states carry the ramp through and need no exchange at a flip.
    polarity.reset (sampleRate, 0.02);
    for (auto* r : { &matchFactor, &lowFactor, &peakFactor, &loudness })
        r->reset (sampleRate, 0.05);

    // The 165 Hz split: the 4th-order Butterworth pair twice, an 8th-order Linkwitz-Riley split.
    static constexpr double q[4] { 0.5411961, 1.30656296, 0.5411961, 1.30656296 };
    const double splitHz = std::min (165.0, 0.49 * sampleRate);
    for (int k = 0; k < 4; ++k)
    {
        split[0][k].lowPass (sampleRate, splitHz, q[k]);
        split[1][k].highPass (sampleRate, splitHz, q[k]);
    }

    const auto traceLength = (size_t) std::max (1, blockSize);
    trace1.assign (traceLength, 1.0f);
    trace2.assign (traceLength, 1.0f);

    // Per-sample factors for time constants of 1 s and 1.5 s: after one second without a new peak,
    // a follower multiplied by peakDecay is down to about 37 %.
    peakDecay = (float) std::exp (-1.0 / (1.0 * sampleRate));
    powerCoef = 1.0 - std::exp (-1.0 / (1.5 * sampleRate));
    seen = Analysis();
    clearMix();
    fade = 0.0f;
}

// Smoothers jump to their rest values instead of ramping there. fade and seen are not touched
// here; prepare resets those itself.
void DualCab::clearMix() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    lineWrite = 0;
    alignSamples.setCurrentAndTargetValue (0.0f);
    for (auto* r : { &blend, &panB, &panA })
        r->setCurrentAndTargetValue (0.0f);
    for (auto* r : { &gainA, &gainB, &width, &polarity, &matchFactor, &lowFactor, &peakFactor, &loudness })
        r->setCurrentAndTargetValue (1.0f);
    for (auto& chain : split)
        for (auto& section : chain)
            section.reset();
    for (auto& s : shelf)
    {
        // A 0 dB shelf passes the signal unchanged, which agrees with the shelfGain of 1 set
        // below.
        s.lowShelf (rate, std::min (300.0, 0.49 * rate), 0.0, 0.8);
        s.reset();
    }
    shelfGain = 1.0f;
    shelfCountdown = 0;
    settling = false;
    settleCount = 0;
    freezeLeft = 0;
    lastSign = 1.0f;
    restLevels();
    cab.resetConvolutions();
}

void DualCab::restLevels() noexcept
{
    q1 = q2 = 0.0f;
    w1 = w2 = 0.0;
    m = 1.0f;
    // Current value and target are set together, otherwise the old match gain would linger through
    // the 50 ms ramp.
    matchFactor.setCurrentAndTargetValue (1.0f);
}

} // namespace vorn::dsp
