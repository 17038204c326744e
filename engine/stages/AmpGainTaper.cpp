/*
 * Turns the gain knob and a capture's taper settings into the decibel amounts AmpStage::run
 * applies around the capture.
 */
#include "AmpGainTaper.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vorn
{

float AmpGainTaper::brightAmountDb (float gain) noexcept
{
    const float x = gain / 10.0f;
    return x < 0.0f ? 10.0f : 1.0f + 9.0f * std::pow (1.0f - std::min (x, 1.0f), 1.3f);
}

float AmpGainTaper::captureCutDb (float gain, float knee, float cutMax) noexcept
{
    if (gain < knee && knee > 0.0f && cutMax > 0.0f)
        return cutMax * (1.0f - (gain / knee) * (gain / knee));
    return 0.0f;
}

float AmpGainTaper::captureDriveDb (float gain, float taper) noexcept
{
    if (taper < 2.0f)
        return (gain - 5.0f) * 2.4f;
    // Spans -18 dB at 0 to +12 dB at 10; the two slopes meet at 0 dB for gain 5.
    const float g = juce::jlimit (0.0f, 10.0f, gain);
    return (g - 5.0f) * (g < 5.0f ? 3.6f : 2.4f);
}

} // namespace vorn
