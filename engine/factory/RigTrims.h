#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace vorn
{

/** Output trims in dB by factory rig name (exact names), one for every rig but the two IIC+
    rigs. Built on first use (thread-safe), read-only afterwards. */
const std::map<juce::String, float>& rigTrimTable();

/** Output trim of factory rig n in dB, written into the rig's state when it is applied: the
    rig's table trim, else its first outGain target, else nothing, in each case minus 2 dB and
    plus the rig's own level correction (rigLevelDb).
    n is clamped to the table. Message thread or the re-measure pool thread. */
float rigTrimDb (int n);

} // namespace vorn
