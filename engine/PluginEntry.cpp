#include "VornProcessor.h"

// The standalone holder asks for the engine through this entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vorn::VornProcessor (false);
}
