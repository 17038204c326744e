/*
 * Plays an amp as a ladder of captures spread along the gain knob, crossfading between neighbours
 * while the knob turns. The name parser maps file names and level table keys to a bank and slot,
 * resolveBank picks a bank whose ladder is fully loaded, and process takes that bank number.
 * prepare must run first, because process cuts blocks to the buffer size set there. A chunk passes
 * through input gain, the captures, the mix, tone and output trim, in that order. Weights, filter
 * states and gains carry over from chunk to chunk, while load flags, level trims and trim choices
 * are atomics.
 */
#include "RizuvirurAmp.h"

#include "VornArt.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

//==============================================================================
// Names

namespace
{
    // The bank is an index from 0 to 4 and follows the order of rizuvirurBankName. Several tokens
    // may lead to the same bank.
    struct NameToken
    {
        const char* token;
        int bank;
    };

    // First match wins, so the longer tokens come before their prefixes.
    constexpr NameToken kNameTokens[] = {
        { "highgain2", 4 }, { "highgain1", 3 }, { "highgain", 3 }, { "blast2", 4 }, { "blast1", 3 },
        { "blast", 3 },     { "hot2", 4 },      { "hot1", 3 },     { "clean2", 1 }, { "clean1", 0 },
        { "clean", 0 },     { "crunch2", 2 },   { "crunch1", 2 },  { "crunch", 2 }, { "lurvo", 4 },
        { "chunk", 4 },
    };

    // Turns the gain part of a name into a slot, or -1 when it is not recognised. Slot 1 is the
    // preset, so the gain steps take 0 and 2 to 5: "g050" loses its g, matches "050" and gives 3.
    // The text must already be lower case.
    int slotToken (juce::String t)
    {
        t = t.trim();
        if (t.startsWithChar ('g'))
            t = t.substring (1);
        t = t.trimCharactersAtEnd ("%");
        if (t == "preset" || t == "pre" || t == "sweet") return 1;
        if (t == "010" || t == "10") return 0;
        if (t == "025" || t == "25") return 2;
        if (t == "050" || t == "50") return 3;
        if (t == "075" || t == "75") return 4;
        if (t == "100") return 5;
        return -1;
    }

    /** The file name without its extension, as a path's last element (both separators count). */
    juce::String stemOf (const juce::String& nameOrPath)
    {
        // A missing separator gives -1, so the start becomes 0 and the whole text is kept.
        auto name = nameOrPath.substring (std::max (nameOrPath.lastIndexOfChar ('/'), nameOrPath.lastIndexOfChar ('\\')) + 1);
        const int dot = name.lastIndexOfChar ('.');
        return dot >= 0 ? name.substring (0, dot) : name;
    }
} // namespace

// Returns true only when both a bank and a slot were found. On false, bank may already hold a
// match whose gain part failed, so callers must test the result and not the bank. "Blast2 -
// G75%.nam" becomes "blast2_g75%", which gives bank 4 and slot 4.
bool parseRizuvirurModelName (const juce::String& nameOrPath, int& bank, int& slot)
{
    bank = slot = -1;

    auto n = stemOf (nameOrPath).toLowerCase().replaceCharacters ("- .", "___");
    // One pass of the replacement can leave double underscores behind in longer runs, so it
    // repeats until none remain.
    while (n.contains ("__"))
        n = n.replace ("__", "_");
    n = n.trimCharactersAtStart ("_").trimCharactersAtEnd ("_");
    if (n.isEmpty())
        return false;

    if (n.startsWith ("rizuvirur_"))
        n = n.substring (10);

    juce::String rest;
    bool found = false;
    for (const auto& row : kNameTokens)
    {
        const juce::String token (row.token);
        // The token must be the whole name or end at an underscore, so a longer word that merely
        // begins with a token does not match.
        if (n == token || n.startsWith (token + "_"))
        {
            bank = row.bank;
            // Skips the token and its underscore. The minimum covers a name that is only the
            // token, where the rest becomes empty.
            rest = n.substring (std::min (n.length(), token.length() + 1));
            found = true;
            break;
        }
    }
    if (! found)
        return false;

    // A bank name without a gain part stands for the preset capture.
    if (rest.isEmpty())
    {
        slot = 1;
        return true;
    }
    slot = slotToken (rest);
    // A second try looks at the first word alone, so trailing words are tolerated: "g50_take2"
    // fails as a whole, then "g50" gives slot 3.
    if (slot < 0)
        slot = slotToken (rest.upToFirstOccurrenceOf ("_", false, false));
    return slot >= 0;
}

juce::String rizuvirurBankName (int bank)
{
    static const char* const names[] = { "CLEAN 1", "CLEAN 2", "CRUNCH", "BLAST 1", "BLAST 2" };
    return bank >= 0 && bank < RizuvirurAmp::kBanks ? juce::String (names[bank]) : juce::String();
}

//==============================================================================
// Tables

const std::array<float, RizuvirurAmp::kBanks>& RizuvirurAmp::bankTrims()
{
    static const std::array<float, kBanks> trims { 0.0f, 0.0f, 0.0f, -3.4f, -3.7f };
    return trims;
}

// These trims replace the bank or curve trims when legacyTrims is set. An unknown bank gets 0 dB,
// which is unity gain.
float RizuvirurAmp::legacyBankTrimDb (int bank) noexcept
{
    static constexpr float trims[kBanks] = { 0.0f, 0.0f, 0.0f, -5.4f, 0.0f };
    return bank >= 0 && bank < kBanks ? trims[bank] : 0.0f;
}

float RizuvirurAmp::curveTrimDb (int bank, float gain) noexcept
{
    // Output trim by bank at knob 0..10, measured so a gain sweep keeps each bank's loudness even.
    static constexpr float curve[kBanks][11] = {
        { 4.47f, 1.77f, -0.16f, -0.18f, 0.36f, 0.35f, 0.36f, -0.76f, -0.80f, -2.09f, -2.18f },
        { 5.27f, 2.17f, -0.67f, -0.72f, -0.33f, -0.31f, -0.34f, -1.35f, -1.45f, -2.43f, -2.59f },
        { 3.24f, -0.42f, 2.51f, 2.52f, -0.53f, -0.56f, -0.55f, -0.58f, -0.55f, 0.08f, 0.13f },
        { -9.84f, -5.06f, -4.10f, -4.07f, -3.02f, -3.02f, -3.01f, -1.92f, -1.86f, -0.97f, -0.88f },
        { -10.25f, -5.57f, -4.68f, -4.65f, -3.57f, -3.57f, -3.56f, -2.49f, -2.44f, -1.69f, -1.59f },
    };
    if (bank < 0 || bank >= kBanks)
        return 0.0f;
    // Interpolates linearly between whole knob steps. Bank 0 at 1.5 lies halfway between 1.77 and
    // -0.16 and gives 0.805 dB. Holding k at 9 keeps k + 1 inside the row at knob 10, where the
    // fraction becomes 1 and the last entry is returned.
    const float g = dsp::AmpSettings::designKnob (gain);
    const int k = std::min ((int) g, 9);
    const auto& row = curve[bank];
    return row[k] + (g - (float) k) * (row[k + 1] - row[k]);
}

// Tells whether all five gain steps of a bank are built into the binary. The first call scans the
// resource list and later calls only test a bit, so the first one is the expensive one.
bool RizuvirurAmp::bankEmbedded (int bank)
{
    static const unsigned mask = []
    {
        unsigned words[kBanks] {};
        for (int i = 0; i < VornArt::namedResourceListSize; ++i)
        {
            const char* original = VornArt::getNamedResourceOriginalFilename (VornArt::namedResourceList[i]);
            if (original == nullptr)
                continue;
            const juce::String file (original);
            if (! file.startsWithIgnoreCase ("rizuvirur_") || ! file.endsWithIgnoreCase (".nam"))
                continue;
            int b = -1, s = -1;
            // Slot 0 takes bit 0 and slots 2 to 5 take bits 1 to 4, so a complete bank reads 1 + 2
            // + 4 + 8 + 16 = 31. The preset is left out because slot 1 would land on the bit of
            // slot 0 and hide a missing capture.
            if (parseRizuvirurModelName (file, b, s) && s != kPreSlot)
                words[b] |= 1u << (s == 0 ? 0 : s - 1);
        }
        unsigned m = 0;
        for (int b = 0; b < kBanks; ++b)
            if (words[b] == 31u)
                m |= 1u << b;
        return m;
    }();
    return bank >= 0 && bank < kBanks && (mask >> bank) & 1u;
}

//==============================================================================
// Set-up

RizuvirurAmp::RizuvirurAmp()
{
    for (int b = 0; b < kBanks; ++b)
        for (int s = 0; s < kSlotsPerBank; ++s)
        {
            // With no slot marked as loaded, resolveBank returns -1 until one bank has its whole
            // ladder.
            loaded[b][s].store (false);
            levelTrimDb[b][s].store (0.0f);
            // The ladder's captures never run above 2x oversampling: one twin is all they need.
            slots[b][s].maxTwins = 1;
            slots[b][s].hissLimit = true;
            slots[b][s].keepsPrototype = false; // twenty-five captures would push the built-in amps out
        }
}

namespace
{
    /** Bilinear Butterworth low-pass, K = tan(pi f / fs), Q = 1/sqrt(2). */
    void butterworthLowPass (dsp::Biquad& s, double fs, double f)
    {
        constexpr double q = 0.70710678;
        // The tangent grows without bound towards half the sample rate, so the cutoff is held at
        // 0.49 of the rate or below.
        const double k = std::tan (juce::MathConstants<double>::pi * std::clamp (f, 5.0, 0.49 * fs) / fs);
        const double norm = 1.0 / (1.0 + k / q + k * k);
        s.b0 = k * k * norm;
        s.b1 = 2.0 * s.b0;
        s.b2 = s.b0;
        s.a1 = 2.0 * (k * k - 1.0) * norm;
        s.a2 = (1.0 - k / q + k * k) * norm;
    }

    // Divides by a0 because the sections store no a0 and take it as 1. The division is done in
    // double before rounding to float.
    template <typename Section>
    void setNormalised (Section& s, double b0, double b1, double b2, double a0, double a1, double a2)
    {
        s.b0 = (float) (b0 / a0);
        s.b1 = (float) (b1 / a0);
        s.b2 = (float) (b2 / a0);
        s.a1 = (float) (a1 / a0);
        s.a2 = (float) (a2 / a0);
    }
} // namespace

// Sizes the buffers and recomputes everything that depends on the rate. It allocates and clears
// filter states, so it must not overlap with process.
void RizuvirurAmp::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    maxChunk = std::max (blockSize, 16);
    const auto size = (size_t) maxChunk;
    staged.assign (size, 0.0f);
    mix.assign (size, 0.0f);
    silence.assign (size, 0.0f);
    for (auto& out : positionOut)
        out.assign (size, 0.0f);

    for (auto& bank : slots)
        for (auto& slot : bank)
            slot.prepare (rate, blockSize);
    toneStack.prepare (rate);

    for (auto& split : bands)
    {
        // Both sections of a pair get the same cutoff. Run in series they make a fourth-order
        // low-pass that is 6 dB down at the crossover.
        for (int i = 0; i < 2; ++i)
        {
            butterworthLowPass (split.lp1200[i], rate, 1200.0);
            butterworthLowPass (split.lp300[i], rate, 300.0);
            butterworthLowPass (split.lp4000[i], rate, 4000.0);
        }
        split.reset();
    }
    std::fill (&bandPower[0][0], &bandPower[0][0] + kPositions * 4, 0.0);
    std::fill (&crossPower[0][0][0], &crossPower[0][0][0] + kPositions * kPositions * 4, 0.0);

    // The lowest CRUNCH capture is voiced brighter: cookbook high shelf 1800 Hz +18 dB (slope 1)
    // and peak 5500 Hz +10 dB, Q 0.7.
    {
        // The limit matters at low rates: it keeps w0 below pi, so the sine and with it alpha stay
        // positive.
        const double w0 = juce::MathConstants<double>::twoPi * std::min (1800.0, 0.49 * rate) / rate;
        // The divisor is 40 because a is the square root of the linear gain: 18 dB is a gain of
        // about 7.94 and a is about 2.82.
        const double a = std::pow (10.0, 18.0 / 40.0), cw = std::cos (w0);
        const double alpha = std::sin (w0) / 2.0 * std::sqrt (2.0);
        const double twoSqrtAAlpha = 2.0 * std::sqrt (a) * alpha;
        setNormalised (crunchShelf,
                       a * ((a + 1.0) + (a - 1.0) * cw + twoSqrtAAlpha),
                       -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
                       a * ((a + 1.0) + (a - 1.0) * cw - twoSqrtAAlpha),
                       (a + 1.0) - (a - 1.0) * cw + twoSqrtAAlpha,
                       2.0 * ((a - 1.0) - (a + 1.0) * cw),
                       (a + 1.0) - (a - 1.0) * cw - twoSqrtAAlpha);
    }
    {
        const double w0 = juce::MathConstants<double>::twoPi * std::min (5500.0, 0.49 * rate) / rate;
        const double a = std::pow (10.0, 10.0 / 40.0), cw = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * 0.7);
        setNormalised (crunchPeak, 1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a);
    }
    crunchShelf.reset();
    crunchPeak.reset();

    // A one-pole average with a time constant of 60 ms. At 48 kHz that is 2880 samples and a
    // factor of about 0.00035.
    statsAlpha = 1.0 - std::exp (-1.0 / (0.06 * rate));
    inputGain.reset ((int) std::floor (0.03 * rate));
    inputGain.setCurrentAndTargetValue (1.0f);
    // Makes the next chunk jump to its target weights and input gain instead of fading in from
    // stale values.
    resetPending = true;
}

//==============================================================================
// Loading state

bool RizuvirurAmp::bankComplete (int bank) const noexcept
{
    if (bank < 0 || bank >= kBanks)
        return false;
    // Only the slots on the ladder count, so a bank can be complete without its other slots.
    for (int step : kRizuvirurLadderStep)
        if (! loaded[bank][step].load())
            return false;
    return true;
}

int RizuvirurAmp::resolveBank (int channel, int voicing) const noexcept
{
    // Channels outside 0 to 2 are clamped. Channel 2 with voicing 1 asks for bank 4; if that
    // ladder has gaps, the first complete bank in the order below plays instead.
    const int c = std::clamp (channel, 0, 2);
    const int wanted = c == 0 ? (voicing > 0 ? 1 : 0) : c == 1 ? 2 : (voicing > 0 ? 4 : 3);
    if (bankComplete (wanted))
        return wanted;
    for (int b : { 3, 4, 2, 0, 1 })
        if (bankComplete (b))
            return b;
    // process returns at once for -1 and leaves the block as it was.
    return -1;
}

// Sets the level trims of one bank from a table keyed by gain step. Entries that are unreadable,
// not numeric or outside slotMask are skipped, and their slots keep the trim they had.
void RizuvirurAmp::applyLevelMeta (const juce::var& table, int bank, unsigned slotMask)
{
    if (bank < 0 || bank >= kBanks)
        return;
    auto* object = table.getDynamicObject();
    if (object == nullptr || table.isArray())
        return;

    for (const auto& property : object->getProperties())
    {
        int b = -1, s = -1;
        // The borrowed "blast1_" prefix lets the name parser read a bare key such as "g050"; the
        // bank it reports is ignored. The parse comes first in the condition, so the shift never
        // sees a slot of -1.
        if (! parseRizuvirurModelName ("blast1_" + property.name.toString(), b, s) || ((slotMask >> s) & 1u) == 0)
            continue;
        const auto& v = property.value;
        if (! (v.isInt() || v.isInt64() || v.isDouble()))
            continue;
        // The trim is the negative of the table's level: a capture at -3 dB is raised by 3 dB.
        // Clamping alone would let a NaN through, hence the finite test.
        const double db = (double) v;
        if (! std::isfinite (db))
            continue;
        // A table is written by people too: a stray value must not make a capture deafening.
        levelTrimDb[bank][s].store ((float) std::clamp (-db, -24.0, 24.0));
    }
}

void RizuvirurAmp::collectGarbage()
{
    for (auto& bank : slots)
        for (auto& slot : bank)
            slot.collectGarbage();
}

bool RizuvirurAmp::anyPending() const noexcept
{
    for (const auto& bank : slots)
        for (const auto& slot : bank)
            if (slot.swapPending.load() || slot.litePending.load())
                return true;
    return false;
}

// Visits the slots of all banks, while process only reaches slots of the bank being played. When
// swaps are not allowed, everything stays pending for a later call.
void RizuvirurAmp::applyPending (bool swapAllowed) noexcept
{
    if (! swapAllowed)
        return;
    for (auto& bank : slots)
        for (auto& slot : bank)
            if (slot.swapPending.load() || slot.litePending.load())
                slot.tryAdoptPending();
}

//==============================================================================
// Audio

int RizuvirurAmp::nearestLoaded (int bank, int position) const noexcept
{
    // p, p-1, p+1, p-2, p+2, ...: the lower neighbour is preferred at equal distance.
    for (int d = 0; d < kPositions; ++d)
        for (int p : { position - d, position + d })
        {
            if (p >= 0 && p < kPositions && loaded[bank][kRizuvirurLadderStep[p]].load())
                return p;
            // At distance 0 both candidates are the same position, so the second look is skipped.
            if (d == 0)
                break;
        }
    return -1;
}

void RizuvirurAmp::process (float* block, int numSamples, const dsp::AmpSettings& settings, int bank, bool swapAllowed) noexcept
{
    if (numSamples < 1 || block == nullptr || bank < 0 || bank >= kBanks || maxChunk <= 0)
        return;
    for (int done = 0; done < numSamples;)
    {
        // Buffers hold maxChunk samples, so a longer block is handled in pieces, and the knob and
        // weights advance once per piece.
        const int n = std::min (numSamples - done, (int) maxChunk);
        processChunk (block + done, n, settings, bank, swapAllowed);
        done += n;
    }
}

void RizuvirurAmp::processChunk (float* block, int n, const dsp::AmpSettings& settings, int bank, bool swapAllowed) noexcept
{
    const float knob = dsp::AmpSettings::designKnob (settings.gain);

    // 1. A new bank starts from its own targets, without gliding from the old one.
    if (bank != lastBank)
    {
        lastBank = bank;
        std::fill (std::begin (weights), std::end (weights), 0.0f);
        std::fill (std::begin (inBlend), std::end (inBlend), false);
        resetPending = true;
        crunchShelf.reset();
        crunchPeak.reset();
        lastKnob = knob;
        // Counts the knob as long at rest, so the new bank settles on one capture straight away
        // instead of opening with a blend.
        samplesSinceKnobMove = 1 << 30;
    }

    // 2. Where the knob sits on the ladder.
    const float v = knob / 10.0f;
    float attenuationDb = 0.0f;
    int single = -1, lo = -1, hi = -1;
    float t = 0.0f;
    if (v <= kRizuvirurLadderPos[0])
    {
        // Below the lowest capture the knob turns the input down, up to 12 dB.
        single = 0;
        // The drop is 0 dB at the lowest capture, 6 dB halfway below it and 12 dB at zero, so
        // there is no jump where the ladder begins.
        attenuationDb = -12.0f * (1.0f - v / kRizuvirurLadderPos[0]);
    }
    else if (v >= 1.0f)
    {
        single = kPositions - 1;
    }
    else
    {
        lo = 0;
        // Finds the last position at or below v. Stopping at kPositions - 2 keeps hi a valid
        // index.
        while (lo < kPositions - 2 && v >= kRizuvirurLadderPos[lo + 1])
            ++lo;
        hi = lo + 1;
        // Within 0.015 of a position, or 0.15 on the knob's ten-point scale, one capture is used
        // alone and no blend is needed.
        if (v - kRizuvirurLadderPos[lo] <= 0.015f)
            single = lo;
        else if (kRizuvirurLadderPos[hi] - v <= 0.015f)
            single = hi;
        else
            t = std::clamp ((v - kRizuvirurLadderPos[lo]) / (kRizuvirurLadderPos[hi] - kRizuvirurLadderPos[lo]), 0.0f, 1.0f);
    }

    // 3. Knob motion.
    if (std::abs (knob - lastKnob) > 0.0001f)
    {
        // lastKnob moves only when the threshold is passed, so a very slow drift adds up and is
        // still noticed as motion.
        lastKnob = knob;
        samplesSinceKnobMove = 0;
    }
    else
    {
        // The sum is made in 64 bits and capped, so a long rest cannot overflow the counter.
        samplesSinceKnobMove = (std::int32_t) std::min<std::int64_t> ((std::int64_t) samplesSinceKnobMove + n, 1 << 30);
    }

    // 4. Target weights: blend while the knob moves, settle on the nearer capture at rest.
    float target[kPositions] {};
    // Weights are added rather than set because both neighbours may fall back on the same loaded
    // capture. With t = 0.3 it then receives 0.7 + 0.3 = 1.
    auto addTarget = [&] (int position, float w)
    {
        const int p = nearestLoaded (bank, position);
        if (p >= 0)
            target[p] += w;
    };
    // The blend outlasts the last knob movement by 0.3 s, which is 14400 samples at 48 kHz.
    if (single < 0 && samplesSinceKnobMove < (std::int32_t) (0.3 * sampleRate))
    {
        addTarget (lo, 1.0f - t);
        addTarget (hi, t);
    }
    else if (single < 0)
    {
        addTarget (t < 0.5f ? lo : hi, 1.0f);
    }
    else
    {
        addTarget (single, 1.0f);
    }

    // 5. Input gain.
    inputGain.setTargetValue (std::pow (10.0f, attenuationDb / 20.0f));
    if (resetPending)
    {
        // The weights and the input gain snap together, so a new start has no fade in either.
        inputGain.setCurrentAndTargetValue (inputGain.getTargetValue());
        std::copy (std::begin (target), std::end (target), std::begin (weights));
        resetPending = false;
    }
    float* in = staged.data();
    for (int i = 0; i < n; ++i)
        in[i] = block[i] * inputGain.getNextValue();

    // 6. Weights glide, full scale in 30 ms.
    float oldW[kPositions], newW[kPositions];
    // A chunk of 480 samples at 48 kHz allows a change of one third, so a full change takes three
    // chunks.
    const float step = (float) ((double) n / (0.03 * sampleRate));
    for (int p = 0; p < kPositions; ++p)
    {
        oldW[p] = weights[p];
        newW[p] = oldW[p] + std::clamp (target[p] - oldW[p], -step, step);
        weights[p] = newW[p];
    }

    // 7. Run every position that is heard in this chunk.
    int players[kPositions];
    float gains[kPositions];
    int count = 0, warmCandidate = -1;
    for (int p = 0; p < kPositions; ++p)
    {
        const int s = kRizuvirurLadderStep[p];
        if (! loaded[bank][s].load())
            continue;
        // Testing the old weight as well keeps a capture running through the chunk in which it
        // fades to zero. The glide lands exactly on zero, so it stops after that.
        if (oldW[p] > 0.0f || newW[p] > 0.0f)
        {
            float* out = positionOut[(size_t) p].data();
            std::copy (in, in + n, out);
            auto& slot = slots[bank][s];
            // Must be set before the slot runs. It is the target attenuation, not the momentary
            // value of the gliding input gain.
            slot.driveDb = attenuationDb;
            slot.process (out, n, swapAllowed);
            float g = std::pow (10.0f, levelTrimDb[bank][s].load() / 20.0f);
            if (bank == 2 && p == 0)
            {
                for (int i = 0; i < n; ++i)
                    out[i] = crunchPeak.process (crunchShelf.process (out[i]));
                g *= 2.5118864f; // +8 dB: the voicing filters' loudness given back
            }
            // The full warm time is restored in every chunk where the capture is heard, so the
            // countdown starts only once it falls silent.
            keepWarm[p] = kWarmSamples;
            players[count] = p;
            gains[count] = g;
            ++count;
        }
        else if (keepWarm[p] > 0 && warmCandidate < 0)
        {
            // Only the lowest waiting position is taken, which limits the extra cost to one
            // capture per chunk.
            warmCandidate = p;
        }
    }

    // 8. Mix.
    float* m = mix.data();
    if (count == 0)
    {
        std::fill (m, m + n, 0.0f);
    }
    else if (count == 1)
    {
        const int p = players[0];
        const float* y = positionOut[(size_t) p].data();
        // The ramp uses i + 1, so the last sample reaches the new weight exactly and the next
        // chunk continues from there.
        const float g = gains[0], w0 = oldW[p], dw = (newW[p] - oldW[p]) / (float) n;
        for (int i = 0; i < n; ++i)
            m[i] = g * y[i] * (w0 + (float) (i + 1) * dw);
    }
    else
    {
        blend (players, count, gains, oldW, newW, n);
    }
    // The marks last while two or more captures are heard, so the band statistics carry on across
    // chunks. Clearing them here makes the next blend start with fresh statistics.
    if (count < 2)
        std::fill (std::begin (inBlend), std::end (inBlend), false);
    else
        for (int k = 0; k < count; ++k)
            inBlend[players[k]] = true;

    // 9. A capture that just stopped keeps running on silence so it comes back settled.
    if (warmCandidate >= 0)
    {
        float* quiet = silence.data();
        // The slot writes its output over this buffer, so it has to be zeroed before each use.
        std::fill (quiet, quiet + n, 0.0f);
        auto& slot = slots[bank][kRizuvirurLadderStep[warmCandidate]];
        slot.driveDb = attenuationDb;
        slot.process (quiet, n, swapAllowed);
        keepWarm[warmCandidate] -= n;
    }

    // 10. Tone.
    std::copy (m, m + n, block);
    toneStack.setPresenceHz (5000.0);
    toneStack.process (block, n, settings);

    // 11. Output trim.
    applyOutputTrim (block, n, bank, knob);
}

// Sums the weighted captures and adds a correction per band based on running power averages. The
// players must be in ascending order, as processChunk gathers them, because crossPower is filled
// and read only with the lower position first.
void RizuvirurAmp::blend (const int* players, int count, const float* gains, const float* oldW, const float* newW, int n) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const int p = players[k];
        if (inBlend[p])
            continue;
        // A capture entering the blend starts its statistics afresh.
        bands[p].reset();
        std::fill (std::begin (bandPower[p]), std::end (bandPower[p]), 0.0);
        for (int q = 0; q < kPositions; ++q)
        {
            std::fill (std::begin (crossPower[std::min (p, q)][std::max (p, q)]),
                       std::end (crossPower[std::min (p, q)][std::max (p, q)]), 0.0);
        }
    }

    const double alpha = statsAlpha;
    double dw[kPositions], b[kPositions][4];
    const float* y[kPositions];
    for (int k = 0; k < count; ++k)
    {
        const int p = players[k];
        dw[k] = ((double) newW[p] - (double) oldW[p]) / n;
        y[k] = positionOut[(size_t) p].data();
    }

    float* m = mix.data();
    for (int i = 0; i < n; ++i)
    {
        double plain = 0.0;
        int audible = 0;
        double wi[kPositions];
        for (int k = 0; k < count; ++k)
        {
            const int p = players[k];
            wi[k] = (double) oldW[p] + (double) (i + 1) * dw[k];
            const double x = (double) gains[k] * (double) y[k][i];
            plain += wi[k] * x;
            // Captures below this weight still feed the statistics, so their averages are under
            // way before the correction starts to use them.
            if (wi[k] > 0.0001)
                ++audible;

            // Four bands: below 300 Hz, 300-1200 Hz, 1200-4000 Hz and above.
            auto& split = bands[p];
            // Each upper band is what the low-pass leaves over, so the four bands add up to x
            // again. That is why a correction of zero leaves the plain crossfade untouched.
            const double low = split.lp1200[1].process (split.lp1200[0].process (x));
            const double b1 = split.lp300[1].process (split.lp300[0].process (low));
            const double high = x - low;
            const double b3 = split.lp4000[1].process (split.lp4000[0].process (high));
            b[k][0] = b1;
            b[k][1] = low - b1;
            b[k][2] = b3;
            b[k][3] = high - b3;

            auto* power = bandPower[p];
            for (int j = 0; j < 4; ++j)
                power[j] += alpha * (b[k][j] * b[k][j] - power[j]);
        }
        for (int k = 0; k < count; ++k)
            for (int l = k + 1; l < count; ++l)
            {
                auto* cross = crossPower[players[k]][players[l]];
                // The average is positive when two captures agree in a band, negative when they
                // oppose each other, and near zero when they are unrelated.
                for (int j = 0; j < 4; ++j)
                    cross[j] += alpha * (b[k][j] * b[l][j] - cross[j]);
            }

        // Each band of the crossfade is brought to the weighted mean power of the captures, so two
        // captures out of phase do not cancel and two in phase do not swell (within +-6 dB).
        double correction = 0.0;
        if (audible > 1)
        {
            for (int j = 0; j < 4; ++j)
            {
                double mixed = 0.0, energy = 0.0, mean = 0.0;
                for (int k = 0; k < count; ++k)
                {
                    const double pk = bandPower[players[k]][j];
                    mixed += wi[k] * b[k][j];
                    // energy is the power the mix should have, and mean is the power wanted. Two
                    // unrelated captures of power 1 at weight 0.5 give 0.25 + 0.25 = 0.5 against
                    // 1, so r is 2 and the band is raised by about 3 dB. Two identical ones give 1
                    // against 1 and stay as they are.
                    energy += wi[k] * wi[k] * pk;
                    mean += wi[k] * pk;
                    for (int l = k + 1; l < count; ++l)
                        energy += 2.0 * wi[k] * wi[l] * crossPower[players[k]][players[l]][j];
                }
                // Skips silent bands and near-total cancellation, where the division would blow
                // up. Such a band keeps its plain sum.
                if (energy > 1e-24 && mean > 0.0)
                {
                    const double r = mean / energy;
                    const double q = r < 0.25 ? 0.5 : std::sqrt (std::min (r, 4.0));
                    // plain already contains the band once, so only the difference to q times the
                    // band is added.
                    correction += (q - 1.0) * mixed;
                }
            }
        }
        m[i] = (float) (plain + correction);
    }
}

namespace
{
    void scale (float* block, int n, float gain) noexcept
    {
        for (int i = 0; i < n; ++i)
            block[i] *= gain;
    }
} // namespace

// The legacy trims take precedence, then the fixed bank trims, and the knob curve applies only
// when neither is chosen.
void RizuvirurAmp::applyOutputTrim (float* block, int n, int bank, float knob) noexcept
{
    if (legacyTrims.load (std::memory_order_relaxed))
    {
        scale (block, n, std::pow (10.0f, legacyBankTrimDb (bank) / 20.0f));
        // Forgets the curve's last gain, so a return to the curve starts at its target instead of
        // gliding from an outdated value.
        lastTrimBank = -1;
        return;
    }
    if (! trimCurve.load (std::memory_order_relaxed))
    {
        scale (block, n, std::pow (10.0f, bankTrims()[(size_t) bank] / 20.0f));
        lastTrimBank = -1;
        return;
    }

    const float target = std::pow (10.0f, curveTrimDb (bank, knob) / 20.0f);
    // The ramp continues from the previous chunk only within the same bank. After a bank change
    // the new trim applies at once, since the old gain belonged to other captures.
    const float start = bank == lastTrimBank && lastTrimGain > 0.0f ? lastTrimGain : target;
    if (start != target)
    {
        const float d = (target - start) / (float) n;
        for (int i = 0; i < n; ++i)
            block[i] *= start + (float) (i + 1) * d;
    }
    else
    {
        scale (block, n, target);
    }
    lastTrimGain = target;
    lastTrimBank = bank;
}

} // namespace vorn
