/*
 * Lets the user set the input trim in one of two ways, by picking an interface from a searchable
 * list or by strumming through a short level test; both end in the processor's setInputSetup. The
 * play button arms the test through the processor's atomics, the audio thread gathers block peaks,
 * and the panel's timer sees the armed flag drop and has finishTest turn the peaks into a trim.
 * testRunning is the panel's own memory of a test: a path that abandons one clears it together
 * with the armed flag, or the next tick would evaluate the partial peaks. When there is no audio
 * or the input is muted, stopTest shows the reason and followStop later puts the former status
 * back. Painting uses fixed canvas coordinates and reads the same status fields.
 */
#include "InterfaceSetupPanel.h"
#include "LedDot.h"

#include "engine/VornProcessor.h"
#include "ui/Colours.h"
#include "ui/UiClock.h"
#include "ui/VornLookAndFeel.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/panels/InterfaceTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vorn::ui
{
namespace
{
using LnF = VornLookAndFeel;

// The card's place on the 1280 x 840 canvas; a press outside it closes the panel.
const juce::Rectangle<int> kCard { 20, 63, 650, 452 };
// The level test wants strumming to peak here: 6 dB of headroom below full scale.
constexpr double kTargetDbfs = -6.0;
// Bounds the trim in both directions, for interface picks and for the level test alike.
constexpr float kMaxTrimDb = 18.0f;
// A block louder than about -45 dBFS counts as played; quieter ones are the pauses between strums.
constexpr float kPlayedPeak = 0.0056f;
// Fewer played blocks than this (a fifth of a second) and the test did not hear a guitar.
constexpr int kMinPlayedBlocks = 10;
// Any block this close to full scale means the interface's converter clipped.
constexpr double kClipDbfs = -0.5;
// Interfaces are rated against a nominal instrument level of 12 dBu at full scale.
constexpr float kNominalDbu = 12.0f;
// A test that sees no audio block for this long has no running device to listen to; twice the
// editor's NO AUDIO wait, so a slow start or a large buffer does not end it.
constexpr double kNoAudioMs = 1000.0;

// Serves as option 1's description and as the play button's tooltip; applyInterface compares the
// tooltip with this text to know whether it may remove it.
const char* const kModelerHint = "Send the dry (DI) guitar over USB, then use Let VORN listen to set the level.";

// The format must take exactly one double. With "%+.1f dB APPLIED" a trim of 3.5 gives "+3.5 dB
// APPLIED"; longer output is cut at 47 characters.
juce::String printfTrim (const char* format, float trimDb)
{
    char text[48];
    std::snprintf (text, sizeof (text), format, (double) trimDb);
    return text;
}

// The floor of 0.00001 keeps log10 away from zero, so silence reads as -100 dB; 1.0 gives 0 dB and
// 0.5 about -6 dB.
double dbfs (double linear) { return 20.0 * std::log10 (std::max (0.00001, linear)); }

// x of a level on the meter: -48 dBFS at 368, 0 dBFS at 634.
float meterX (float db) { return 368.0f + 266.0f * juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f); }

juce::Font kerned (float size, bool bold, float kerning)
{
    return LnF::uiFont (size, bold).withExtraKerningFactor (kerning);
}

/** The status box's LED: halo, a lit body and its rim (green on, amber off). */
struct StatusStyle
{
    // ARGB values: fill is the top of the box's gradient, text colours the status sentence and tag
    // the short result at its right.
    juce::uint32 fill, border, text, tag;
};

// Indexed by statusKind: 0 green for a good result, 1 amber for something the user should act on,
// 2 grey for a neutral note. The order must match the numbers passed to setStatus.
const StatusStyle kStatusStyles[] = { { 0xff13200f, 0x736ed264, 0xffd8f5d2, 0xff7eb578 },
                                      { 0xff241a0e, 0x73ffa632, 0xfff5e2c8, 0xffd9a45c },
                                      { 0xff17181a, 0x736c6f73, 0xffd8dadd, 0xff8a8c90 } };
} // namespace

//==============================================================================
InterfaceSetupPanel::PlayButton::PlayButton (InterfaceSetupPanel& owner) : panel (&owner) {}

void InterfaceSetupPanel::PlayButton::mouseUp (const juce::MouseEvent& e)
{
    // A press that is dragged off the button and released outside it does nothing. The test uses
    // the component's rectangle, not the drawn circle.
    const auto at = e.getPosition();
    if (at.x < 0 || at.y < 0 || at.x >= getWidth() || at.y >= getHeight())
        return;

    auto& p = panel->processor;
    // The exchange disarms a test and reports in one step whether one was on, so a click during a
    // test cancels it and a click at rest tries to start one.
    if (p.levelTestArmed.exchange (false))
    {
        // Cancelled: the peaks collected so far are left unread.
        panel->testRunning = false;
    }
    else if (const auto why = panel->blocker())
    {
        // No device, or the feedback guard, feeds the rig silence: a test would only report a
        // missing guitar.
        panel->stopTest (*why);
    }
    else
    {
        // Count and accumulator first, the on flag last: the audio thread never sees an armed test
        // with a stale count.
        p.levelTestCount.store (0);
        p.levelTestReset.store (true);
        p.levelTestArmed.store (true);
        panel->testRunning = true;
        // Hides the old verdict while listening. Dropping stopShown as well keeps followStop from
        // later putting back a status that predates this test.
        panel->statusSet = false;
        panel->stopShown.reset();
        // Starting point for the timer's silence watch: the block counter has to move on from this
        // value within kNoAudioMs, or the test is stopped.
        panel->testBlocks = p.processedBlocks.load();
        panel->testBlocksMs = UiClock::nowMs();
        panel->startTimer (33);   // a hidden panel's timer rests until a test or its showing
    }
    panel->repaint();
}

// Returns the share of the ring to draw, from 0 to 1, and also feeds the countdown in bottomText.
float InterfaceSetupPanel::PlayButton::progress() const
{
    auto& p = panel->processor;
    if (p.levelTestArmed.load())
    {
        // A length below 2 is replaced by 1 so that the division cannot be by zero. With a length
        // of 250 blocks and 100 counted the ring stands at 0.4.
        const int blocks = p.levelTestLength.load();
        const float d = blocks < 2 ? 1.0f : (float) blocks;
        return juce::jlimit (0.0f, 1.0f, (float) p.levelTestCount.load() / d);
    }
    // At rest the ring is full only after a test that ended well; a result stopped by the trim
    // limit has status kind 1 and leaves it empty.
    return panel->statusSet && panel->statusKind == 0 && p.getInputSetupMode() == 2 ? 1.0f : 0.0f;
}

juce::String InterfaceSetupPanel::PlayButton::topText() const
{
    if (panel->processor.levelTestArmed.load())
        return "LISTENING";
    // Depends on the wording of the result tag, so a change to "APPLIED" in finishTest must be
    // made here too. Interface picks carry the same ending, which is why mode 2 is also required.
    if (panel->statusSet && panel->result.endsWith ("APPLIED") && panel->processor.getInputSetupMode() == 2)
        return "PLAY AGAIN";
    return "PLAY";
}

juce::String InterfaceSetupPanel::PlayButton::bottomText() const
{
    if (panel->processor.levelTestArmed.load())
    {
        // Rounds up, so half way through, with 2.5 seconds to go, it shows 3. The lower bound of 1
        // avoids "0 SEC LEFT" while the last blocks arrive.
        const int left = std::max (1, (int) std::ceil ((1.0f - progress()) * 5.0f));
        return juce::String (left) + " SEC LEFT";
    }
    // Compares with topText's own wording; the two strings must change together.
    if (topText() == "PLAY AGAIN")
        return juce::String (juce::CharPointer_UTF8 ("5 SEC \xc2\xb7 DONE"));
    return "FOR 5 SECONDS";
}

void InterfaceSetupPanel::PlayButton::paint (juce::Graphics& g)
{
    const float cx = (float) getWidth() * 0.5f, cy = (float) getHeight() * 0.5f;
    const bool running = panel->processor.levelTestArmed.load();
    const float p = progress();

    g.setColour (juce::Colour (0xff141516));
    g.drawEllipse (cx - 57.0f, cy - 57.0f, 114.0f, 114.0f, 3.5f);

    // The arc starts at twelve o'clock and runs clockwise, so 0.25 ends at three o'clock. It is
    // stroked twice, first wide and translucent as a glow, then narrow and solid on top.
    if (p > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, 57.0f, 57.0f, 0.0f, 0.0f, p * juce::MathConstants<float>::twoPi, true);
        const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
        g.setColour (juce::Colour (running ? 0x59ffb347u : 0x595fd65au));
        g.strokePath (arc, juce::PathStrokeType (7.0f, joint, juce::PathStrokeType::rounded));
        g.setColour (juce::Colour (running ? 0xffffb347u : 0xff5fd65au));
        g.strokePath (arc, juce::PathStrokeType (3.5f, joint, juce::PathStrokeType::rounded));
    }

    // The same disc shifted down by 4 pixels forms the drop shadow, so it has to be painted before
    // the button's face.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    g.fillEllipse (cx - 52.5f, cy - 48.5f, 105.0f, 105.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3d3e41), cx, cy - 12.6f,
                                             juce::Colour (0xff1b1c1e), cx, cy + 62.5f, true));
    g.fillEllipse (cx - 52.5f, cy - 52.5f, 105.0f, 105.0f);
    g.setColour (juce::Colour (0xff55575a));
    g.drawEllipse (cx - 52.5f, cy - 52.5f, 105.0f, 105.0f, 1.5f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
    g.drawEllipse (cx - 51.0f, cy - 51.0f, 102.0f, 102.0f, 0.6f);

    g.setColour (juce::Colour (0xffffb347));
    g.setFont (kerned (13.0f, true, 0.08f));
    g.drawText (topText(), juce::Rectangle<float> (0.0f, cy - 15.0f, (float) getWidth(), 18.0f),
                juce::Justification::centred, false);
    g.setColour (juce::Colour (0xff9a9ca0));
    g.setFont (kerned (8.5f, true, 0.12f));
    g.drawText (bottomText(), juce::Rectangle<float> (0.0f, cy + 5.0f, (float) getWidth(), 12.0f),
                juce::Justification::centred, false);
}

//==============================================================================
InterfaceSetupPanel::InterfaceSetupPanel (VornProcessor& p) : processor (p)
{
    // The default source holds the processor by reference, so the processor must outlive the
    // panel. It is a replaceable function, and refresh treats an empty one as having no device
    // name.
    deviceNameSource = [&p] { return inputsetup::openDeviceName (p); };

    search.setTextToShowWhenEmpty (juce::CharPointer_UTF8 ("Search interfaces\xe2\x80\xa6"), juce::Colour (0xff5f6266));
    search.setFont (LnF::uiFont (9.5f, false));
    // The left indent of 24 leaves room for the magnifier that paintOverChildren draws over the
    // field.
    search.setIndents (24, 6);
    search.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff060707));
    search.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff34363a));
    search.setColour (juce::TextEditor::focusedOutlineColourId, colours::amber.withAlpha ((juce::uint8) 0x99));
    search.setColour (juce::TextEditor::textColourId, juce::Colour (0xffcfd1d4));
    search.onTextChange = [this] { filter(); };

    // The list keeps a plain pointer to the panel as its model; the destructor takes it back.
    list.setModel (this);
    list.setRowHeight (26);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);

    closeButton.setButtonText (juce::CharPointer_UTF8 ("\xe2\x9c\x95"));
    doneButton.getProperties().set ("accent", colours::amber.toString());

    for (auto* child : std::initializer_list<juce::Component*> { &search, &list, &playButton, &useDefaultButton,
                                                                 &doneButton, &closeButton })
        addAndMakeVisible (child);

    useDefaultButton.onClick = [this] { useDefault(); };
    doneButton.onClick = [this] { done(); };
    // Tests onClose at the time of the click, so the owner may set it after construction.
    closeButton.onClick = [this] { if (onClose) onClose(); };

    // Fills the names before the first paint, since the list's rows come straight from them.
    filter();
    startTimer (33);
}

InterfaceSetupPanel::~InterfaceSetupPanel()
{
    // The list is a member and is destroyed after this body, so it is detached first and cannot
    // call into a panel that is already being torn down.
    list.setModel (nullptr);
}

// Rebuilds the rows from the search text. Row numbers are positions in names and lose their
// meaning with each call. The repaint is needed besides updateContent because a new result with
// the same number of rows still shows different text.
void InterfaceSetupPanel::filter()
{
    names = inputsetup::filterNames (search.getText());
    list.updateContent();
    list.repaint();
}

// Read from the state tree on each call, not cached, so a state replaced from elsewhere shows up
// at the next paint.
juce::String InterfaceSetupPanel::storedName() const
{
    return processor.apvts.state.getProperty ("ifName").toString();
}

// True when a modeler is either the stored choice or the detected suggestion; it decides which
// description option 1 shows.
bool InterfaceSetupPanel::modelerApplies() const
{
    // Entry 0 of the table is taken to be the modeler entry, and its bare model text is compared
    // with the stored name. refresh makes the same assumption, so moving that entry affects both.
    const auto& table = inputsetup::interfaces();
    if (processor.getInputSetupMode() == 1 && storedName() == juce::String::fromUTF8 (table[0].model))
        return true;
    return suggestedIndex >= 0 && suggestedIndex < (int) table.size() && inputsetup::isModeler (table[(size_t) suggestedIndex]);
}

// Sets the whole status box at once. It also forgets a shown refusal, so stopTest has to set
// stopShown after calling this, not before.
void InterfaceSetupPanel::setStatus (int kind, const juce::String& text, const juce::String& tag)
{
    statusSet = true;
    statusKind = kind;
    status = text;
    result = tag;
    stopShown.reset();   // a newer status than a refusal: nothing to put back
}

// Brings the panel in line with the processor: looks up the device, works out a suggestion,
// scrolls to the relevant row and, if no status is showing, builds one from the stored setup.
void InterfaceSetupPanel::refresh()
{
    deviceName = deviceNameSource ? deviceNameSource() : juce::String();
    const int mode = processor.getInputSetupMode();
    // A suggestion is made only while nothing has been chosen or calibrated, so detection cannot
    // compete with a level the user already has. It changes no sound until done or a click applies
    // it.
    suggestedIndex = mode == 0 && ! processor.isCalibrated() ? inputsetup::detect (deviceName) : -1;
    filter();

    juce::String reveal;
    if (mode == 1)
        reveal = storedName();
    else if (suggestedIndex >= 0)
        reveal = inputsetup::displayName (inputsetup::interfaces()[(size_t) suggestedIndex]);
    // The row is -1 when there is nothing to reveal or when the search text filters the name out;
    // the list then stays where it is.
    const int row = reveal.isEmpty() ? -1 : names.indexOf (reveal);
    if (row >= 0)
        list.scrollToEnsureRowIsOnscreen (row);

    // Covers a setup that was stored before this panel had anything to report. An existing status
    // is kept, as it may hold the outcome of a test.
    if (! statusSet && mode != 0)
    {
        const float trim = processor.getInputTrimDb();
        setStatus (0, mode == 1 ? "Interface set. You're good." : "Level set. You're good.",
                   printfTrim ("%+.1f dB APPLIED", trim));
        // A modeler's trim is only a starting point, so the green status just set is replaced by
        // an amber one asking for the level test.
        if (mode == 1 && storedName() == juce::String::fromUTF8 (inputsetup::interfaces()[0].model))
            setStatus (1, "Modeler picked. Now play for 5 seconds to set it exactly.", printfTrim ("%+.1f dB START", trim));
    }
    repaint();
}

// Applies a table entry as the input setup. Callers may pass the -1 of a failed lookup, which
// returns without changing anything.
void InterfaceSetupPanel::applyInterface (int index)
{
    const auto& table = inputsetup::interfaces();
    if (index < 0 || index >= (int) table.size())
        return;
    const auto& entry = table[(size_t) index];
    // A rating below -100 dBu marks the "not listed" row, which has no usable level. It points to
    // the level test and returns before a running test or the stored setup is touched.
    if (entry.maxInputDbu < -100.0f)
    {
        setStatus (1, "Not listed? Use PLAY FOR 5 SECONDS.", "OPTION 2");
        repaint();
        return;
    }

    // Stop a running test and forget it, so the next tick cannot evaluate its partial peaks and
    // store a level-test result over the interface just chosen.
    processor.levelTestArmed.store (false);
    testRunning = false;

    // The trim is the distance from the nominal 12 dBu: an interface rated 16 dBu gets +4 dB, one
    // rated 9 dBu gets -3 dB, and 35 dBu would be held at +18 dB.
    processor.setInputSetup (1, inputsetup::displayName (entry),
                             juce::jlimit (-kMaxTrimDb, kMaxTrimDb, entry.maxInputDbu - kNominalDbu), true);
    // The choice is made, so the DETECTED mark goes and done has nothing left to apply.
    suggestedIndex = -1;
    // Read back from the processor, so the tag shows the trim it reports and not the value that
    // was requested.
    const float trim = processor.getInputTrimDb();
    setStatus (0, "Interface set. You're good.", printfTrim ("%+.1f dB APPLIED", trim));

    if (inputsetup::isModeler (entry))
    {
        setStatus (1, "Modeler picked. Now play for 5 seconds to set it exactly.", printfTrim ("%+.1f dB START", trim));
        playButton.setTooltip (kModelerHint);
    }
    else if (playButton.getTooltip() == kModelerHint)
    {
        // Removes the modeler hint only; a tooltip that explains an earlier test result does not
        // equal it and stays.
        playButton.setTooltip ({});
    }
    list.repaint();
    repaint();
}

void InterfaceSetupPanel::useDefault()
{
    // Disarms and clears testRunning before the reset, for the same reason as in applyInterface:
    // otherwise the next tick could store a test result over the default.
    processor.levelTestArmed.store (false);
    testRunning = false;
    processor.setInputSetup (0, {}, 0.0f, true);
    setStatus (2, "Back to the default level.", "0 dB");
    list.repaint();
    repaint();
}

void InterfaceSetupPanel::done()
{
    // Closing with Done accepts the detected interface. The mode is checked again because a level
    // test finished since the suggestion was made leaves suggestedIndex set, and its result must
    // not be overwritten.
    if (suggestedIndex >= 0 && processor.getInputSetupMode() == 0)
        applyInterface (suggestedIndex);
    if (onClose)
        onClose();
}

// Judges the collected peaks in a fixed order: too little playing, then clipping, then a usable
// level. The first two outcomes only report and leave the trim as it was.
void InterfaceSetupPanel::finishTest()
{
    // Limits the count to the size of the peak array, so the copy below stays in bounds whatever
    // the counter holds.
    const int n = juce::jlimit (0, (int) processor.levelTestPeaks.size(), processor.levelTestCount.load());
    const std::vector<float> peaks (processor.levelTestPeaks.begin(), processor.levelTestPeaks.begin() + n);
    // Taken over all blocks, since a single clipped one is enough to reject the test; an empty
    // collection gives 0 and ends up as not heard.
    const float maxPeak = peaks.empty() ? 0.0f : *std::max_element (peaks.begin(), peaks.end());
    std::vector<float> loud;
    std::copy_if (peaks.begin(), peaks.end(), std::back_inserter (loud), [] (float v) { return v > kPlayedPeak; });

    juce::String detail;
    if ((int) loud.size() < kMinPlayedBlocks)
    {
        setStatus (1, "Didn't hear your guitar", "NOTHING CHANGED");
        detail = "Check the cable and that VORN's input is the one your guitar is plugged into, then try again.";
    }
    else if (dbfs (maxPeak) >= kClipDbfs)
    {
        setStatus (1, "Your interface is clipping", "NOTHING CHANGED");
        detail = "Turn the gain knob on your interface down a little, then play again. Nothing was changed.";
    }
    else
    {
        // The 95th percentile of the played blocks: how loud hard strumming is, ignoring a stray spike.
        std::sort (loud.begin(), loud.end());
        // Picks the 95th percentile by rounded index: 200 played blocks give k = 199 and i = 189,
        // which passes over the ten loudest. With the minimum of 10 blocks i is 9, the loudest
        // one.
        const int k = (int) loud.size() - 1;
        const int i = std::min (k, (int) std::floor ((double) k * 0.95 + 0.5));
        const double level = dbfs (loud[(size_t) i]);
        // A strumming level of -14.3 dBFS wants +8.3 dB to reach the -6 dBFS target. The result
        // replaces the earlier trim and is not added to it.
        const double wanted = kTargetDbfs - level;
        // Doubling, rounding and halving gives steps of 0.5 dB: 8.3 becomes 16.6, then 17, then
        // 8.5. copysign makes negative values round the same way, and the constant just under one
        // half sends an exact tie such as 8.25 towards zero, to 8.0.
        const double twice = 2.0 * wanted;
        const float applied = juce::jlimit (-kMaxTrimDb, kMaxTrimDb,
                                            (float) (std::trunc (twice + std::copysign (0.49999997, twice)) / 2.0));
        // Rounding alone leaves no more than about 0.25 dB, so a gap above 0.5 means the limit cut
        // the trim. A level of -28 dBFS wants +22, gets +18 and is 4 dB short.
        const double shortBy = std::abs (wanted - (double) applied);

        // The trim is stored even when it falls short of the wanted one; the amber status then
        // says how much gain is left to change on the interface.
        processor.setInputSetup (2, "PLAY TEST", applied, true);
        const auto tag = printfTrim ("%+.1f dB APPLIED", applied);
        if (shortBy > 0.5)
        {
            const auto sends = ". Interface sends " + juce::String (level) + " dBFS: "
                               + (applied > 0.0f ? "gain up " : "gain down ") + juce::String (shortBy) + " dB";
            const auto said = "Your interface sends about " + juce::String (level) + " dBFS when you strum hard. VORN added "
                              + printfTrim ("%+.0f dB", applied) + " (its limit) and the meter shows the result. ";
            if (wanted > 0.0)
            {
                setStatus (1, "Quiet input: boosted as far as it goes" + sends, tag);
                detail = said + "It still works; for less noise turn your interface's gain up about "
                         + juce::String (shortBy) + " dB, then play again.";
            }
            else
            {
                setStatus (1, "Hot input: turned down as far as it goes" + sends, tag);
                detail = said + "Turn your interface's gain down about " + juce::String (shortBy) + " dB, then play again.";
            }
        }
        else
        {
            setStatus (0, "Level set. You're good.", tag);
            detail = "Strumming hard now lands in the sweet spot.";
        }
    }
    // The box has room for a short sentence only, so the full advice goes into the play button's
    // tooltip.
    playButton.setTooltip (detail);
    list.repaint();
}

//==============================================================================
void InterfaceSetupPanel::stopTest (Stop why)
{
    processor.levelTestArmed.store (false);
    testRunning = false;
    // Saves the present status only for the first refusal. If a muted input turns into no audio, a
    // second save would record the first refusal's text, and followStop would bring that back as
    // the user's status.
    if (! stopShown)
        beforeStop = { statusSet, statusKind, status, result, playButton.getTooltip() };
    if (why == Stop::inputMuted)
    {
        setStatus (1, "Input muted: unmute it in Options > Audio/MIDI Settings", "NOTHING CHANGED");
        playButton.setTooltip ("VORN's input starts muted so that it cannot feed back. " + DeviceAccess::unmuteHint()
                               + " Then play again.");
    }
    else
    {
        setStatus (1, "No audio is running: pick a device in Options > Audio/MIDI Settings", "NOTHING CHANGED");
        playButton.setTooltip ("VORN gets no audio from any device, so it cannot hear your guitar. Pick your "
                               "interface in Options > Audio/MIDI Settings, then play again.");
    }
    // Must follow setStatus, which clears it. From here on the timer calls followStop until the
    // cause is gone.
    stopShown = why;
    list.repaint();
    repaint();
}

// Names what keeps a test from hearing the guitar, or nothing if it may run. Missing audio comes
// before a muted input, since unmuting would not help without a device.
std::optional<InterfaceSetupPanel::Stop> InterfaceSetupPanel::blocker() const
{
    if (noAudioSource != nullptr && noAudioSource())
        return Stop::noAudio;
    if (DeviceAccess::inputMuted())
        return Stop::inputMuted;
    return std::nullopt;
}

// Watches a shown refusal between tests. It reads stopShown without a check, so it may be called
// only while that holds a value, as timerCallback makes sure.
void InterfaceSetupPanel::followStop()
{
    auto now = blocker();
    // Without the window's watch, only blocks that move again say the device is back.
    if (! now && *stopShown == Stop::noAudio && noAudioSource == nullptr
        && processor.processedBlocks.load() == testBlocks)
        now = Stop::noAudio;
    if (now == stopShown)
        return;
    // The cause changed, for example from no audio to a muted input: the new reason replaces the
    // old one and beforeStop is kept.
    if (now)
    {
        stopTest (*now);
        return;
    }
    // Written field by field and not through setStatus, because the saved state may be that no
    // status was showing, and setStatus would switch the box on.
    statusSet = beforeStop.set;
    statusKind = beforeStop.kind;
    status = beforeStop.status;
    result = beforeStop.result;
    playButton.setTooltip (beforeStop.tooltip);
    stopShown.reset();
    list.repaint();
    repaint();
}

// Runs about 30 times a second and does three jobs: follows the level test, feeds the meter and
// its peak hold, and stops itself when the panel is hidden and idle.
void InterfaceSetupPanel::timerCallback()
{
    bool collecting = processor.levelTestArmed.load();
    if (testRunning && collecting)
    {
        // Nothing to listen to: the guard mutes the input, or no audio blocks come at all.
        const auto blocks = processor.processedBlocks.load();
        const double now = UiClock::nowMs();
        // Each movement of the block counter restarts the wait, so only an unbroken second without
        // blocks counts as no audio.
        if (blocks != testBlocks)
        {
            testBlocks = blocks;
            testBlocksMs = now;
        }
        const auto why = blocker();
        // A counter stuck for more than 1000 ms is reported as no audio even when blocker names
        // the muted input or nothing at all.
        if (why == Stop::noAudio || (now - testBlocksMs > kNoAudioMs))
            stopTest (Stop::noAudio);
        else if (why)
            stopTest (*why);
        // Read again because stopTest may just have disarmed the test; it has also cleared
        // testRunning, so the check below does not evaluate an abandoned test.
        collecting = processor.levelTestArmed.load();
    }
    else if (! testRunning && stopShown)
    {
        followStop();
    }
    // The panel still remembers a test but the flag has dropped without a cancel, which means the
    // collecting is complete.
    if (testRunning && ! collecting)
        finishTest();
    testRunning = collecting;

    // Multiplied by the trim gain, so the meter shows the level after the setup and moves at once
    // when the trim changes. Silence is handled apart because log10 of zero has no finite value.
    const float level = processor.inputPeak.load() * processor.interfaceTrimGain.load();
    inputDb = level > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (level)) : -100.0f;

    // The peak is held about one second (30 ticks) before the strip falls back to the level.
    if (inputDb >= holdDb)
    {
        holdDb = inputDb;
        holdTicks = 30;
    }
    else if (holdTicks-- <= 1)
    {
        holdDb = inputDb;
        holdTicks = 30;
    }

    // Only the card changes from tick to tick; the dimmed surround does not need painting again.
    if (isVisible())
        repaint (kCard);
    else if (! testRunning)
        stopTimer();   // nothing to show or to listen for: it starts again when shown
}

// Counterpart of the timer's own stop: showing the panel starts it again. A timer kept alive by a
// test that ran on while hidden is left undisturbed.
void InterfaceSetupPanel::visibilityChanged()
{
    if (isVisible() && ! isTimerRunning())
        startTimer (33);
}

int InterfaceSetupPanel::getNumRows() { return names.size(); }

void InterfaceSetupPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // The row refers to the filtered names, so it goes through the name to reach the table's
    // index. A row beyond the current list is ignored.
    if (juce::isPositiveAndBelow (row, names.size()))
        applyInterface (inputsetup::findByName (names[row]));
}

// Claims each point, including the clear window around the knob and chip, so presses beside the
// card reach mouseDown and not the editor beneath.
bool InterfaceSetupPanel::hitTest (int, int) { return true; }

void InterfaceSetupPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    // These limits are the first and last pixels of kCard, 20 + 650 - 1 = 669 and 63 + 452 - 1 =
    // 514, and must be changed along with it.
    if ((at.x < 20 || at.x > 669 || at.y < 63 || at.y > 514) && onClose)
        onClose();
}

void InterfaceSetupPanel::resized()
{
    search.setBounds (53, 236, 272, 24);
    list.setBounds (46, 265, 286, 190);
    // Centred at x 501, the middle of the second option box, which runs from 352 to 650.
    playButton.setBounds (442, 234, 118, 118);
    closeButton.setBounds (628, 78, 22, 22);
    doneButton.setBounds (586, 473, 64, 26);
    useDefaultButton.setBounds (doneButton.getX() - 108, 473, 98, 26);
}

void InterfaceSetupPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, names.size()))
        return;
    const auto& name = names[row];
    const int e = inputsetup::findByName (name);
    const auto& table = inputsetup::interfaces();
    const bool current = processor.getInputSetupMode() == 1 && storedName() == name;
    // The check for e >= 0 matters because -1 also stands for no suggestion; without it a name
    // missing from the table would show as detected.
    const bool detected = e >= 0 && e == suggestedIndex;
    const bool notListed = e >= 0 && table[(size_t) e].maxInputDbu < -100.0f;
    const float w = (float) width, h = (float) height, cy = h * 0.5f;

    juce::Colour ring (0xff55585c);
    if (current || detected)
    {
        const juce::Rectangle<float> box (1.0f, 1.0f, w - 2.0f, h - 2.0f);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2b2219), 1.0f, juce::Colour (0xff1e1912), h - 1.0f));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (juce::Colour (0x8cffa632));
        g.drawRoundedRectangle (box, 4.0f, 0.8f);
        ring = juce::Colour (0xffffa53a);
    }

    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillEllipse (8.0f, cy - 5.0f, 10.0f, 10.0f);
    g.setColour (ring);
    g.drawEllipse (8.5f, cy - 4.5f, 9.0f, 9.0f, 1.0f);
    // The inner dot marks the interface in use; a merely detected one gets the highlight and ring
    // without it.
    if (current)
    {
        g.setColour (juce::Colour (0xffffbf63));
        g.fillEllipse (11.0f, cy - 2.0f, 4.0f, 4.0f);
    }

    g.setColour (current || detected ? juce::Colours::white : juce::Colour (0xffcfd1d4));
    g.setFont (LnF::uiFont (10.0f, false));
    // The modeler row shows two fixed lines in place of its table name. Text in either form ends
    // at w - 84, where the tag on the right begins.
    if (e >= 0 && inputsetup::isModeler (table[(size_t) e]))
    {
        g.drawText ("Modeler as interface", juce::Rectangle<float> (26.0f, 1.0f, w - 110.0f, h * 0.5f),
                    juce::Justification::bottomLeft, true);
        g.setColour (juce::Colour (0xff8e9094));
        g.setFont (LnF::uiFont (8.0f, false));
        g.drawText ("Fractal, Helix, Quad Cortex, Kemper, etc.",
                    juce::Rectangle<float> (26.0f, h * 0.5f + 1.0f, w - 110.0f, h * 0.5f - 2.0f),
                    juce::Justification::topLeft, true);
    }
    else
    {
        g.drawText (name, juce::Rectangle<float> (26.0f, 0.0f, w - 110.0f, h), juce::Justification::centredLeft, true);
    }

    juce::String tag;
    juce::uint32 tagColour = 0xffffb347;
    // One tag at most, in this order: the unlisted row always points to option 2, and DETECTED
    // goes before the trim of the current choice.
    if (notListed)
        tag = "USE OPTION 2", tagColour = 0xff6f7276;
    else if (detected)
        tag = "DETECTED";
    else if (current)
        tag = printfTrim ("%+.1f dB", processor.getInputTrimDb());
    if (tag.isNotEmpty())
    {
        g.setColour (juce::Colour (tagColour));
        g.setFont (kerned (7.5f, true, 0.1f));
        g.drawText (tag, juce::Rectangle<float> (w - 84.0f, 0.0f, 76.0f, h), juce::Justification::centredRight, false);
    }
}

//==============================================================================
void InterfaceSetupPanel::paint (juce::Graphics& g)
{
    // Dim the editor, leaving the input knob and the chip visible through a window at the top left.
    juce::Path dim;
    dim.addRectangle (getLocalBounds().toFloat());
    dim.addRoundedRectangle (2.0f, 1.5f, 136.0f, 58.0f, 4.0f);
    // Even-odd filling turns the second rectangle into a hole; with non-zero winding it could be
    // filled along with the rest.
    dim.setUsingNonZeroWinding (false);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xa8));
    g.fillPath (dim);

    // The pointer up at the chip; the card covers its lower half.
    juce::Path pointer;
    pointer.addRectangle (-8.0f, -8.0f, 16.0f, 16.0f);
    // Turns the square into a diamond centred one pixel below the card's top edge, so it has to be
    // painted before paintCard hides its lower half.
    pointer.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f).translated (103.5f, 64.0f));
    g.setColour (juce::Colour (0xff2e2f31));
    g.fillPath (pointer);
    g.setColour (juce::Colour (0xff4a4b4e));
    g.strokePath (pointer, juce::PathStrokeType (1.0f));

    paintCard (g);

    paintOptionBox (g, 1, 40.0f, "PICK YOUR INTERFACE", "Choose it and you're done",
                    modelerApplies() ? kModelerHint
                                     : "VORN sets the level for you. Leave your interface's gain knob where you normally keep it.");
    paintOptionBox (g, 2, 352.0f, "PLAY FOR 5 SECONDS", "Let VORN listen",
                    "Press the button and strum like you mean it. VORN finds the right level by itself.");

    g.setColour (juce::Colour (0xff34363a));
    g.fillRect (344, 219, 2, 75);
    g.fillRect (344, 320, 2, 75);
    g.setColour (juce::Colour (0xff6c6e72));
    g.setFont (kerned (8.0f, true, 0.2f));
    g.drawText ("OR", juce::Rectangle<int> (331, 301, 30, 12), juce::Justification::centred, false);

    // The meter and status box lie inside option box 2, so they are painted after it.
    paintMeter (g);
    if (statusSet)
        paintStatus (g);

    g.setColour (juce::Colour (0xff6c6f73));
    g.drawEllipse (40.0f, 480.0f, 12.0f, 12.0f, 0.8f);
    g.setColour (juce::Colour (0xff9a9da1));
    g.setFont (LnF::uiFont (7.5f, true));
    g.drawText ("i", juce::Rectangle<int> (40, 480, 12, 12), juce::Justification::centred, false);
    g.setColour (juce::Colour (0xff8a8c90));
    g.setFont (LnF::uiFont (9.0f, false));
    g.drawText ("Optional. VORN works fine without it, and you can change it anytime here.",
                juce::Rectangle<int> (58, 479, 380, 14), juce::Justification::centredLeft, true);
}

void InterfaceSetupPanel::paintOverChildren (juce::Graphics& g)
{
    // The magnifier sits in the search field's left indent; the field paints an opaque
    // background, so it is drawn over the children.
    const auto s = search.getBounds().toFloat();
    const juce::Point<float> lens (s.getX() + 12.0f, s.getCentreY() - 1.0f);
    g.setColour (juce::Colour (0xff6a6d71));
    g.drawEllipse (lens.x - 3.5f, lens.y - 3.5f, 7.0f, 7.0f, 1.25f);
    g.drawLine (lens.x + 2.8f, lens.y + 2.8f, lens.x + 5.5f, lens.y + 5.5f, 1.25f);
}

void InterfaceSetupPanel::paintCard (juce::Graphics& g) const
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (14.0f, 72.0f, 662.0f, 464.0f, 14.0f);

    const auto card = kCard.toFloat();
    juce::ColourGradient face (juce::Colour (0xff323335), 20.0f, 63.0f, juce::Colour (0xff18191a), 60.0f, 515.0f, false);
    face.addColour (0.55, juce::Colour (0xff1f2022));
    g.setGradientFill (face);
    g.fillRoundedRectangle (card, 9.0f);
    {
        // Limits the rounded clip to this block; the border, screws and text that follow are drawn
        // without it.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (card, 9.0f);
        g.reduceClipRegion (clip);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x05));
        // Half-pixel white lines every 1.5 pixels give the face a faint brushed texture; the clip
        // keeps them inside the rounded corners.
        for (float y = 63.0f; y < 515.0f; y += 1.5f)
            g.fillRect (20.0f, y, 650.0f, 0.5f);
    }
    g.setColour (juce::Colour (0xff4a4b4e));
    g.drawRoundedRectangle (card, 9.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
    g.drawLine (29.0f, 64.0f, 661.0f, 64.0f, 0.5f);

    for (const auto screw : { juce::Point<float> (27, 70), { 655, 70 }, { 27, 500 }, { 655, 500 } })
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9ca0), screw.x + 2.5f, screw.y + 2.0f,
                                                 juce::Colour (0xff3a3b3d), screw.x + 8.0f, screw.y + 8.0f, false));
        g.fillEllipse (screw.x, screw.y, 8.0f, 8.0f);
        g.setColour (juce::Colour (0xff1a1a1a));
        g.drawLine (screw.x + 1.5f, screw.y + 2.3f, screw.x + 6.5f, screw.y + 5.7f, 1.0f);
    }

    const auto titleFont = kerned (15.0f, true, 0.2f);
    g.setColour (juce::Colour (0xfff0f1f2));
    g.setFont (titleFont);
    g.drawText ("INPUT SETUP", juce::Rectangle<int> (40, 80, 200, 22), juce::Justification::centredLeft, false);
    // The pill begins 10 pixels after the measured title, which itself starts at 40. The string
    // measured here must stay the same as the one drawn above.
    const float pill = 50.0f + std::ceil (titleFont.getStringWidthFloat ("INPUT SETUP"));
    g.setColour (juce::Colour (0x99ffaa3c));
    g.drawRoundedRectangle (pill, 83.5f, 56.0f, 15.0f, 3.0f, 0.8f);
    g.setColour (juce::Colour (0xffffb347));
    g.setFont (kerned (7.5f, true, 0.17f));
    g.drawText ("OPTIONAL", juce::Rectangle<float> (pill + 0.5f, 84.0f, 56.0f, 15.0f), juce::Justification::centred, false);

    juce::AttributedString intro;
    intro.setWordWrap (juce::AttributedString::byWord);
    intro.setLineSpacing (2.0f);
    intro.append ("VORN already sounds right out of the box. ", LnF::uiFont (10.5f, true), juce::Colour (0xffe8e9ea));
    intro.append ("Do this once if you want your amps to react exactly like the real ones with your interface. Pick one way below.",
                  LnF::uiFont (10.5f, false), juce::Colour (0xffa9abae));
    intro.draw (g, juce::Rectangle<float> (40.0f, 109.0f, 610.0f, 32.0f));
}

// Draws the frame, number badge and texts shared by both options. Only x0 places a box; the
// vertical positions are fixed, and the description has room for two lines.
void InterfaceSetupPanel::paintOptionBox (juce::Graphics& g, int n, float x0, const juce::String& kicker,
                                          const juce::String& title, const juce::String& description) const
{
    const juce::Rectangle<float> box (x0, 152.0f, 298.0f, 310.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff141516), 152.0f, juce::Colour (0xff0e0f10), 462.0f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (juce::Colour (0xff3a3b3e));
    g.drawRoundedRectangle (box, 6.0f, 0.8f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.drawLine (x0 + 6.0f, 153.5f, x0 + 292.0f, 153.5f, 1.5f);

    g.setColour (juce::Colour (0x4cff961e));
    g.fillEllipse (x0 + 10.5f, 161.5f, 22.0f, 22.0f);
    juce::ColourGradient badge (juce::Colour (0xffffcb7d), x0 + 19.5f, 169.5f, juce::Colour (0xffa65e0b), x0 + 29.5f, 180.5f, true);
    badge.addColour (0.55, juce::Colour (0xfff39a26));
    g.setGradientFill (badge);
    g.fillEllipse (x0 + 13.0f, 164.0f, 17.0f, 17.0f);
    g.setColour (juce::Colour (0xff1a1006));
    g.setFont (LnF::uiFont (9.5f, true));
    g.drawText (juce::String (n), juce::Rectangle<float> (x0 + 13.0f, 164.0f, 17.0f, 17.0f), juce::Justification::centred, false);

    g.setColour (juce::Colour (0xff9fa1a4));
    g.setFont (kerned (9.5f, true, 0.16f));
    g.drawText (kicker, juce::Rectangle<float> (x0 + 36.0f, 164.0f, 250.0f, 17.0f), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xfff2f3f4));
    g.setFont (LnF::uiFont (12.5f, true));
    g.drawText (title, juce::Rectangle<float> (x0 + 13.0f, 189.0f, 270.0f, 16.0f), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xff8e9094));
    g.setFont (LnF::uiFont (9.0f, false));
    LnF::drawFitted (g, description, juce::Rectangle<float> (x0 + 13.0f, 208.0f, 272.0f, 26.0f).toNearestInt(),
                     juce::Justification::topLeft, 2);
}

void InterfaceSetupPanel::paintMeter (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xff6d7074));
    g.setFont (kerned (7.5f, true, 0.13f));
    g.drawText ("INPUT", juce::Rectangle<int> (365, 361, 80, 10), juce::Justification::centredLeft, false);
    g.drawText ("TOO HOT", juce::Rectangle<int> (557, 361, 80, 10), juce::Justification::centredRight, false);

    // Three pixels wider at each end than the scale, which runs from 368 to 634.
    const juce::Rectangle<float> track (365.0f, 374.0f, 272.0f, 15.0f);
    g.setColour (juce::Colour (0xff050606));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (juce::Colour (0xff34363a));
    g.drawRoundedRectangle (track, 3.0f, 0.75f);

    // The sweet spot, -9 to -3 dBFS: hard strumming should land here.
    g.setColour (juce::Colour (0x1a5fd65a));
    // Follows from meterX: -9 dBFS lies at 368 + 266 * 39 / 48 = 584.125 and -3 dBFS at 617.375,
    // which is 33.25 further. A new meter scale means new numbers here and for the two edge marks
    // below.
    g.fillRect (584.125f, 374.0f, 33.25f, 15.0f);

    const float end = meterX (inputDb);
    if (end > 368.5f)
    {
        juce::ColourGradient bar (juce::Colour (0xff2f9a3a), 365.0f, 0.0f, juce::Colour (0xff9df07a), 637.0f, 0.0f, false);
        // Above -2 dBFS the bar's far end turns from green to red. The gradient spans the whole
        // track and not just the lit part, so a given place on the scale keeps its colour as the
        // bar moves.
        if (inputDb > -2.0f)
            bar = juce::ColourGradient (juce::Colour (0xff2f9a3a), 365.0f, 0.0f, juce::Colour (0xffe0503c), 637.0f, 0.0f, false);
        else
            bar.addColour (0.7, juce::Colour (0xff5fd65a));
        g.setGradientFill (bar);
        g.fillRect (368.0f, 376.5f, end - 368.0f, 10.0f);
        g.setColour (juce::Colour (0xff050606));
        // Dark gaps of 1.5 pixels every 6 cut the bar into lit segments 4.5 wide.
        for (float x = 372.5f; x < end; x += 6.0f)
            g.fillRect (x, 376.0f, 1.5f, 11.0f);
    }

    g.setColour (juce::Colour (0xcc8cf078));
    g.fillRect (583.625f, 374.0f, 1.0f, 15.0f);
    g.fillRect (616.875f, 374.0f, 1.0f, 15.0f);
    // The hold mark is left out near the bottom of the scale, so silence does not leave a line at
    // the left edge.
    if (holdDb > -47.0f)
    {
        g.setColour (juce::Colour (0xffe9ffe0));
        g.fillRect (meterX (holdDb) - 1.0f, 375.5f, 2.0f, 12.0f);
    }
    g.setColour (juce::Colour (0xff7fcf78));
    g.setFont (kerned (7.5f, true, 0.13f));
    // The label is centred on x 600.75, the place of the -6 dBFS target.
    g.drawText ("SWEET SPOT", juce::Rectangle<float> (540.75f, 392.0f, 120.0f, 10.0f), juce::Justification::centred, false);
}

void InterfaceSetupPanel::paintStatus (juce::Graphics& g) const
{
    // The clamp keeps an unexpected kind from reading outside the three styles.
    const auto& style = kStatusStyles[juce::jlimit (0, 2, statusKind)];
    const juce::Colour fill (style.fill);
    // Scales each channel by 1/1.3 for the lower end of the gradient, so a green of 32 becomes 24;
    // the new colour is opaque.
    const auto deep = juce::Colour ((juce::uint8) (fill.getRed() * 0.7692308f), (juce::uint8) (fill.getGreen() * 0.7692308f),
                                    (juce::uint8) (fill.getBlue() * 0.7692308f));
    const juce::Rectangle<float> box (365.0f, 407.0f, 272.0f, 36.0f);
    g.setGradientFill (juce::ColourGradient::vertical (fill, 407.0f, deep, 443.0f));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (style.border));
    g.drawRoundedRectangle (box, 5.0f, 0.8f);
    // The neutral grey status has no LED, as the lamp knows only green and amber.
    if (statusKind == 0 || statusKind == 1)
        ledDot (g, { 378.0f, 425.0f }, 4.5f, statusKind == 0);

    g.setColour (juce::Colour (style.text));
    g.setFont (LnF::uiFont (11.0f, true));
    LnF::drawFitted (g, status, juce::Rectangle<int> (389, 407, 156, 36), juce::Justification::centredLeft, 3);
    g.setColour (juce::Colour (style.tag));
    g.setFont (kerned (7.5f, true, 0.1f));
    g.drawText (result, juce::Rectangle<int> (545, 407, 84, 36), juce::Justification::centredRight, false);
}

} // namespace vorn::ui
