/*
 * Shifts pitch by reading a ring of past input at a speed other than the writing speed, and by
 * crossfading to a new read position when the reader drifts too far. For each sample, shift writes
 * the rings, lets detectAttack and splice start new voices, mixes the voices and, where needed,
 * sends them through formantOutput. The shared state is in dsp::Transpose, whose W counts the
 * samples written. An idle shifter writes only the plain history, so activate must rebuild the
 * other rings before the first active sample.
 */
#include "TransposeStage.h"
#include "dsp/core/MathConstants.h"

#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

namespace
{
constexpr int kSubBlock = 16;   // the glide and the ratio ramp are updated per 16 samples
} // namespace

void TransposeStage::prepare (VornProcessor& p)
{
    // The shape is handed the transposer's L, so the transposer is prepared first.
    p.transposer.prepare (p.sampleRate);
    p.transposeShape.prepare (p.sampleRate, p.internalBlock, p.transposer.L);
}

void TransposeStage::run (VornProcessor& p, float* x, int n, bool keysPass) noexcept
{
    if (p.isChainB)
        return; // chain B's input already carries chain A's transposition
    const float value = p.raw (rp::transpose);
    const int semitones = (int) std::lround (value);
    // The analysis runs first because shift overwrites x. With keysPass set, the amount is 0 and
    // shift is not called, so its history and W stand still.
    p.transposeShape.analyse (x, n, keysPass ? 0.0 : dsp::TransposeShape::amountFor (semitones));
    if (! keysPass)
        shift (p.transposer, x, n, value);
}

//==============================================================================
void TransposeStage::activate (dsp::Transpose& t) noexcept
{
    t.active = true;
    // At wet 0 the output equals the input, so the shifted sound can only enter through the ramp
    // in shift.
    t.wet = 0.0f;
    for (auto& v : t.voices)
        v = dsp::Transpose::Voice { 0.0, 0.0f, 0.0f, 0.0f, 1.0f, 0, false, 0 };
    t.e1 = t.e2 = 0.0f;

    // The attack detector starts clean, so the previous run's tail cannot trigger a re-sync.
    t.onsetHp.clear();
    t.fastEnv = t.slowEnv = 0.0f;
    std::fill (t.onsetRing.begin(), t.onsetRing.end(), 0.0f);
    t.onsetIndex = 0;
    t.holdCounter = 0;
    t.resyncPending = false;

    // Formant path state back to its start; FormantKeep restarts by itself when it next runs.
    t.preX = t.preU1 = 0.0f;
    std::fill (std::begin (t.latB), std::end (t.latB), 0.0f);
    std::fill (std::begin (t.latC), std::end (t.latC), 0.0f);
    t.deEmph1 = t.deEmph2 = 0.0f;
    for (auto* bank : { &t.fill, &t.matchPlain, &t.matchForm, &t.crossLow, &t.crossHigh })
        for (auto& s : *bank)
            s.clear();
    t.powPlain = t.powForm = 0.0;
    t.formantMatchGain = 1.0f;
    // No ratio is negative, so -1 forces the fill filters and the ratio gain to be computed on
    // first use.
    t.fillRatio = -1.0f;
    t.ratioGainFor = -1.0f;

    // The envelope ring is rebuilt from the history the idle shifter kept writing.
    const std::int64_t W = t.W;
    // The start lies 5 to 8 samples after W - N, on a multiple of four to match the coarse ring's
    // groups, and is never negative. For W - N = 10 it is 16.
    const std::int64_t start = W - t.N < -7 ? 0 : (((W - t.N) >> 2) << 2) + 8;
    for (std::int64_t j = start; j < W; ++j)
    {
        const float h = t.plainRing[(size_t) (j & t.mask)];
        t.e1 += 0.3f * (h - t.e1);
        t.e2 += 0.3f * (t.e1 - t.e2);
        if ((j & 3) == 3)
            t.coarseRing[(size_t) ((j >> 2) & t.coarseMask)] = t.e2;
    }

    // Latched for the whole run, as shift only reads it; its rings are filled below just when it
    // is on.
    t.formantLive = t.settings.formantPathOn;
    t.formantBlend = 0.0f;
    if (t.formantLive)
    {
        t.formantBlend = t.targetSemis < 0.0f ? 1.0f : 0.0f;
        for (std::int64_t j = start; j < W; ++j)
            t.emphasisRing[(size_t) (j & t.mask)] = t.emphasise (t.plainRing[(size_t) (j & t.mask)]);
        float k[dsp::Transpose::kOrder];
        t.analyse (W, k);
        // No frames were taken while idle, so one analysis of the present history stands in for
        // all of them, and the same coefficients whiten the whole stretch below.
        for (int f = 0; f < t.frameCount; ++f)
            std::copy (k, k + dsp::Transpose::kOrder, t.frames.data() + (size_t) f * dsp::Transpose::kOrder);
        for (std::int64_t j = start; j < W; ++j)
            t.residualRing[(size_t) (j & t.mask)] = t.whiten (t.emphasisRing[(size_t) (j & t.mask)], k);
    }

    // The first voice reads L behind the input at full weight; the wet mix fades it in.
    auto& first = t.voices[0];
    first = dsp::Transpose::Voice { (double) (W - t.L), 1.0f, 1.0f, 1.0f, 1.0f, 0, true, t.serialCounter++ };
    t.currentVoice = 0;
}

// Starts a voice at pos and sends all the active ones to 0 over the same len samples. Each fades
// from its present level, so one still at 0.5 with len 100 drops by 0.005 per sample and ends
// together with the others.
void TransposeStage::startVoice (dsp::Transpose& t, double pos, double len, double match, double r) noexcept
{
    len = std::max (len, 1.0);
    for (auto& v : t.voices)
        if (v.active)
        {
            v.fadeTarget = 0.0f;
            v.fadeDelta = (float) (std::max ((double) v.fade, 0.001) / len);
        }
    int slot = -1;
    for (int s = 0; s < 4 && slot < 0; ++s)
        if (! t.voices[s].active)
            slot = s;
    // With all four slots busy, the voice with the lowest fade is replaced, since cutting it off
    // is the least audible.
    if (slot < 0)
    {
        slot = 0;
        for (int s = 1; s < 4; ++s)
            if (t.voices[s].fade < t.voices[slot].fade)
                slot = s;
    }
    auto& v = t.voices[slot];
    v.pos = pos;
    v.fade = 0.0f;
    v.fadeTarget = 1.0f;
    v.fadeDelta = (float) (1.0 / len);
    v.match = (float) match;
    // Raised material is read through a lower cut-off, so it cannot fold over Nyquist.
    v.kernelSet = r > 1.0 ? std::clamp ((int) std::ceil (std::max ((double) t.targetSemis, t.currentSemis) - 0.001), 1, 12) : 0;
    v.active = true;
    v.serial = t.serialCounter++;
    t.currentVoice = slot;
}

// Finds attacks by comparing a fast envelope of the high-passed power with the slow envelope as it
// was one onsetRing length ago. The older value is used because the attack has not raised it yet.
// A hit only schedules a re-sync; splice carries it out.
void TransposeStage::detectAttack (dsp::Transpose& t, float x, double r) noexcept
{
    const float u = t.onsetHp.process (x);
    const float v = u * u;
    t.fastEnv += t.kFast * (v - t.fastEnv);
    t.slowEnv += t.kSlow * (v - t.slowEnv);
    const float old = t.onsetRing[(size_t) t.onsetIndex];
    t.onsetRing[(size_t) t.onsetIndex] = t.slowEnv;
    t.onsetIndex = (t.onsetIndex + 1) % (int) t.onsetRing.size();

    // The hold comes after the envelope updates, so they stay current while further triggers are
    // ignored.
    if (t.holdCounter >= 1)
    {
        --t.holdCounter;
        return;
    }
    if (! (t.fastEnv > t.settings.transientRatio * old && t.fastEnv > t.onsetFloor))
        return;
    t.holdCounter = (int) (0.001 * t.settings.transientHoldMs * t.sampleRate);
    if (std::abs (r - 1.0) <= 1e-4)
        return;

    // Re-synchronise: a new voice that reads the attack exactly L samples after it was played.
    const double W = (double) t.W;
    const double src = W - t.ms (t.settings.transientLeadMs);
    const double fadeLen = t.ms (t.settings.transientFadeMs);
    const double margin = 0.0003 * t.sampleRate;
    // The new voice should be fully faded in shortly before the attack is due at the output, L
    // samples after it was played.
    double due = std::floor (src + t.L - margin - fadeLen);
    // Shifting up, a sounding voice reaches the attack sooner and would play it early. One that is
    // 600 samples short of it at r = 1.5 arrives in 400, so a fade of 100 has to start within 300.
    if (r > 1.0)
        for (const auto& voice : t.voices)
            if (voice.active && voice.fade > 0.0f)
                due = std::min (due, std::floor (W + (src - margin - voice.pos) / r - fadeLen));
    t.resyncPending = true;
    t.resyncSource = src;
    t.resyncTime = (std::int64_t) std::max (due, W);
    t.lastTransient = src;
}

// Decides, sample by sample, whether the current voice must jump, and returns without action when
// it need not. The lag behind the input changes by dist per sample: at r = 0.5 it grows by half a
// sample, at r = 2 it shrinks by one. A due re-sync goes before any ordinary splice.
void TransposeStage::splice (dsp::Transpose& t, double r) noexcept
{
    auto& current = t.voices[t.currentVoice];
    const double W = (double) t.W;
    const double pos = current.pos;
    const double lag = W - pos;
    const double dist = std::abs (1.0 - r);
    const double L = t.L;
    // At least 34, because the voice reads in shift are held 33 samples behind the newest input.
    const double G = std::max (34.0, t.ms (t.settings.guardMs));
    const double J = t.ms (t.settings.maxLagMs);
    const double jmin = t.ms (t.settings.minJumpMs);
    const auto gap = (std::int64_t) t.ms (t.settings.spliceGapMs);
    const double fmin = t.ms (t.settings.minFadeMs), fmax = t.ms (t.settings.maxFadeMs);
    const double Jb = t.ms (t.settings.maxBackJumpMs);
    const double factor = t.settings.fadeFactor;
    // A fade lasts jump * factor / dist samples, in which the lag grows by another jump * factor.
    // Jf leaves room for that: with J = 1200 and a factor of 0.5 it is 800, and the fade adds the
    // other 400.
    const double Jf = J / (1.0 + factor);
    const double threshold = t.settings.matchThreshold;

    if (t.resyncPending && t.W >= t.resyncTime)
    {
        t.resyncPending = false;
        // k samples remain until the attack is due. Starting k * r before it makes the voice
        // arrive on time: with k = 200 and r = 1.5 it starts 300 samples ahead of the attack.
        const double k = t.resyncSource + L - W;
        const double len = std::max (8.0, std::min (t.ms (t.settings.transientFadeMs), k));
        startVoice (t, t.resyncSource - k * r, len, 0.0, r);
        return;
    }

    double score = 0.0;
    if (r < 1.0)
    {
        // Shifting down the voice falls behind; splice forward to a matching point.
        const double e = lag - L;
        // Stays true when the lag limit is reached; the splice is then made however poor the
        // match, as waiting would let the lag grow further.
        bool forced = true;
        if (! t.resyncPending && e >= jmin + 8.0)
        {
            if (t.W - t.lastSplice < gap && lag < J + L)
                return;
            // Set for the attempt, not the success, so a failed search is also repeated only after
            // the gap.
            t.lastSplice = t.W;
            if (e < Jf && lag < J + L)
            {
                // The probe covers just the distances that became reachable since about the last
                // attempt, plus 16 samples. With dist 0.25 and a gap of 400 that is the newest
                // 116; the full range is searched only if the probe scores well enough.
                const double lo = std::min (e, std::max (jmin, e - dist * (double) gap - 16.0));
                double probe = 0.0;
                t.search (pos, 1, lo, e, e, probe, true);
                if (probe < threshold - 0.02)
                    return;
                forced = false;
            }
        }
        else
        {
            // Waiting (a re-sync is pending or the lag is small) ends only at the lag limit.
            if (lag < J + L)
                return;
            t.lastSplice = t.W;
        }
        const double jump = t.search (pos, 1, std::min (jmin, e), e, e, score, false);
        if (! forced && (score < threshold || ! t.searchInterior))
            return;
        const double len = std::clamp (jump * factor / dist, fmin, fmax);
        startVoice (t, pos + jump, len, std::clamp (score, 0.0, 1.0), r);
        return;
    }

    // Shifting up the voice closes in on the input; splice back before it arrives.
    const double len0 = std::clamp (Jf * factor / dist, fmin, fmax);
    // The fade itself uses up dist * len0 of the lag, so it must begin while that much plus the
    // guard is left. With dist 0.5, len0 400 and G 50, it waits until the lag is down to 250.
    if (t.resyncPending || lag > dist * len0 + G || t.W - t.lastSplice < gap / 4)
        return;
    t.lastSplice = t.W;
    // A jump back beyond the last attack would play that attack twice, so room is the distance to
    // just after it.
    const double room = pos - (t.lastTransient + 0.0002 * t.sampleRate);
    const double reach = G + J - lag;
    const double mn = std::min (room, reach);
    if (mn < std::min (reach, Jb) && lag > dist * std::max (32.0, fmin) + G)
        return; // the last attack limits the jump: wait while there is time
    // If the attack leaves too little room for a minimum jump, its limit is dropped and the full
    // reach is allowed.
    const double hi = mn < jmin + 8.0 ? reach : mn;
    const double lo = std::min (jmin, hi - 8.0);
    const double jump = t.search (pos, -1, lo, hi, lo, score, false);
    // The old voice must fade out before it is 34 samples from the input: a lag of 134 at dist 0.5
    // allows at most 200 samples. The final lower limit of 4 applies even when less is left.
    const double len = std::clamp (std::min (jump * factor / dist, (lag - 34.0) / dist), 4.0, fmax);
    startVoice (t, pos - jump, len, std::clamp (score, 0.0, 1.0), r);
}

// Gives the shifted residual the spectral envelope read from the input history, so the pitch moves
// while the formants stay. The lows are then taken from plain and the highs from this path, and
// formantBlend fades between that sum and plain alone. The filters keep state, so this runs once
// per sample.
float TransposeStage::formantOutput (dsp::Transpose& t, float plain, float residual, double r, float x) noexcept
{
    const auto& s = t.settings;
    const double rate = t.sampleRate;

    // The downward shift leaves the top band empty: fill it from the unshifted residual.
    if (r < 1.0 && s.highFill > 0.0f)
    {
        // The filters are redesigned only once the ratio has moved by 0.001, not on every sample
        // of a glide. The cut-off follows the top of the shifted band: r = 0.5 at 48 kHz gives
        // 10920 Hz.
        if (std::abs (r - (double) t.fillRatio) >= 0.001)
        {
            t.fillRatio = (float) r;
            double fc = r * 0.455 * rate;
            fc = fc < 200.0 ? 200.0 : std::min (fc, 0.45 * rate);
            t.fill[0].highPass (rate, fc, 0.5412);
            t.fill[1].highPass (rate, fc, 1.3066);
        }
        // Read L samples back, so the fill lines up in time with the delayed voices.
        const float older = t.residualRing[(size_t) ((t.W - t.L) & t.mask)];
        residual += s.highFill * t.fill[1].process (t.fill[0].process (older));
    }

    // Colour the shifted residual with the envelope of where the current voice reads.
    const double envPos = t.currentVoice < 0 ? (double) (t.W - t.L)
                                             : std::min ((double) (t.W - 1), t.voices[t.currentVoice].pos);
    float k[dsp::Transpose::kOrder];
    t.kAt (envPos, k);
    float f = t.recolour (residual, k);
    const float a = s.emphasisCoef;
    if (s.emphasisOrder >= 2)
        f = t.deEmph2 = f + a * t.deEmph2;
    if (s.emphasisOrder >= 1)
        f = t.deEmph1 = f + a * t.deEmph1;

    // The power is computed only when the ratio changes. Upward ratios are capped at 1, so they
    // get a gain of 1.
    if ((float) r != t.ratioGainFor)
    {
        t.ratioGainFor = (float) r;
        t.ratioGain = (float) std::pow (std::min (1.0, r), (double) s.ratioGainPower);
    }

    // Level match of the two paths in the 340 Hz band, where both carry the body of the note.
    const double up = t.matchPlain[1].process (t.matchPlain[0].process (plain));
    const double uf = t.matchForm[1].process (t.matchForm[0].process (f));
    const double cm = t.matchCoef;
    t.powPlain += cm * (up * up - t.powPlain);
    t.powForm += cm * (uf * uf - t.powForm);
    // In near silence the last match gain is held, which also keeps the division away from zero.
    if (t.powPlain > 1e-12 && t.powForm > 1e-12)
    {
        const double g = std::clamp (std::sqrt (t.powPlain / t.powForm), (double) t.matchMin, (double) t.matchMax);
        t.formantMatchGain += (float) (cm * (g - t.formantMatchGain));
    }

    const float lo = t.crossLow[1].process (t.crossLow[0].process (plain));
    const float hi = t.crossHigh[1].process (t.crossHigh[0].process (f));
    const float z0 = lo + t.formantMatchGain * t.ratioGain * hi;
    const auto z = (float) t.formantKeep.process (x, z0);
    return t.formantBlend >= 1.0f ? z : plain + t.formantBlend * (z - plain);
}

//==============================================================================
void TransposeStage::shift (dsp::Transpose& t, float* x, int n, float transpose) noexcept
{
    if (t.N == 0)
        return; // never prepared
    // Only whole semitones within an octave are used: 2.6 becomes 3.
    t.targetSemis = (float) std::clamp ((int) std::lround (transpose), -12, 12);

    if (! t.active)
    {
        if (t.targetSemis == 0.0f && std::abs (t.currentSemis) < 1e-6)
        {
            // At rest the history is still written, so engaging needs no warm-up.
            t.currentSemis = 0.0;
            for (int i = 0; i < n; ++i)
                t.plainRing[(size_t) ((t.W + i) & t.mask)] = x[i];
            t.W += n;
            return;
        }
        activate (t);
    }

    const auto& s = t.settings;
    const double rate = t.sampleRate;
    // The glide time is held to at least 0.1 ms, so the division stays defined at a setting of 0.
    const double g = std::exp (-1.0 / (std::max (0.1, (double) s.glideMs) * 0.001 * rate));
    const float wetStep = (float) (1.0 / (0.012 * rate));
    const double T = t.targetSemis;

    for (int done = 0; done < n; done += kSubBlock)
    {
        const int k = std::min (kSubBlock, n - done);
        const double s0 = t.currentSemis;
        // Stepped once per sample, so a shorter last sub-block advances the glide by just its own
        // length.
        double s1 = s0;
        for (int j = 0; j < k; ++j)
            s1 = T + g * (s1 - T);
        // The snap makes the glide land exactly, which the comparisons with 0.0 for returning to
        // dry and for going idle depend on.
        if (std::abs (T - s1) < 1e-5)
            s1 = T;
        t.currentSemis = s1;
        // The powers are computed only at the ends of the sub-block; the ratio runs in a straight
        // line between them and reaches r1 on the last sample.
        const double r0 = std::pow (2.0, s0 / 12.0), r1 = std::pow (2.0, s1 / 12.0);
        const bool toDry = t.targetSemis == 0.0f && t.currentSemis == 0.0;

        for (int i = 0; i < k; ++i)
        {
            float& sample = x[done + i];
            const float in = sample;
            const double r = r0 + (r1 - r0) * (i + 1) / k;

            // Input side: history, envelope ring and, while the formant path is live, its rings.
            const std::int64_t W = t.W;
            t.plainRing[(size_t) (W & t.mask)] = in;
            t.e1 += 0.3f * (in - t.e1);
            t.e2 += 0.3f * (t.e1 - t.e2);
            if ((W & 3) == 3)
                t.coarseRing[(size_t) ((W >> 2) & t.coarseMask)] = t.e2;
            if (t.formantLive)
            {
                const float e = t.emphasise (in);
                t.emphasisRing[(size_t) (W & t.mask)] = e;
                // The frames form a circle of frameCount entries, one written per hop. The
                // emphasised sample is stored before the analysis, so the ring is current up to W.
                if (W % t.hop == 0)
                    t.analyse (W, t.frames.data() + (size_t) ((W / t.hop) % t.frameCount) * dsp::Transpose::kOrder);
                float kk[dsp::Transpose::kOrder];
                t.kAt ((double) W, kk);
                t.residualRing[(size_t) (W & t.mask)] = t.whiten (e, kk);
            }

            // The detector runs before splice, so a re-sync that is due at once is carried out on
            // the same sample.
            if (s.transientsOn)
                detectAttack (t, in, r);
            // splice divides by the distance of the ratio from 1, so it must not be called at
            // unity, where the voice does not drift anyway.
            if (t.currentVoice >= 0 && std::abs (r - 1.0) > 1e-5)
                splice (t, r);

            bool formant = false;
            if (t.formantLive)
            {
                t.formantBlend = std::clamp (t.formantBlend + (r < 1.0 ? t.blendStep : -t.blendStep), 0.0f, 1.0f);
                // After a turn to an upward shift, the formant path stays in use until its blend
                // has reached 0, so it fades out and does not break off.
                formant = r < 1.0 || t.formantBlend > 0.0f;
            }
            if (! formant)
                t.formantKeep.markStale();

            // Voice reads, each never closer than 33 samples to the newest input.
            float plain = 0.0f, residual = 0.0f;
            float weights[4], matches[4];
            std::int64_t serials[4];
            int read = 0;
            for (auto& v : t.voices)
            {
                if (! v.active)
                    continue;
                v.fade = v.fade < v.fadeTarget ? std::min (v.fadeTarget, v.fade + v.fadeDelta)
                                               : std::max (v.fadeTarget, v.fade - v.fadeDelta);
                // The raised cosine turns the linear fade into a smooth weight: 0.25 gives about
                // 0.146. Two fades that add up to 1 also give weights that add up to 1.
                const float w = 0.5f - 0.5f * (float) std::cos (kPi * v.fade);
                const double at = (double) W - v.pos < 33.0 ? (double) (W - 33) : v.pos;
                plain += w * t.readSincPlain (at, v.kernelSet);
                if (formant)
                    residual += w * t.readSinc (at, v.kernelSet);
                v.pos += r;
                if (v.fadeTarget == 0.0f && v.fade <= 0.0f)
                    v.active = false;
                weights[read] = w;
                matches[read] = v.match;
                serials[read] = v.serial;
                ++read;
            }
            if (s.matchedFadesOn && read >= 2)
            {
                // Well-matched material sums linearly, unrelated material keeps its power.
                double sum = 0.0, energy = 0.0;
                for (int a = 0; a < read; ++a)
                {
                    sum += weights[a];
                    energy += (double) weights[a] * weights[a];
                    // The newer voice of a pair holds the match found at its splice. With two
                    // weights of 0.5, a match of 1 gives an energy of 1 and a scale of 1; a match
                    // of 0 gives 0.5 and a scale of about 1.41.
                    for (int b = a + 1; b < read; ++b)
                        energy += 2.0 * weights[a] * weights[b] * (serials[b] > serials[a] ? matches[b] : matches[a]);
                }
                const auto scale = (float) (sum / std::sqrt (std::max (energy, 1e-6)));
                plain *= scale;
                residual *= scale;
            }

            const float y = formant ? formantOutput (t, plain, residual, r, in) : plain;
            // The return to dry starts only when the glide has landed on 0, so dry and shifted
            // sound are not mixed at different pitches for longer than needed.
            t.wet = std::clamp (t.wet + (toDry ? -wetStep : wetStep), 0.0f, 1.0f);
            sample = in + t.wet * (y - in);
            ++t.W;
        }
    }

    // Going idle waits until wet is 0, so the switch is silent. W and the plain history stay as
    // they are and the idle branch carries them on for the next activation.
    if (t.targetSemis == 0.0f && t.currentSemis == 0.0 && t.wet <= 0.0f)
    {
        t.active = false;
        for (auto& v : t.voices)
            v.active = false;
        t.currentVoice = -1;
    }
}

} // namespace vorn
