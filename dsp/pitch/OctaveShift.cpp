/*
 * Adds voices one and two octaves up by moving spectral peaks in a phase vocoder. process feeds an
 * input ring and drains an output ring at the same index, and after every kHop samples calls
 * frame. frame windows and transforms the last kSize samples, measures the true frequency of each
 * bin, splits the spectrum into regions around peaks, lets voice copy these to their new places,
 * and overlap-adds the inverse transform. Output therefore lags the input by kSize samples. Phases
 * carried from frame to frame keep the shifted partials continuous, so prepare or reset must
 * precede a new stream.
 */
#include "OctaveShift.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
constexpr double kTwoPiD = 6.283185307179586476925;
constexpr float kPiF = 3.14159265358979323846f;
constexpr float kTwoPiF = 6.28318530717958647692f;

// Wraps an angle into -pi up to, but not including, pi; 4.0 becomes about -2.283.
inline float wrapPhase (float d) noexcept { return d - kTwoPiF * std::floor ((d + kPiF) / kTwoPiF); }

template <typename T>
void copyInto (std::vector<T>& to, const std::vector<T>& from)
{
    // Equal sizes copy in place without allocating.
    if (to.size() == from.size())
        std::copy (from.begin(), from.end(), to.begin());
    else
        to = from;
}
} // namespace

OctaveShift::OctaveShift (float octaveLevel, float twoOctaveLevel, float octaveHiHz, float twoOctaveHiHz,
                          float lowHz) noexcept
    : octLevel (octaveLevel), oct2Level (twoOctaveLevel), octHiHz (octaveHiHz), loHz (lowHz), oct2HiHz (twoOctaveHiHz)
{
}

void OctaveShift::prepare (double newRate)
{
    sampleRate = newRate;
    // Order 11 gives 2048 points, which has to agree with kSize; the ring masks also rely on a
    // power of two.
    fft.prepare (11);
    inRing.assign (kSize, 0.0f);
    outRing.assign (kSize, 0.0f);
    fftBuffer.assign (2 * kSize, 0.0f);
    window.resize (kSize);
    for (int i = 0; i < kSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (kTwoPiD * i / kSize));
    for (auto* v : { &magnitude, &phase, &lastPhase, &trueFreq, &synthPhase1, &synthPhase2, &outRe, &outIm, &newPhase })
        v->assign (kBins, 0.0f);
    // A frame holds at most 511 peaks; the lists keep room for every bin.
    for (auto* v : { &peaks, &regionStart, &regionEnd })
    {
        v->clear();
        v->reserve (kBins);
    }
    spectrumIn.assign (kSize, {});
    spectrumOut.assign (kSize, {});
    reset();
}

void OctaveShift::reset() noexcept
{
    std::fill (inRing.begin(), inRing.end(), 0.0f);
    std::fill (outRing.begin(), outRing.end(), 0.0f);
    std::fill (lastPhase.begin(), lastPhase.end(), 0.0f);
    std::fill (synthPhase1.begin(), synthPhase1.end(), 0.0f);
    std::fill (synthPhase2.begin(), synthPhase2.end(), 0.0f);
    writeIndex = hopCount = 0;
}

float OctaveShift::process (float x) noexcept
{
    if (inRing.empty())
        return 0.0f;
    inRing[(size_t) writeIndex] = x;
    const float y = outRing[(size_t) writeIndex];
    // The slot is emptied once played, because later frames add into it and would otherwise pile
    // onto old output.
    outRing[(size_t) writeIndex] = 0.0f;
    writeIndex = (writeIndex + 1) & (kSize - 1);
    if (++hopCount >= kHop)
    {
        hopCount = 0;
        frame();
    }
    return y;
}

void OctaveShift::frame() noexcept
{
    // process has already advanced writeIndex, so c is the oldest input sample and also the next
    // output slot to be played.
    const int c = writeIndex;
    for (int i = 0; i < kSize; ++i)
    {
        fftBuffer[(size_t) i] = inRing[(size_t) ((c + i) & (kSize - 1))] * window[(size_t) i];
        spectrumIn[(size_t) i] = { fftBuffer[(size_t) i], 0.0f };
    }
    fft.perform (spectrumIn.data(), spectrumOut.data());

    float largest = 0.0f;
    const float expected = kTwoPiF * (float) kHop / (float) kSize;
    for (int k = 0; k < kBins; ++k)
    {
        const float re = spectrumOut[(size_t) k].real(), im = spectrumOut[(size_t) k].imag();
        const float m = std::sqrt (re * re + im * im);
        const float ph = std::atan2 (im, re);
        magnitude[(size_t) k] = m;
        phase[(size_t) k] = ph;
        largest = std::max (largest, m);
        // A steady tone at the centre of bin k advances by expected * k per hop. The wrapped
        // remainder, spread over the hop, gives the offset from that centre, so trueFreq is in
        // radians per sample.
        const float d = wrapPhase (ph - lastPhase[(size_t) k] - expected * (float) k);
        trueFreq[(size_t) k] = kTwoPiF * (float) k / (float) kSize + d / (float) kHop;
        lastPhase[(size_t) k] = ph;
    }

    std::fill (outRe.begin(), outRe.end(), 0.0f);
    std::fill (outIm.begin(), outIm.end(), 0.0f);

    // A near-silent frame skips the voices and leaves their phases as they were, but still
    // overlap-adds zeros. lastPhase has been updated above, so the next frequency estimate still
    // spans one hop.
    if (largest > 1.0e-7f)
    {
        peaks.clear();
        regionStart.clear();
        regionEnd.clear();
        const float floor = 1.0e-4f * largest;
        for (int k = 2; k <= 1022; ++k)
        {
            const float m = magnitude[(size_t) k];
            // The uneven comparison gives two equal neighbouring bins a single peak, the upper
            // one. The loop limits keep k - 1 and k + 1 inside the spectrum.
            if (m > floor && m >= magnitude[(size_t) k - 1] && m > magnitude[(size_t) k + 1])
                peaks.push_back (k);  // capacity reserved in prepare
        }
        const int count = (int) peaks.size();
        for (int j = 0; j < count; ++j)
        {
            const int p = peaks[(size_t) j];
            const int lower = j > 0 ? peaks[(size_t) j - 1] : 1;
            const int upper = std::min (j + 1 < count ? peaks[(size_t) j + 1] : 1023, 1023);
            int start = p;
            // Each region runs downhill from its peak and stops at the valley or at the
            // neighbouring peak. For magnitudes 5, 2, 6 with peaks at both ends, the middle bin
            // falls in both regions and is copied with each.
            while (start > lower && magnitude[(size_t) start - 1] <= magnitude[(size_t) start])
                --start;
            int end = p;
            while (end < upper && magnitude[(size_t) end + 1] < magnitude[(size_t) end])
                ++end;
            regionStart.push_back (start);
            regionEnd.push_back (end);
        }
        if (octLevel > 0.0f)
            voice (2, octLevel, octHiHz, loHz, synthPhase1, peaks, regionStart, regionEnd);
        if (oct2Level > 0.0f)
            voice (4, oct2Level, oct2HiHz, loHz, synthPhase2, peaks, regionStart, regionEnd);
    }

    // Inverse of the real-only transform through the forward one: conjugate in and out, with
    // the 1/N that makes forward-then-inverse return the frame.
    spectrumIn[0] = { outRe[0], 0.0f };
    for (int k = 1; k < kBins; ++k)
    {
        const std::complex<float> v { outRe[(size_t) k], outIm[(size_t) k] };
        spectrumIn[(size_t) k] = std::conj (v);
        if (k < kSize / 2)
            spectrumIn[(size_t) (kSize - k)] = v;
    }
    // The loop left a conjugated value here. The middle bin is its own mirror and must be real for
    // a real output frame.
    spectrumIn[(size_t) kSize / 2] = { outRe[(size_t) kSize / 2], 0.0f };
    fft.perform (spectrumIn.data(), spectrumOut.data());
    // The window is applied before analysis and again on output. Squared Hann windows a quarter
    // frame apart sum to 1.5, which the 2/3 undoes.
    const float scale = (2.0f / 3.0f) / (float) kSize;
    for (int i = 0; i < kSize; ++i)
    {
        fftBuffer[(size_t) i] = spectrumOut[(size_t) i].real();
        outRing[(size_t) ((c + i) & (kSize - 1))] += fftBuffer[(size_t) i] * window[(size_t) i] * scale;
    }
}

// Moves each region as a block by a whole number of bins and lets phase carry the fractional part.
// Overlapping regions add up in outRe and outIm, which both voices share, so frame clears them
// beforehand.
void OctaveShift::voice (int ratio, float level, float hiHz, float lowCornerHz, std::vector<float>& synthPhase,
                         const std::vector<int>& peakList, const std::vector<int>& starts,
                         const std::vector<int>& ends) noexcept
{
    std::fill (newPhase.begin(), newPhase.end(), 0.0f);
    const float r = (float) ratio;
    for (size_t j = 0; j < peakList.size(); ++j)
    {
        const int p = peakList[j];
        const float b = trueFreq[(size_t) p] * (float) kSize / kTwoPiF;
        // With b = 10.3 the octave voice moves the region 10 bins and the two-octave voice 31,
        // from 30.9. The exact target, bin 20.6 for the octave, survives in the phase advance
        // below.
        const int shift = (int) std::lroundf (b * (r - 1.0f));
        if (p + shift < 1 || p + shift > 1024)
            continue;
        const float fo = b * r * (float) sampleRate / (float) kSize;
        // Continues from the phase the destination bin had in the previous frame. Writing to
        // newPhase keeps that value intact for later peaks in this frame; a bin that no region
        // reached restarts from 0.
        const float q = synthPhase[(size_t) (p + shift)] + (float) kHop * trueFreq[(size_t) p] * r;
        const float lp = fo / std::max (hiHz, 1.0f), hp = lowCornerHz / std::max (fo, 1.0f);
        // Second-order Butterworth magnitudes evaluated at the output frequency: at fo equal to
        // hiHz the low-pass factor is 1/sqrt(2), about -3 dB. The max calls avoid division by
        // zero.
        const float g = level / std::sqrt ((1.0f + lp * lp * lp * lp) * (1.0f + hp * hp * hp * hp));
        for (int k = starts[j]; k <= ends[j]; ++k)
        {
            const int d = k + shift;
            if (d < 1 || d > 1024)
                continue;
            // Keeping each bin's phase offset from its peak preserves the shape of the partial
            // within the frame.
            const float angle = phase[(size_t) k] - phase[(size_t) p] + q;
            const float m = g * magnitude[(size_t) k];
            outRe[(size_t) d] += m * std::cos (angle);
            outIm[(size_t) d] += m * std::sin (angle);
            newPhase[(size_t) d] = wrapPhase (angle);
        }
    }
    std::copy (newPhase.begin(), newPhase.end(), synthPhase.begin());
}

// Copies settings, rings and carried phases, so this object continues from the same point as
// other. Matching sizes copy in place; differing sizes may allocate.
void OctaveShift::copyAudioFrom (const OctaveShift& other)
{
    if (&other == this)
        return;
    octLevel = other.octLevel;
    oct2Level = other.oct2Level;
    octHiHz = other.octHiHz;
    loHz = other.loHz;
    oct2HiHz = other.oct2HiHz;
    sampleRate = other.sampleRate;
    writeIndex = other.writeIndex;
    hopCount = other.hopCount;
    copyInto (inRing, other.inRing);
    copyInto (outRing, other.outRing);
    copyInto (fftBuffer, other.fftBuffer);
    copyInto (window, other.window);
    copyInto (magnitude, other.magnitude);
    copyInto (phase, other.phase);
    copyInto (lastPhase, other.lastPhase);
    copyInto (trueFreq, other.trueFreq);
    copyInto (synthPhase1, other.synthPhase1);
    copyInto (synthPhase2, other.synthPhase2);
    copyInto (outRe, other.outRe);
    copyInto (outIm, other.outIm);
    if (fft.getSize() != other.fft.getSize())
        fft.prepare (11);
    // These buffers are rewritten by each frame before they are read, so only their sizes matter.
    // The peak lists need their capacity here because frame appends to them.
    if (newPhase.size() != other.newPhase.size())
    {
        newPhase.assign (other.newPhase.size(), 0.0f);
        for (auto* v : { &peaks, &regionStart, &regionEnd })
            v->reserve (kBins);
        spectrumIn.assign (other.spectrumIn.size(), {});
        spectrumOut.assign (other.spectrumOut.size(), {});
    }
}

} // namespace vorn::dsp
