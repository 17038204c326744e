// The header strip and status strip: CPU readout, LED meter, gate bar, status and rig lines,
// chain summaries, toast box and duration, and a few pixels of the painted result.

#include "support/ProcessorTestSupport.h"
#include "ui/Art.h"
#include "ui/Colours.h"
#include "ui/editor/HeaderPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace header_painter_test
{
using HP = vorn::ui::HeaderPainter;

namespace
{
// The two bytes are the UTF-8 form of the middle dot. CharPointer_UTF8 makes JUCE decode them as
// one character instead of reading them as two.
const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));

/** "a · b" with the given blanks on each side of each dot, e.g. joined ("  ", { "x", "y" }). */
juce::String joined (const juce::String& blanks, std::initializer_list<juce::String> parts)
{
    juce::StringArray a;
    for (const auto& p : parts)
        a.add (p);
    // The separator goes between parts, so two empty parts give just the dot with its blanks. The
    // dual-chain case uses this to build the piece between the two summaries.
    return a.joinIntoString (blanks + dot + blanks);
}

// The expected colours are written out here and not read from the painter, so a changed colour
// there shows up as a failure.
const juce::Colour green { 0xff6fdc78 }, amberLevel { 0xffe6b040 }, red { 0xffe0503c }, track { 0xff1c1d20 };

// Each of red, green and blue may differ by the tolerance, which leaves room for blending and
// rounding. Alpha is not compared.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected)
{
    // Returning an AssertionResult instead of a bool makes a failed EXPECT_TRUE print both
    // colours.
    if (near (actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

// A baseline with a chain name, a tempo, a rate and 64 samples of latency. It has no toast text
// and sets no load, gate or device figures, so a test sets just the values it is about.
HP::Values quiet()
{
    HP::Values v;
    v.summaryA = "VADUDA";
    v.bpm = 120.0;
    v.sampleRate = 48000.0;
    v.latencySamples = 64;
    return v;
}
} // namespace

//==============================================================================
TEST (HeaderCpu, ShownLoadTextAndColour)
{
    // `load` is the raw figure and `shown` is that figure limited to 0..1, with NaN read as 0.
    struct Case
    {
        float load;
        float shown;
        const char* text;
        juce::Colour colour;
    };
    // Below ten per cent the text has one decimal. 0.0994 is 9.94 and prints "9.9%", while 0.0995
    // would round to 10.0 and so prints "10%". The colour goes by the load and not by the rounded
    // text: 0.849 and 0.85 both print "85%", but only the second is red.
    const Case cases[] = {
        { -0.2f, 0.0f, "0.0%", green },  { 0.0f, 0.0f, "0.0%", green },    { 0.032f, 0.032f, "3.2%", green },
        { 0.0994f, 0.0994f, "9.9%", green }, { 0.0995f, 0.0995f, "10%", green }, { 0.42f, 0.42f, "42%", green },
        { 0.6f, 0.6f, "60%", amberLevel }, { 0.849f, 0.849f, "85%", amberLevel }, { 0.85f, 0.85f, "85%", red },
        { 1.0f, 1.0f, "100%", red },     { 1.7f, 1.0f, "100%", red },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, "0.0%", green },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.load);
        // The text and colour are asked about the limited value, which is why a load of 1.7 reads
        // "100%".
        const float shown = HP::shownLoad (c.load);
        EXPECT_FLOAT_EQ (shown, c.shown);
        EXPECT_EQ (HP::percentText (shown), juce::String (c.text));
        EXPECT_EQ (HP::cpuColour (shown, false), c.colour);
        EXPECT_EQ (HP::cpuColour (shown, true), amberLevel) << "no audio is always amber";
    }
}

// The level is a linear peak, turned into decibels as 20 * log10 (level), and the result counts
// LEDs from the bottom of nine.
TEST (HeaderMeter, LedsLitByLevel)
{
    struct Case
    {
        float level;
        int lit;
    };
    // The rows sit in pairs around the steps. 0.5 is -6.02 dB and lights six LEDs, while 0.502 is
    // -5.99 dB and lights the seventh. Levels above full scale stay at nine.
    const Case cases[] = {
        { 0.0f, 0 },      { -1.0f, 0 },     { std::numeric_limits<float>::quiet_NaN(), 0 },
        { 0.001f, 0 },    // exactly -60 dBFS
        { 0.0009f, 0 },   { 0.0041f, 1 },   // -47.7 dB reaches the bottom LED
        { 0.5f, 6 },      // -6.02 dB stays under the -6 LED
        { 0.502f, 7 },    { 0.71f, 8 },     // -2.97 dB
        { 0.94f, 8 },     // -0.54 dB: the red LED stays dark
        { 0.95f, 9 },     // -0.45 dB
        { 1.0f, 9 },      { 4.0f, 9 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HP::ledsLit (c.level), c.lit) << "level " << c.level;

    // The decibel value has a floor of -60. Without it silence would give minus infinity, and
    // 1.0e-6 would give -120.
    EXPECT_FLOAT_EQ (HP::meterDb (0.0f), -60.0f);
    EXPECT_FLOAT_EQ (HP::meterDb (1.0e-6f), -60.0f);
    EXPECT_NEAR (HP::meterDb (0.5f), -6.0206f, 1.0e-3f);
}

TEST (HeaderGate, BarHeightAndColour)
{
    struct Case
    {
        float gain, gateOn, height;
        juce::Colour colour;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, red },         // gate switched off: only the track
        { 0.99f, 1.0f, 0.0f, green },      // closing 0.01 draws nothing
        { 0.97f, 1.0f, 3.0f, green },      // a barely closing gate still shows 3 units
        { 0.5f, 1.0f, 20.0f, amberLevel },
        { 0.1f, 1.0f, 36.0f, red },
        { -1.0f, 1.0f, 40.0f, red },       // a negative gain reads fully closed
        { 2.0f, 1.0f, 0.0f, green },       // above unity counts as open
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gain);
        const float height = HP::gateBarHeight (c.gain, c.gateOn);
        EXPECT_NEAR (height, c.height, 1.0e-4f);
        // With no bar drawn there is no colour to see, so the colour column is not compared in the
        // rows of height 0.
        if (height > 0.0f)
        {
            EXPECT_EQ (HP::gateColour (HP::gateClosing (c.gain)), c.colour);
        }
    }
}

//==============================================================================
TEST (HeaderStatus, BufferFallbacksAndRate)
{
    // LAT is the same round trip as the milliseconds, in samples.
    struct Case
    {
        // 0 stands for a device that reports no buffer size. The text then uses the largest recent
        // block, and the prepared size when that is 0 too.
        int bufferSize;
        // The device's own round trip, in milliseconds and in samples. When both are 0 the figures
        // are worked out from the latency, the block size and the rate.
        double roundTripMs;
        int roundTripSamples;
        int recentMax, prepared;
        double rate;
        const char* tail;   // everything after the chain text
        const char* lat;
        // Has a default, so just the row about a closed device needs to name it.
        bool deviceClosed = false;
    };
    // In the first row the two block sizes are 999 and must not appear, because the device's
    // figures win. In the 44.1 kHz row the samples are 64 + 2 * 512 = 1088, and 1088 / 44.1 gives
    // 24.7 ms.
    const Case cases[] = {
        { 128, 7.26, 349, 999, 999, 48000.0, "120.0 BPM|48.0 kHz|BUF 128|7.3 ms", "LAT 349 smp" },   // the device's own figures
        { 0, 0.0, 0, 256, 512, 48000.0, "120.0 BPM|48.0 kHz|BUF 256|12.0 ms", "LAT 576 smp" },       // (64 + 2 x 256) / 48
        { 0, 0.0, 0, 0, 512, 44100.0, "120.0 BPM|44.1 kHz|BUF 512|24.7 ms", "LAT 1088 smp" },        // prepared size when none seen
        { 0, 0.0, 0, 0, 1, 48000.0, "120.0 BPM|48.0 kHz|BUF 1|1.4 ms", "LAT 66 smp" },
        { 0, 0.0, 0, 0, 0, 0.0, "120.0 BPM|NO AUDIO DEVICE", "LAT --" },                             // never prepared: no rate
        { 0, 0.0, 0, 256, 512, 48000.0, "120.0 BPM|NO AUDIO DEVICE", "LAT --", true },                // the device closed
    };
    for (const auto& c : cases)
    {
        auto v = quiet();
        v.deviceClosed = c.deviceClosed;
        v.bufferSize = c.bufferSize;
        v.roundTripMs = c.roundTripMs;
        v.roundTripSamples = c.roundTripSamples;
        v.recentMaxBlock = c.recentMax;
        v.preparedBlockSize = c.prepared;
        v.sampleRate = c.rate;
        // The table writes the fields with "|" so that the rows stay readable; the pieces are
        // joined again below with the real separator.
        const auto tail = juce::StringArray::fromTokens (c.tail, "|", "");
        // The chain text is set off by three blanks on each side of its dot, the later fields by
        // two.
        EXPECT_EQ (HP::statusText (v), "VADUDA   " + dot + "   " + tail.joinIntoString ("  " + dot + "  ")) << c.tail;
        EXPECT_EQ (HP::latencyText (v), c.lat) << c.tail;
    }
}

// The "A:" and "B:" labels need both the dual switch and a chain B. If either is missing, chain
// A's summary stands alone without a label, whatever the view.
TEST (HeaderStatus, DualChainSummaryFollowsTheView)
{
    struct Case
    {
        float dualOn;
        bool hasB;
        int view;
        juce::String text;
    };
    // In the first row joined ("  ", { "", "" }) supplies the dot with two blanks on each side, so
    // the whole text is "A: DOZO", the dot, then "B: CAPTURE".
    const Case cases[] = {
        { 1.0f, true, 1, "A: DOZO" + joined ("  ", { "", "" }) + "B: CAPTURE" },
        { 1.0f, true, 2, "B: CAPTURE" },
        { 1.0f, true, 0, "A: DOZO" },      // dual rig on: A's own view names its chain as B's does
        { 0.0f, true, 1, "DOZO" },
        { 1.0f, false, 1, "DOZO" },
    };
    for (const auto& c : cases)
    {
        HP::Values v;
        v.summaryA = "DOZO";
        v.summaryB = "CAPTURE";
        v.dualOn = c.dualOn;
        v.hasChainB = c.hasB;
        v.viewMode = c.view;
        EXPECT_EQ (HP::chainText (v), c.text) << "dualOn " << c.dualOn << " view " << c.view;
        // The status line must begin with the same chain text, so the two functions cannot drift
        // apart.
        EXPECT_TRUE (HP::statusText (v).startsWith (c.text + "   " + dot + "   "));
    }
}

// The artist line needs both the rig kind "artist" and an artist name. Without either one
// rigSegments returns an empty list, which stands for showing the help line.
TEST (HeaderRigLine, ArtistSegmentsOrHelpLine)
{
    auto v = quiet();
    v.rigKind = "artist";
    v.rigName = "Glass Room";
    v.rigArtist = "Ann Vale";
    v.rigArtistUrl = "https://tones.example/ann";
    auto s = HP::rigSegments (v);
    // An ASSERT, because the lines below index into the list and would compare default segments if
    // it were shorter.
    ASSERT_EQ (s.size(), 3);
    // The version is spelled out here and again in the help line at the end, so both texts have to
    // change together with it.
    EXPECT_EQ (s[0].text, "VORN v1.76.51  " + dot + "  Glass Room  ");
    EXPECT_FALSE (s[0].bold);
    EXPECT_EQ (s[0].colour, vorn::ui::colours::dim);
    EXPECT_EQ (s[1].text, "by Ann Vale");
    EXPECT_TRUE (s[1].bold);
    EXPECT_EQ (s[1].colour, vorn::ui::colours::amber);
    EXPECT_EQ (s[2].text, "  " + dot + "  tones.example/ann");

    // Only the first scheme separator is cut; a link without one leaves just the dot.
    v.rigArtistUrl = "a://b://c";
    EXPECT_EQ (HP::rigSegments (v)[2].text, "  " + dot + "  b://c");
    v.rigArtistUrl = "tones.example/ann";
    EXPECT_EQ (HP::rigSegments (v)[2].text, "  " + dot + "  ");

    // No artist to credit: the help line instead.
    v.rigArtist = {};
    EXPECT_TRUE (HP::rigSegments (v).isEmpty());
    // The name is put back before the kind is changed, so that the kind alone accounts for the
    // empty list.
    v.rigArtist = "Ann Vale";
    v.rigKind = "factory";
    EXPECT_TRUE (HP::rigSegments (v).isEmpty());
    EXPECT_EQ (HP::helpLine(), "VORN v1.76.51  " + dot + "  drag .nam onto AMP or PRE FX, .wav IRs onto CAB  " + dot
                                   + "  double-click a control to reset");
}

//==============================================================================
TEST (HeaderSummary, ChainFactsToText)
{
    struct Case
    {
        HP::ChainFacts facts;
        juce::String text;
    };
    // The arguments are in the order of the ChainFacts members; a new member has to be added in
    // both places.
    auto chain = [] (float model, bool loaded, const char* name, const char* family, float anOn, int banks, int bank) {
        return HP::ChainFacts { model, loaded, name, family, anOn, banks, bank };
    };
    // Model 3 is the capture amp, and model numbers outside 0..4 are limited to the nearest end.
    // With anOn set the model no longer matters. The text says "loading" while the bank count is 0
    // or the bank index is negative, and otherwise names the bank by its index.
    const Case cases[] = {
        { chain (0, false, "", "", 0, 0, -1), "VADUDA" },
        { chain (4, false, "", "", 0, 0, -1), "DIVEZI DO" },
        { chain (7, false, "", "", 0, 0, -1), "DIVEZI DO" },   // out of range: the last amp
        { chain (-1, false, "", "", 0, 0, -1), "VADUDA" },
        { chain (3, false, "", "", 0, 0, -1), "CAPTURE " + dot + " empty" },
        { chain (3, true, "Plexi 50", "A2", 0, 0, -1), "CAPTURE " + dot + " Plexi 50 (A2)" },
        { chain (3, true, "Plexi 50", "A2", 1, 0, 2), "RIZUVIRUR " + dot + " loading" },   // no bank loaded yet
        { chain (0, false, "", "", 1, 3, -1), "RIZUVIRUR " + dot + " loading" },           // none for this channel
        { chain (0, false, "", "", 1, 1, 2), "RIZUVIRUR " + dot + " CRUNCH" },
        { chain (0, false, "", "", 1, 5, 0), "RIZUVIRUR " + dot + " CLEAN 1" },
        { chain (0, false, "", "", 1, 5, 9), "RIZUVIRUR " + dot + " BLAST 2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HP::summaryFrom (c.facts), c.text);
}

TEST (HeaderSummary, ReadsTheProcessor)
{
    auto& p = sharedProcessor();
    // setValueNotifyingHost takes a value from 0 to 1, so the plain value is converted first. A
    // failed ASSERT_NE leaves this lambda and not the test, but it does keep the null parameter
    // from being used.
    auto set = [&p] (const char* id, float plain) {
        auto* q = p.apvts.getParameter (id);
        ASSERT_NE (q, nullptr) << id;
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    };
    // A precondition: with a capture in the slot the summary would carry its name instead of
    // "empty".
    ASSERT_FALSE (p.frontSlots[(size_t) vorn::VornProcessor::captureAmpSlot].loaded.load());

    // anOn goes off first because it takes precedence over the amp model and would hide the
    // capture text.
    set ("anOn", 0.0f);
    set ("ampModel", 3.0f);
    EXPECT_EQ (HP::summaryOf (p), "CAPTURE " + dot + " empty");

    // Also a precondition, since the "loading" text depends on no bank being loaded.
    ASSERT_EQ (p.rizuvirur.loadedBanks.load(), 0);
    set ("anOn", 1.0f);
    EXPECT_EQ (HP::summaryOf (p), "RIZUVIRUR " + dot + " loading");

    // The rig's kind and artist are properties of the state tree and not parameters, so they are
    // written directly. The null argument means that no undo step is recorded.
    p.apvts.state.setProperty ("rigKind", "artist", nullptr);
    p.apvts.state.setProperty ("rigArtist", "Ann Vale", nullptr);
    p.inputPeak.store (0.5f);
    // Read after all the writes, because the values are a snapshot that does not follow later
    // changes.
    const auto v = HP::read (p);
    EXPECT_EQ (v.summaryA, "RIZUVIRUR " + dot + " loading");
    // Stops the test here when there is no second chain, since the next line dereferences it.
    ASSERT_TRUE (v.hasChainB);
    EXPECT_EQ (v.summaryB, HP::summaryOf (*p.chainB));
    EXPECT_EQ (v.rigKind, "artist");
    EXPECT_EQ (v.rigArtist, "Ann Vale");
    EXPECT_FLOAT_EQ (v.inputPeak, 0.5f);
    EXPECT_FALSE (v.noAudio);
    EXPECT_EQ (v.canvasH, 840);
}

//==============================================================================
TEST (HeaderToast, BoxAndDuration)
{
    struct Box
    {
        int textWidth, canvasH, centreY;
        juce::Rectangle<int> box;
    };
    // The box is 40 wider than its text, at most 900, and centred on x 640. 101 + 40 = 141 starts
    // at 569.5, which becomes 569. Without a centre (-1) the bottom stays 50 above the canvas end:
    // 754 + 36 and 734 + 56 are both 790. With centre 650 the two heights start at 650 - 18 = 632
    // and 650 - 28 = 622.
    const Box boxes[] = {
        { 0, 840, -1, { 620, 754, 40, 36 } },    { 100, 840, -1, { 570, 754, 140, 36 } },
        { 101, 840, -1, { 569, 754, 141, 36 } }, { 860, 840, -1, { 190, 754, 900, 36 } },
        { 2000, 840, -1, { 190, 734, 900, 56 } },   // two lines, grown upwards
        { 300, 700, -1, { 470, 614, 340, 36 } },
        { 300, 840, 650, { 470, 632, 340, 36 } }, { 2000, 840, 650, { 190, 622, 900, 56 } },   // a page's free band
    };
    for (const auto& b : boxes)
        EXPECT_EQ (HP::toastBox (b.textWidth, b.canvasH, b.centreY), b.box) << b.textWidth;

    const juce::String eAcute (juce::CharPointer_UTF8 ("\xc3\xa9"));
    const juce::String guitar (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8"));
    struct Duration
    {
        juce::String text;
        double ms;
    };
    // Each character counts 55 ms with a floor of 2200 ms, so 40 characters are exactly at the
    // floor and 60 give 3300. The accented and emoji rows would run longer if bytes were counted:
    // 50 letters of two bytes would give 5500 instead of 2750.
    const Duration durations[] = {
        { {}, 2200.0 },
        { "x", 2200.0 },
        { juce::String::repeatedString ("x", 40), 2200.0 },
        { juce::String::repeatedString ("x", 60), 3300.0 },
        { juce::String::repeatedString ("x", 100), 5500.0 },
        { juce::String::repeatedString (eAcute, 50), 2750.0 },   // two bytes each, one character each
        { juce::String::repeatedString (guitar, 60), 3300.0 },   // four bytes each
    };
    for (const auto& d : durations)
        EXPECT_DOUBLE_EQ (HP::toastDurationMs (d.text), d.ms) << d.text.length() << " characters";
}

TEST (HeaderToast, ShowingOnlyWhileDueAndBrowserClosed)
{
    HP::Values v;
    v.toastText = "Saved";
    v.nowMs = 1000.0;
    v.toastUntilMs = 1500.0;
    EXPECT_TRUE (HP::toastShowing (v));
    v.presetMenuVisible = true;
    EXPECT_FALSE (HP::toastShowing (v)) << "hidden under the rig browser even before it expires";
    v.presetMenuVisible = false;
    // The end time itself is already too late: the toast shows while nowMs is less than
    // toastUntilMs.
    v.nowMs = 1500.0;
    EXPECT_FALSE (HP::toastShowing (v));
    // Time goes back to a moment when the toast was showing, so the empty text alone accounts for
    // the last result.
    v.nowMs = 1000.0;
    v.toastText = {};
    EXPECT_FALSE (HP::toastShowing (v));
}

//==============================================================================
namespace
{
juce::Image canvas (juce::Colour fill)
{
    juce::Image image (juce::Image::ARGB, 1280, 840, true);
    image.clear (image.getBounds(), fill);
    return image;
}

/** The centre pixel of LED `led` (0 at the bottom) of a meter drawn eight times its size. */
juce::Colour ledCentre (float level, int led)
{
    // At this scale an LED covers many pixels, so the one read at its centre is clear of edges and
    // smoothing.
    constexpr float scale = 8.0f;
    juce::Image image (juce::Image::ARGB, (int) (HP::kMeterW * scale), (int) (HP::kMeterH * scale), true);
    image.clear (image.getBounds(), juce::Colours::black);
    {
        // The Graphics object lives in its own block, so drawing has ended before the pixel is
        // read.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white.withAlpha (0.1f));   // whatever the caller drew last
        vorn::meter (g, { 0.0f, 0.0f, HP::kMeterW, HP::kMeterH }, level);
    }
    // y grows downwards while LEDs count upwards, so the offset is taken from the bottom edge. LED
    // 8 has its centre 8.5 ninths of the height up, in the middle of the top ninth.
    const float cy = HP::kMeterH - ((float) led + 0.5f) * HP::kMeterH / 9.0f;
    return image.getPixelAt ((int) (6.0f * scale), (int) (cy * scale));
}
} // namespace

TEST (HeaderPaint, MeterLightsTheRedLedOnlyNearFullScale)
{
    // The levels match the table for ledsLit: 0.95 lights nine LEDs and 0.94 eight, so index 8 is
    // lit by the first and dark with the second.
    const auto redLit = ledCentre (0.95f, 8), redDark = ledCentre (0.94f, 8);
    EXPECT_GT (redLit.getRed(), 200) << redLit.toDisplayString (true);
    EXPECT_LT (redDark.getRed(), 80) << redDark.toDisplayString (true);

    const auto amberLit = ledCentre (0.94f, 7), amberDark = ledCentre (0.0f, 7);
    EXPECT_GT (amberLit.getRed(), 200) << amberLit.toDisplayString (true);
    EXPECT_LT (amberDark.getRed(), 120) << amberDark.toDisplayString (true);

    // The bottom LED on either side of its own step. The limits are loose on purpose of telling
    // lit from dark, not of fixing a shade.
    EXPECT_GT (ledCentre (0.0041f, 0).getGreen(), 180);
    EXPECT_LT (ledCentre (0.0009f, 0).getGreen(), 100);
}

TEST (HeaderPaint, ToastBoxPresentOnlyWhileShowing)
{
    auto v = quiet();
    v.toastText = "Rig saved";
    v.nowMs = 1000.0;
    v.toastUntilMs = 3000.0;
    const auto box = HP::toastBox (HP::toastTextWidth (v.toastText), v.canvasH);
    // The box is derived from the measured text width, so the probe follows the box when the
    // font's measurements differ.
    const juce::Point<int> inside (box.getX() + 6, box.getCentreY());   // left of the text, clear of the corner

    // Each call paints on a fresh white canvas, so a white pixel means that nothing was drawn
    // there.
    auto paintedAt = [&] (const HP::Values& values, juce::Point<int> at) {
        auto image = canvas (juce::Colours::white);
        {
            juce::Graphics g (image);
            HP::paintOver (g, values);
        }
        return image.getPixelAt (at.x, at.y);
    };

    // The box colour is slightly transparent (alpha 0xf0), so the expected pixel is that colour
    // laid over the white canvas.
    EXPECT_TRUE (colourNear (paintedAt (v, inside), juce::Colours::white.overlaidWith (juce::Colour (0xf0141417))));
    auto expired = v;
    // Exactly the end time, the first moment at which the toast is gone.
    expired.nowMs = 3000.0;
    EXPECT_TRUE (colourNear (paintedAt (expired, inside), juce::Colours::white));
    auto browsing = v;
    browsing.presetMenuVisible = true;
    EXPECT_TRUE (colourNear (paintedAt (browsing, inside), juce::Colours::white));

    // A text wider than the limit: the box is 900 wide from x 190.
    auto longText = v;
    longText.toastText = juce::String::repeatedString ("W", 200);
    // For one line y is 754 + 3 = 757. A two-line box spans 734 to 790, so this row crosses the
    // box in both cases.
    const int y = HP::toastBox (0, v.canvasH).getY() + 3;   // above the text line
    EXPECT_FALSE (near (paintedAt (longText, { 200, y }), juce::Colours::white));
    // The box covers x 190 to 1090. 186 and 1094 lie four pixels outside it, which leaves room for
    // smoothed edges.
    EXPECT_TRUE (colourNear (paintedAt (longText, { 186, y }), juce::Colours::white));
    EXPECT_TRUE (colourNear (paintedAt (longText, { 1094, y }), juce::Colours::white));
}

TEST (HeaderPaint, CpuBarAndGateBarColours)
{
    auto paint = [] (const HP::Values& v) {
        auto image = canvas (juce::Colours::black);
        {
            juce::Graphics g (image);
            HP::paintUnder (g, v);
        }
        return image;
    };
    // The two bar probes sit near the right ends and the gate probe near the top, so they take the
    // bar's colour only when the bar is almost full.
    const juce::Point<int> cpuBarEnd (490, 27), stripBarEnd (1150, 832), gateTop (204, 20);

    auto v = quiet();
    // The load and the gain are both out of range, so this also checks that the painter limits
    // them: 1.7 fills the bars and -1 draws the gate fully closed.
    v.cpuLoad = 1.7f;
    v.gateOn = 1.0f;
    v.gateGain = -1.0f;
    auto image = paint (v);
    EXPECT_TRUE (colourNear (image.getPixelAt (cpuBarEnd.x, cpuBarEnd.y), red));
    EXPECT_TRUE (colourNear (image.getPixelAt (stripBarEnd.x, stripBarEnd.y), red));
    EXPECT_TRUE (colourNear (image.getPixelAt (gateTop.x, gateTop.y), red));

    // No audio: no bar whatever the load. Gate off: only the track.
    v.noAudio = true;
    v.gateOn = 0.0f;
    image = paint (v);
    EXPECT_TRUE (colourNear (image.getPixelAt (cpuBarEnd.x, cpuBarEnd.y), track));
    EXPECT_TRUE (colourNear (image.getPixelAt (stripBarEnd.x, stripBarEnd.y), track));
    EXPECT_TRUE (colourNear (image.getPixelAt (gateTop.x, gateTop.y), track));

    // A negative load reads as none: the track from its start.
    v.noAudio = false;
    v.cpuLoad = -0.2f;
    image = paint (v);
    // The probe is at the left end of the CPU bar, where even a short bar would show.
    EXPECT_TRUE (colourNear (image.getPixelAt (456, 27), track));
}

TEST (HeaderPaint, EveryWellIsOpaqueWhateverWasDrawnBeforeIt)
{
    // The image starts fully transparent instead of filled, so the wells get no help from a
    // background colour.
    juce::Image image (juce::Image::ARGB, 1280, 840, true);
    {
        juce::Graphics g (image);
        HP::paintUnder (g, quiet());
    }
    // A point inside each well, clear of captions, the gate bar and the CPU and meter wells.
    const juce::Point<int> points[] = { { 74, 32 }, { 170, 32 }, { 327, 32 }, { 420, 32 }, { 564, 32 }, { 681, 32 }, { 1160, 32 } };
    const auto recess = vorn::ui::art::img ("well");
    // A missing image would give a meaningless pixel to compare with, so the test stops here in
    // that case.
    ASSERT_TRUE (recess.isValid());
    // The centre pixel of the art stands for the inside of a drawn well, away from its border.
    const auto expected = recess.getPixelAt (recess.getWidth() / 2, recess.getHeight() / 2);
    for (const auto& p : points)
        EXPECT_TRUE (colourNear (image.getPixelAt (p.x, p.y), expected)) << p.toString();
}

TEST (HeaderPaint, FixedArtIsRedrawnForEachPixelScale)
{
    // The band's fixed art is kept between paints; a paint at another scale must not reuse the
    // image of the last one.
    auto paintAt = [] (float scale) {
        // The image grows with the scale, so the whole canvas fits and canvas point (x, y) is
        // found at (x * scale, y * scale).
        juce::Image image (juce::Image::ARGB, (int) (1280 * scale), (int) (840 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        HP::paintUnder (g, quiet());
        return image;
    };
    const auto first = paintAt (1.0f);
    const auto doubled = paintAt (2.0f);
    // The third paint returns to the first scale after another one. If the image kept from the
    // doubled paint were used again, it would differ from the first.
    const auto again = paintAt (1.0f);
    // The top 104 rows are compared pixel by pixel and exactly. Counting the differences gives one
    // result instead of up to 133,120 separate failures.
    int differing = 0;
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 1280; ++x)
            differing += first.getPixelAt (x, y) == again.getPixelAt (x, y) ? 0 : 1;
    EXPECT_EQ (differing, 0);
    // A well's inside and the band's metal sit at the same canvas places at both scales.
    for (const auto& p : { juce::Point<int> (74, 32), juce::Point<int> (900, 20) })
        EXPECT_TRUE (colourNear (doubled.getPixelAt (2 * p.x, 2 * p.y), first.getPixelAt (p.x, p.y))) << p.toString();
}

} // namespace header_painter_test
