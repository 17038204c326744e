#pragma once

#include <juce_core/juce_core.h>

namespace vorn::ui
{

/** The top bar's texts that depend on several values: the quality button's summary and the
    tooltips of the doubler and of loudness matching. Pure functions. */
class TopBarText
{
public:
    /** "LITE · 2x · ST": "LITE" when capQuality > 0.5 else "FULL"; "1x", "2x" or "4x" for the
        oversampling choice 0, 1 or more (truncated); "ST" when stereo > 0.5 else "MONO". The
        separators are a blank, a middle dot (U+00B7) and a blank. Raw parameter values. */
    static juce::String qualityText (float capQuality, float oversample, float stereo);

    /** The doubler switch's and width knob's tooltip: what the doubler does with a stereo output,
        or that it needs one. */
    static juce::String doublerTooltip (bool stereo);

    /** The MATCH button's tooltip: on or off, and this rig's match gain in dB with one decimal
        ("+0.0", "-3.5"). */
    static juce::String matchTooltip (bool on, float matchDb);
};

} // namespace vorn::ui
