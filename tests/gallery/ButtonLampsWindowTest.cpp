// Every text button of the window, on every page, lit and unlit, at both display scales: no lamp
// or glow of its body lies under the letters of its caption (the check is in ButtonLamps.h; the
// gallery test runs it over the widget gallery's pages, where every look sits in every state).

#include "ButtonLamps.h"
#include "EditorWindowFixture.h"

#include <gtest/gtest.h>

namespace editor_window_test
{

TEST_F (EditorWindow, NoLampOfAButtonBodyLiesUnderTheLettersOfItsCaption)
{
    std::set<juce::String> checked;
    button_lamps::expectNoLampUnderCaptions (*editor, "the window", checked);

    // The buttons where lamps showed through, by caption: each must be among those checked.
    for (const char* caption : { "AMP", "PRE FX", "CAB", "EQ", "POST FX", "PRACTICE", "DUAL MODE", "MATCH", "9-BAND EQ",
                                 "VORN TEN", "GUITAR", "BASS", "KEYS", "TUNER", "ABOUT" })
        EXPECT_EQ (checked.count (caption), 1u) << caption << " was not among the buttons checked";
}

} // namespace editor_window_test
