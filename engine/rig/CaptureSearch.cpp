#include "CaptureSearch.h"

#include "engine/VornProcessor.h"

namespace vorn
{

juce::File CaptureSearch::findCaptureByName (const juce::String&, const juce::String&) { return {}; }
bool CaptureSearch::isTooBroadRoot (const juce::File&) { return true; }
bool CaptureSearch::isTestCapture (const juce::File&) { return false; }
int CaptureSearch::closestBuiltinAmpFor (const juce::String&) { return 2; }
juce::String CaptureSearch::fallbackFromMissingCapture (VornProcessor&, const juce::String&) { return {}; }

} // namespace vorn
