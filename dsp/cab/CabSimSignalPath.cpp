// The cabinet's signal path on the audio thread: convolution, position shelf, alignment, panning and the mic mix.

#include "CabSim.h"

#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
// Used when process() gets no extras; it has static lifetime, so a reference to it stays valid.
const CabSim::MicExtras kDefaultExtras {};
} // namespace

void CabSim::designPositionShelf (int m) noexcept
{
    // +1.5 dB at the cone centre down to -8.5 dB at the edge; 0.15 is flat.
    posShelf[m].highShelf (sampleRate, 2200.0, 1.5 - 10.0 * (double) smoothPos[m], 0.8);
}

// Delays x in place through a ring whose size must be a power of two, because the mask wraps the
// index, negative values included. Each sample is written before the read, so a delay of zero
// returns the input itself.
void CabSim::delayMic (int m, float* x, int n) noexcept
{
    auto& ring = delayLine[m];
    const int size = (int) ring.size();
    const int mask = size - 1;
    int w = delayWrite[m];
    auto& d = delaySamples[m];

    if (d.isSmoothing() || d.getCurrentValue() > 0.0f)
    {
        delayActive[m] = true;
        // Leaves room for the oldest point of the interpolation, two samples beyond the whole part
        // of the delay.
        const float maxDelay = (float) (size - 4);
        for (int i = 0; i < n; ++i)
        {
            ring[(size_t) w] = x[i];
            const float delay = juce::jlimit (0.0f, maxDelay, d.getNextValue());
            const int k = (int) delay;
            const float f = delay - (float) k;
            float y;
            // A whole-sample delay is read straight from the ring. Between 0 and 1 sample the
            // cubic would need the sample after w, which isn't written yet, so that case is
            // linear.
            if (f == 0.0f)
                y = ring[(size_t) ((w - k) & mask)];
            else if (k == 0)
                y = (1.0f - f) * ring[(size_t) w] + f * ring[(size_t) ((w - 1) & mask)];
            else
            {
                // Four-point Lagrange interpolation. A delay of 2.25 gives k = 2 and f = 0.25,
                // reads the samples 1, 2, 3 and 4 back, and weights them by about -0.055, 0.820,
                // 0.273 and -0.039, which add to 1.
                const float ym1 = ring[(size_t) ((w - k + 1) & mask)];
                const float y0 = ring[(size_t) ((w - k) & mask)];
                const float y1 = ring[(size_t) ((w - k - 1) & mask)];
                const float y2 = ring[(size_t) ((w - k - 2) & mask)];
                y = -f * (f - 1.0f) * (f - 2.0f) / 6.0f * ym1 + (f + 1.0f) * (f - 1.0f) * (f - 2.0f) / 2.0f * y0
                  - (f + 1.0f) * f * (f - 2.0f) / 2.0f * y1 + (f + 1.0f) * f * (f - 1.0f) / 6.0f * y2;
            }
            x[i] = y;
            w = (w + 1) & mask;
        }
    }
    else
    {
        // Cleared once, on the first block after the delay has settled at zero.
        if (delayActive[m])
        {
            std::fill (ring.begin(), ring.end(), 0.0f);
            delayActive[m] = false;
        }
        // The audio passes unchanged, but the ring is still fed so that a delay starting later
        // finds recent input.
        for (int i = 0; i < n; ++i)
        {
            ring[(size_t) w] = x[i];
            w = (w + 1) & mask;
        }
    }
    delayWrite[m] = w;
}

// A convolver may rest only if the history can replay its whole response; with a longer one,
// restarting would lose part of the tail.
bool CabSim::canRest (int k) const noexcept
{
    return toneConv[k].settledSinceLoad() && toneConv[k].longestResponse() <= replayLength;
}

// Runs one convolver in place and wakes it first if it was resting. Indices 0 and 1 are the mics'
// built-in responses, 2 and 3 their user IRs.
void CabSim::convolve (int k, float* x, int n) noexcept
{
    auto& c = toneConv[k];
    if (c.isResting())
    {
        // The input before this block is already in the history ring; this block's first
        // sample sits n behind the write position.
        const int mask = (int) history.size() - 1;
        // process() has already moved historyWrite past this block, hence the step back by n. With
        // a ring of 1024, a write position of 100 and n = 256, the start is (100 - 256) & 1023 =
        // 868.
        c.restart (history.data(), mask, (historyWrite - n) & mask, std::min (c.longestResponse(), replayLength));
    }
    float* chans[] = { x };
    juce::dsp::AudioBlock<float> block (chans, 1, (size_t) n);
    c.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// Puts all convolvers to rest and clears the history, so a later restart doesn't replay old input.
// The flag limits the fill to the first call after a process().
void CabSim::rest() noexcept
{
    for (auto& c : toneConv)
        c.skip();
    if (! historyCleared)
    {
        std::fill (history.begin(), history.end(), 0.0f);
        historyCleared = true;
    }
}

// Takes the mono input in io and overwrites it only in the final mix, so both mics read the same
// dry signal. Each mic is rendered into its own work channel, then delayed, and the two are mixed
// to mono or stereo.
void CabSim::process (float* io, int numSamples, const bool* micOn, const float* levelDb, const float* position,
                      const bool* irOn, float blend, float* right, bool stereo, const MicExtras* extras) noexcept
{
    const MicExtras& ex = extras != nullptr ? *extras : kDefaultExtras;
    const int n = numSamples;
    // A block larger than the prepared buffers is counted and left unprocessed, since nothing may
    // be allocated here.
    if (work.getNumSamples() < n)
    {
        ++shortBlocks;
        return;
    }
    if (n <= 0)
        return;
    historyCleared = false;

    const double rate = sampleRate;

    // What a resting convolver replays when it is heard again.
    {
        // Must come before any convolve() call, which expects this block to be in the ring
        // already.
        const int mask = (int) history.size() - 1;
        for (int i = 0; i < n; ++i)
            history[(size_t) ((historyWrite + i) & mask)] = io[i];
        historyWrite = (historyWrite + n) & mask;
    }

    // 1. Blend: weights of the mono sum, always adding to 1.
    float g0 = juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - blend));
    // A blend of 0.25 gives 1 and 0.5, normalised to 2/3 and 1/3; 0.5 gives one half each.
    float g1 = juce::jlimit (0.0f, 1.0f, 2.0f * blend);
    const float gs = g0 + g1;
    if (gs > 1e-6f)
    {
        g0 /= gs;
        g1 /= gs;
    }
    mic1Weight.setTargetValue (g0);
    mic2Weight.setTargetValue (g1);
    stereoAmount.setTargetValue (stereo && right != nullptr ? 1.0f : 0.0f);

    // 2. Each mic into its own channel of `work`.
    float* const in = work.getWritePointer (0);
    // One-pole glide with a 20 ms time constant, advanced once per 16 samples: about 0.0165 at 48
    // kHz.
    const float positionStep = (float) (1.0 - std::exp (-16.0 / (0.02 * rate)));
    for (int m = 0; m < 2; ++m)
    {
        float* const ch = work.getWritePointer (1 + m);
        const bool userOn = hasUserIr[m].load();
        userMix[m].setTargetValue (userOn && irOn[m] ? 1.0f : 0.0f);
        level[m].setTargetValue (micOn[m] ? std::pow (10.0f, levelDb[m] / 20.0f) : 0.0f);

        // A muted mic is dropped only after its level has finished fading. Its channel must still
        // be zeroed, because the delay and the mix read it regardless.
        if (! micOn[m] && ! level[m].isSmoothing())
        {
            std::fill (ch, ch + n, 0.0f);
            toneConv[m].skip();
            toneConv[2 + m].skip();
            continue;
        }

        std::copy (io, io + n, in);
        userGainSmoothed[m].setTargetValue (userGain[m].load());

        const bool mixSettled = ! userMix[m].isSmoothing();
        // Without a user IR, and with the mix settled at the built-in side, one convolver is
        // enough.
        if (! userOn && mixSettled && userMix[m].getCurrentValue() <= 0.0f)
        {
            convolve (m, in, n);
            juce::FloatVectorOperations::multiply (in, builtInGain[m].load(), n);
            toneConv[2 + m].skip();
        }
        else
        {
            // A convolver the settled mix weights by exactly zero rests (when its response is
            // short enough to replay) and contributes zeros, which the mix below turns into
            // the same samples as running it would.
            float* const user = scratch.getWritePointer (0);
            if (mixSettled && userMix[m].getCurrentValue() <= 0.0f && canRest (2 + m))
            {
                toneConv[2 + m].skip();
                std::fill (user, user + n, 0.0f);
            }
            else
            {
                std::copy (io, io + n, user);
                convolve (2 + m, user, n);
            }
            if (mixSettled && userMix[m].getCurrentValue() >= 1.0f && canRest (m))
            {
                toneConv[m].skip();
                std::fill (in, in + n, 0.0f);
            }
            else
            {
                convolve (m, in, n);
            }
            const float bg = builtInGain[m].load();
            // Both smoothers advance on every sample, even when one convolver rests, so the
            // crossfade stays in step.
            for (int i = 0; i < n; ++i)
            {
                const float u = userMix[m].getNextValue();
                const float g = userGainSmoothed[m].getNextValue();
                in[i] = (1.0f - u) * bg * in[i] + u * g * user[i];
            }
        }

        // Position shelf (glided, redesigned at most every 16 samples) and mic level.
        if (smoothPos[m] < 0.0f)
            smoothPos[m] = position[m];
        // The last chunk may be shorter (40 samples run as 16, 16 and 8) but still takes a full
        // glide step.
        for (int from = 0; from < n; from += 16)
        {
            if (smoothPos[m] != position[m])
            {
                smoothPos[m] += positionStep * (position[m] - smoothPos[m]);
                // Snapping ends the exponential approach; otherwise the shelf would be redesigned
                // over and over for changes too small to hear.
                if (std::abs (smoothPos[m] - position[m]) < 1e-4f)
                    smoothPos[m] = position[m];
            }
            if (smoothPos[m] != lastPos[m])
            {
                designPositionShelf (m);
                lastPos[m] = smoothPos[m];
            }
            const int to = std::min (from + 16, n);
            for (int i = from; i < to; ++i)
                ch[i] = (float) posShelf[m].process ((double) in[i]) * level[m].getNextValue();
        }

        // Polarity ramps through zero instead of jumping.
        polarity[m].setTargetValue (ex.invert[m] ? -1.0f : 1.0f);
        // Once the ramp has settled, a negative polarity is a plain negation and a positive one
        // needs no work.
        if (polarity[m].isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                ch[i] *= polarity[m].getNextValue();
        }
        else if (polarity[m].getCurrentValue() < 0.0f)
        {
            juce::FloatVectorOperations::negate (ch, ch, n);
        }
    }

    // 3. Alignment: manual offsets, plus the distance difference when not time-aligned; the
    // earlier mic gets no delay.
    {
        float d[2];
        for (int m = 0; m < 2; ++m)
        {
            d[m] = juce::jlimit (-2.0f, 2.0f, ex.alignMs[m]);
            if (std::abs (d[m]) < 0.001f)
                d[m] = 0.0f;
        }
        // The distance counts only between two mics that are on. With 1 ms and 2.5 ms, the second
        // gets 1.5 ms more.
        if (! ex.timeAligned && micOn[0] && micOn[1])
        {
            const float t0 = std::max (ex.distanceMs[0], 0.0f), t1 = std::max (ex.distanceMs[1], 0.0f);
            const float nearer = std::min (t0, t1);
            d[0] += t0 - nearer;
            d[1] += t1 - nearer;
        }
        // Subtracting the smaller offset keeps both delays at or above zero. Offsets of 0.5 and
        // -0.2 ms become 0.7 and 0 ms, or 33.6 and 0 samples at 48 kHz.
        const float earlier = std::min (d[0], d[1]);
        for (int m = 0; m < 2; ++m)
        {
            delaySamples[m].setTargetValue ((float) ((d[m] - earlier) * 0.001 * rate));
            delayMic (m, work.getWritePointer (1 + m), n);
        }
    }

    // 4. Pans, linear law.
    const float p0 = juce::jlimit (-1.0f, 1.0f, ex.pan[0]), p1 = juce::jlimit (-1.0f, 1.0f, ex.pan[1]);
    // Left and right gains of a mic add to 1: centre gives 0.5 and 0.5, full left 1 and 0.
    mic1Left.setTargetValue ((1.0f - p0) / 2.0f);
    mic1Right.setTargetValue ((1.0f + p0) / 2.0f);
    mic2Left.setTargetValue ((1.0f - p1) / 2.0f);
    mic2Right.setTargetValue ((1.0f + p1) / 2.0f);

    // 5. Flags of the block.
    const bool hardSplit = ! mic1Left.isSmoothing() && ! mic2Left.isSmoothing() && ! mic1Right.isSmoothing()
                        && ! mic2Right.isSmoothing() && mic1Left.getCurrentValue() == 1.0f
                        && mic2Right.getCurrentValue() == 1.0f;
    // Stays true while the stereo amount is still ramping down, so switching to mono fades rather
    // than jumps.
    const bool stereoOut = right != nullptr && (stereoAmount.isSmoothing() || stereoAmount.getCurrentValue() > 0.0f);
    const bool bothActive = level[0].getCurrentValue() > 0.001f && level[1].getCurrentValue() > 0.001f;
    // Per-sample coefficient of the energy followers, with a time constant of 1.5 seconds.
    const float c = (float) (1.0 - std::exp (-1.0 / (1.5 * rate)));

    // 6. Mix.
    const float* const x0 = work.getReadPointer (1);
    const float* const x1 = work.getReadPointer (2);
    const bool lowsFromMic0 = lowsFromMic1 && bothActive;
    for (int i = 0; i < n; ++i)
    {
        const float w1 = mic1Weight.getNextValue();
        const float w2 = mic2Weight.getNextValue();
        const float st = stereoAmount.getNextValue();
        const float mono = w1 * x0[i] + w2 * x1[i];

        if (! stereoOut)
        {
            io[i] = mono;
            if (right != nullptr)
                right[i] = mono;
            continue;
        }

        float L, R;
        // With the pans settled at full left and full right the cross gains are zero, so the mics
        // are used directly.
        if (hardSplit)
        {
            L = x0[i];
            R = x1[i];
        }
        else
        {
            L = mic1Left.getNextValue() * x0[i] + mic2Left.getNextValue() * x1[i];
            R = mic1Right.getNextValue() * x0[i] + mic2Right.getNextValue() * x1[i];
        }

        if (bothActive)
        {
            energyL += c * (L * L - energyL);
            energyR += c * (R * R - energyR);
            if (energyL > 1e-10f && energyR > 1e-10f)
            {
                // The fourth root of the energy ratio is the square root of the level ratio, as
                // half the correction goes to each side. An energy ratio of 16 gives 2: L is
                // doubled and R halved, which evens out a fourfold level difference.
                const float t = juce::jlimit (0.5f, 2.0f, std::sqrt (std::sqrt (energyR / energyL)));
                balance += 0.0002f * (t - balance);
            }
        }
        else
        {
            // With fewer than two mics heard there is nothing to match, so the balance drifts back
            // to 1.
            balance += 0.0002f * (1.0f - balance);
        }

        const float lb = L * balance, rb = R / balance;
        const float mid = (lb + rb) * 0.5f, side = (lb - rb) * 0.5f;
        float low = lowsFromMic0 ? balance * x0[i] : mid;
        float mh = mid, sh = side;
        // The sections lie in banks of four: side from 0, low from 4, mid from 8.
        // crossoverSections must not exceed 4, or the banks would share filter state.
        for (int k = 0; k < crossoverSections; ++k)
        {
            sh = crossover[k].process (sh);
            low = crossover[4 + k].process (low);
            mh = crossover[8 + k].process (mh);
        }
        // Below 165 Hz the output is mono; above it the balanced stereo image.
        L = low + mh + sh;
        R = low + mh - sh;

        // Crossfades from the mono sum at st = 0 to the stereo image at st = 1.
        io[i] = mono + st * (L - mono);
        right[i] = mono + st * (R - mono);
    }

    if (! stereoOut && ! hardSplit)
    {
        // The mono branch of the loop never advances the pan smoothers, so they are moved on by
        // the whole block here to keep their ramps on time.
        mic1Left.skip (n);
        mic1Right.skip (n);
        mic2Left.skip (n);
        mic2Right.skip (n);
    }

    // 7. Keep decaying crossover states out of the denormal range.
    if (stereoOut)
        for (auto& s : crossover)
        {
            if (std::abs (s.z1) < 1e-20f)
                s.z1 = 0.0f;
            if (std::abs (s.z2) < 1e-20f)
                s.z2 = 0.0f;
        }
}

} // namespace vorn::dsp
