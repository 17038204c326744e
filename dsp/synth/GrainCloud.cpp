/*
 * Records its input into a long ring and plays overlapping, windowed grains from it at chosen
 * transpositions. step does the work of each sample: it filters and stores the input, moves the
 * read centre, starts a grain when the countdown runs out and sums the active ones. Positions are
 * absolute sample counts that are masked only on access, so old and new material can be compared
 * directly. A flag per block says whether the audio there may be used, and spawn skips a grain
 * when it finds no usable span. prepare must run first, as it sizes the ring, flags and window.
 */
#include "GrainCloud.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::dsp::voduru
{
namespace
{
}

float GrainCloud::unit() noexcept
{
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return (float) (rng >> 8) * (1.0f / 16777216.0f);
}

// Reads all 32 bits as a signed number, giving -1 to 1. It shares its state with unit, so the
// order of calls decides every later draw.
float GrainCloud::signedUnit() noexcept
{
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return (float) (std::int32_t) rng * (1.0f / 2147483648.0f);
}

void GrainCloud::prepare (double rate)
{
    sampleRate = rate;
    size_t n = 1;
    // Rounds 8 s up to a power of two, 524288 samples at 48 kHz, so a bit mask can wrap any
    // position, negative ones included.
    while (n < (size_t) (8.0 * rate))
        n <<= 1;
    buffer.assign (n, 0.0f);
    mask = (int) n - 1;
    blockClean.assign (n / kBlock, 0);
    // Two entries more than the curve has: at index 2048 the interpolation also reads 2049, and
    // both stay zero, where the window ends.
    window.assign (2050, 0.0f);
    for (int i = 0; i < 2048; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / 2048.0));
    lowCutDesigned = -1.0f;
    designLowCut (lowCutHz);
    // Limits the recording to 6 kHz, because a grain two octaves up reads four times as fast and
    // moves 6 kHz to 24 kHz, the top of the band at 48 kHz.
    const double aa = std::min (6000.0, 0.48 * rate);
    antiAlias[0].designK (aa, 1.0 / 0.54, rate);
    antiAlias[1].designK (aa, 1.0 / 1.31, rate);
    // An 8 ms time constant: a fading grain reaches the 0.0001 cut-off after about 74 ms.
    fadeCoef = (float) std::exp (-1.0 / (0.008 * rate));
    reset();
}

void GrainCloud::designLowCut (float hz) noexcept
{
    lowCutDesigned = hz;
    lowCut.designK (hz, std::sqrt (2.0), sampleRate);
}

void GrainCloud::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    std::fill (blockClean.begin(), blockClean.end(), (std::uint8_t) 0);
    readCentre = 0.0;
    countdown = 0.0f;
    for (auto& g : pool)
        g.active = false;
    lowCut.clear();
    antiAlias[0].clear();
    antiAlias[1].clear();
    writePos = segmentStart = 0;
    pitchClasses = 0;
    holdUntil = freezePos = 0;
    frozen = false;
    rootNote = -1;
    // The same seed on each reset makes the grain pattern repeatable.
    rng = 0x3C6EF372u;
}

// Sets the flag of every block from start to the write position, clipped to what the ring still
// holds. Blocks are marked whole, even when start falls inside one.
void GrainCloud::markBlocks (std::int64_t start, std::uint8_t value) noexcept
{
    if (blockClean.empty())
        return;
    const std::int64_t first = std::max ({ writePos - (std::int64_t) mask, start, (std::int64_t) 0 });
    const std::int64_t last = writePos;
    if (first > last)
        return;
    const std::int64_t blockMask = (std::int64_t) blockClean.size() - 1;
    for (std::int64_t b = first / kBlock; b <= last / kBlock; ++b)
        blockClean[(size_t) (b & blockMask)] = value;
}

bool GrainCloud::allowed (int t) const noexcept
{
    // Outside the note range only the untransposed grain remains. Without a root note the range is
    // not tested.
    if (rootNote >= 0 && ((float) (rootNote + t) < noteLow || (float) (rootNote + t) > noteHigh))
        return t == 0;
    if (t % 12 == 0)
        return true;
    // Our harmony rule: a grain a fifth (or an octave and a fifth) up fits when the pitch class
    // it lands on above the melody note is one of the adopted chord's pitch classes.
    if (pitchClasses == 0 || rootNote < 0)
        return false;
    // The second modulo keeps the class in 0 to 11 for negative sums. Root 60 with a fifth gives
    // 67, class 7, so bit 7 must be set.
    const int pc = ((rootNote + t) % 12 + 12) % 12;
    return (pitchClasses & (1 << pc)) != 0;
}

// One block with a flag other than 1 rejects the whole span, as a grain would play across it.
bool GrainCloud::spanClean (double lo, double hi) const noexcept
{
    const std::int64_t blockMask = (std::int64_t) blockClean.size() - 1;
    for (std::int64_t b = (std::int64_t) std::floor (lo) / kBlock; b <= (std::int64_t) std::floor (hi) / kBlock; ++b)
        if (blockClean[(size_t) (b & blockMask)] != 1)
            return false;
    return true;
}

void GrainCloud::spawn() noexcept
{
    Grain* g = nullptr;
    for (auto& candidate : pool)
        if (! candidate.active)
        {
            g = &candidate;
            break;
        }
    // A full pool drops the new grain rather than cutting off one that is playing.
    if (g == nullptr || buffer.empty())
        return;

    static constexpr int kIntervals[6] = { 0, 12, 24, -12, 7, 19 };
    float counted[6];
    float total = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        const int t = kIntervals[i];
        bool counts;
        if (i == 0)
            counts = true;
        else if (i <= 3)
            counts = weights[i] > 0.0f && (rootNote < 0 || (noteLow <= (float) (rootNote + t) && (float) (rootNote + t) <= noteHigh));
        else
            counts = weights[i] > 0.0f && allowed (t);
        counted[i] = counts ? std::max (weights[i], 0.0f) : 0.0f;
        total += counted[i];
    }
    int interval = 0;
    if (total > 0.0f)
    {
        // A weighted draw: with weights of 1 for unison and 1 for the octave and a draw of 0.7, r
        // starts at 1.4, falls to 0.4 and then to -0.6, which picks the octave. If rounding leaves
        // r above zero, the interval stays 0.
        float r = total * unit();
        for (int i = 0; i < 6; ++i)
        {
            if (counted[i] <= 0.0f)
                continue;
            r -= counted[i];
            if (r <= 0.0f)
            {
                interval = kIntervals[i];
                break;
            }
        }
    }
    double ratio = std::exp2 (interval / 12.0 + detuneCents * signedUnit() / 1200.0);
    const float uRev = unit();
    const float sLen = signedUnit();
    // Stays 4 samples behind the write position, because the interpolation also reads two samples
    // ahead.
    const double newest = (double) (writePos - 4), oldest = (double) segmentStart;
    const double span = newest - oldest;
    const double rate = sampleRate;
    const double minLen = std::max (minMs, 15.0f) * 0.001 * rate;
    double len = lengthMs * 0.001 * rate * (1.0 + lengthRand * sLen);
    len = len < minLen ? minLen : std::min (len, 2.0 * rate);
    bool reversed = reverseProb > uRev;
    // The span the grain needs behind the newest sample. A forward grain gains only ratio - 1
    // samples per step on the recording, so an octave up for 9600 samples needs 9600; a reversed
    // one travels back its whole length times ratio.
    const double need = reversed ? len * ratio : std::max (len * (ratio - 1.0), 0.0);
    if (need > span)
    {
        const double shorter = span * len / std::max (1.0, need);
        if (shorter >= minLen)
            len = shorter;
        else
        {
            // Too little material for this transposition: play it forward near the recorded pitch.
            ratio = std::exp2 (detuneCents * signedUnit() / 1200.0);
            // At a ratio of 1 or less a forward grain can never catch up with the recording, so it
            // needs no span at all.
            if (ratio > 1.0)
                ratio = 1.0 / ratio;
            reversed = false;
        }
    }
    double lo, hi;
    if (reversed)
    {
        lo = oldest + len * ratio;
        hi = newest;
    }
    else
    {
        lo = oldest;
        hi = newest - std::max (len * (ratio - 1.0), 0.0);
    }
    if (lo > hi)
        return;
    double start = 0.0;
    bool found = false;
    // Scatter only reaches back from the read centre. Each try draws a new position, and after
    // four without a clean span this grain is left out.
    for (int attempt = 0; attempt < 4 && ! found; ++attempt)
    {
        start = std::clamp (readCentre - scatterMs * 0.001 * rate * unit(), lo, hi);
        const double a = reversed ? start - len * ratio : start;
        const double b = reversed ? start : start + len * ratio;
        found = spanClean (a, b);
    }
    if (! found)
        return;
    // Equal-power panning: the squares of the two gains add up to 1, and the centre gives about
    // 0.707 on each side.
    const float p = std::clamp (0.5f + 0.5f * panSpread * signedUnit(), 0.0f, 1.0f);
    g->gainL = std::cos (p * (float) kPi * 0.5f);
    g->gainR = std::sin (p * (float) kPi * 0.5f);
    g->active = true;
    g->fading = false;
    g->fade = 1.0f;
    g->elapsed = 0;
    g->pos = start;
    g->rate = (float) (reversed ? -ratio : ratio);
    g->length = (int) len < 3 ? 2 : (int) len;
    g->invLen = 1.0f / (float) g->length;
}

void GrainCloud::step (float rec, float& gl, float& gr) noexcept
{
    // Filtering comes before storage, so it is paid for once rather than in every grain.
    rec = lowCut.step (rec).hp;
    rec = antiAlias[0].step (rec).lp;
    rec = antiAlias[1].step (rec).lp;
    buffer[(size_t) (writePos & mask)] = rec;
    // The flag is decided on the first sample of a block and overwrites the one left from the
    // ring's previous lap. Blocks that begin before holdUntil stay unusable.
    if ((writePos & (kBlock - 1)) == 0)
        blockClean[(size_t) ((writePos / kBlock) & ((std::int64_t) blockClean.size() - 1))] = writePos >= holdUntil ? 1 : 0;
    ++writePos;

    readCentre = std::min (readCentre + scanRate, (double) (writePos - 4));
    // Keeps the centre about one second clear of the oldest audio, which the recording is about to
    // overwrite. At 48 kHz it can trail by at most about 9.9 s.
    readCentre = std::max (readCentre, (double) (writePos - mask + (std::int64_t) sampleRate));

    countdown -= 1.0f;
    if (countdown <= 0.0f && spawnEnabled)
    {
        spawn();
        // A density of 10 gives 4800 samples between grains at 48 kHz, varied by intervalRand. The
        // floors hold the gap to about 5 s at the sparse end and at least 1 ms at the dense end.
        countdown = (float) std::max (sampleRate / std::max (density, 0.2f) * (1.0 + intervalRand * signedUnit()), 0.001 * sampleRate);
    }

    float accL = 0.0f, accR = 0.0f;
    for (auto& g : pool)
    {
        if (! g.active)
            continue;
        const float wp = (float) g.elapsed * g.invLen * 2048.0f;
        const int wi = std::min ((int) wp, 2048);
        float w = window[(size_t) wi] + (window[(size_t) wi + 1] - window[(size_t) wi]) * (wp - (float) wi);
        if (g.fading)
        {
            g.fade *= fadeCoef;
            w *= g.fade;
        }
        const double fl = std::floor (g.pos);
        const std::int64_t i = (std::int64_t) fl;
        const float f = (float) (g.pos - fl);
        const float ym1 = buffer[(size_t) ((i - 1) & mask)], y0 = buffer[(size_t) (i & mask)];
        const float y1 = buffer[(size_t) ((i + 1) & mask)], y2 = buffer[(size_t) ((i + 2) & mask)];
        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
        // A cubic through four neighbours that meets y0 at f = 0 and y1 at f = 1, so the grain
        // stays continuous from sample to sample.
        const float y = ((c3 * f + c2) * f + c1) * f + y0;
        accL += w * y * g.gainL;
        accR += w * y * g.gainR;
        g.pos += g.rate;
        ++g.elapsed;
        // An inactive slot is free for the next spawn.
        if (g.elapsed >= g.length || g.fade < 0.0001f)
            g.active = false;
    }
    gl = accL * norm;
    gr = accR * norm;
}

} // namespace vorn::dsp::voduru
