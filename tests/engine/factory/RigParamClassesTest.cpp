/*
 * Runs two parameter id checks over the layout's parameters and pins what they pick out, the first
 * by its full list of ids and the second by count. Adding or renaming a parameter that either
 * check matches will therefore show up here.
 */
#include "engine/factory/RigParamClasses.h"
#include "support/LayoutStateSupport.h"

#include <gtest/gtest.h>

namespace rig_param_classes_test
{
TEST (RigParamClasses, TheLayoutsGlobalAndSharedParameters)
{
    LayoutProcessor layout;
    juce::StringArray global, shared;
    for (auto* param : layout.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
        {
            if (vorn::isPresetGlobal (withId->paramID))
                global.add (withId->paramID);
            if (vorn::isChainBForced (withId->paramID))
                shared.add (withId->paramID);
        }
    juce::StringArray expected { "tunerOn", "tunerMute", "tunerRef", "lpLevel", "mtOn", "mtGroove", "mtVol", "mtSub",
                                 "ppSpeed", "ppVol", "inCal", "inGain", "oversample", "wmTrig" };
    // Both lists are sorted the same way, case-sensitively, so the order of parameters in the
    // layout does not matter.
    global.sort (false);
    expected.sort (false);
    EXPECT_EQ (global, expected);
    EXPECT_EQ (shared.size(), 13);

    // Prefixes count over their own length and case; names only exactly.
    EXPECT_TRUE (vorn::isPresetGlobal ("tuner"));
    EXPECT_FALSE (vorn::isPresetGlobal ("Tuner"));
    EXPECT_FALSE (vorn::isPresetGlobal ("inGainB"));
    EXPECT_FALSE (vorn::isChainBForced ("gateon"));
}
} // namespace rig_param_classes_test
