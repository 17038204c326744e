/*
 * Turns raw parameter values into one settings record for the second cabinet, and colours an
 * impulse response for its mic position. The settings start from their defaults, so an absent
 * parameter changes nothing, and the mic pans are folded into the cabinet pan before cab A's
 * mirror pan is taken from it.
 */
#include "DualCab.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

DualCabSettings DualCabSettings::read (const Params& p, bool mirrorA) noexcept
{
    DualCabSettings s;
    auto flag = [&p] (int i, bool& field) {
        if (p[(size_t) i] != nullptr)
            field = p[(size_t) i]->load() > 0.5f;
    };
    auto value = [&p] (int i, float& field) {
        if (p[(size_t) i] != nullptr)
            field = p[(size_t) i]->load();
    };
    // Values that should be exactly 0 but carry a host's rounding.
    auto snapped = [&value] (int i, float& field) {
        value (i, field);
        if (std::abs (field) <= 1e-4f)
            field = 0.0f;
    };

    flag (pOn, s.on);
    flag (pAInvert, s.aInvert);
    flag (pBInvert, s.bInvert);
    flag (pAutoAlign, s.autoAlign);
    flag (pAutoLevel, s.autoLevel);
    flag (pMatch, s.loudnessMatch);
    flag (pStereo, s.stereo);
    value (pALevel, s.aLevelDb);
    value (pBLevel, s.bLevelDb);
    value (pBPan, s.bPan);
    value (pBAlign, s.bAlignMs);
    value (pBlend, s.blend);
    snapped (pBMic1Level, s.bMic1LevelDb);
    value (pBPos, s.bPos);
    flag (pBIrOn, s.bIrOn);
    flag (pBMic1On, s.bMic1On);
    flag (pBMic2On, s.bMic2On);
    flag (pBMic2IrOn, s.bMic2IrOn);
    flag (pBMic1Invert, s.bMic1Invert);
    flag (pBMic2Invert, s.bMic2Invert);
    value (pBMic2Level, s.bMic2LevelDb);
    value (pBMic2Pos, s.bMic2Pos);
    value (pBMicBlend, s.bMicBlend);
    snapped (pBMic1Align, s.bMic1AlignMs);
    snapped (pBMic2Align, s.bMic2AlignMs);

    // Cab B's mics pan within its image: their pans, weighted as the mic blend weights them,
    // move the cabinet's pan.
    float p1 = 0.0f, p2 = 0.0f;
    value (pBMic1Pan, p1);
    value (pBMic2Pan, p2);
    if (std::abs (p1) > 1e-4f || std::abs (p2) > 1e-4f)
    {
        // With one mic on, the blend control is ignored and e points at that mic.
        const float e = (s.bMic1On && s.bMic2On) ? s.bMicBlend : (s.bMic2On ? 1.0f : 0.0f);
        // At e = 0.25 the weights are 1 and 0.5, so pans of -0.6 and 0.6 move the cabinet by -0.2.
        // With both mics off the weights are 0 and the pan stays as it is.
        const float w1 = s.bMic1On ? juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - e)) : 0.0f;
        const float w2 = s.bMic2On ? juce::jlimit (0.0f, 1.0f, 2.0f * e) : 0.0f;
        if (w1 + w2 > 1e-6f)
            s.bPan = juce::jlimit (-1.0f, 1.0f, s.bPan + (w1 * p1 + w2 * p2) / (w1 + w2));
    }

    // Must follow the mic pans, or cab A would mirror the wrong position.
    s.aPan = mirrorA ? -s.bPan : 0.0f;
    return s;
}

void DualCab::applyPosition (juce::AudioBuffer<float>& ir, double sr, float position)
{
    if (ir.getNumChannels() == 0)
        return;
    const double p = juce::jlimit (0.0, 1.0, (double) position);
    Biquad shelf;
    // Position 0.35 gives -2 dB. The corner is held below half the sample rate.
    shelf.highShelf (sr, std::min (2200.0, 0.49 * sr), 1.5 - 10.0 * p, 0.8);
    float* x = ir.getWritePointer (0); // marks the buffer as not silent
    for (int i = 0; i < ir.getNumSamples(); ++i)
        x[i] = (float) shelf.process ((double) x[i]);
}

} // namespace vorn::dsp
