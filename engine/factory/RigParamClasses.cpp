/*
 * Sorts parameter ids, case-sensitively, into two classes that overlap: inGain, inCal and
 * oversample belong to both.
 */
#include "RigParamClasses.h"

namespace vorn
{

bool isPresetGlobal (const juce::String& id)
{
    // A new parameter whose id merely begins with one of these becomes global too, and writeExact
    // then skips it.
    for (const auto* prefix : { "tuner", "lp", "mt", "pp" })
        if (id.startsWith (prefix))
            return true;
    return id == "inCal" || id == "inGain" || id == "oversample" || id == "wmTrig";
}

bool isChainBForced (const juce::String& id)
{
    static constexpr const char* kShared[] = { "gateOn", "inGain", "transpose", "eqOn", "tlOn", "slOn", "vlOn",
                                               "outGain", "stereo", "dualOn", "inCal", "oversample", "capQuality" };
    for (const auto* shared : kShared)
        if (id == shared)
            return true;
    return false;
}

} // namespace vorn
