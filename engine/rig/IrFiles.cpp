#include "IrFiles.h"

#include "engine/VornProcessor.h"

namespace vorn
{

juce::String IrFiles::loadIr (VornProcessor& p, int mic, const juce::File& file)
{
    p.reprepareRequest = true;
    if (p.chainB != nullptr)
        p.chainB->reprepareRequest = true;
    const auto message = p.cabA.loadIr (mic, file, isFactoryIrFile (file));
    p.matchReset.exchange (true);
    p.lastLoadError = message;
    if (message.isEmpty())
        p.irPaths[(size_t) juce::jlimit (0, 1, mic)] = file.getFullPathName();
    p.sendChangeMessage();
    return message;
}

void IrFiles::clearIr (VornProcessor& p, int mic)
{
    p.cabA.clearIr (mic);
    p.irPaths[(size_t) juce::jlimit (0, 1, mic)] = {};
    p.matchReset.exchange (true);
    p.sendChangeMessage();
}

juce::String IrFiles::loadIrB (VornProcessor&, const juce::File&, int) { return {}; }
void IrFiles::clearIrB (VornProcessor&, int) {}
bool IrFiles::isBuiltInCabIr (const juce::String& path) { return path.isEmpty(); }
bool IrFiles::isFactoryIrFile (const juce::File&) { return false; }
void IrFiles::stashUserIrs (VornProcessor&) {}
bool IrFiles::restoreUserIrs (VornProcessor&) { return false; }
juce::String IrFiles::loadSpaceIr (VornProcessor&, const juce::File&) { return {}; }

} // namespace vorn
