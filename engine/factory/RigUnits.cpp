/*
 * Holds the list of unit switches and reports which of them are on, reading the current parameter
 * values. A unit added to the layout but not to this list is never reported by unitsOn().
 */
#include "RigUnits.h"

namespace vorn
{

const std::vector<juce::String>& rigUnitSwitches()
{
    static const std::vector<juce::String> switches {
        "gateOn", "dualOn", "hzOn", "dbOn", "bassOn", "ncOn", "puOn", "quOn", "orOn", "orShimOn",
        "cpOn", "ecOn", "mgOn", "pcap1On", "pcap2On", "pcap3On", "pcap4On", "ampOn", "cabOn", "eqOn",
        "tlOn", "slOn", "slShimOn", "vlOn", "ptOn", "auOn", "cabBOn", "miOn", "sgOn", "sdOn", "wmOn",
        "fzOn", "pkOn", "teqOn", "syOn", "anOn"
    };
    return switches;
}

juce::StringArray unitsOn (const juce::AudioProcessorValueTreeState& state)
{
    juce::StringArray on;
    // An id the state does not know yields null and is passed over as if off; a value of exactly
    // 0.5 counts as on.
    for (const auto& id : rigUnitSwitches())
        if (const auto* value = state.getRawParameterValue (id); value != nullptr && value->load() >= 0.5f)
            on.add (id);
    return on;
}

} // namespace vorn
