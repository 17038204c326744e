/*
 * Picks the display label and tone corner by matching a capture's texts in any letter case.
 */
#include "CaptureInfo.h"

namespace vorn
{

juce::String CaptureInfo::displayKind() const
{
    const auto k = gearType.toLowerCase();
    if (k == "amp") return "AMP";
    if (k == "pedal") return "PEDAL";
    if (k == "pedal_amp") return "PEDAL + AMP";
    if (k == "amp_cab") return "AMP + CAB";
    if (k == "amp_pedal_cab" || k == "full_rig" || k == "full-rig") return "FULL RIG";
    if (k == "preamp") return "PREAMP";
    if (k.isEmpty()) return "CAPTURE";
    // An unlisted type keeps its own text, so "combo" shows as "COMBO".
    return k.toUpperCase();
}

float CaptureInfo::toneCornerHz() const
{
    return name.containsIgnoreCase ("SIRIUS Deluxe") ? 2200.0f : 5000.0f;
}

} // namespace vorn
