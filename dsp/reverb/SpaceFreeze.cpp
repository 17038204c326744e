/*
 * Captures the stereo wet signal when freeze is switched on and adds it back as a sustained,
 * slowly moving tone. `processSample` collects input and calls `analyse` once per hop, which
 * stores bin powers and, once a freeze is asked for, phase advances. After a countdown `snapshot`
 * turns these into magnitudes and phases grouped around spectral peaks, and `synthHop` keeps
 * rebuilding overlapping frames from them until the release has died away. `prepare` has to come
 * first. Analysis and synthesis share `work`, so neither may start before the other is done with
 * it.
 */
#include "SpaceFreeze.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace vorn::dsp
{

namespace
{
constexpr int kOutSize = 2 * SpaceFreeze::kSize;
}

void SpaceFreeze::Chan::alloc()
{
    input.assign (kSize, 0.0f);
    for (auto* v : { &lastPhase, &measuredAdvance, &magnitude, &advance, &phase, &drift, &lfoPhase,
                     &lfoRate, &phaseOffset })
        v->assign (kBins, 0.0f);
    output.assign (kOutSize, 0.0f);
    peakOf.assign (kBins, 0);
    history.assign (kHistory, std::vector<float> (kBins, 0.0f));
    peaks.assign (kMaxPeaks, 0);
    peakCount = 0;
}

// Keeps the top 24 bits and scales them by 2^-24, giving 0 up to just below 1. The low bits of
// such a generator repeat quickly and are dropped.
float SpaceFreeze::Chan::draw() noexcept
{
    rng = 1664525u * rng + 1013904223u;
    return (float) (rng >> 8) * (1.0f / 16777216.0f);
}

void SpaceFreeze::Chan::snapshot() noexcept
{
    const int h = historyPos;
    for (int k = 0; k < kBins; ++k)
    {
        // The loudest pair of consecutive frames among the nine newest: a snapshot taken just
        // after a pick's attack decayed still holds the sound's full body.
        float best = 0.0f;
        for (int j = 4; j <= 11; ++j)
        {
            const float a = history[(size_t) ((h + j) % kHistory)][(size_t) k];
            const float b = history[(size_t) ((h + j - 1) % kHistory)][(size_t) k];
            best = std::max (best, 0.5f * (a + b));
        }
        // The history holds powers, hence the root: neighbouring powers of 16 and 2 average 9,
        // which gives 0.92 * 3 = 2.76.
        magnitude[(size_t) k] = 0.92f * std::sqrt (best);
        advance[(size_t) k] = measuredAdvance[(size_t) k];
        phase[(size_t) k] = lastPhase[(size_t) k];
        drift[(size_t) k] = 0.0f;
        const float u1 = draw();
        const float u2 = draw();
        lfoPhase[(size_t) k] = kTwoPiF * u1;
        // A rate between 0.04 and 0.26 Hz, in radians per hop because `synthHop` adds it once per
        // frame.
        lfoRate[(size_t) k] = (0.04f + 0.22f * u2) * kTwoPiF * (float) kHop / sampleRate;
    }

    peakCount = 0;
    // The strict test on the left and the loose one on the right give a flat top a single peak: in
    // 1, 3, 3, 2 the first 3 alone counts. When `kMaxPeaks` runs out, the bins above follow the
    // last peak found.
    for (int k = 1; k < kBins - 1 && peakCount < kMaxPeaks; ++k)
        if (magnitude[(size_t) k] > magnitude[(size_t) k - 1] && magnitude[(size_t) k] >= magnitude[(size_t) k + 1])
            peaks[(size_t) peakCount++] = k;
    if (peakCount == 0)
        peaks[(size_t) peakCount++] = 0;

    // Each bin follows the peak of its region; a region ends at the first deepest bin between
    // two peaks.
    int pi = 0;
    // -1 means the trough between peaks pi and pi + 1 is still to be searched. With peaks at bins
    // 10 and 14 and magnitudes 5, 2, 1, 1, 4 from bin 10 on, it is bin 12: bins up to 12 follow
    // peak 10, and 13 follows peak 14.
    int trough = -1;
    for (int k = 0; k < kBins; ++k)
    {
        while (pi < peakCount - 1)
        {
            if (trough < 0)
            {
                const int p = peaks[(size_t) pi], q = peaks[(size_t) pi + 1];
                trough = p;
                for (int b = p + 1; b <= q; ++b)
                    if (magnitude[(size_t) b] < magnitude[(size_t) trough])
                        trough = b;
            }
            if (k <= trough)
                break;
            ++pi;
            trough = -1;
        }
        peakOf[(size_t) k] = peaks[(size_t) pi];
    }
    // A bin's phase distance from its peak is fixed here; `synthHop` then advances the peaks
    // alone, and the bins around them keep their phase relation.
    for (int k = 0; k < kBins; ++k)
        phaseOffset[(size_t) k] = phase[(size_t) k] - phase[(size_t) peakOf[(size_t) k]];
}

void SpaceFreeze::prepare (double sr)
{
    sampleRate = (float) sr;
    window.resize (kSize);
    // Divided by kSize and not kSize - 1: this is the periodic Hann window, whose evenly spaced
    // copies can add up to a constant.
    for (int i = 0; i < kSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (kTwoPiF * (float) i / (float) kSize);
    twiddles.resize (kSize / 2);
    for (int k = 0; k < kSize / 2; ++k)
    {
        const double a = -2.0 * 3.14159265358979323846 * k / kSize;
        twiddles[(size_t) k] = { (float) std::cos (a), (float) std::sin (a) };
    }
    // Each pass's twiddles in a row: pass s (s = 4 .. kSize) uses e^(-2 pi i j / s), j < s / 2.
    passTwiddles.clear();
    passTwiddles.reserve ((size_t) (2 * kSize));
    for (int s = 4; s <= kSize; s <<= 1)
        for (int j = 0; j < s / 2; ++j)
        {
            const auto w = twiddles[(size_t) (j * (kSize / s))];
            passTwiddles.push_back (w.real());
            passTwiddles.push_back (w.imag());
        }
    work.assign (kSize, {});
    bitReverse.resize (kSize);
    for (int i = 0; i < kSize; ++i)
    {
        int r = 0;
        // Mirrors 12 bits, which fits a kSize of 4096 and has to change with it. Index 6, bits 1
        // and 2, goes to bits 10 and 9, which is 1536.
        for (int b = 0; b < 12; ++b)
            if (i & (1 << b))
                r |= 1 << (11 - b);
        bitReverse[(size_t) i] = r;
    }
    for (int c = 0; c < 2; ++c)
    {
        chan[c].alloc();
        chan[c].sampleRate = sampleRate;
        chan[c].historyPos = chan[c].readPos = chan[c].writePos = 0;
    }
    // Different seeds give the two channels their own drift and swell; fixed ones make the random
    // sequence repeat after each `prepare`.
    chan[0].rng = 0x9E3779B9u;
    chan[1].rng = 0x3C6EF372u;
    inputPos = hopCount = synthCount = 0;
    playing = latched = false;
    level = target = 0.0f;
    countdown = -1;
}

void SpaceFreeze::bitReverseWork() noexcept
{
    for (int i = 0; i < kSize; ++i)
    {
        const int r = bitReverse[(size_t) i];
        if (r > i)
            std::swap (work[(size_t) i], work[(size_t) r]);
    }
}

namespace
{
/** One radix-2 butterfly on interleaved pairs: a + w b into a, a - w b into b. */
inline void butterfly (float* a, float* b, float wr, float wi) noexcept
{
    const float tr = wr * b[0] - wi * b[1];
    const float ti = wr * b[1] + wi * b[0];
    b[0] = a[0] - tr;
    b[1] = a[1] - ti;
    a[0] += tr;
    a[1] += ti;
}
} // namespace

// Expects `work` in bit-reversed order and leaves the result in natural order. Neither direction
// is scaled; `synthHop` divides by kSize itself.
void SpaceFreeze::fft (bool inverse) noexcept
{
    // Plain float arithmetic on the interleaved pairs: std::complex's product checks for
    // infinities on every call, which doubles the cost of the transform. Every pass after the
    // first takes two neighbouring butterflies in one SSE2 register with the pass's twiddles in a
    // row; multiplies and adds come in the scalar order (no fused multiply-add), so the result
    // is the same to the bit as one butterfly at a time.
    float* data = reinterpret_cast<float*> (work.data());
    {
        // First pass: the twiddle is 1 (kept as a product, so infinities behave as in the rest).
        const float wr = twiddles[0].real();
        const float wi = (inverse ? -1.0f : 1.0f) * twiddles[0].imag();
        for (int start = 0; start < kSize; start += 2)
        {
            float* a = data + 2 * start;
            butterfly (a, a + 2, wr, wi);
        }
    }
    const float* rows = passTwiddles.data();
#if defined(__SSE2__)
    // Flips the sign of the imaginary parts (forward) or of the real parts (inverse) of wi.
    const __m128 flip = inverse ? _mm_castsi128_ps (_mm_set_epi32 (INT32_MIN, 0, INT32_MIN, 0))
                                : _mm_castsi128_ps (_mm_set_epi32 (0, INT32_MIN, 0, INT32_MIN));
#endif
    for (int s = 4; s <= kSize; s <<= 1)
    {
        const int half = s / 2;
        for (int start = 0; start < kSize; start += s)
        {
            float* a = data + 2 * start;
            float* b = a + 2 * half;
            for (int j = 0; j < half; j += 2)
            {
#if defined(__SSE2__)
                const __m128 w = _mm_loadu_ps (rows + 2 * j);
                const __m128 wr = _mm_shuffle_ps (w, w, _MM_SHUFFLE (2, 2, 0, 0));
                const __m128 wi = _mm_xor_ps (_mm_shuffle_ps (w, w, _MM_SHUFFLE (3, 3, 1, 1)), flip);
                const __m128 bv = _mm_loadu_ps (b + 2 * j);
                const __m128 bs = _mm_shuffle_ps (bv, bv, _MM_SHUFFLE (2, 3, 0, 1));
                // The product of twiddle and b for two butterflies. Forward, wi is negated in
                // lanes 0 and 2, the real parts, giving wr * br - wi * bi and wr * bi + wi * br;
                // the inverse negates lanes 1 and 3 instead, which multiplies by the conjugate
                // twiddle.
                const __m128 t = _mm_add_ps (_mm_mul_ps (wr, bv), _mm_mul_ps (wi, bs));
                const __m128 av = _mm_loadu_ps (a + 2 * j);
                _mm_storeu_ps (b + 2 * j, _mm_sub_ps (av, t));
                _mm_storeu_ps (a + 2 * j, _mm_add_ps (av, t));
#else
                for (int q = j; q < j + 2; ++q)
                {
                    butterfly (a + 2 * q, b + 2 * q, rows[2 * q], (inverse ? -1.0f : 1.0f) * rows[2 * q + 1]);
                }
#endif
            }
        }
        rows += 2 * half;
    }
}

void SpaceFreeze::analyse() noexcept
{
    const auto& inL = chan[0].input;
    const auto& inR = chan[1].input;
    // Written straight to the bit-reversed places the transform's passes start from.
    for (int i = 0; i < kSize; ++i)
    {
        // `inputPos` has already moved past the newest sample to the oldest, so the frame is read
        // in time order. The mask needs kSize to be a power of two.
        const int idx = (inputPos + i) & (kSize - 1);
        work[(size_t) bitReverse[(size_t) i]] = { window[(size_t) i] * inL[(size_t) idx], window[(size_t) i] * inR[(size_t) idx] };
    }
    fft (false);

    int slot[2];
    for (int c = 0; c < 2; ++c)
    {
        slot[c] = chan[c].historyPos;
        chan[c].historyPos = (chan[c].historyPos + 1) % kHistory;
    }

    // Phases cost an arc tangent per bin and channel, so they are taken only in the hops counted
    // down to a snapshot.
    const bool phases = countdown > 0;
    const float expectedStep = kTwoPiF * (float) kHop / (float) kSize;
    for (int k = 0; k < kBins; ++k)
    {
        // Both channels came through one complex transform; its Hermitian parts separate them.
        const auto zk = work[(size_t) k];
        const auto zm = std::conj (work[(size_t) ((kSize - k) & (kSize - 1))]);
        const std::complex<float> xl = 0.5f * (zk + zm);
        const std::complex<float> diff = zk - zm;
        const std::complex<float> xr { 0.5f * diff.imag(), -0.5f * diff.real() };  // diff / 2i
        const std::complex<float> x[2] = { xl, xr };
        for (int c = 0; c < 2; ++c)
        {
            const float re = x[c].real(), im = x[c].imag();
            chan[c].history[(size_t) slot[c]][(size_t) k] =
                (std::isinf (re) || std::isinf (im)) ? INFINITY : re * re + im * im;
            if (phases)
            {
                const float phi = std::atan2 (im, re);
                const float e = (float) k * expectedStep;
                const float d = phi - chan[c].lastPhase[(size_t) k] - e;
                // Takes whole turns out of the deviation, leaving the advance within half a turn
                // of the expected one: a d of 6.0 rounds to one turn and becomes about -0.28.
                const float n = std::round (d / kTwoPiF);
                chan[c].measuredAdvance[(size_t) k] = e + d - kTwoPiF * n;
                chan[c].lastPhase[(size_t) k] = phi;
            }
        }
    }
}

void SpaceFreeze::synthHop() noexcept
{
    for (auto& ch : chan)
    {
        for (int k = 0; k < kBins; ++k)
        {
            if (ch.peakOf[(size_t) k] != k)
                continue;
            const float u = ch.draw();
            // A random walk in steps of at most 0.001 rad, held within 0.012 rad per hop, so the
            // pitch wavers but cannot wander off.
            ch.drift[(size_t) k] = std::clamp (ch.drift[(size_t) k] + 0.002f * (u - 0.5f), -0.012f, 0.012f);
            ch.phase[(size_t) k] = std::fmod (ch.phase[(size_t) k] + ch.advance[(size_t) k] + ch.drift[(size_t) k], kTwoPiF);
            ch.lfoPhase[(size_t) k] += ch.lfoRate[(size_t) k];
        }
        for (int k = 0; k < kBins; ++k)
        {
            const int p = ch.peakOf[(size_t) k];
            const float a = 1.05f * ch.magnitude[(size_t) k] * (1.0f + 0.12f * std::sin (ch.lfoPhase[(size_t) p]));
            const float theta = ch.phase[(size_t) p] + ch.phaseOffset[(size_t) k];
            work[(size_t) k] = { a * std::cos (theta), a * std::sin (theta) };
        }
        work[0].imag (0.0f);
        work[(size_t) kSize / 2].imag (0.0f);
        for (int k = 1; k < kSize / 2; ++k)
            work[(size_t) (kSize - k)] = std::conj (work[(size_t) k]);
        // The bins were filled in natural order, so they are reordered here; `analyse` writes
        // straight to the reversed places instead.
        bitReverseWork();
        fft (true);
        // 1 / kSize undoes the unscaled transform. The 2 / 3 offsets the 1.5 that squared Hann
        // windows add up to when four frames overlap.
        const float scale = (2.0f / 3.0f) * (1.0f / (float) kSize);
        for (int i = 0; i < kSize; ++i)
            ch.output[(size_t) ((ch.writePos + i) & (kOutSize - 1))] += scale * work[(size_t) i].real() * window[(size_t) i];
        ch.writePos = (ch.writePos + kHop) & (kOutSize - 1);
    }
}

void SpaceFreeze::processSample (float& wetL, float& wetR, bool freezeOn, float decaySeconds) noexcept
{
    chan[0].input[(size_t) inputPos] = wetL;
    chan[1].input[(size_t) inputPos] = wetR;
    inputPos = (inputPos + 1) & (kSize - 1);

    if (hopCount++ >= kHop - 1)
    {
        hopCount = 0;
        if (! latched)
            analyse();
        if (countdown > 0)
            --countdown;
    }

    if (! freezeOn)
    {
        countdown = -1;
        if (latched)
        {
            latched = false;
            target = 0.0f;
        }
        if (playing && target > 0.0f)
            target = 0.0f;
    }
    else if (countdown < 0 && ! latched)
    {
        // Five analyses run before the snapshot. The first may still compare with a phase from
        // long ago; the later ones measure the advance between neighbouring frames and overwrite
        // it.
        countdown = 5;
    }
    else if (countdown == 0)
    {
        countdown = -1;
        chan[0].snapshot();
        chan[1].snapshot();
        playing = latched = true;
        target = 1.0f;
        for (auto& ch : chan)
        {
            std::fill (ch.output.begin(), ch.output.end(), 0.0f);
            // Reading starts where the fourth of the frames laid down below begins, past the lone
            // rise of the first. From then on each hop read is followed by a `synthHop` that
            // writes its frame from the point just reached.
            ch.readPos = 3 * kHop;
            ch.writePos = 0;
        }
        synthCount = 0;
        for (int i = 0; i < 4; ++i)
            synthHop();
    }

    if (! playing)
        return;

    if (target > level)
    {
        level = std::min (level + 1.0f / (0.15f * sampleRate), 1.0f);
    }
    else
    {
        // This factor loses 60 dB in t seconds. A decay of 20 s is held to 8. The voice stops at
        // -100 dB, which from full level takes 5 s for a t of 3.
        const float t = std::clamp (decaySeconds, 1.5f, 8.0f);
        level *= std::pow (10.0f, -3.0f / (t * sampleRate));
        if (level < 1.0e-5f)
        {
            playing = false;
            level = 0.0f;
            return;
        }
    }
    const float g = target > 0.0f ? std::sin (level * 1.57079632679f) : level;
    float voice[2];
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = chan[c];
        voice[c] = g * ch.output[(size_t) ch.readPos];
        // Cleared after reading because `synthHop` adds into the ring, and this place comes round
        // again.
        ch.output[(size_t) ch.readPos] = 0.0f;
        ch.readPos = (ch.readPos + 1) & (kOutSize - 1);
    }
    if (synthCount++ >= kHop - 1)
    {
        synthCount = 0;
        synthHop();
    }
    wetL += voice[0];
    wetR += voice[1];
}

} // namespace vorn::dsp
