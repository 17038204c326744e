// The top bar's derived texts: the quality summary for each combination of raw values, and the
// doubler and loudness-match tooltips with their exact wording and number format.

#include "ui/editor/TopBarText.h"

#include <gtest/gtest.h>

namespace top_bar_text_test
{
using vorn::ui::TopBarText;

// Needed for the middle dot, which is two bytes in UTF-8. Without it the bytes would be taken as
// separate characters and no summary would match.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

TEST (TopBarText, QualitySummary)
{
    struct Case
    {
        float capQuality, oversample, stereo;
        const char* expected;
    };
    // Quality and stereo switch just above 0.5, so 0.5 still gives FULL and MONO. Oversampling is
    // cut to a whole number: 0 gives 1x, 1 gives 2x, and 2 or more gives 4x. So 1.99 stays at 2x
    // and 7 ends at 4x.
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f, "LITE \xc2\xb7 2x \xc2\xb7 ST" },   // the parameter defaults
        { 0.0f, 0.0f, 0.0f, "FULL \xc2\xb7 1x \xc2\xb7 MONO" },
        { 0.0f, 2.0f, 1.0f, "FULL \xc2\xb7 4x \xc2\xb7 ST" },
        { 0.5f, 0.9f, 0.5f, "FULL \xc2\xb7 1x \xc2\xb7 MONO" },  // 0.5 is not above 0.5; 0.9 truncates to 0
        { 0.51f, 1.99f, 0.51f, "LITE \xc2\xb7 2x \xc2\xb7 ST" },
        { 1.0f, 7.0f, 1.0f, "LITE \xc2\xb7 4x \xc2\xb7 ST" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TopBarText::qualityText (c.capQuality, c.oversample, c.stereo), utf8 (c.expected))
            << c.capQuality << " " << c.oversample << " " << c.stereo;
}

TEST (TopBarText, DoublerTooltipSaysWhetherItCanBeHeard)
{
    // The argument says whether the output is stereo. With false, the text tells the player which
    // switch to change and that the settings are kept.
    EXPECT_EQ (TopBarText::doublerTooltip (false),
               "DOUBLER needs a STEREO output. Switch QUALITY to ST to hear it (your settings are kept)");
    EXPECT_EQ (TopBarText::doublerTooltip (true),
               "DOUBLER: the BINARY doubler / widener (POST page). ON doubles your part into a wide stereo pair; "
               "the knob sets how WIDE it spreads. DOUBLE, SPREAD and DRIFT live on the DOUBLER unit (POST page). "
               "No added latency");
}

TEST (TopBarText, MatchTooltipShowsStateAndSignedGain)
{
    // The two parts sit around the gain, which is why one ends in a space and the other begins
    // with one.
    const juce::String middle =
        ": every rig plays at the same loudness, so louder never fools your ear when you compare. Factory rigs are "
        "already matched; your own rigs are measured when you save them. This rig: ";
    const juce::String tail =
        " dB. Pure volume at the very end of the chain, zero latency. OFF = exactly the sound you had before";

    struct Case
    {
        bool on;
        float db;
        const char* gain;
    };
    // The gain has a sign and one decimal whether the match is on or off: 2.26 gives "+2.3" and
    // -12.04 gives "-12.0". Negative zero must read "+0.0", which plain signed formatting would
    // show as "-0.0".
    const Case cases[] = { { false, -3.5f, "-3.5" }, { true, 0.0f, "+0.0" },  { true, -0.0f, "+0.0" },
                           { true, 2.26f, "+2.3" },  { false, -12.04f, "-12.0" } };
    for (const auto& c : cases)
        EXPECT_EQ (TopBarText::matchTooltip (c.on, c.db),
                   juce::String ("Loudness Match ") + (c.on ? "ON" : "OFF") + middle + c.gain + tail)
            << c.db;
}

} // namespace top_bar_text_test
