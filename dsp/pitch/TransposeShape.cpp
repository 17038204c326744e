/*
 * Turns the level, attack and bass balance of the input into two smoothed dB reductions per
 * sample, and later applies them as gains to two high-passed bands. analyse() stores gains
 * lookAhead slots past writeIndex and advances the index; apply() reads the n slots ending at it.
 * So each chunk needs analyse() first, then apply() with the same n. At rest both return early,
 * and the index stands still until a nonzero target arrives.
 */
#include "TransposeShape.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{

/** Cookbook (bilinear) designs: these corners stay bilinear at every rate, so the split keeps
    its exact complementary shape around 2 kHz. */
void cookbook (Biquad& s, double sr, double f, double q, bool high) noexcept
{
    const double w0 = 2.0 * kPi * f / sr, cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    s.b0 = (high ? (1.0 + cw) : (1.0 - cw)) / 2.0 / a0;
    s.b1 = (high ? -(1.0 + cw) : (1.0 - cw)) / a0;
    s.b2 = s.b0;
    s.a1 = -2.0 * cw / a0;
    s.a2 = (1.0 - alpha) / a0;
}

int shapePowerOfTwo (int n) noexcept
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace

// Squaring keeps small shifts subtle: -1 gives about 0.007, -6 gives 0.25 and -12 gives 1.
double TransposeShape::amountFor (int semitones) noexcept
{
    if (semitones >= 0)
        return 0.0;
    const double x = -semitones / 12.0;
    return x * x;
}

void TransposeShape::prepare (double sr, int block, int lead)
{
    sampleRate = sr;
    lookAhead = std::max (0, lead);
    // A chunk touches n + lookAhead different slots, so block must be the largest n used. For
    // example, block 512 and lead 288 need 808, rounded up to 1024; the power of two lets a mask
    // do the wrapping.
    ringLength = shapePowerOfTwo (std::max (1, block) + lookAhead + 8);
    ringMask = ringLength - 1;
    midGainRing.assign ((size_t) ringLength, 1.0f);
    highGainRing.assign ((size_t) ringLength, 1.0f);
    writeIndex = 0;

    // One-pole coefficient that covers about 63 % of a step in the given time; 10 ms at 48 kHz
    // gives about 0.9979.
    auto coef = [sr] (double ms) { return std::exp (-1.0 / (0.001 * ms * sr)); };
    cLevel = coef (settings.levelMs);
    cHold = coef (settings.holdMs);
    cRise = coef (settings.riseMs);
    cFall = coef (settings.fallMs);
    cFast = coef (settings.onsetFastMs);
    cSlow = coef (settings.onsetSlowMs);
    cBalance = coef (settings.balanceMs);
    cAmount = std::exp (-1.0 / (0.05 * sr));

    for (auto& s : lowBand)
        cookbook (s, sr, settings.lowBandHz, 0.7071, false);
    for (auto& s : midSplit)
        cookbook (s, sr, settings.midHz, 0.7071, true);
    for (auto& s : highSplit)
        cookbook (s, sr, settings.highHz, 0.7071, true);
    clear();
}

// writeIndex keeps its value, which does no harm because every ring entry is 1 again.
void TransposeShape::clear() noexcept
{
    levelPow = fastPow = slowPow = 0.0;
    lowPow = allPow = 0.0;
    midDb = highDb = 0.0;
    heldLevel = 1e-9;
    sustain = true;
    for (auto* bank : { &lowBand, &midSplit, &highSplit })
        for (auto& s : *bank)
            s.reset();
    std::fill (midGainRing.begin(), midGainRing.end(), 1.0f);
    std::fill (highGainRing.begin(), highGainRing.end(), 1.0f);
    amount = 0.0;
    active = false;
}

void TransposeShape::analyse (const float* x, int n, double target) noexcept
{
    if (target == 0.0 && amount == 0.0)
    {
        if (active)
            clear();
        return;
    }
    if (ringLength == 0)
        return;
    active = true;
    amountTarget = target;
    const double spread = settings.balanceHighDb - settings.balanceLowDb;

    for (int i = 0; i < n; ++i)
    {
        const double v = x[i], v2 = v * v;
        levelPow += (1.0 - cLevel) * (v2 - levelPow);
        fastPow += (1.0 - cFast) * (v2 - fastPow);
        slowPow += (1.0 - cSlow) * (v2 - slowPow);
        const double level = std::sqrt (levelPow), fast = std::sqrt (fastPow), slow = std::sqrt (slowPow);

        // An attack resets the held level, so the note starts bright and darkens as it decays.
        bool onset = false;
        // The two thresholds form a hysteresis: after an attack, the detector rearms only once the
        // fast level is below 1.1 times the slow one, so one attack resets the held level once.
        if (sustain && fast > 0.001 && fast > settings.onsetRatio * slow)
        {
            sustain = false;
            heldLevel = level;
            onset = true;
        }
        else if (! sustain && fast < 1.1 * slow)
            sustain = true;
        // The held level follows rises at once and falls with the slow cHold.
        if (! onset)
            heldLevel = level > heldLevel ? level : heldLevel + (1.0 - cHold) * (level - heldLevel);

        // Only a guitar with real low strings playing gets the treatment: a high lead line
        // shifted down keeps its sparkle.
        const double low = lowBand[1].process (lowBand[0].process (v));
        lowPow += (1.0 - cBalance) * (low * low - lowPow);
        allPow += (1.0 - cBalance) * (v2 - allPow);
        const double share = 10.0 * std::log10 ((lowPow + 1e-14) / (allPow + 1e-14));
        // With the default range, a bass share of -16 dB or less gives 0, -13 dB gives 0.5, and
        // -10 dB or more gives 1.
        const double weight = std::clamp ((share - settings.balanceLowDb) / spread, 0.0, 1.0);
        const double depth = std::min (0.0, 20.0 * std::log10 ((level + 1e-9) / (heldLevel + 1e-9)));

        amount += (1.0 - cAmount) * (target - amount);
        // The smoother only creeps toward its target, and the rest checks compare amount with
        // exactly 0, so the last step is snapped.
        if (std::abs (amount - target) < 1e-6)
            amount = target;

        // At amount and weight 1, a note 10 dB below its held level asks for -8 dB, limited to -6,
        // in the mids and -4 dB in the highs.
        const double midTarget = std::max (-settings.floorDb, settings.midScale * amount * weight * depth);
        const double highTarget = std::max (-settings.floorDb, settings.highScale * amount * weight * depth);
        // Recovery uses the faster cRise, so brightness returns quickly on a new attack.
        midDb += (1.0 - (midDb < midTarget ? cRise : cFall)) * (midTarget - midDb);
        highDb += (1.0 - (highDb < highTarget ? cRise : cFall)) * (highTarget - highDb);

        const int k = (writeIndex + lookAhead) & ringMask;
        midGainRing[(size_t) k] = (float) std::pow (10.0, midDb / 20.0);
        highGainRing[(size_t) k] = (float) std::pow (10.0, highDb / 20.0);
        writeIndex = (writeIndex + 1) & ringMask;
    }
}

void TransposeShape::apply (float* left, float* right, int n) noexcept
{
    if (! active)
        return;
    float* channels[2] { left, right };
    for (int c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        if (x == nullptr)
            continue;
        for (int i = 0; i < n; ++i)
        {
            // A negative index wraps correctly through the mask.
            const int k = (writeIndex - n + i) & ringMask;
            const double g1 = midGainRing[(size_t) k], g2 = highGainRing[(size_t) k];
            const double v = x[i];
            const double u = v + (g1 - 1.0) * midSplit[c].process (v);
            // The mid stage has already scaled the top band by g1, so this one applies only the
            // remaining ratio: with -6 and -4 dB queued, it raises the highs by 2 dB.
            x[i] = (float) (u + (g2 / g1 - 1.0) * highSplit[c].process (u));
        }
    }
    // Kept outside the channel loop because both channels read the same entries.
    for (int i = 0; i < n; ++i)
    {
        const int k = (writeIndex - n + i) & ringMask;
        midGainRing[(size_t) k] = highGainRing[(size_t) k] = 1.0f;
    }
    if (amountTarget == 0.0 && amount == 0.0 && midDb > -0.0001 && highDb > -0.0001)
        clear();
}

} // namespace vorn::dsp
