/*
 * Builds strings for the top bar purely from the values passed in. Nothing here reads a parameter
 * or keeps state, so a text is only as current as the caller's last call.
 */
#include "TopBarText.h"

namespace vorn::ui
{

juce::String TopBarText::qualityText (float capQuality, float oversample, float stereo)
{
    // The middle dot is two UTF-8 bytes; the plain juce::String constructor expects ASCII, so they
    // go through CharPointer_UTF8.
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    // The cast drops the fraction, so 0.9 still reads "1x" and 1.9 reads "2x".
    const int factor = (int) oversample;
    return juce::String (capQuality > 0.5f ? "LITE" : "FULL") + dot
           + (factor == 0 ? "1x" : factor == 1 ? "2x" : "4x") + dot + (stereo > 0.5f ? "ST" : "MONO");
}

juce::String TopBarText::doublerTooltip (bool stereo)
{
    if (stereo)
        return "DOUBLER: the BINARY doubler / widener (POST page). ON doubles your part into a wide stereo pair; "
               "the knob sets how WIDE it spreads. DOUBLE, SPREAD and DRIFT live on the DOUBLER unit (POST page). "
               "No added latency";
    return "DOUBLER needs a STEREO output. Switch QUALITY to ST to hear it (your settings are kept)";
}

juce::String TopBarText::matchTooltip (bool on, float matchDb)
{
    // Adding 0 turns a negative zero into +0, so an unmeasured rig never reads "+-0.0".
    const float db = matchDb + 0.0f;
    // A negative number brings its own minus, so only the plus is added by hand.
    return juce::String ("Loudness Match ") + (on ? "ON" : "OFF")
           + ": every rig plays at the same loudness, so louder never fools your ear when you compare. "
             "Factory rigs are already matched; your own rigs are measured when you save them. This rig: "
           + (db >= 0.0f ? "+" : "") + juce::String (db, 1)
           + " dB. Pure volume at the very end of the chain, zero latency. OFF = exactly the sound you had before";
}

} // namespace vorn::ui
