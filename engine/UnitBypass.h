#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace vorn
{

/** Positions in VornProcessor::unitFade. The board units keep their board ids (0-12), so the
    pedal order's ids index them directly; the FX-loop positions are separate from the same pedals'
    board positions. */
enum UnitFadeId : int
{
    fadeHorizon = 0, fadeNeutron, fadePulsar, fadeVodove, fadeCrescent, fadeOrbit, fadeCepheid,
    fadeCapture1, fadeCapture2, fadeCapture3, fadeCapture4, fadeZazozuve, fadeFuzz,
    fadeMagnetar, fadeMira, fadeSpinar, fadeStardust,
    fadeLoopVodove, fadeLoopCrescent, fadeLoopOrbit, fadeLoopCepheid,
    fadeGraphicEq, fadePeakEq, fadeTenEq, fadeDoubler, fadeTimeLab, fadeSpaceLab, fadeRorevIri, fadeRotary,
    fadeVoduru, fadeSpare,
    numUnitFades
};

/** The on/off crossfade every switchable unit of the chain shares: a unit resting on runs in
    place, a unit resting off is skipped, and in between the unit runs on the channels while
    its position moves by `step` per sample and the output is dry + w (wet - dry), w the
    smoothstep of the position. Audio thread; allocates nothing. */
struct UnitBypass
{
    /** Runs `process()` (which works on `ch` in place) under the crossfade. `dry` must hold at
        least `numChannels` channels of `n` samples. Returns true when the unit ran. */
    template <typename Process>
    static bool run (float* const* ch, int numChannels, int n, bool on, float& fade, float step,
                     juce::AudioBuffer<float>& dry, Process&& process) noexcept
    {
        if (! (fade == fade))
            fade = 0.0f; // a broken position restarts from off
        if (on && fade >= 1.0f)
        {
            process();
            return true;
        }
        if (! on && fade <= 0.0f)
            return false;

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (dry.getWritePointer (c), ch[c], n);
        process();

        float m = fade;
        const float delta = on ? step : -step;
        for (int i = 0; i < n; ++i)
        {
            m = juce::jlimit (0.0f, 1.0f, m + delta);
            const float w = m * m * (3.0f - 2.0f * m);
            for (int c = 0; c < numChannels; ++c)
            {
                const float d = dry.getReadPointer (c)[i];
                ch[c][i] = d + w * (ch[c][i] - d);
            }
        }
        fade = m;
        return true;
    }
};

} // namespace vorn
