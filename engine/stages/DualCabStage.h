#pragma once

#include "dsp/cab/DualCab.h"
#include "engine/RawParamIds.h"

namespace vorn
{
class VornProcessor;

/** The dual cab inside the cabinet stage: cab B fed with the same dry amp signal as cab A,
    aligned, levelled, loudness-matched and panned with its lows centred, blended with cab A and
    faded in and out over 20 ms. Audio thread; allocation-, lock- and wait-free. */
class DualCabStage
{
public:
    /** Replaces cab A's output in left/right (n samples) by the blend while cab B is on or
        fading out, and leaves the two gain traces for the cabinet's loudness match. */
    static void run (VornProcessor& p, float* left, float* right, int n) noexcept;

    /** Before the cabinet's loudness match: takes the blend's own loudness change (trace 1) back
        out, so the match keeps hearing the cabinet's level. */
    static void beforeMatch (VornProcessor& p, float* left, float* right, int n) noexcept;

    /** After the match gain: the dual-cab level (glided toward its target, times trace 2) and the
        reference band powers of the cabinet output. */
    static void afterMatch (VornProcessor& p, float* left, float* right, int n) noexcept;

    /** The dual-cab level state and the four banks of analysis bands at rest (preparation). */
    static void prepare (VornProcessor& p) noexcept;

    /** The parameter table slot of each cab B setting, in the order of DualCabSettings::Param. */
    static constexpr int kSettingSlots[dsp::DualCabSettings::numParams] {
        rp::cabBOn, rp::cabAInv, rp::cabBInv, rp::cabBAutoAlign, rp::cabBAutoLevel, rp::cabBMatch, rp::cabStereo,
        rp::cabALevel, rp::cabBLevel, rp::cabBPan, rp::cabBAlign, rp::cabBBlend, rp::micBLevel, rp::cabBPos,
        rp::cabBIrOn, rp::micBOn, rp::micBOn + 1, rp::micBIrOn + 1, rp::micBInv, rp::micBInv + 1, rp::micBLevel + 1,
        rp::micBPos + 1, rp::cabBMicBlend, rp::micBAlign, rp::micBAlign + 1, rp::micBPan, rp::micBPan + 1
    };
};

} // namespace vorn
