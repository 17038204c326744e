// The input setup overlay driven by mouse and key events: picking interfaces and their trims, the
// search, the detected interface and DONE, USE DEFAULT, closing, the meter, and the level test with
// block peaks fed through processBlock and evaluated by the panel's timer.

#include "support/ProcessorTestSupport.h"
#include "support/UiEvents.h"
#include "ui/UiClock.h"
#include "ui/editor/DeviceAccess.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/InterfaceTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace interface_setup_panel_test
{
using vorn::ui::InterfaceSetupPanel;

/** A press and release at (x, y) on `c`, as a click delivers it. */
void click (juce::Component& c, float x, float y)
{
    // One event serves both calls, so the release lands exactly where the press did. A button
    // under test therefore sees the pointer still over it and counts a full click.
    const auto e = testui::mouseUpAt (c, x, y, false);
    c.mouseDown (e);
    c.mouseUp (e);
}

// Sends the text one key at a time, so the search filter runs as it would for a player typing. The
// key code is 0 because the editor inserts the event's text character.
void type (juce::TextEditor& editor, const juce::String& text)
{
    for (auto ch : text)
        editor.keyPressed (juce::KeyPress (0, juce::ModifierKeys(), ch));
    pumpMessages (20);   // the editor reports text changes asynchronously
}

// The panel is new for each test, but the processor is shared and keeps its input setup from the
// test before. A test that depends on the starting setup therefore picks an entry or presses USE
// DEFAULT first.
struct SetupPanel : ::testing::Test
{
    vorn::VornProcessor& processor = sharedProcessor();
    InterfaceSetupPanel panel { processor };
    juce::String device;
    int closed = 0;

    void SetUp() override
    {
        // Reads `device` at the time of the call, so a test can change the string later and then
        // call refresh() to have the panel look again.
        panel.deviceNameSource = [this] { return device; };
        panel.onClose = [this] { ++closed; };
        // The pixel and click positions used by the tests below hold for this size only.
        panel.setBounds (0, 0, 1280, 840);
    }

    /** Clicks the listed row that shows `name`, scrolled into view first. */
    void clickRow (const juce::String& name)
    {
        // The row is looked up in the names now listed, so a search changes which row a name has.
        // A failed ASSERT here leaves this helper but not the calling test, which goes on to its
        // own checks.
        const int row = panel.names.indexOf (name);
        ASSERT_GE (row, 0) << name;
        panel.list.scrollToEnsureRowIsOnscreen (row);
        auto* rowComponent = rowShown (row);
        ASSERT_NE (rowComponent, nullptr) << name;
        click (*rowComponent, 40.0f, 13.0f);
    }

    /** The list's component that shows `row`, when the row is fully in view. */
    juce::Component* rowShown (int row)
    {
        // A row's top is its index times the row height, in the coordinates of the scrolled
        // content. With 26 pixel rows, row 5 covers 130 to 156 and counts as shown only if that
        // whole span lies inside the view.
        auto* viewport = panel.list.getViewport();
        const int top = row * panel.list.getRowHeight();
        if (top < viewport->getViewPositionY() || top + panel.list.getRowHeight() > viewport->getViewPositionY() + viewport->getViewHeight())
            return nullptr;
        // The list reuses its row components while scrolling, so a child's place among the
        // children does not tell its row. Its vertical position does.
        for (auto* child : viewport->getViewedComponent()->getChildren())
            if (child->isVisible() && child->getY() == top)
                return child;
        return nullptr;
    }

    // Takes an index into the interface table, not a row. Going through the display name finds the
    // right row even when the list is filtered.
    void clickEntry (int index) { clickRow (vorn::inputsetup::displayName (vorn::inputsetup::interfaces()[(size_t) index])); }

    juce::String ifName() const { return processor.apvts.state.getProperty ("ifName").toString(); }
};

TEST_F (SetupPanel, PickingAnInterfaceStoresItsTrimAndTellsIt)
{
    struct Case
    {
        int entry;
        float trim;
        int kind;
        const char* status;
        const char* tag;
    };
    // The trim is the interface's full-scale level minus the nominal 12 dBu: 18 - 12 = +6 dB, and
    // -3 - 12 = -15 dB. The modeler gets a starting value instead, so its status kind is 1 and its
    // tag says START.
    const Case cases[] = {
        { 17, 6.0f, 0, "Interface set. You're good.", "+6.0 dB APPLIED" },     // 18 dBu at full scale
        { 45, -15.0f, 0, "Interface set. You're good.", "-15.0 dB APPLIED" },  // -3 dBu
        { 1, 0.0f, 0, "Interface set. You're good.", "+0.0 dB APPLIED" },      // the nominal 12 dBu
        { 0, 2.0f, 1, "Modeler picked. Now play for 5 seconds to set it exactly.", "+2.0 dB START" },
    };
    for (const auto& c : cases)
    {
        clickEntry (c.entry);
        const auto name = vorn::inputsetup::displayName (vorn::inputsetup::interfaces()[(size_t) c.entry]);
        EXPECT_EQ (processor.getInputSetupMode(), 1) << name;
        EXPECT_EQ (ifName(), name);
        // The stored setup and the atomic trim value are separate, so both are checked. Otherwise
        // a pick could be saved without taking effect, or the reverse.
        EXPECT_FLOAT_EQ (processor.getInputTrimDb(), c.trim) << name;
        EXPECT_FLOAT_EQ (processor.interfaceTrimDb.load(), c.trim) << name;
        EXPECT_TRUE (panel.statusSet);
        EXPECT_EQ (panel.statusKind, c.kind) << name;
        EXPECT_EQ (panel.status, c.status);
        EXPECT_EQ (panel.result, c.tag);
    }
}

TEST_F (SetupPanel, TheModelerHintLeavesWithTheModelerButALevelTestDetailStays)
{
    // Picking another interface removes this hint, but a tooltip with other text must survive the
    // pick. That is why the test sets a different one by hand before the last click.
    const juce::String hint ("Send the dry (DI) guitar over USB, then use Let VORN listen to set the level.");
    clickEntry (0);
    EXPECT_EQ (panel.playButton.getTooltip(), hint);
    clickEntry (5);
    EXPECT_EQ (panel.playButton.getTooltip(), "");

    panel.playButton.setTooltip ("Strumming hard now lands in the sweet spot.");
    clickEntry (6);
    EXPECT_EQ (panel.playButton.getTooltip(), "Strumming hard now lands in the sweet spot.");
}

TEST_F (SetupPanel, NotListedPointsAtTheLevelTestAndStoresNothing)
{
    // Stores a real interface first, so that a wrong store by the not-listed entry would show up
    // as a changed mode or name.
    clickEntry (20);
    clickEntry (53);
    EXPECT_EQ (processor.getInputSetupMode(), 1);
    EXPECT_EQ (ifName(), "MOTU M2");
    EXPECT_EQ (panel.statusKind, 1);
    EXPECT_EQ (panel.status, "Not listed? Use PLAY FOR 5 SECONDS.");
    EXPECT_EQ (panel.result, "OPTION 2");
}

TEST_F (SetupPanel, UseDefaultGoesBackToNoTrim)
{
    // Starts from a +6 dB trim, so the zeros checked below can only come from the reset.
    clickEntry (17);
    click (panel.useDefaultButton, 5.0f, 5.0f);
    EXPECT_EQ (processor.getInputSetupMode(), 0);
    EXPECT_EQ (ifName(), "");
    EXPECT_EQ (processor.getInputTrimDb(), 0.0f);
    EXPECT_EQ (processor.interfaceTrimDb.load(), 0.0f);
    EXPECT_EQ (panel.statusKind, 2);
    EXPECT_EQ (panel.status, "Back to the default level.");
    EXPECT_EQ (panel.result, "0 dB");
}

TEST_F (SetupPanel, SearchWordsStartWordsOfTheNameOrAliases)
{
    // Builds the expected list from table indices. Comparing string arrays also compares their
    // order, so the matches have to stay in table order.
    const auto entries = [] (std::initializer_list<int> indices)
    {
        juce::StringArray shown;
        for (int i : indices)
            shown.add (vorn::inputsetup::displayName (vorn::inputsetup::interfaces()[(size_t) i]));
        return shown;
    };
    EXPECT_EQ (panel.names.size(), 54);
    type (panel.search, "scar 2i");
    // Both typed words must start a word of the entry: "scar" fits every Scarlett, but "2i" fits
    // 2i2 and not 4i4, so entry 6 drops out. Entry 53, the not-listed choice, stays in every
    // search, even one that matches nothing.
    EXPECT_EQ (panel.names, entries ({ 2, 5, 53 }));
    EXPECT_EQ (panel.getNumRows(), 3);

    const std::pair<const char*, juce::StringArray> cases[] = {
        { "motu", entries ({ 20, 21, 22, 23, 53 }) },
        { "zzz", entries ({ 53 }) },
        { "2i2 (4th", entries ({ 2, 53 }) },
    };
    for (const auto& [text, expected] : cases)
    {
        panel.search.setText (text);
        pumpMessages (20);
        EXPECT_EQ (panel.names, expected) << text;
    }
    panel.search.setText ("");
    pumpMessages (20);
    EXPECT_EQ (panel.names.size(), 54);
}

TEST_F (SetupPanel, ADetectedInterfaceIsShownAndDoneTakesItOver)
{
    // Detection applies when no interface is stored, and the shared processor may still hold one
    // from an earlier test.
    click (panel.useDefaultButton, 5.0f, 5.0f);
    panel.statusSet = false;
    // Scrolls to the far end first, so finding row 5 in view later proves that refresh() moved the
    // list.
    panel.list.scrollToEnsureRowIsOnscreen (53);
    device = "Scarlett 2i2 USB";
    panel.refresh();
    EXPECT_EQ (panel.deviceName, "Scarlett 2i2 USB");
    // The device name gives no generation, and the match settles on entry 5, the 3rd Gen model.
    // The checks below depend on this index, so the test stops here if it is wrong.
    ASSERT_EQ (panel.suggestedIndex, 5);
    EXPECT_NE (rowShown (5), nullptr);   // scrolled into view

    // The detected row has the amber-brown highlight; an ordinary row stays clear.
    const auto rowPixel = [this] (int row)
    {
        // The image starts fully transparent, so an alpha of 0 means the row painted nothing at
        // the sampled point.
        juce::Image image (juce::Image::ARGB, 286, 26, true);
        juce::Graphics g (image);
        panel.paintListBoxItem (row, g, 286, 26, false);
        return image.getPixelAt (150, 3);
    };
    EXPECT_EQ (rowPixel (5).getAlpha(), 255);
    EXPECT_GT (rowPixel (5).getRed(), rowPixel (5).getBlue());
    EXPECT_EQ (rowPixel (4).getAlpha(), 0);

    click (panel.doneButton, 5.0f, 5.0f);
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (processor.getInputSetupMode(), 1);
    EXPECT_EQ (ifName(), "Focusrite Scarlett 2i2 (3rd Gen)");
    EXPECT_EQ (panel.status, "Interface set. You're good.");
    EXPECT_EQ (panel.result, "+0.5 dB APPLIED");
    // Once the interface is stored there is nothing left to suggest, so a second DONE would just
    // close.
    EXPECT_EQ (panel.suggestedIndex, -1);
}

TEST_F (SetupPanel, WithAnInterfaceStoredNothingIsDetectedAndDoneOnlyCloses)
{
    // The pick goes into the shared processor, which is how the second panel learns of it. Its
    // status and tag must be rebuilt from the stored setup without any click.
    clickEntry (20);
    InterfaceSetupPanel reopened { processor };   // a fresh panel: no status yet
    reopened.deviceNameSource = [] { return juce::String ("Scarlett 2i2 USB"); };
    reopened.onClose = [this] { ++closed; };
    reopened.setBounds (0, 0, 1280, 840);
    reopened.refresh();
    EXPECT_EQ (reopened.suggestedIndex, -1);
    EXPECT_EQ (reopened.status, "Interface set. You're good.");
    EXPECT_EQ (reopened.result, "+4.0 dB APPLIED");
    click (reopened.doneButton, 5.0f, 5.0f);
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (ifName(), "MOTU M2");
}

TEST_F (SetupPanel, PressesOutsideTheCardCloseItInsideDoNothing)
{
    // The first press is inside the card and the next two are outside it. The counter adds up over
    // the test, so each closing press raises it by exactly one.
    click (panel, 100.0f, 120.0f);
    EXPECT_EQ (closed, 0);
    click (panel, 10.0f, 300.0f);
    EXPECT_EQ (closed, 1);
    click (panel, 400.0f, 600.0f);
    EXPECT_EQ (closed, 2);
    click (panel.closeButton, 5.0f, 5.0f);
    EXPECT_EQ (closed, 3);
    // The overlay claims even its far corner, so a press outside the card reaches the panel rather
    // than whatever lies beneath.
    EXPECT_TRUE (panel.hitTest (1270, 830));
}

TEST_F (SetupPanel, TheMeterShowsTheTrimmedInputAgainstTheSweetSpot)
{
    const auto showLevel = [this] (float db)
    {
        // The processor holds the peak as a linear value, so -10 dB is stored as about 0.316.
        processor.inputPeak.store (std::pow (10.0f, db / 20.0f));
        // Drops the held peak of the previous level; otherwise a loud reading could still show in
        // the picture of a quieter one.
        panel.holdDb = -100.0f;
        panel.timerCallback();
        return testui::paintOf (panel);
    };

    auto hot = showLevel (-1.0f);
    EXPECT_NEAR (panel.inputDb, -1.0f, 0.01f);
    EXPECT_GT (hot.getPixelAt (598, 381).getRed(), hot.getPixelAt (598, 381).getGreen());

    auto good = showLevel (-10.0f);
    EXPECT_GT (good.getPixelAt (575, 381).getGreen(), 0x80);
    EXPECT_GT (good.getPixelAt (575, 381).getGreen(), good.getPixelAt (575, 381).getRed());
    EXPECT_LT (good.getPixelAt (590, 381).getGreen(), 0x40);   // the bar ends before the zone

    auto quiet = showLevel (-50.0f);
    EXPECT_LT (quiet.getPixelAt (370, 381).getGreen(), 0x20);

    // A trim is part of what the meter shows.
    processor.interfaceTrimGain.store (0.5f);
    showLevel (-10.0f);
    // A gain of 0.5 is -6.02 dB, so a -10 dB input reads -16.02 dB.
    EXPECT_NEAR (panel.inputDb, -16.02f, 0.01f);
    // The processor outlives this test, so the gain goes back to unity for the next one.
    processor.interfaceTrimGain.store (1.0f);
}

//==============================================================================
/** The level test end to end: the panel's PLAY arms it, 20 ms blocks of chosen peaks go through
    processBlock at 48 kHz, and the panel's timer evaluates it. */
struct InputLevelTest : SetupPanel
{
    // 960 samples at 48 kHz last 20 ms, so the 250 blocks of a whole test make 5 seconds.
    static constexpr int kBlock = 960;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        SetupPanel::SetUp();
        // The test listens before the trim; the amp and cabinet after it only cost time here.
        setPlainValue (processor, "ampOn", 0.0f);
        setPlainValue (processor, "cabOn", 0.0f);
        processor.prepareToPlay (48000.0, kBlock);
    }

    void TearDown() override { processor.releaseResources(); }

    // Sends just the release, since that is what the button acts on. The point (59, 59) is inside
    // it, while x = 130 in a later test is outside.
    void press() { panel.playButton.mouseUp (testui::mouseUpAt (panel.playButton, 59.0f, 59.0f, false)); }

    /** One 20 ms block whose largest sample is `peak`, on both inputs. */
    void feed (float peak)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // processBlock writes its output into this same buffer, so each block must be cleared
            // before the new peak goes in.
            buffer.clear (ch, 0, kBlock);
            buffer.setSample (ch, kBlock / 2, peak);
            // A second sample of opposite sign and half the size, such as -0.15 beside 0.3, leaves
            // the block's largest magnitude at `peak`.
            buffer.setSample (ch, kBlock / 3, -0.5f * peak);
        }
        processor.processBlock (buffer, midi);
    }

    /** Plays a whole test: one block per peak, 250 of them ending it as the processor counts. */
    void play (const std::vector<float>& peaks)
    {
        press();
        ASSERT_TRUE (processor.levelTestArmed.load());
        for (float peak : peaks)
            feed (peak);
        // The processor disarms itself after the last block, but the result appears only when the
        // panel's timer next runs. Fewer than 250 peaks would leave the test armed and fail here.
        EXPECT_FALSE (processor.levelTestArmed.load());
        panel.timerCallback();
    }

    static std::vector<float> steady (float peak) { return std::vector<float> (250, peak); }
};

TEST_F (InputLevelTest, OutcomesOfAFinishedTest)
{
    struct Case
    {
        const char* what;
        std::vector<float> peaks;
        int kind;
        const char* status;
        const char* tag;
        // A negative value marks a test that must store nothing. This works because none of the
        // successful cases expects a negative trim.
        float storedTrim;
    };
    auto fewLoud = std::vector<float> (250, 0.001f);
    // Nine loud blocks are just 180 ms of playing, too little to count as a guitar.
    std::fill (fewLoud.begin(), fewLoud.begin() + 9, 0.3f);
    auto clipped = steady (0.3f);
    // A single block near full scale rejects the whole test, although the other 249 are good.
    clipped[120] = 0.95f;
    auto halfScale = steady (0.2f);
    std::fill (halfScale.begin(), halfScale.begin() + 240, 0.5f);   // p95 of the 250: 0.5

    // The trim lifts the strum level to about -6 dBFS. A peak of 0.3 is -10.46 dBFS, which gives
    // +4.5 dB, and 0.5 is already there. A peak of 0.01 is -40 dBFS and would need +34 dB; the
    // trim stops at +18, so the message asks for the other 16 at the interface.
    const Case cases[] = {
        { "quiet", steady (0.01f), 1,
          "Quiet input: boosted as far as it goes. Interface sends -40 dBFS: gain up 16 dB", "+18.0 dB APPLIED", 18.0f },
        { "good", steady (0.3f), 0, "Level set. You're good.", "+4.5 dB APPLIED", 4.5f },
        { "at -6", halfScale, 0, "Level set. You're good.", "+0.0 dB APPLIED", 0.0f },
        { "nine loud blocks", fewLoud, 1, "Didn't hear your guitar", "NOTHING CHANGED", -1.0f },
        { "one clipped block", clipped, 1, "Your interface is clipping", "NOTHING CHANGED", -1.0f },
    };
    for (const auto& c : cases)
    {
        clickEntry (20);   // MOTU M2, +4 dB: what a failed test must leave alone
        play (c.peaks);
        EXPECT_FALSE (panel.testRunning) << c.what;
        EXPECT_TRUE (panel.statusSet) << c.what;
        EXPECT_EQ (panel.statusKind, c.kind) << c.what;
        EXPECT_EQ (panel.status, c.status) << c.what;
        EXPECT_EQ (panel.result, c.tag) << c.what;
        if (c.storedTrim < 0.0f)
        {
            EXPECT_EQ (processor.getInputSetupMode(), 1) << c.what;
            EXPECT_EQ (ifName(), "MOTU M2");
            EXPECT_FLOAT_EQ (processor.getInputTrimDb(), 4.0f);
        }
        else
        {
            EXPECT_EQ (processor.getInputSetupMode(), 2) << c.what;
            EXPECT_EQ (ifName(), "PLAY TEST");
            EXPECT_FLOAT_EQ (processor.getInputTrimDb(), c.storedTrim) << c.what;
        }
    }
}

TEST_F (InputLevelTest, TheTooltipExplainsTheLastResult)
{
    play (steady (0.01f));
    EXPECT_TRUE (panel.playButton.getTooltip().startsWith (
        "Your interface sends about -40 dBFS when you strum hard. VORN added +18 dB (its limit)"))
        << panel.playButton.getTooltip();
    EXPECT_TRUE (panel.playButton.getTooltip().endsWith ("turn your interface's gain up about 16 dB, then play again."));
    EXPECT_EQ (panel.playButton.progress(), 0.0f);   // a limit is not a good result: no ring
    EXPECT_EQ (panel.playButton.topText(), "PLAY AGAIN");

    play (steady (0.3f));
    EXPECT_EQ (panel.playButton.getTooltip(), "Strumming hard now lands in the sweet spot.");
    EXPECT_EQ (panel.playButton.progress(), 1.0f);
    EXPECT_EQ (panel.playButton.topText(), "PLAY AGAIN");
    // The middle dot takes two bytes in UTF-8, so the text has to go through CharPointer_UTF8; a
    // plain char literal is taken as ASCII.
    EXPECT_EQ (panel.playButton.bottomText(), juce::String (juce::CharPointer_UTF8 ("5 SEC \xc2\xb7 DONE")));
}

TEST_F (InputLevelTest, ProgressCountsDownAndASecondPressCancels)
{
    // Begins with no setup stored, so the mode of 0 at the end shows that the cancelled test saved
    // nothing.
    click (panel.useDefaultButton, 5.0f, 5.0f);
    press();
    EXPECT_TRUE (panel.testRunning);
    EXPECT_FALSE (panel.statusSet);
    EXPECT_EQ (panel.playButton.topText(), "LISTENING");
    EXPECT_EQ (panel.playButton.bottomText(), "5 SEC LEFT");
    for (int i = 0; i < 210; ++i)
        feed (0.3f);
    // 210 of 250 blocks is 0.84. The 40 left last 0.8 seconds, which is rounded up to 1. No timer
    // tick has run since the press, so the button follows the processor's own count.
    EXPECT_NEAR (panel.playButton.progress(), 0.84f, 1.0e-6f);
    EXPECT_EQ (panel.playButton.bottomText(), "1 SEC LEFT");

    // A release outside the button is no press.
    panel.playButton.mouseUp (testui::mouseUpAt (panel.playButton, 130.0f, 59.0f, false));
    EXPECT_TRUE (processor.levelTestArmed.load());

    press();
    EXPECT_FALSE (processor.levelTestArmed.load());
    EXPECT_FALSE (panel.testRunning);
    // A tick after the cancel must not evaluate the 210 loud blocks already collected.
    panel.timerCallback();
    EXPECT_FALSE (panel.statusSet);
    EXPECT_EQ (processor.getInputSetupMode(), 0);
    EXPECT_EQ (panel.playButton.progress(), 0.0f);
    EXPECT_EQ (panel.playButton.topText(), "PLAY");
}

TEST_F (InputLevelTest, AChoiceMadeDuringATestIsNeverOverwrittenByIt)
{
    // Picking an interface or USE DEFAULT while the test listens stops it; the peaks collected so
    // far (plenty of loud ones) are not evaluated at the next tick.
    const std::pair<const char*, std::function<void()>> actions[] = {
        { "pick", [this] { clickEntry (20); } },
        { "default", [this] { click (panel.useDefaultButton, 5.0f, 5.0f); } },
    };
    for (const auto& [what, act] : actions)
    {
        press();
        panel.timerCallback();
        for (int i = 0; i < 100; ++i)
            feed (0.3f);
        act();
        // Taken after the action and before the tick, so any change the stopped test made would
        // show. Mode 2 is what a finished test stores.
        const auto status = panel.status;
        const int mode = processor.getInputSetupMode();
        panel.timerCallback();
        EXPECT_FALSE (processor.levelTestArmed.load()) << what;
        EXPECT_EQ (processor.getInputSetupMode(), mode) << what;
        EXPECT_NE (mode, 2) << what;
        EXPECT_EQ (panel.status, status) << what;
    }
}

TEST_F (InputLevelTest, WithNothingToListenToTheTestEndsAndSaysWhy)
{
    // Replaces the panel's time source with one the test moves by hand, so the one-second wait
    // needs no real waiting.
    vorn::ui::UiClock::Stepped clock;
    juce::Value muted (false);
    // Hands over a pointer to the local value, so assigning `muted` later is seen by the panel.
    // The pointer must be withdrawn before the value goes out of scope.
    vorn::ui::DeviceAccess::setMuteInput (&muted);
    const char* const mutedStatus = "Input muted: unmute it in Options > Audio/MIDI Settings";
    const char* const noAudioStatus = "No audio is running: pick a device in Options > Audio/MIDI Settings";
    struct Case
    {
        const char* what;
        bool mutedAtPress;
        int blocksFirst;        // blocks that arrive before the input goes quiet
        bool mutedLater;        // the player mutes during the test; else the blocks stop coming
        const char* status;
    };
    const Case cases[] = {
        { "no audio device", false, 0, false, noAudioStatus },
        { "the device stops mid-test", false, 100, false, noAudioStatus },
        { "muted before the press", true, 0, false, mutedStatus },
        { "muted mid-test, after loud playing", false, 100, true, mutedStatus },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickEntry (20);   // MOTU M2, +4 dB: what a test that heard nothing leaves alone
        muted = c.mutedAtPress;
        press();
        for (int i = 0; i < c.blocksFirst; ++i)
            feed (0.3f);
        // Lets the panel notice the blocks fed so far, so the wait for new ones counts from this
        // moment.
        panel.timerCallback();
        if (c.mutedLater)
        {
            // Muting needs no waiting time: the next tick ends the test, and the loud blocks
            // before it are not used.
            muted = true;
        }
        else if (! c.mutedAtPress)
        {
            // Still listening just under a second after the last block.
            clock.step (1000);
            panel.timerCallback();
            EXPECT_EQ (panel.playButton.topText(), "LISTENING");
            // The limit is more than 1000 ms without a block: at exactly 1000 the test still
            // listens, at 1001 it ends.
            clock.step (1);
        }
        panel.timerCallback();

        EXPECT_FALSE (processor.levelTestArmed.load());
        EXPECT_FALSE (panel.testRunning);
        EXPECT_EQ (panel.statusKind, 1);
        EXPECT_EQ (panel.status, c.status);
        EXPECT_EQ (panel.result, "NOTHING CHANGED");
        EXPECT_TRUE (panel.playButton.getTooltip().contains ("Options > Audio/MIDI Settings")) << panel.playButton.getTooltip();
        EXPECT_EQ (panel.playButton.topText(), "PLAY");
        EXPECT_EQ (panel.playButton.bottomText(), "FOR 5 SECONDS");
        EXPECT_EQ (panel.playButton.progress(), 0.0f);
        EXPECT_EQ (processor.getInputSetupMode(), 1);
        EXPECT_FLOAT_EQ (processor.getInputTrimDb(), 4.0f);
        // Puts a long gap before the next case, so its press must start a new wait instead of
        // counting from this case's last block.
        clock.step (5000);
    }

    // Blocks that keep coming keep it listening however long the ticks are apart.
    muted = false;
    press();
    for (int i = 0; i < 3; ++i)
    {
        // Each gap is 900 ms, under the limit, although the three together come to 2700 ms. The
        // block arrives before the tick, so every tick finds a new one.
        clock.step (900);
        feed (0.3f);
        panel.timerCallback();
    }
    EXPECT_EQ (panel.playButton.topText(), "LISTENING");
    // Cancels the running test, so the shared processor is not left armed for the next one.
    press();
    vorn::ui::DeviceAccess::setMuteInput (nullptr);
}

} // namespace interface_setup_panel_test
