// The cabinet page's texts as tables of values and what they must read: IR credits and formats,
// the mic panel read-outs, the IR EQ view's frequencies, readouts and info box, the side view's
// air time and meter, and the DUAL CAB view's impedance, read-outs, status line and meter.

#include "ui/pages/cab/CabTexts.h"

#include <gtest/gtest.h>

namespace cab_texts_test
{
using namespace vorn::ui::eqmic;

// The expected texts hold the middle dot and the degree sign as raw UTF-8 bytes, which a
// juce::String made straight from a char pointer would not decode.
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

TEST (CabTexts, CreditsFromFileNames)
{
    // One file name and the two texts it must split into; a row's credit may be empty.
    struct Case
    {
        const char* file;
        const char* name;
        const char* credit;
    };
    // The rows come as near misses. "QB" earns its credit as a whole word, so "QBX" gets none.
    // "Closed)" has no opening parenthesis and stays whole. A recognised maker gets its own credit
    // line in place of the general "by name, licence" form, whether it stands inside the
    // parentheses or in front.
    const Case cases[] {
        { "Cab (Somebody, CC0).wav", "Cab", "by Somebody  \xc2\xb7  CC0" },
        { "Cab 4x12 (Harrowick, CC0).wav", "Cab 4x12", "IR courtesy of Harrowick Productions" },
        { "Emerald 4x12 V30.wav", "Emerald 4x12 V30", "IR courtesy of Harrowick Productions" },
        { "room (ostrelwerk).wav", "room", "IR courtesy of Ostrelwerk LLC" },
        { "Ostrel Blue.wav", "Ostrel Blue", "IR courtesy of Ostrelwerk LLC" },
        { "QB Green 57.wav", "QB Green 57", "IR by Quillbrook" },
        { "QBX Green.wav", "QBX Green", "" },
        { "Mine (dravik mix).wav", "Mine", "by VORN" },
        { "Closed).wav", "Closed)", "" },
        { "Plain.wav", "Plain", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto r = irCredit (u8 (c.file));
        EXPECT_EQ (r.name, u8 (c.name));
        EXPECT_EQ (r.credit, u8 (c.credit));
    }
    // A credit without a comma goes through the display rewrite of outside names.
    EXPECT_TRUE (irCredit ("My IR (Somebody).wav").credit.startsWith ("by "));
    EXPECT_EQ (irCredit ("My IR (Somebody).wav").name, "My IR");
}

TEST (CabTexts, SourceNamesCutBeforeTheLastBlankParenthesis)
{
    // The cut needs a blank before the parenthesis and a name before that blank: "Room(A)" lacks
    // the first and " (A)" the second, so both stay as they are.
    EXPECT_EQ (irSourceName ("Room A (Close, Bright)"), "Room A");
    EXPECT_EQ (irSourceName ("Room (A)"), "Room");
    EXPECT_EQ (irSourceName ("Room(A)"), "Room(A)");
    EXPECT_EQ (irSourceName (" (A)"), " (A)");
}

TEST (CabTexts, FormatAndMicPanelReadOuts)
{
    // The arguments are channels, samples and sample rate: 24000 / 48000 = 0.5 s, shown as 500.0
    // ms.
    EXPECT_EQ (formatText (1, 24000, 48000.0), u8 ("MONO \xc2\xb7 48.0 kHz \xc2\xb7 500.0 ms"));
    EXPECT_EQ (formatText (1, 1234, 44100.0), u8 ("MONO \xc2\xb7 44.1 kHz \xc2\xb7 28.0 ms"));
    EXPECT_EQ (formatText (2, 4096, 48000.0), u8 ("STEREO \xc2\xb7 48.0 kHz \xc2\xb7 85.3 ms"));
    // No samples gives an empty text, not a length of 0.0 ms.
    EXPECT_EQ (formatText (1, 0, 48000.0), "");
    EXPECT_TRUE (formatText (2, 100, 48000.0).startsWith ("STEREO"));
    EXPECT_TRUE (formatText (4, 100, 48000.0).startsWith ("STEREO"));

    // 0.125 is exactly 12.5 percent and reads R12, so that half is not rounded up.
    const std::pair<float, const char*> pans[] { { -0.004f, "C" }, { -0.35f, "L35" }, { 1.0f, "R100" }, { 0.125f, "R12" } };
    for (auto [p, text] : pans)
        EXPECT_EQ (panText (p), text) << p;
    // A value that would round to 0.00 loses its sign and decimals and reads a plain "0".
    const std::pair<float, const char*> aligns[] { { 0.25f, "+0.25" }, { -1.0f, "-1.00" }, { 0.004f, "0" } };
    for (auto [a, text] : aligns)
        EXPECT_EQ (alignText (a), text) << a;
    // The limit of 0.05 itself already counts as lit.
    EXPECT_FALSE (angleLit (0.04f));
    EXPECT_TRUE (angleLit (0.05f));
    EXPECT_EQ (autoAlignText (0.0005f), u8 ("AUTO-ALIGNED TO MIC 1 \xc2\xb7 already in phase (0 ms)"));
    EXPECT_EQ (autoAlignText (0.125f), u8 ("AUTO-ALIGNED TO MIC 1 \xc2\xb7 +0.125 ms"));
    EXPECT_EQ (autoAlignText (-0.5f), u8 ("AUTO-ALIGNED TO MIC 1 \xc2\xb7 -0.500 ms"));
}

TEST (CabTexts, EqFrequenciesReadoutsAndInfoBox)
{
    // Kilohertz keep three digits (1.20, 12.0). Whole hertz take a half to the even neighbour:
    // 120.5 gives 120 and 121.5 gives 122.
    const std::pair<float, const char*> hz[] {
        { 1200.0f, "1.20 kHz" }, { 12000.0f, "12.0 kHz" }, { 120.5f, "120 Hz" }, { 121.5f, "122 Hz" }, { 999.4f, "999 Hz" },
    };
    for (auto [f, text] : hz)
        EXPECT_EQ (hzText (f), text) << f;

    // Both cuts start near the ends of their range, where they read OFF; 19950 Hz is enough for
    // that. The high band's gain is left at its default.
    vorn::dsp::MicTone t;
    t.lowCutHz = 20.0f;
    t.highCutHz = 19950.0f;
    t.lowDb = 3.0f;
    t.midDb = -1.5f;
    t.midHz = 800.0f;
    t.midQ = 0.9f;
    EXPECT_EQ (eqReadouts (t), juce::StringArray ({ "OFF", "+3.0 dB", "-1.5 dB", "800 Hz", "0.0 dB", "OFF" }));
    // Handles of cuts that are off stand at 30 Hz and 16 kHz, not at the stored 20 and 19950 Hz.
    EXPECT_EQ (handleHz (t, 0), 30.0f);
    EXPECT_EQ (handleHz (t, 4), 16000.0f);
    EXPECT_EQ (infoLine1 (t, 0), "LOW CUT  OFF");
    EXPECT_EQ (infoLine2 (t, 0), "12 dB/oct");
    EXPECT_EQ (infoLine2 (t, 2), u8 ("-1.5 dB \xc2\xb7 Q 0.90"));
    EXPECT_EQ (infoLine2 (t, 1), "+3.0 dB shelf");

    // With the cuts inside the range, the same fields read as frequencies. The read-outs show one
    // decimal (8.0 kHz) where the info box shows two (8.00 kHz).
    t.lowCutHz = 80.4f;
    t.highCutHz = 8000.0f;
    t.midHz = 2500.0f;
    EXPECT_EQ (eqReadouts (t)[0], "80 Hz");
    EXPECT_EQ (eqReadouts (t)[3], "2.5 kHz");
    EXPECT_EQ (eqReadouts (t)[5], "8.0 kHz");
    EXPECT_EQ (infoLine1 (t, 4), "HIGH CUT  8.00 kHz");
    EXPECT_EQ (handleHz (t, 0), 80.4f);
    // An index past the last band, 4, gives that last band's entry.
    EXPECT_STREQ (bandIds (9).longLabel, "HIGH CUT");
    EXPECT_STREQ (bandIds (2).q, "EqQ");
}

TEST (CabTexts, AirTimeAndMeter)
{
    // Rounding comes after the multiplication: 12 units read 0.89, not 12 x 0.07 = 0.84. A
    // negative distance counts as none.
    EXPECT_EQ (airText (1.0f, true), u8 ("0.07 ms air \xc2\xb7 aligned"));
    EXPECT_EQ (airText (-1.0f, false), u8 ("0.00 ms air \xc2\xb7 arrives late"));
    EXPECT_EQ (airText (12.0f, true).upToFirstOccurrenceOf (" ", false, false), "0.89");
    // Ten squares in all, with halves going to the even count: 2.5 lights 2 and 7.5 lights 8.
    const std::pair<float, int> squares[] { { 0.0f, 0 }, { 0.25f, 2 }, { 0.75f, 8 }, { 0.0625f, 1 }, { 1.0f, 10 } };
    for (auto [u, lit] : squares)
        EXPECT_EQ (airSquares (u), lit) << u;
}

TEST (CabTexts, DualCabOhmsReadOutsStatusAndMeter)
{
    // The flag picks series, 16 + 16 = 32, or parallel, 4 x 16 / 20 = 3.2. A whole result drops
    // its decimal.
    EXPECT_EQ (combinedOhmsText (16, 16, true), "32");
    EXPECT_EQ (combinedOhmsText (4, 16, false), "3.2");
    EXPECT_EQ (combinedOhmsText (4, 8, false), "2.7");
    EXPECT_EQ (combinedOhmsText (8, 8, false), "4");
    // The index is rounded and held to 0..2: 1.6 becomes 2, hence 16 ohms.
    const std::pair<float, int> ohms[] { { -1.0f, 4 }, { 0.4f, 4 }, { 1.0f, 8 }, { 1.6f, 16 }, { 3.0f, 16 } };
    for (auto [idx, z] : ohms)
        EXPECT_EQ (ohmsOf (idx), z) << idx;
    // The blank after the 4 keeps a value such as 4.5 from matching.
    EXPECT_TRUE (wiringText (8, 8, false).contains ("parallel, amp sees 4 "));

    // Each zone includes its lower limit, so 0.2 is already "cap-edge".
    const std::pair<float, const char*> positions[] { { 0.19f, "cap" }, { 0.2f, "cap-edge" }, { 0.6f, "edge" } };
    for (auto [p, text] : positions)
        EXPECT_EQ (positionText (p), text) << p;
    EXPECT_EQ (dualAngleText (0.04f), "on-axis");
    EXPECT_EQ (dualAngleText (22.5f), u8 ("22\xc2\xb0"));
    EXPECT_EQ (dualLevelText (1.5f), "+1.5 dB");
    EXPECT_EQ (dualLevelText (0.0f), "0.0 dB");
    EXPECT_EQ (dualAlignText (0.0f), "0.00 ms");
    EXPECT_EQ (dualAlignText (-0.5f), "-0.50 ms");
    // The value is the share of the second number; the first is what remains.
    EXPECT_EQ (blendText (0.5f), "50 / 50");
    EXPECT_EQ (blendText (0.25f), "75 / 25");

    // One input is changed step by step, so each expectation rests on all the settings above it
    // and the order of the steps matters.
    DualStatusIn in;
    EXPECT_TRUE (dualStatusText (in).startsWith ("CAB B is off"));
    in.cabBOn = true;
    EXPECT_EQ (dualStatusText (in), "measuring...");
    in.valid = true;
    EXPECT_EQ (dualStatusText (in), "both cabs in time");
    in.autoLevel = true;
    EXPECT_EQ (dualStatusText (in), u8 ("AUTO LEVEL 0.0 dB \xc2\xb7 both cabs in time"));
    // A ratio of zero has no finite decibel value; the text stops at -100.0 dB.
    in.levelRatio = 0.0f;
    EXPECT_TRUE (dualStatusText (in).startsWith ("AUTO LEVEL -100.0 dB"));
    in.autoLevel = false;
    in.alignMs = 5.0f;   // held at 3 ms before the measured delay is added
    EXPECT_EQ (dualStatusText (in), "CAB B delayed 3.000 ms");
    in.autoAlign = true;
    in.delaySamples = 240.0f;   // 5 ms at 48 kHz: the sum held at 6 ms
    EXPECT_EQ (dualStatusText (in), "CAB B delayed 6.000 ms");
    // The sign of the sum picks the cab: -1.0 ms + 24 samples (0.5 ms) = -0.5 ms, so CAB A is the
    // delayed one and the amount is shown without its sign.
    in.alignMs = -1.0f;
    in.delaySamples = 24.0f;
    EXPECT_EQ (dualStatusText (in), "CAB A delayed 0.500 ms");

    // The warning needs a dip strictly deeper than -6 dB.
    EXPECT_FALSE (combWarning (-6.0f));
    EXPECT_TRUE (combWarning (-6.1f));
    // The switch to "k" looks at the unrounded frequency: 999.6 still reads 1000, while 1000.0
    // reads 1.0k.
    EXPECT_EQ (meterText (0.5f, -6.0f, 999.6f), u8 ("IN PHASE \xc2\xb7 corr 0.50 \xc2\xb7 worst -6.0 dB @ 1000"));
    EXPECT_EQ (meterText (-0.25f, -6.1f, 1000.0f), u8 ("COMB \xc2\xb7 corr -0.25 \xc2\xb7 worst -6.1 dB @ 1.0k"));
}

} // namespace cab_texts_test
