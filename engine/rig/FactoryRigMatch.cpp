/*
 * Compares the processor's present state with what a factory rig would set, parameters first and
 * files after. The first difference ends the check with false. Nothing is changed on the way.
 */
#include "FactoryRigMatch.h"

#include "engine/VornProcessor.h"
#include "engine/factory/RigApply.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/RigFiles.h"

#include <cmath>

namespace vorn
{

bool FactoryRigMatch::matches (const VornProcessor& p, int index)
{
    const auto& rigs = rigPresets();
    if (p.isChainB || index < 0 || index >= (int) rigs.size())
        return false;

    // Compared on the same 1e-5 grid as the edit fingerprint, so a value the player turned back
    // by hand counts as the rig's.
    const auto steps = [] (float normalised) { return std::lround (normalised * 100000.0f); };
    for (const auto& [id, plain] : factoryRigTargets (p.apvts, index, false))
    {
        // A difference in a session-only parameter does not count against the rig.
        if (VornProcessor::isSessionOnly (id))
            continue;
        // Both sides are compared normalised: 0.500004 and 0.5 both round to step 50000 and match,
        // while 0.50002 does not. An ID without a parameter is passed over.
        if (auto* parameter = p.apvts.getParameter (id))
            if (steps (parameter->getValue()) != steps (parameter->convertTo0to1 (plain)))
                return false;
    }

    const auto& rig = rigs[(size_t) index];
    if (! RigFiles::matchesFactoryFile (p.ampCapturePath, rig.capture)
        || ! RigFiles::matchesFactoryFile (p.pedalCaptureFiles[0].getFullPathName(), rig.pedalCapture))
        return false;
    // A rig names one pedal capture, checked above in slot 0, so a file in a later slot is a
    // difference.
    for (size_t n = 1; n < p.pedalCaptureFiles.size(); ++n)
        if (p.pedalCaptureFiles[n] != juce::File())
            return false;
    // With the default cabinet the IR paths are not compared.
    if (! rig.defaultCab
        && ! (RigFiles::matchesFactoryFile (p.irPaths[0], rig.mic1Ir) && RigFiles::matchesFactoryFile (p.irPaths[1], rig.mic2Ir)))
        return false;
    return p.spaceIrPath.isEmpty();
}

} // namespace vorn
