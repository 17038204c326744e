/*
 * Sets up a one-channel spectral shifter an octave up and clears it, prepare ending in reset. At
 * 48 kHz a t1 of 8000 gives a tonality limit of about 0.118.
 */
#include "FbSsShift.h"

namespace vorn::dsp::legacy174
{

void FbSsShift::prepare (double sampleRate, float t1, float t2)
{
    const int block = t2 > 0.0f ? (int) (0.001 * t2 * sampleRate) : (int) (0.12 * sampleRate);
    const int interval = t2 > 0.0f ? (int) (0.00025 * t2 * sampleRate) : (int) (0.03 * sampleRate);
    stretch.configure (1, block, interval, sampleRate);
    const float ratio = (float) ((t1 / sampleRate) / 1.4142135);
    stretch.setTransposeFactor (2.0f, ratio > 0.0f ? ratio : 1.0f);
    stretch.frequencyMap = nullptr;
    inScratch.assign (64, 0.0f);
    outScratch.assign (64, 0.0f);
    reset();
}

void FbSsShift::reset() noexcept
{
    stretch.reset();
}

} // namespace vorn::dsp::legacy174
