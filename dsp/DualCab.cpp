#include "DualCab.h"

#include <algorithm>

namespace vorn::dsp
{

void DualCab::applyPosition (juce::AudioBuffer<float>& ir, double sr, float position)
{
    if (ir.getNumChannels() == 0)
        return;
    const double p = juce::jlimit (0.0, 1.0, (double) position);
    Biquad shelf;
    shelf.highShelf (sr, std::min (2200.0, 0.49 * sr), 1.5 - 10.0 * p, 0.8);
    float* x = ir.getWritePointer (0); // marks the buffer as not silent
    for (int i = 0; i < ir.getNumSamples(); ++i)
        x[i] = (float) shelf.process ((double) x[i]);
}

} // namespace vorn::dsp
