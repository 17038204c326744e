#include "InputSetup.h"

#include "engine/VornProcessor.h"

namespace vorn
{

void InputSetup::set (VornProcessor&, int, const juce::String&, float, bool) {}
int InputSetup::mode (const VornProcessor& p) { return (int) p.apvts.state.getProperty ("ifMode", 0); }
float InputSetup::trimDb (const VornProcessor& p) { return (float) (double) p.apvts.state.getProperty ("ifTrimDb", 0.0); }
void InputSetup::restoreAtStartup (VornProcessor&) {}

} // namespace vorn
