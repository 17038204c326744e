#pragma once

#include "engine/VornProcessor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vorn::ui
{

class RigBar;

/** The top bar's A, B and MATCH actions: two whole-rig settings kept in the processor (so they
    outlive a closed window), flipped or copied one into the other, and loudness matching switched.
    The snapshots are never saved. Message thread only. */
class AbCompare
{
public:
    /** `rigBar` answers the window's rig bar or null; `toast` and `refreshTopBar` are the window's. */
    AbCompare (VornProcessor& processorToCompare, std::function<RigBar*()> rigBar,
               std::function<void (const juce::String&)> toast, std::function<void()> refreshTopBar);

    /** The A (target 0) or B (target 1) button: with Shift it copies into the target, else flips to it. */
    void click (int target, bool shift);
    /** Makes the target slot live: the live settings are stored into the slot being left. */
    void flip (int target);
    /** Copies the other slot into the target; the live slot stays the same. */
    void copyInto (int target);
    /** The MATCH button: turns loudness matching over and brings its gain up to date. */
    void toggleMatch();

private:
    VornProcessor& processor;
    std::function<RigBar*()> rigBarOf;
    std::function<void (const juce::String&)> toastText;
    std::function<void()> refresh;
};

} // namespace vorn::ui
