/*
 * Turns one guitar sample at a time into an envelope, a gate, onsets, a running pitch and a set of
 * held notes. processSample() does the per-sample work at the input rate and stores a filtered,
 * decimated copy in a ring; each stored sample moves decimatedStep() on, which starts the pitch
 * and hop analyses when their counts fall due. In a hop, spectrum() fills the magnitudes that
 * detectNotes() turns into peaks, saliences, held notes and a melody note. Gate and onset timers
 * count input samples while hop counters count analysis hops, so the two must not be mixed.
 * prepare() must run first, because it sizes every buffer and table.
 */
#include "PolyTracker.h"
#include "dsp/core/MathConstants.h"

#include <cmath>

namespace vorn::dsp::voduru
{

namespace
{
const float kWindowStep = std::pow (2.0f, 1.0f / 30.0f); // +-40 cents around a harmonic

// Stopping at the limit keeps "time since" counters from overflowing into negative values during
// long silences.
int saturatingIncrement (int v, int limit) noexcept { return v < limit ? v + 1 : limit; }
} // namespace

// Order matters: analysisRate comes from the decimation, the lag range and bin tables come from
// analysisRate, and reset() comes last because it fills buffers sized here.
void PolyTracker::prepare (double sr)
{
    sampleRate = sr;
    // 48000 Hz gives 4 and a 12000 Hz analysis rate; 44100 Hz gives 3.675, rounded to 4, so 11025
    // Hz. The lower limit of 1 avoids a division by zero at very low rates.
    decimation = std::max (1, (int) std::lround (sr / 12000.0));
    analysisRate = sr / decimation;

    // A fourth-order Butterworth pair ahead of the decimation.
    const double fc = std::clamp (0.38 * analysisRate, 5.0, 0.48 * sr);
    // At 48 kHz the corner is 0.38 * 12000 = 4560 Hz, below the ring's 6000 Hz half-rate, so what
    // would fold back is weakened before samples are dropped.
    aa1.designK (fc, 1.85185182, sr);
    aa2.designK (fc, 0.763358831, sr);
    hp50.designK (std::min (0.48 * sr, 50.0), 1.41421354, sr);
    hp700.designK (std::min (0.48 * sr, 700.0), 1.41421354, sr);

    // One-pole coefficients of the form 1 - exp(-1 / (T * sr)) cover about 63 % of a step in T
    // seconds, here 10 ms, whatever the input rate.
    floorFall = (float) (1.0 - std::exp (-1.0 / (0.01 * sr)));
    // A per-sample factor that compounds to 10^0.15 per second, a rise of 3 dB per second.
    // peakDecay below works the same way and falls 9 dB per second.
    floorRise = (float) std::pow (10.0, 0.15 / sr);
    gateOpenMul = (float) std::pow (10.0, gateOpenDb / 20.0);
    gateHoldMul = (float) std::pow (10.0, gateHoldDb / 20.0);
    gateRelMul = (float) std::pow (10.0, gateRelDb / 20.0);
    envAttack = (float) (1.0 - std::exp (-1.0 / (0.001 * sr)));
    envRelease = (float) (1.0 - std::exp (-1.0 / (0.07 * sr)));
    peakDecay = (float) std::pow (10.0, -0.45 / sr);
    hfAttack = (float) (1.0 - std::exp (-1.0 / (0.0004 * sr)));
    hfRelease = (float) (1.0 - std::exp (-1.0 / (0.01 * sr)));
    hfSlowCoef = (float) (1.0 - std::exp (-1.0 / (0.14 * sr)));
    closedLimit = (int) (0.06 * sr);
    onsetSpacing = (int) (0.06 * sr);
    fastPitchWindow = (int) (0.15 * sr);
    pitchBlankSamples = (int) (0.001 * pitchBlankMs * sr);
    fftBlankSamples = (int) (0.001 * fftBlankMs * sr);

    ring.assign (kRingSize, 0.0f);
    window.assign (kRingSize, 0.0f);
    // Rises over 1474 samples and falls over the newest 574: the analysis leans on the recent
    // past while the newest samples, still ringing with the attack, weigh little.
    for (int i = 0; i < kRingSize; ++i)
    {
        const double s = i < 1474 ? std::sin (0.5 * kPi * i / 1474.0)
                                  : std::sin (0.5 * kPi * (1.0 - (i - 1474) / 574.0));
        window[(size_t) i] = (float) (s * s);
    }

    // Twice the ring length: the zero-padded half narrows the bin spacing from 5.86 to 2.93 Hz at
    // a 12 kHz rate, which helps to place peaks of low notes.
    fftSize = 4096;
    fftLog2 = 12;
    fftRe.assign ((size_t) fftSize, 0.0f);
    fftIm.assign ((size_t) fftSize, 0.0f);
    magnitude.assign (2048, 0.0f);
    peaks.assign (2048, 0.0f);
    peaksFull.assign (2048, 0.0f);
    fftCos.assign ((size_t) fftSize / 2, 0.0f);
    fftSin.assign ((size_t) fftSize / 2, 0.0f);
    for (int k = 0; k < fftSize / 2; ++k)
    {
        fftCos[(size_t) k] = (float) std::cos (2.0 * kPi * k / fftSize);
        fftSin[(size_t) k] = (float) -std::sin (2.0 * kPi * k / fftSize);
    }
    // Each index with its 12 bits mirrored, for example 1 becomes 2048 and 3 becomes 3072. The
    // in-place transform needs its input in this order.
    bitRev.assign ((size_t) fftSize, 0);
    for (int i = 0; i < fftSize; ++i)
    {
        int r = 0;
        for (int b = 0; b < fftLog2; ++b)
            r |= ((i >> b) & 1) << (fftLog2 - 1 - b);
        bitRev[(size_t) i] = r;
    }

    // Sized for the largest lag allowed below: 240 + 256 = 496 frame samples, and lags 0 to 240 in
    // yinCmnd. Raising the cap on tauMax means enlarging both.
    yinFrame.assign (500, 0.0f);
    yinCmnd.assign (242, 0.0f);
    // The lags span about 1500 Hz down to 52 Hz; at 12000 Hz that is 8 to 231 samples.
    tauMin = std::max (4, (int) std::floor (analysisRate / 1500.0));
    tauMax = std::min (240, (int) std::ceil (analysisRate / 52.0));

    binHz = (float) (analysisRate / 4096.0);
    // The cap of 2046 leaves room for bin maxBin + 1, which the peak search reads as a right-hand
    // neighbour in the 2048-entry magnitude array.
    maxBin = std::min (2046, (int) (2700.0f / binHz));
    for (int b = 0; b < kNotes; ++b)
        binHzTable[(size_t) b] = (float) midiToHz (b + kLowestNote);
    for (int b = 0; b < kNotes; ++b)
    {
        const float f = binHzTable[(size_t) b];
        int count = 0;
        for (int h = 1; h <= 12 && (float) h * f < 2600.0f; ++h)
        {
            // Rounded outwards so the window never gets narrower than 40 cents each way. For 440
            // Hz at 2.93 Hz per bin the exact edges 146.8 and 153.7 become bins 146 and 154.
            int lo = (int) std::floor ((float) h * f / kWindowStep / binHz);
            if (lo < 3)
                lo = 2;
            windowLo[(size_t) b][(size_t) count] = lo;
            windowHi[(size_t) b][(size_t) count] = std::min ((int) std::ceil ((float) h * f * kWindowStep / binHz), maxBin);
            ++count;
        }
        // High notes have fewer harmonics below 2600 Hz: MIDI 88 at 1318.5 Hz keeps only its
        // fundamental, while MIDI 38 keeps all 12.
        windowCount[(size_t) b] = count;
    }

    reset();
}

void PolyTracker::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    decimCount = ringWrite = hopCount = 0;
    aa1.clear();
    aa2.clear();
    hp50.clear();
    hp700.clear();
    hfEnv = hfSlow = env = peakHold = 0.0f;
    // Starts at full scale and drops to the signal within tens of milliseconds. Starting at zero
    // would make the first background noise look like a note and open the gate.
    noiseFloor = 1.0f;
    gateOpen = false;
    // Both timers start as "long ago", so the first strike isn't held back by the onset spacing
    // and the gate doesn't count as recently open.
    samplesSinceOnset = samplesClosed = kSaturate;
    onsetForHop = recentlyOpen = reattackOpen = false;
    hopsSinceOnset = 1 << 20;
    clearNotes();
    salienceAtOnset.fill (0.0f);
    melodyNote = -1;
    melodyCandidate = -1;
    melodyCandidateHops = 0;
    pitchValid = false;
    pitchMidi = pitchConfidence = 0.0f;
    ++analysisCount;
}

// An offCount of 99 is the cap used in detectNotes(), so every note starts as long absent. The
// melody note isn't touched; callers clear it themselves.
void PolyTracker::clearNotes() noexcept
{
    salience.fill (0.0f);
    onCount.fill (0);
    offCount.fill (99);
    held.fill (false);
    reattacked.fill (false);
}

void PolyTracker::processSample (float x) noexcept
{
    const float a = std::abs (x);
    env += (a - env) * (a > env ? envAttack : envRelease);
    peakHold = std::max (peakHold * peakDecay, env);

    // The floor follows the envelope down quickly but creeps up only while the gate is closed,
    // otherwise a long held note would be learned as noise.
    if (noiseFloor > env)
        noiseFloor += (env - noiseFloor) * floorFall;
    else if (! gateOpen)
        noiseFloor *= floorRise;
    // The rise is a multiplication, so a floor that reached zero could never leave it.
    noiseFloor = std::max (noiseFloor, 1e-7f);

    const float threshold = std::max (gateRelMul * peakHold, gateAbs);
    // Hysteresis: with a floor of 0.001 the gate opens above about 0.004 (12 dB) and stays open
    // down to about 0.002 (6 dB). In both states the envelope must also exceed the threshold, 34
    // dB below the recent peak or gateAbs, whichever is higher.
    gateOpen = env > threshold && env >= noiseFloor * gateHoldMul && (env > noiseFloor * gateOpenMul || gateOpen);
    samplesClosed = gateOpen ? 0 : saturatingIncrement (samplesClosed, kSaturate);
    // Gate closures shorter than 60 ms count as still open, so a brief dip doesn't wipe the held
    // notes.
    recentlyOpen = samplesClosed < closedLimit;

    const float h = hp700.step (x).hp;
    const float ah = std::abs (h);
    hfEnv += (ah - hfEnv) * (ah > hfEnv ? hfAttack : hfRelease);
    hfSlow += (hfEnv - hfSlow) * hfSlowCoef;
    samplesSinceOnset = saturatingIncrement (samplesSinceOnset, kSaturate);
    // A strike shows as a burst above 700 Hz: the fast envelope must pass twice its own slow
    // average. The small constant stops near-silence from triggering, and the spacing of 60 ms
    // stops one strike from counting twice.
    if (gateOpen && hfEnv > hfSlow * onsetRatio + 0.00002f && samplesSinceOnset > onsetSpacing)
    {
        samplesSinceOnset = 0;
        // hop() clears only onsetForHop, so onsetForSynth stays set for its own reader.
        onsetForHop = onsetForSynth = true;
        onsetStrength = hfEnv / std::max (hfSlow, 0.000001f);
    }

    // The filters must see every input sample, including those not stored, or their state and the
    // alias suppression would be wrong.
    const float band = hp50.step (aa2.step (aa1.step (x).lp).lp).hp;
    if (++decimCount >= decimation)
    {
        decimCount = 0;
        ring[(size_t) ringWrite] = band;
        // Advanced before the analysis runs, so ringWrite then points at the oldest sample and
        // ringWrite - 1 at the newest. Every ring reader below relies on this.
        ringWrite = (ringWrite + 1) & (kRingSize - 1);
        decimatedStep();
    }
}

void PolyTracker::decimatedStep() noexcept
{
    // A hop is 96 samples, 8 ms at 12 kHz. The early refreshes fall on counts 24, 48 and 72; the
    // one at 96 is left to hop().
    if (++hopCount < kHop)
    {
        // Right after a strike the pitch is refreshed every 2 ms so the synth can lock early.
        if (contFollow && hopCount % kPitchStride == 0 && recentlyOpen && samplesSinceOnset < fastPitchWindow)
            analysePitch();
        return;
    }
    hopCount = 0;
    hop();
}

// Just after an onset the frame still holds mostly the previous sound, so the pitch is declared
// invalid instead of measured. The count advances either way, so readers also notice a pitch that
// was withdrawn.
void PolyTracker::analysePitch() noexcept
{
    if (samplesSinceOnset >= pitchBlankSamples)
        contPitch();
    else
        pitchValid = false;
    ++analysisCount;
}

void PolyTracker::hop() noexcept
{
    hopsSinceOnset = saturatingIncrement (hopsSinceOnset, 1 << 20);
    // The snapshot must be taken before detectNotes() overwrites salience: it holds the levels
    // before the strike, against which re-struck notes are measured.
    if (onsetForHop)
    {
        onsetForHop = false;
        salienceAtOnset = salience;
        reattacked.fill (false);
        hopsSinceOnset = 0;
        reattackOpen = true;
    }

    if (! recentlyOpen)
    {
        clearNotes();
        melodyNote = -1;
        if (contFollow)
        {
            pitchValid = false;
            ++analysisCount;
        }
        return;
    }

    if (contFollow)
        analysePitch();

    // During the blanking time after an onset, notes, counters and melody keep their last state.
    if (samplesSinceOnset >= fftBlankSamples)
    {
        spectrum();
        detectNotes();
    }
}

// Unrolls the ring from oldest to newest under the window, then runs an in-place radix-2
// transform: reorder by reversed bits, then merge blocks of 2, 4, up to 4096.
void PolyTracker::spectrum() noexcept
{
    for (int i = 0; i < kRingSize; ++i)
    {
        fftRe[(size_t) i] = ring[(size_t) ((ringWrite + i) & (kRingSize - 1))] * window[(size_t) i];
        fftIm[(size_t) i] = 0.0f;
    }
    std::fill (fftRe.begin() + kRingSize, fftRe.end(), 0.0f);
    std::fill (fftIm.begin() + kRingSize, fftIm.end(), 0.0f);

    float* re = fftRe.data();
    float* im = fftIm.data();
    for (int i = 0; i < fftSize; ++i)
    {
        const int j = bitRev[(size_t) i];
        // Swapping only when i < j handles each pair once; without the test the second visit would
        // undo the swap.
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }
    for (int len = 2; len <= fftSize; len <<= 1)
    {
        const int half = len / 2;
        const int stride = fftSize / len;
        // Twiddle-major order: each twiddle is loaded once per stage.
        for (int m = 0; m < half; ++m)
        {
            const float wr = fftCos[(size_t) (m * stride)], wi = fftSin[(size_t) (m * stride)];
            for (int u = m; u < fftSize; u += len)
            {
                const int v = u + half;
                const float tr = re[v] * wr - im[v] * wi;
                const float ti = re[v] * wi + im[v] * wr;
                re[v] = re[u] - tr;
                im[v] = im[u] - ti;
                re[u] += tr;
                im[u] += ti;
            }
        }
    }
    for (int k = 0; k <= maxBin + 1; ++k)
        magnitude[(size_t) k] = std::sqrt (re[k] * re[k] + im[k] * im[k]);
}

// Compares the newest 256 samples with the same stretch shifted back by each lag up to tauMax.
// pitchValid is cleared first, so every early return reports no pitch and leaves the older pitch
// values in place.
void PolyTracker::contPitch() noexcept
{
    pitchValid = false;
    const int w = tauMax;
    const int frameLength = w + 256;
    for (int i = 0; i < frameLength; ++i)
        yinFrame[(size_t) i] = ring[(size_t) ((ringWrite - frameLength + i) & (kRingSize - 1))];

    double oldEnergy = 0.0, newEnergy = 0.0;
    for (int k = 0; k < 256; ++k)
    {
        oldEnergy += (double) yinFrame[(size_t) k] * yinFrame[(size_t) k];
        newEnergy += (double) yinFrame[(size_t) (w + k)] * yinFrame[(size_t) (w + k)];
    }
    if (oldEnergy < 1e-9)
        return;
    // A decaying note gives no pitch once its attack is over: its tail only drifts.
    if (samplesSinceOnset > fastPitchWindow && newEnergy < 0.75 * oldEnergy)
        return;

    const float* frame = yinFrame.data();
    yinCmnd[0] = 1.0f;
    double runningSum = 0.0;
    for (int tau = 1; tau <= w; ++tau)
    {
        // Eight partial sums let the compiler keep the difference in vector registers.
        float partial[8] = {};
        for (int k = 0; k < 256; k += 8)
            for (int j = 0; j < 8; ++j)
            {
                const float diff = frame[w + k + j] - frame[w + k + j - tau];
                partial[j] += diff * diff;
            }
        const float d = ((partial[0] + partial[1]) + (partial[2] + partial[3]))
                        + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
        runningSum += d;
        // Dividing by the mean difference so far keeps short lags near 1, since neighbouring
        // samples always look alike. A silent or constant stretch gives 1, meaning no match.
        yinCmnd[(size_t) tau] = runningSum > 0.0 ? (float) (d * tau / runningSum) : 1.0f;
    }

    int tau = -1;
    for (int t = tauMin; t < w; ++t)
    {
        // Takes the first dip below 0.15, then walks down to its bottom. The deepest dip could lie
        // at twice the period, one octave too low.
        if (yinCmnd[(size_t) t] < 0.15f)
        {
            tau = t;
            while (tau < w - 1 && yinCmnd[(size_t) tau] > yinCmnd[(size_t) (tau + 1)])
                ++tau;
            break;
        }
    }
    // With no clear dip the lowest value is accepted, but only up to 0.4.
    if (tau < 0)
    {
        float best = 1.0f;
        for (int t = tauMin; t < w; ++t)
        {
            if (yinCmnd[(size_t) t] < best)
            {
                best = yinCmnd[(size_t) t];
                tau = t;
            }
        }
        if (tau < 0 || best > 0.4f)
            return;
    }
    // A minimum at either end of the range may be just a slope, and the parabola needs both
    // neighbours.
    if (! (tau > tauMin && tau < w - 1))
        return;

    // Refines the lag between samples: values 0.2, 0.1 and 0.15 around lag 109 give a shift of 0.5
    // * 0.05 / 0.15 = 0.167, so lag 109.167 and 109.9 Hz at 12 kHz.
    const float a = yinCmnd[(size_t) (tau - 1)], b = yinCmnd[(size_t) tau], c = yinCmnd[(size_t) (tau + 1)];
    const float den = a - 2.0f * b + c;
    const float delta = den > 0.0f ? std::clamp (0.5f * (a - c) / den, -0.5f, 0.5f) : 0.0f;
    const float lag = (float) tau + delta;
    const float f0 = (float) analysisRate / lag;

    pitchMidi = 12.0f * std::log2 (f0 / 440.0f) + 69.0f;
    pitchConfidence = 1.0f - std::max (b, 0.0f);
    pitchValid = true;

    // Four periods under a Hann window put its first nulls half a fundamental away, so a strong
    // partial barely leaks into the measurements at 0.5, 1.5 and 2.5 times f0.
    const int n = std::clamp ((int) std::lround (4.0f * lag), 96, 2048);
    const float limit = 0.45f * (float) analysisRate;
    const float x1 = goertzel (n, f0);
    const float x2 = goertzel (n, 2.0f * f0);
    const float x3 = 3.0f * f0 < limit ? goertzel (n, 3.0f * f0) : 0.0f;
    const float x15 = goertzel (n, 1.5f * f0);
    const float x25 = 2.5f * f0 < limit ? goertzel (n, 2.5f * f0) : 0.0f;
    const float x05 = goertzel (n, 0.5f * f0);

    fundamentalRatio = x1 / std::max ({ x2, x3, 1e-12f });
    fundamentalStrong = fundamentalRatio >= 0.2f;
    const float strongest = std::max ({ x1, x2, x3 });
    // Energy between the harmonics suggests that the real note is an octave lower: if f0 came out
    // as 220 Hz for a 110 Hz note, 330 and 550 Hz would be its third and fifth partials.
    noHalfPartials = fundamentalStrong && std::max (x15, x25) < 0.3f * strongest;
    noSubOctave = x05 < 0.2f * strongest;
}

// Magnitude of one frequency in the newest n samples. It isn't scaled by n, so only results with
// the same n may be compared.
float PolyTracker::goertzel (int n, float f) const noexcept
{
    const float coefficient = 2.0f * (float) std::cos (2.0 * kPi * f / analysisRate);
    float s1 = 0.0f, s2 = 0.0f;
    const float hannScale = (float) (2.0 * kPi / (n - 1));
    for (int i = 0; i < n; ++i)
    {
        const float x = ring[(size_t) ((ringWrite - n + i) & (kRingSize - 1))]
                        * (0.5f - 0.5f * std::cos (hannScale * (float) i));
        const float s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Rounding can push the power slightly below zero, which would make the square root NaN.
    return std::sqrt (std::max (0.0f, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

// Heights come from peaks, which shrinks as notes are cancelled. If nothing is left in a window,
// the index falls back to the first original peak there with height 0; it is -1 only when the
// window never had a peak.
void PolyTracker::searchHarmonics (int bin, Harmonics& out) const noexcept
{
    out.count = windowCount[(size_t) bin];
    for (int i = 0; i < out.count; ++i)
    {
        const int lo = windowLo[(size_t) bin][(size_t) i], hi = windowHi[(size_t) bin][(size_t) i];
        float height = 0.0f;
        int index = -1;
        for (int k = lo; k <= hi; ++k)
        {
            if (peaks[(size_t) k] > height)
            {
                height = peaks[(size_t) k];
                index = k;
            }
        }
        if (index < 0)
            for (int k = lo; k <= hi && index < 0; ++k)
                if (peaksFull[(size_t) k] > 0.0f)
                    index = k;
        out.height[(size_t) i] = height;
        out.index[(size_t) i] = index;
    }
}

// Weighted sum of the remaining harmonic heights, higher partials counting less: at 110 Hz the
// first weighs 137 / 430 = 0.32 and the second 137 / 540 = 0.25. The penalties below multiply, so
// a doubtful note can collect several.
float PolyTracker::noteSalience (int bin, Harmonics& hs) const noexcept
{
    const float f = binHzTable[(size_t) bin];
    searchHarmonics (bin, hs);
    const int nh = hs.count;
    float s = 0.0f;
    for (int i = 0; i < nh; ++i)
        s += (f + 27.0f) * hs.height[(size_t) i] / ((float) (i + 1) * f + 320.0f);

    const float h1 = nh > 0 ? hs.height[0] : 0.0f;
    const float h2 = nh > 1 ? hs.height[1] : 0.0f;
    const float h3 = nh > 2 ? hs.height[2] : 0.0f;
    if (nh <= 2 && h1 == 0.0f)
        s *= 0.35f;
    // A missing fundamental is excused when the second and third harmonics are both there.
    if (nh > 2 && h1 == 0.0f && ! (h2 > 0.0f && h3 > 0.0f))
        s *= 0.35f;

    // Counts original peaks too, so a partial already cancelled for another note still supports
    // this one.
    int present = 0;
    for (int i = 0; i < std::min (nh, 4); ++i)
    {
        const int idx = hs.index[(size_t) i];
        if ((idx >= 0 && peaksFull[(size_t) idx] > 0.0f) || hs.height[(size_t) i] > 0.0f)
            ++present;
    }
    if (present < 2)
        s *= 0.4f;

    // High notes must show a real second harmonic, or they are some lower note's partial.
    if ((float) (bin + kLowestNote) > highNoteLimit
        && (nh < 2 || hs.index[1] == -1 || peaksFull[(size_t) hs.index[1]] <= 0.25f * std::max (h1, 1e-12f)))
        s *= 0.3f;
    return s;
}

// Uses the untouched spectrum and no penalties, so the result doesn't depend on which notes were
// cancelled earlier.
float PolyTracker::plainHarmonicSum (int bin) const noexcept
{
    const float f = binHzTable[(size_t) bin];
    float sum = 0.0f;
    for (int i = 0; i < windowCount[(size_t) bin]; ++i)
    {
        float height = 0.0f;
        for (int k = windowLo[(size_t) bin][(size_t) i]; k <= windowHi[(size_t) bin][(size_t) i]; ++k)
            height = std::max (height, peaksFull[(size_t) k]);
        sum += (f + 27.0f) * height / ((float) (i + 1) * f + 320.0f);
    }
    return sum;
}

void PolyTracker::detectNotes() noexcept
{
    // Peak spectrum: local maxima within 48 dB of the loudest bin, placed and sized by a
    // parabola through the log magnitudes.
    float maxMag = 0.0f;
    for (int k = 0; k <= maxBin + 1; ++k)
        maxMag = std::max (maxMag, magnitude[(size_t) k]);
    std::fill (peaks.begin(), peaks.end(), 0.0f);
    // An all-zero spectrum leaves the held notes and counters as they were.
    if (! (maxMag > 0.0f))
        return;
    if (maxBin >= 3)
    {
        for (int k = 3; k <= maxBin; ++k)
        {
            const float c = magnitude[(size_t) k], l = magnitude[(size_t) (k - 1)], r = magnitude[(size_t) (k + 1)];
            if (c < 0.004f * maxMag || l > c || r > c)
                continue;
            const float a = std::log (l + 1e-12f), m = std::log (c + 1e-12f), g = std::log (r + 1e-12f);
            const float d = a - 2.0f * m + g;
            const float p = d < 0.0f ? std::clamp (0.5f * (a - g) / d, -0.5f, 0.5f) : 0.0f;
            const int j = std::clamp ((int) std::lround ((float) k + p), 3, maxBin);
            const float height = std::exp (m - 0.25f * (a - g) * p);
            // Two maxima can round to the same bin; the higher one stays.
            peaks[(size_t) j] = std::max (peaks[(size_t) j], height);
        }
    }
    std::copy (peaks.begin(), peaks.end(), peaksFull.begin());

    // Iterative estimation: take the most salient note, cancel its harmonics, repeat.
    std::array<float, kNotes> accepted {}, weak {};
    int count = 0;
    float firstSalience = 0.0f;
    Harmonics hs;
    // Weak finds and semitone neighbours use up a round without raising count, hence twice as many
    // rounds as notes.
    for (int round = 0; round < 10 && count < 5; ++round)
    {
        int best = -1;
        float smax = 0.0f;
        for (int b = 0; b < kNotes; ++b)
        {
            const float s = noteSalience (b, hs);
            if (s > smax)
            {
                smax = s;
                best = b;
            }
        }
        if (best < 0)
            break;
        const float ref = count == 0 ? smax : firstSalience;
        // Limits relative to the first note: if it scored 10, the search ends below 0.6, scores
        // from there to 2 are only weak, and higher ones are accepted.
        if (ref * stopRatio > smax)
            break;

        // The scan left hs holding the last note tried, so the winner's harmonics must be looked
        // up again.
        searchHarmonics (best, hs);
        // A find one semitone from an accepted note is not recorded, but its partials are still
        // cancelled below so the search can move on.
        const bool besideAccepted = (best > 0 && accepted[(size_t) (best - 1)] > 0.0f)
                                    || (best < kNotes - 1 && accepted[(size_t) (best + 1)] > 0.0f);
        if (! besideAccepted)
        {
            if (ref * weakRatio > smax)
                weak[(size_t) best] = smax;
            else
            {
                accepted[(size_t) best] = smax;
                if (count == 0)
                    firstSalience = smax;
                ++count;
            }
        }

        // Spectral smoothness: remove no more of a partial than its neighbours suggest, so a
        // partial shared with another note keeps that note's share.
        const int nh = hs.count;
        for (int i = 0; i < nh; ++i)
        {
            const int idx = hs.index[(size_t) i];
            if (idx < 0)
                continue;
            const float here = hs.height[(size_t) i];
            const float below = i > 0 ? hs.height[(size_t) (i - 1)] : here;
            const float above = i < nh - 1 ? hs.height[(size_t) (i + 1)] : here;
            // Heights 1, 4, 1 give a cut of 1.3 * 6 / 3 = 2.6 and leave 1.4 for another note; an
            // even 2, 2, 2 is removed completely.
            const float cut = std::min (1.3f * (below + here + above) / 3.0f, here);
            peaks[(size_t) idx] = std::max (0.0f, peaks[(size_t) idx] - cut);
        }
    }

    // Harmonic rejection: a note that is an overtone of a lower found note goes.
    for (int r = kNotes - 1; r >= 1; --r)
    {
        const float a = accepted[(size_t) r];
        if (! (a > 0.0f))
            continue;
        const float f = binHzTable[(size_t) r];
        for (int q = 0; q < r; ++q)
        {
            const float g = binHzTable[(size_t) q];
            const float ratio = f / g;
            const int k = (int) std::lround (ratio);
            if (k < 2 || k > 8 || std::abs (1200.0f * std::log2 (f / (g * (float) k))) >= 30.0f)
                continue;
            bool reject = false;
            // With a first salience of 10, an octave above a found or weak note needs at least 4
            // to stay, a third to eighth harmonic at least 6.
            if (accepted[(size_t) q] > 0.0f || weak[(size_t) q] > 0.0f)
                reject = firstSalience * (k == 2 ? octaveRejectRatio : harmonicRejectRatio) > a;
            // This test also works when the lower note was never found: its plain sum just has to
            // exceed 80 % of the upper one's. Octaves are exempt.
            if (! reject && k > 2)
                reject = plainHarmonicSum (q) > subharmonicRatio * plainHarmonicSum (r);
            if (reject)
            {
                accepted[(size_t) r] = 0.0f;
                break;
            }
        }
    }
    salience = accepted;

    for (int b = 0; b < kNotes; ++b)
    {
        if (salience[(size_t) b] > 0.0f)
        {
            onCount[(size_t) b] = std::min (onCount[(size_t) b], 49) + 1;
            offCount[(size_t) b] = 0;
        }
        else
        {
            // One missed hop keeps the on-count, a second in a row clears it, so a single flicker
            // doesn't restart the confirmation.
            const bool wasMissing = offCount[(size_t) b] > 0;
            offCount[(size_t) b] = std::min (offCount[(size_t) b], 98) + 1;
            if (wasMissing)
                onCount[(size_t) b] = 0;
        }
        // Notes below MIDI 45 need 5 hops, about 40 ms, the others 2. Release takes 5 missed hops
        // for all.
        const int needed = b + kLowestNote < lowNoteLimit ? lowNoteHops : 2;
        if (! held[(size_t) b] && onCount[(size_t) b] >= needed)
            held[(size_t) b] = true;
        if (offCount[(size_t) b] >= 5)
            held[(size_t) b] = reattacked[(size_t) b] = false;
    }

    // A held note counts as re-struck when its salience exceeds 1.6 times the level before the
    // onset. A note that was absent then has level 0, so a new note qualifies too.
    if (reattackOpen)
    {
        const double hopMs = 96000.0 / analysisRate;
        if (hopsSinceOnset * hopMs > reattackWindowMs)
            reattackOpen = false;
        else
            for (int b = 0; b < kNotes; ++b)
                if (held[(size_t) b] && salience[(size_t) b] > reattackGain * salienceAtOnset[(size_t) b])
                    reattacked[(size_t) b] = true;
    }

    // With 76 on top, a re-struck 70 is 6 semitones below and wins; a re-struck 67 is 9 below,
    // beyond the span of 7, so 76 stays.
    int top = -1, topRe = -1;
    for (int b = kNotes - 1; b >= 0; --b)
    {
        if (! held[(size_t) b])
            continue;
        if (top < 0)
            top = b + kLowestNote;
        if (reattacked[(size_t) b] && topRe < 0)
            topRe = b + kLowestNote;
    }
    // A re-struck note wins the melody unless it lies well below the top note.
    const int candidate = (topRe < 0 || top - topRe > melodyReattackSpan) ? top : topRe;
    if (candidate == melodyCandidate)
        melodyCandidateHops = std::min (melodyCandidateHops + 1, 1 << 20);
    else
    {
        melodyCandidate = candidate;
        melodyCandidateHops = 1;
    }
    // A change, including one to no note, must last 5 hops before it shows; only a closed gate
    // clears the melody at once, in hop().
    if (candidate != melodyNote && melodyCandidateHops >= melodyConfirmHops)
        melodyNote = candidate;
}

} // namespace vorn::dsp::voduru
