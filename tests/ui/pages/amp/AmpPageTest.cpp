// The amp page without a window: what the constructor builds and where, amp picks with their
// defaults and the cab swaps of bass mode (seen through the IR files that play), the guitar, bass
// and keys modes, the RIZUVIRUR pick and face clicks, the arrangement `refresh` derives per face,
// the state stamp's banner clock, and what paint draws at the scales the editor uses.

#include "store/ContentFolders.h"
#include "support/ContentDirScope.h"
#include "support/RecordingContext.h"
#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "support/UserDirScope.h"
#include "engine/Params.h"
#include "ui/UiClock.h"
#include "ui/pages/amp/AmpPage.h"

#include <gtest/gtest.h>

namespace amp_page_test
{
using vorn::VornProcessor;
using vorn::ui::AmpPage;
using vorn::ui::UiClock;

/** The page with the RIZUVIRUR banks the test says came with the program (bit b: bank b). */
struct TestPage : AmpPage
{
    using AmpPage::AmpPage;
    // Bit 0 is CLEAN 1, bit 1 CLEAN 2, bit 2 CRUNCH, bit 3 BLAST 1 and bit 4 BLAST 2, as the cases
    // below show. 0x1f therefore offers all five, and 0x1d leaves out CLEAN 2 alone.
    unsigned banks = 0x1f;
    bool bankAvailable (int bank) const override { return ((banks >> bank) & 1u) != 0; }
};

/** A short mono impulse response the cab loader accepts. */
juce::File writeIr (const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so an old file has to go first or the
    // new WAV would be appended to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    // The writer made above owns the stream and deletes it, so the unique_ptr has to let go or the
    // stream would be deleted twice.
    stream.release();
    juce::AudioBuffer<float> ir (1, 64);
    ir.clear();
    // Two taps, a peak at sample 0 and a smaller negative one at sample 3, keep the response from
    // being silent; the other 62 samples stay zero.
    ir.setSample (0, 0, 0.8f);
    ir.setSample (0, 3, -0.3f);
    writer->writeFromAudioSampleBuffer (ir, 0, 64);
    return file;
}

// Used both as the file names written into the content folder and as the names `cabIrs`
// recognises, so the two uses cannot drift apart.
const char* const kMic1 = "VORN Bass 8x10 - Dynamic (VORN original, CC0).wav";
const char* const kMic2 = "VORN Bass 8x10 - Ribbon (VORN original, CC0).wav";

/** One processor (and its chain B) for the suite; a content folder holding the two 8x10 IRs and a
    user folder holding the player's two IRs. Every test starts in guitar mode on VADUDA with the
    player's IRs on the cab, nothing stashed, no capture and the page's parameters at defaults. */
struct AmpPageTest : ::testing::Test
{
    // Shared by all tests of the suite. The scopes are made before the processor and outlive it,
    // so it is built and destroyed while the test folders are in force.
    static inline std::unique_ptr<RuntimeDirScope> runtime;
    static inline std::unique_ptr<UserDirScope> userDir;
    static inline std::unique_ptr<ContentDirScope> content;
    static inline std::unique_ptr<VornProcessor> shared;
    static inline juce::File userIr1, userIr2;

    static void SetUpTestSuite()
    {
        runtime = std::make_unique<RuntimeDirScope>();
        userDir = std::make_unique<UserDirScope>();
        // The content folder lies inside the user scope's root, so `userDir` has to exist before
        // `content` and be released after it.
        const auto contentRoot = userDir->root.getChildFile ("content");
        content = std::make_unique<ContentDirScope> (contentRoot);
        writeIr (contentRoot.getChildFile ("irs").getChildFile (kMic1));
        writeIr (contentRoot.getChildFile ("irs").getChildFile (kMic2));
        userIr1 = writeIr (userDir->root.getChildFile ("My Cab L.wav"));
        userIr2 = writeIr (userDir->root.getChildFile ("My Cab R.wav"));
        shared = std::make_unique<VornProcessor> (false);
        // The RIZUVIRUR pick asks for the background load; these tests need no captures loaded.
        shared->rizuvirurLoader.startThread = [] (std::function<void()>) { return std::thread ([] {}); };
    }
    // Releases in the reverse order of creation: first the processor, which works on the folders,
    // then the content scope, then the user scope that holds its folder, and last the runtime
    // scope.
    static void TearDownTestSuite()
    {
        shared.reset();
        content.reset();
        userDir.reset();
        runtime.reset();
    }

    // Every test gets a new fixture, but this reference leads to the one shared processor.
    // Whatever a test changes there stays until `SetUp` puts it back.
    VornProcessor& p = *shared;
    testui::StubServices services;
    std::unique_ptr<TestPage> page;

    // The parameters `SetUp` returns to their defaults on both chains. A test that sets a
    // parameter not listed here hands its value on to the tests that follow.
    static constexpr const char* kTouched[] {
        "ampModel", "anOn", "anChannel", "anVoicing", "bassOn", "keysOn", "bxLink", "bxXover", "rtOn", "rtFast", "ampOn",
        "ampBright", "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput", "qbFreq",
        "qbUltraLo", "qbUltraHi", "qbEqOn", "qbChannel", "qbEq1", "qbEq9", "cabOn", "cabStereo", "cabAuto", "capQuality",
    };

    // Restores the shared processor first and builds the page last, so the constructor already
    // sees the starting state. The instrument modes test also calls this by hand, so it has to
    // work more than once within a test.
    void SetUp() override
    {
        for (auto* chain : { &p, p.chainB.get() })
            for (const char* id : kTouched)
                if (auto* q = chain->apvts.getParameter (id))
                    q->setValueNotifyingHost (q->getDefaultValue());
        // Set by hand so that the start is VADUDA whatever default the parameter has.
        set ("ampModel", 0.0f);
        p.clearAmpCapture();
        // Only the count is cleared here. A test that marks single slots in `loaded` has to clear
        // them itself.
        p.rizuvirur.loadedCount = 0;
        p.stashedIrPaths = {};
        // `loadIr` answers with an error text, and an empty string means the file was taken.
        // Without both IRs in place the "user" results below would mean nothing, hence the ASSERT.
        ASSERT_EQ (p.loadIr (0, userIr1), "");
        ASSERT_EQ (p.loadIr (1, userIr2), "");
        page = std::make_unique<TestPage> (p, services);
    }
    void TearDown() override
    {
        // The page holds references to `p` and `services`, so it is dropped while both still
        // exist. Resetting an already empty pointer is harmless, which matters where a test has
        // called `TearDown` itself.
        page.reset();
        UiClock::release();
    }

    // Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
    // expects 0 to 1. With no chain given it writes to chain A. The id has to exist, since the
    // pointer is used unchecked.
    void set (const char* id, float plain, VornProcessor* chain = nullptr)
    {
        auto* q = (chain != nullptr ? chain : &p)->apvts.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
    // The raw value is in the parameter's own units, so it compares directly with what `set` was
    // given. It reads chain A only.
    float get (const char* id) const { return p.apvts.getRawParameterValue (id)->load(); }
    // Searches from the newest entry back for an amp pick and returns the text after the "|EVENT "
    // marker, so the prefix need not be known. With no such entry the result is empty. The lock is
    // held for the whole search because the log must not change under it.
    juce::String lastLog() const
    {
        const std::lock_guard<std::mutex> lock (p.eventLogLock);
        for (int i = p.eventLog.size(); --i >= 0;)
            if (p.eventLog[i].contains ("USER picked amp"))
                return p.eventLog[i].fromFirstOccurrenceOf ("|EVENT ", false, false);
        return {};
    }
    // Empty when no toast was shown, so comparing with "" also tells whether there was one at all.
    std::string lastToast() const { return services.toasts.isEmpty() ? std::string() : services.toasts[services.toasts.size() - 1].toStdString(); }

    /** Which IRs play on the cab: the player's, the 8x10 or the built-in cab. */
    std::string cabIrs() const
    {
        // Both sides have to match for a named result. The player's IRs are compared by full path
        // and the 8x10 by file name. A mixed pair, say the player's left IR with the 8x10 ribbon
        // on the right, ends as "other: " plus the left name, which then shows in the failure
        // message.
        const auto name = juce::File (p.irPaths[0]).getFileName();
        if (p.irPaths[0] == userIr1.getFullPathName() && p.irPaths[1] == userIr2.getFullPathName())
            return "user";
        if (name == kMic1 && juce::File (p.irPaths[1]).getFileName() == kMic2)
            return "8x10";
        if (vorn::VornProcessor::isBuiltInCabIr (p.irPaths[0]) && vorn::VornProcessor::isBuiltInCabIr (p.irPaths[1]))
            return "built-in";
        return "other: " + name.toStdString();
    }
};

//==============================================================================
TEST_F (AmpPageTest, ConstructionPlacesTheControlsTheSelectorAndTheFaders)
{
    // Only RIZUVIRUR among the custom amps has a factory rig condition it meets.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (page->customAmpButtons[(size_t) k], nullptr) << k;
    // Looked up by component ID, which gives null when there is no such child, so the ASSERT has
    // to come before the bounds are read.
    auto* rizuvirur = page->findChildWithID ("ampBtn.RIZUVIRUR");
    ASSERT_NE (rizuvirur, nullptr);
    EXPECT_EQ (rizuvirur, page->customAmpButtons[3]);
    EXPECT_EQ (rizuvirur->getBounds(), juce::Rectangle<int> (805, 668, 102, 30));
    EXPECT_EQ (rizuvirur->getProperties()["accent"].toString(), "ffffae42");

    // The buttons are 102 wide at a step of 110, which leaves gaps of 8. The fifth starts at 255 +
    // 440 = 695, and the next place, 805, is where the RIZUVIRUR button continues the row.
    for (int i = 0; i < 5; ++i)
    {
        auto* b = page->selectorButtons[(size_t) i];
        EXPECT_EQ (b->getButtonText(), vorn::ampNames()[i]);
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (255 + 110 * i, 668, 102, 30));
        EXPECT_TRUE ((bool) b->getProperties()["ampsel"]);
    }
    EXPECT_EQ (page->selectorButtons[0]->getProperties()["accent"].toString(), "ffb48cff");

    // The faders stand 35 apart from x = 798 and are 34 wide. Band 4 gives 798 + 140 = 938, band 5
    // gives 973 and band 8 gives 1078.
    const struct
    {
        int band;
        int x;
        const char* hz;
    } faders[] = { { 0, 798, "33" }, { 4, 938, "500" }, { 5, 973, "1k" }, { 8, 1078, "8k" } };
    for (const auto& f : faders)
    {
        auto& fader = *page->qbFaders[(size_t) f.band];
        EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (f.x, 342, 34, 96)) << f.band;
        // The literal is split after \xb1 because a hex escape takes in every hex digit that
        // follows, and the "12" would become part of it.
        EXPECT_EQ (fader.getTooltip(),
                   juce::String::fromUTF8 ("GRAPHIC EQ ") + f.hz + juce::String::fromUTF8 (" Hz: \xc2\xb1" "12 dB (double-click = 0 dB)"));
        EXPECT_EQ (fader.getProperties()["pid"].toString(), vorn::pid::qbEq (f.band));
    }

    juce::Slider knob;
    // The point given is the knob's centre. With a half size of 57 the corner falls at 359 - 57 =
    // 302 and 422 - 57 = 365, and cOffX and cOffY keep the centre's offset within the knob.
    vorn::ui::placeDozoKnob (knob, { 359.0f, 422.0f });
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (302, 365, 114, 114));
    EXPECT_EQ ((double) knob.getProperties()["cOffX"], 57.0);
    EXPECT_EQ ((double) knob.getProperties()["cOffY"], 57.0);
    EXPECT_TRUE ((bool) knob.getProperties()["dozoStrip"]);

    // The rotary knobs share the places of DI BLEND and COMP.
    EXPECT_EQ (page->rotaryKnobs[0]->getBounds(), page->bassKnobs[2]->getBounds());
    EXPECT_EQ (page->rotaryKnobs[1]->getBounds(), page->bassKnobs[3]->getBounds());
    EXPECT_EQ (page->nameplateArea->getComponentID(), "captureNameplate");
    EXPECT_EQ (page->ampFaceArea->getComponentID(), "ampFace");
}

// Follows one page through several picks. Before each pick the values are set away from what it
// should leave behind, so that an unchanged parameter cannot pass for a reset one.
TEST_F (AmpPageTest, PickingAnAmpLogsItSwitchesRizuvirurOffAndAppliesItsDefaultsEachTime)
{
    set ("anOn", 1.0f);
    page->selectAmp (2);
    EXPECT_EQ (lastLog(), "USER picked amp RIVAVOVORA (AMP page)");
    EXPECT_EQ (get ("anOn"), 0.0f);
    EXPECT_EQ (get ("ampModel"), 2.0f);
    // In the order of the ids below. The comparison allows 1e-4 because the values pass through
    // the parameter's 0 to 1 range and back.
    const float row[7] { 7.5f, 6.0f, 4.5f, 6.5f, 4.5f, 6.5f, 5.0f };
    const char* ids[7] { "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" };
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR (get (ids[k]), row[k], 1e-4f) << ids[k];

    // The same amp again: the player's knob settings for it are lost.
    set ("ampGain", 2.0f);
    page->selectAmp (2);
    EXPECT_NEAR (get ("ampGain"), 7.5f, 1e-4f);

    // CAPTURE leaves the modes and the cab alone.
    set ("bassOn", 1.0f);
    page->selectAmp (3);
    EXPECT_EQ (get ("bassOn"), 1.0f);
    EXPECT_EQ (cabIrs(), "user");

    // While a mode change runs, the bass head comes with its reset but without a mode or cab change.
    set ("bassOn", 0.0f);
    set ("qbEq1", 6.0f);
    set ("qbFreq", 0.0f);
    // Raised by hand to call `selectAmp` as it runs inside a mode change. Without the flag,
    // picking amp 4 here would turn bassOn on and load the 8x10, as the next test shows.
    page->switchingMode = true;
    page->selectAmp (4);
    page->switchingMode = false;
    EXPECT_EQ (get ("ampModel"), 4.0f);
    EXPECT_EQ (get ("qbEq1"), 0.0f);
    EXPECT_EQ (get ("qbFreq"), 2.0f);
    EXPECT_EQ (get ("qbEqOn"), 1.0f);
    EXPECT_EQ (get ("qbChannel"), 1.0f);
    EXPECT_EQ (get ("bassOn"), 0.0f);
    EXPECT_EQ (cabIrs(), "user");
    // Covers all the picks above: none of them tried a cab load that reports to the player.
    EXPECT_TRUE (services.toasts.isEmpty());
}

TEST_F (AmpPageTest, TheBassHeadTakesTheChainIntoBassModeAndBackWithThePlayersIrs)
{
    // Coming from guitar mode, the pick sets the mode, links the crossover and loads the 8x10. The
    // player's two IRs are stashed before they are replaced.
    page->selectAmp (4);
    EXPECT_EQ (get ("bassOn"), 1.0f);
    EXPECT_EQ (get ("bxLink"), 1.0f);
    EXPECT_EQ (cabIrs(), "8x10");
    EXPECT_EQ (get ("cabStereo"), 1.0f);
    EXPECT_EQ (lastToast(), "VODOVE 810 bass cab loaded (VORN 8x10: dynamic L / ribbon R)");

    // BASS CAB while the 8x10 plays keeps the first stash.
    page->bassCabButton->onClick();
    page->selectAmp (4);   // again while in bass mode: bass mode ends, the bass head stays
    EXPECT_EQ (get ("bassOn"), 0.0f);
    EXPECT_EQ (get ("ampModel"), 4.0f);
    // This is the proof for the stash. Had the BASS CAB press stashed again, the 8x10 would have
    // overwritten the player's IRs and would come back here.
    EXPECT_EQ (cabIrs(), "user");

    // Leaving bass mode with nothing stashed puts the built-in cab on.
    set ("bassOn", 1.0f);
    // Restoring the player's IRs used up the stash, and setting bassOn directly does not fill it.
    // Leaving bass mode from the bass head then falls back to the built-in cab, even though the
    // player's IRs were playing.
    page->selectAmp (0);
    EXPECT_EQ (get ("bassOn"), 0.0f);
    EXPECT_EQ (cabIrs(), "built-in");
}

// A failed load must leave the IRs that play alone, yet the cab switches are still set.
TEST_F (AmpPageTest, AFailedBassCabLoadSaysWhyAndStillSwitchesTheCabOn)
{
    const auto irs = vorn::ContentFolders::factoryDir (vorn::ContentFolders::irs);
    // Moving the whole folder aside makes both factory IRs impossible to find. A sibling name
    // keeps it under the same parent, so moving it back is a plain rename.
    const auto moved = irs.getSiblingFile ("irs-away");
    ASSERT_TRUE (irs.moveFileTo (moved));
    // Off beforehand, so the later value of 1 can only come from `loadVodove810`.
    set ("cabOn", 0.0f);
    page->loadVodove810();
    // Put back before any result is checked, because the folder serves the whole suite and later
    // tests load the 8x10 from it.
    ASSERT_TRUE (moved.moveFileTo (irs));
    // The two checks together ask for a toast other than the success text without fixing the
    // wording of the error.
    EXPECT_NE (lastToast(), "VODOVE 810 bass cab loaded (VORN 8x10: dynamic L / ribbon R)");
    EXPECT_NE (lastToast(), "");
    EXPECT_EQ (get ("cabOn"), 1.0f);
    EXPECT_EQ (get ("cabStereo"), 1.0f);
    EXPECT_EQ (cabIrs(), "user");
}

// Presses each mode from several starting states; mode 0 is guitar, 1 bass and 2 keys. BASS moves
// to the bass head and its cab only when entered from another mode on another amp. Leaving bass
// mode on the bass head goes to RIVAVOVORA, and only the guitar mode brings the stash back.
TEST_F (AmpPageTest, InstrumentModesFollowTheOutcomeTable)
{
    enum Start
    {
        guitarOther,       // guitar mode on VADUDA
        guitarHead,        // guitar mode on DIVEZI DO
        bassHead,          // BASS pressed on VADUDA: DIVEZI DO, 8x10, the player's IRs stashed
        bassHeadNoStash,   // bass mode on DIVEZI DO with nothing stashed
        bassOther,         // bass mode on VADUDA
        keysOther,         // keys mode on VADUDA
    };
    const struct
    {
        Start start;
        int mode;
        // The state expected after the press. `model` is the ampModel value, so 4 is DIVEZI DO and
        // 2 is RIVAVOVORA.
        float bass, keys, model;
        const char* irs;
    } cases[] = {
        { guitarOther, 0, 0, 0, 0, "user" },     { guitarOther, 1, 1, 0, 4, "8x10" },   { guitarOther, 2, 0, 1, 0, "user" },
        { guitarHead, 0, 0, 0, 4, "user" },      { guitarHead, 1, 1, 0, 4, "user" },    { guitarHead, 2, 0, 1, 4, "user" },
        { bassHead, 0, 0, 0, 2, "user" },        { bassHead, 1, 1, 0, 4, "8x10" },      { bassHead, 2, 0, 1, 2, "8x10" },
        { bassHeadNoStash, 0, 0, 0, 2, "built-in" },
        { bassOther, 0, 0, 0, 0, "user" },       { bassOther, 1, 1, 0, 0, "user" },     { bassOther, 2, 0, 1, 0, "user" },
        { keysOther, 0, 0, 0, 0, "user" },       { keysOther, 1, 1, 0, 4, "8x10" },     { keysOther, 2, 0, 1, 0, "user" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "start " << c.start << ", mode " << c.mode);
        // Called by hand so each case starts from a fresh state and a new page. The framework has
        // already called it once for the test, which does no harm.
        SetUp();
        switch (c.start)
        {
            case guitarOther: break;
            case guitarHead: set ("ampModel", 4.0f); break;
            case bassHead: page->setInstrumentMode (1); break;
            // Writing the parameters directly goes round `setInstrumentMode`, so the mode is on
            // but nothing was stashed. That is what separates this start from `bassHead`, and why
            // guitar mode ends on the built-in cab here.
            case bassHeadNoStash: set ("ampModel", 4.0f); set ("bassOn", 1.0f); break;
            case bassOther: set ("bassOn", 1.0f); break;
            case keysOther: set ("keysOn", 1.0f); break;
        }
        // Cleared after the start state is built, because a BASS press there has already set it.
        // The check below then sees only what the press under test does.
        set ("bxLink", 0.0f);
        // Read before the press. The link is switched on only when bass mode is entered: pressing
        // BASS while already in it, as in `bassHead` with mode 1, leaves bxLink at 0.
        const bool wasBass = get ("bassOn") > 0.5f;
        page->setInstrumentMode (c.mode);
        EXPECT_EQ (get ("bassOn"), c.bass);
        EXPECT_EQ (get ("keysOn"), c.keys);
        EXPECT_EQ (get ("ampModel"), c.model);
        EXPECT_EQ (get ("bxLink"), c.mode == 1 && ! wasBass ? 1.0f : 0.0f);
        EXPECT_EQ (cabIrs(), c.irs);
        EXPECT_FALSE (page->switchingMode);
        if (c.start == guitarOther && c.mode == 1)
        {
            // The log line and the amp's default BASS of 4.5 show that the mode press goes through
            // a full amp pick and does not merely write ampModel.
            EXPECT_EQ (lastLog(), "USER picked amp DIVEZI DO (AMP page)");
            EXPECT_NEAR (get ("ampBass"), 4.5f, 1e-4f);
        }
        if (c.start == bassHead && c.mode == 2)
        {
            // The 8x10 is still on the cab when bass mode is entered again, so it must not be
            // stashed over the player's IRs. Guitar mode then finds them.
            page->setInstrumentMode (1);   // keys and back: the stash survived the trip
            page->setInstrumentMode (0);
            EXPECT_EQ (cabIrs(), "user");
        }
        TearDown();
    }
}

TEST_F (AmpPageTest, SpinarAndRotorSpeedButtonsFlipTheirSwitches)
{
    // Each button is clicked from off and from on, so a handler that only switches on would fail
    // the second round.
    for (const auto& [button, id] : { std::pair { page->spinarButton, "rtOn" }, std::pair { page->slowFastButton, "rtFast" } })
        for (float from : { 0.0f, 1.0f })
        {
            set (id, from);
            button->onClick();   // what a click runs (triggerClick would post it)
            EXPECT_EQ (get (id), 1.0f - from) << id;
        }
}

//==============================================================================
TEST_F (AmpPageTest, PickingRizuvirurLeavesBassModeKeepsTheAmpUnderneathAndFindsAPlayableBank)
{
    // The bass head is chosen before BASS is pressed, which is the `guitarHead` start of the table
    // above: the mode changes, but the player's IRs stay on and are not stashed. Leaving bass mode
    // therefore ends on the built-in cab.
    set ("ampModel", 4.0f);
    page->setInstrumentMode (1);   // bass head, 8x10, the player's IRs stashed
    // Away from RIVAVOVORA's default of 7.5, so applying that amp's defaults would show.
    set ("ampGain", 3.0f);
    page->pickCustomAmp (3);
    EXPECT_EQ (get ("ampModel"), 2.0f);
    EXPECT_EQ (get ("ampGain"), 3.0f);   // no RIVAVOVORA defaults
    EXPECT_EQ (get ("bassOn"), 0.0f);
    EXPECT_EQ (get ("keysOn"), 0.0f);
    EXPECT_EQ (get ("anOn"), 1.0f);
    EXPECT_EQ (cabIrs(), "built-in");   // nothing was stashed: BASS on the bass head keeps the cab
    EXPECT_EQ (lastLog(), "USER picked amp RIZUVIRUR (AMP page), models still loading: the previous amp plays until they are in");
    EXPECT_EQ (page->privateSkin(), 4);

    // One loaded model is enough to turn the ending of the log line from "still loading" to
    // "ready".
    p.rizuvirur.loadedCount = 1;
    page->pickCustomAmp (3);
    EXPECT_TRUE (lastLog().endsWith (", models ready"));

    // If the bank for the current channel and voicing is missing, the pick moves to one that is
    // there. With 0x10 only bit 4 is set, so CLEAN 1 gives way to channel 2, voicing 1, which is
    // BLAST 2. When nothing is available the parameters stay as they were.
    const struct
    {
        unsigned banks;
        int channel, voicing;
        float wantChannel, wantVoicing;
    } fallbacks[] = {
        { 0x18, 0, 0, 2, 0 },   // only BLAST: BLAST 1 first
        { 0x10, 0, 0, 2, 1 },   // only BLAST 2
        { 0x01, 0, 0, 0, 0 },   // CLEAN 1 plays: nothing written
        { 0x00, 1, 0, 1, 0 },   // nothing at all: nothing written
    };
    for (const auto& f : fallbacks)
    {
        page->banks = f.banks;
        set ("anChannel", (float) f.channel);
        set ("anVoicing", (float) f.voicing);
        page->pickCustomAmp (3);
        EXPECT_EQ (get ("anChannel"), f.wantChannel) << f.banks;
        EXPECT_EQ (get ("anVoicing"), f.wantVoicing) << f.banks;
    }
}

// Clicks go straight to the handler with points in page coordinates. Each case gives the banks on
// offer, the state before the click and the channel, voicing and note after it.
TEST_F (AmpPageTest, RizuvirurFaceClicksSelectAvailableChannelsAndVoicingsOrShowANote)
{
    // Time stands still until `step` is called, so the life of a note can be measured to the
    // millisecond.
    const UiClock::Stepped clock;
    set ("anOn", 1.0f);
    const struct
    {
        // Some masks worked out: 0x0b is banks 0, 1 and 3, so BLAST has only its first voicing and
        // the click drops voicing 2. 0x1b lacks bank 2, so the channel lever passes over CRUNCH
        // from CLEAN to BLAST. 0x18 has BLAST alone, so the lever finds nowhere to go and leaves a
        // note.
        const char* what;
        unsigned banks;
        int channel, voicing;
        juce::Point<int> at;
        float wantChannel, wantVoicing;
        const char* note;
    } cases[] = {
        { "CLEAN label", 0x1f, 2, 0, { 300, 395 }, 0, 0, "" },
        { "CRUNCH label", 0x1f, 0, 0, { 300, 415 }, 1, 0, "" },
        { "BLAST label", 0x1f, 0, 0, { 300, 430 }, 2, 0, "" },
        { "below the labels: nothing", 0x1f, 0, 0, { 300, 445 }, 0, 0, "" },
        { "missing channel", 0x07, 0, 0, { 300, 430 }, 0, 0, "BLAST models not delivered yet" },
        { "BLAST from CLEAN 2 without BLAST 2", 0x0b, 0, 1, { 300, 430 }, 2, 0, "" },
        { "CRUNCH has one voicing", 0x1f, 1, 0, { 400, 425 }, 1, 0, "CRUNCH has one voicing" },
        { "voicing 2 label", 0x1f, 0, 0, { 400, 425 }, 0, 1, "" },
        { "voicing 2 missing", 0x1d, 0, 0, { 400, 425 }, 0, 0, "CLEAN 2 models not delivered yet" },
        { "voicing lever", 0x1f, 2, 1, { 370, 416 }, 2, 0, "" },
        { "channel lever: next channel", 0x1f, 0, 0, { 260, 416 }, 1, 0, "" },
        { "channel lever skips a missing channel", 0x1b, 0, 0, { 255, 420 }, 2, 0, "" },
        { "channel lever, only BLAST", 0x18, 2, 0, { 260, 416 }, 2, 0, "CLEAN and CRUNCH models not delivered yet" },
        { "channel lever names what is missing", 0x03, 0, 0, { 260, 416 }, 0, 0, "CRUNCH and BLAST models not delivered yet" },
    };
    for (const auto& c : cases)
    {
        page->banks = c.banks;
        // A note left by the previous case would otherwise be taken for this one's, and the cases
        // expecting none would fail.
        page->rizuvirurNote = {};
        page->rizuvirurNoteUntilMs = 0;
        set ("anChannel", (float) c.channel);
        set ("anVoicing", (float) c.voicing);
        page->handleRizuvirurClick (c.at);
        EXPECT_EQ (get ("anChannel"), c.wantChannel) << c.what;
        EXPECT_EQ (get ("anVoicing"), c.wantVoicing) << c.what;
        EXPECT_EQ (page->rizuvirurNote, c.note) << c.what;
    }

    // A note shows on the status line for 2.5 s, and its end changes the stamp.
    page->rizuvirurNoteUntilMs = 0;
    page->banks = 0x1f;
    set ("anChannel", 1.0f);
    page->handleRizuvirurClick ({ 400, 425 });
    EXPECT_EQ (page->rizuvirurStatusLine(), juce::String::fromUTF8 ("RIZUVIRUR \xc2\xb7 CRUNCH has one voicing"));
    const auto during = page->stateStamp();
    // 2499 ms is still inside the note's 2500 ms, and the next 2 ms pass the end. The stamp has to
    // differ then, since nothing else tells of the change in the status line.
    clock.step (2499.0);
    EXPECT_EQ (page->stateStamp(), during);
    clock.step (2.0);
    EXPECT_NE (page->stateStamp(), during);
    EXPECT_EQ (page->rizuvirurStatusLine(), juce::String::fromUTF8 ("RIZUVIRUR \xc2\xb7 loading models"));
}

TEST_F (AmpPageTest, TheRizuvirurStatusLineNamesWhatPlaysAndWhatIsMissing)
{
    set ("anOn", 1.0f);
    // A count above zero takes the line past "loading models", so what it says next depends on the
    // slots marked in `loaded`.
    p.rizuvirur.loadedCount = 5;
    for (int s = 0; s < vorn::RizuvirurAmp::kSlotsPerBank; ++s)
        p.rizuvirur.loaded[2][s] = true;   // CRUNCH only
    // Channel 2 with voicing 1 asks for BLAST 2, which is not loaded. The line therefore names
    // CRUNCH, the bank that plays, and then the one that is missing.
    set ("anChannel", 2.0f);
    set ("anVoicing", 1.0f);
    EXPECT_EQ (page->rizuvirurStatusLine(),
               juce::String::fromUTF8 ("RIZUVIRUR \xc2\xb7 CRUNCH  \xc2\xb7  BLAST 2 not delivered yet"));
    // anVoicing is still 1, but CRUNCH has a single bank, so the voicing neither changes the name
    // nor counts as missing.
    set ("anChannel", 1.0f);
    EXPECT_EQ (page->rizuvirurStatusLine(), juce::String::fromUTF8 ("RIZUVIRUR \xc2\xb7 CRUNCH"));
    // Needed for the last check and for the tests after this one: `SetUp` resets the count but not
    // these flags, and the processor is shared.
    for (int s = 0; s < vorn::RizuvirurAmp::kSlotsPerBank; ++s)
        p.rizuvirur.loaded[2][s] = false;
    EXPECT_EQ (page->rizuvirurStatusLine(), juce::String::fromUTF8 ("RIZUVIRUR \xc2\xb7 no models  \xc2\xb7  CRUNCH not delivered yet"));
}

//==============================================================================
TEST_F (AmpPageTest, RefreshShowsEachFacesControls)
{
    // One row for each ampModel value. The bass head swaps the usual knobs for its own set,
    // CAPTURE swaps the face area for the file controls, and the power lever shows on the first
    // two amps only.
    const struct
    {
        float model;
        bool knobs, bright, power, bassHead, faceArea, captureControls;
    } faces[] = {
        { 0, true, true, true, false, true, false },  { 1, true, true, true, false, true, false },
        { 2, true, true, false, false, true, false }, { 3, true, true, false, false, false, true },
        { 4, false, false, false, true, true, false },
    };
    for (const auto& f : faces)
    {
        set ("ampModel", f.model);
        page->refresh();
        SCOPED_TRACE (testing::Message() << "ampModel " << f.model);
        EXPECT_EQ (page->ampKnobs[0]->isVisible(), f.knobs);
        EXPECT_EQ (page->ampKnobs[6]->isVisible(), f.knobs);
        EXPECT_EQ (page->brightLever->isVisible(), f.bright);
        EXPECT_EQ (page->powerLever->isVisible(), f.power);
        EXPECT_EQ (page->qbKnobs[3]->isVisible(), f.bassHead);
        EXPECT_EQ (page->qbFaders[8]->isVisible(), f.bassHead);
        EXPECT_EQ (page->qbLevers[0]->isVisible(), f.bassHead);
        EXPECT_EQ (page->ampFaceArea->isVisible(), f.faceArea);
        // The casts give the list a single element type; a range-for over a braced list cannot
        // deduce one from different pointer types.
        for (juce::Component* c : { (juce::Component*) page->nameplateArea, (juce::Component*) page->importButton,
                                    (juce::Component*) page->getCapturesButton, (juce::Component*) page->auditionButton })
            EXPECT_EQ (c->isVisible(), f.captureControls) << c->getName();
        EXPECT_FALSE (page->removeButton->isVisible());   // no capture loaded
        EXPECT_FALSE (page->fullButton->isVisible());
        EXPECT_FALSE (page->bypassButton->isVisible());
        EXPECT_FALSE (page->prevArrow->isVisible());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (page->selectorButtons[(size_t) i]->getToggleState(), i == (int) f.model) << i;
        EXPECT_EQ (page->importButton->getButtonText(), "LOAD CAPTURE");
    }

    set ("ampModel", 0.0f);
    page->refresh();
    EXPECT_EQ (page->ampKnobs[0]->getBounds(), juce::Rectangle<int> (318, 359, 86, 86));
    EXPECT_TRUE ((bool) page->ampKnobs[0]->getProperties()["whiteStrip"]);
    // The same knob objects serve every face, so `refresh` has to move and resize them on each
    // change, along with the properties that describe their look. Here the side goes from 86 to
    // 100, with the centre offset at 50.
    set ("ampModel", 2.0f);
    page->refresh();
    EXPECT_EQ (page->ampKnobs[0]->getBounds(), juce::Rectangle<int> (230, 346, 100, 100));
    EXPECT_EQ ((double) page->ampKnobs[0]->getProperties()["cOffY"], 50.0);
    EXPECT_EQ (page->brightLever->getBounds(), juce::Rectangle<int> (359, 356, 40, 86));
    set ("ampModel", 3.0f);
    page->refresh();
    // Twice 31.89 is 63.78, which whole-pixel bounds hold in 64.
    EXPECT_EQ (page->ampKnobs[0]->getBounds(), juce::Rectangle<int> (248, 364, 64, 64));   // sprite knob: half size 31.89
    set ("ampModel", 1.0f);
    page->refresh();
    EXPECT_EQ (page->powerLever->getBounds(), juce::Rectangle<int> (1056, 384, 64, 64));
    EXPECT_TRUE (page->powerLever->ortho);
}

// Covers the states that override the plain rule of one layout per ampModel: the RIZUVIRUR skin,
// keys mode and the second chain.
TEST_F (AmpPageTest, RefreshUnderRizuvirurChainBAndKeysMode)
{
    // RIZUVIRUR over the bass head: face 2's rules, six knobs in a row, no BRIGHT, no OUTPUT.
    set ("ampModel", 4.0f);
    set ("anOn", 1.0f);
    page->refresh();
    // ampModel is still 4; the skin alone turns the bass head's face into face 2.
    EXPECT_EQ (page->face(), 2);
    EXPECT_FALSE (page->qbKnobs[0]->isVisible());
    EXPECT_FALSE (page->brightLever->isVisible());
    EXPECT_FALSE (page->ampKnobs[6]->isVisible());
    // Face 2 by itself hides this lever, as the table in the previous test shows, so the skin
    // needs its own rule for it.
    EXPECT_TRUE (page->powerLever->isVisible());
    EXPECT_EQ (page->ampKnobs[4]->getBounds().getCentreX(), 945);   // MASTER last, after PRESENCE
    // Index 5 is PRESENCE and index 4 is MASTER, so on this face the order on screen differs from
    // the order of the knob array.
    EXPECT_EQ (page->ampKnobs[5]->getBounds().getX(), 791);
    EXPECT_TRUE (page->customAmpButtons[3]->getToggleState());
    for (auto* b : page->selectorButtons)
        EXPECT_FALSE (b->getToggleState());
    EXPECT_EQ (page->ampFaceArea->getTooltip(), "RIZUVIRUR: CLEAN 1 / CLEAN 2, CRUNCH, BLAST 1 / BLAST 2.");

    // Keys mode dims and disables the amp's controls.
    set ("anOn", 0.0f);
    set ("keysOn", 1.0f);
    page->refresh();
    for (juce::Component* c : { (juce::Component*) page->ampKnobs[0], (juce::Component*) page->qbFaders[0],
                                (juce::Component*) page->qbLevers[1], (juce::Component*) page->brightLever })
    {
        EXPECT_FALSE (c->isEnabled());
        // A component keeps its alpha in eight bits, so the byte is compared instead of the float:
        // 89 of 255 is about 0.35. Dimming does not depend on visibility, as the amp knob and the
        // BRIGHT lever are hidden on the bass head and still dimmed.
        EXPECT_EQ (juce::roundToInt (c->getAlpha() * 255.0f), 89);
    }
    EXPECT_TRUE (page->spinarButton->isVisible());
    EXPECT_TRUE (page->modeButtons[2]->getToggleState());
    EXPECT_FALSE (page->modeButtons[0]->getToggleState());
    set ("rtFast", 1.0f);
    page->refresh();
    EXPECT_EQ (page->slowFastButton->getButtonText(), "FAST");

    // Chain B's page shows the capture file controls as chain A's does, on the CAPTURE face only
    // (REMOVE once a capture is in), and AUDITION on none.
    TestPage pageB (*p.chainB, services);
    for (float model : { 0.0f, 1.0f, 3.0f })
    {
        // The chain has to be named, since `set` writes to chain A by default and `pageB` would
        // not see the change.
        set ("ampModel", model, p.chainB.get());
        pageB.refresh();
        const bool capture = model == 3.0f;
        EXPECT_EQ (pageB.importButton->isVisible(), capture) << model;
        EXPECT_EQ (pageB.getCapturesButton->isVisible(), capture) << model;
        EXPECT_FALSE (pageB.removeButton->isVisible()) << model;
        EXPECT_FALSE (pageB.auditionButton->isVisible()) << model;
    }
}

// Guards against a `refresh` that builds on its own last result, for example by moving a control
// relative to where it already is.
TEST_F (AmpPageTest, ASecondRefreshChangesNothing)
{
    // What is compared for one child. `lit` is a button's toggle state and stays false for
    // anything else. Alpha is compared exactly, because repeating the same work has to give the
    // same value.
    struct Seen
    {
        juce::Rectangle<int> bounds;
        bool visible, enabled, lit;
        float alpha;
        juce::String properties, tooltip;
        bool operator== (const Seen& o) const
        {
            return bounds == o.bounds && visible == o.visible && enabled == o.enabled && lit == o.lit && alpha == o.alpha
                && properties == o.properties && tooltip == o.tooltip;
        }
    };
    auto look = [this] {
        std::vector<Seen> seen;
        // The children come in their stacking order, so a second `refresh` that reorders them
        // would show as a difference too.
        for (auto* c : page->getChildren())
        {
            juce::String props;
            for (int i = 0; i < c->getProperties().size(); ++i)
                props << c->getProperties().getName (i).toString() << "=" << c->getProperties().getValueAt (i).toString() << ";";
            auto* button = dynamic_cast<juce::Button*> (c);
            auto* tip = dynamic_cast<juce::TooltipClient*> (c);
            seen.push_back ({ c->getBounds(), c->isVisible(), c->isEnabled(), button != nullptr && button->getToggleState(),
                              c->getAlpha(), props, tip != nullptr ? tip->getTooltip() : juce::String() });
        }
        return seen;
    };
    for (float model : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f })
    {
        set ("ampModel", model);
        // Keys mode is paired with amp 1 and RIZUVIRUR with the bass head, so the dimmed and the
        // skinned layouts are covered without a separate loop.
        set ("keysOn", model == 1.0f ? 1.0f : 0.0f);
        set ("anOn", model == 4.0f ? 1.0f : 0.0f);
        page->refresh();
        const auto first = look();
        page->refresh();
        EXPECT_TRUE (look() == first) << model;
    }
}

// The stamp tells whether the page looks different. It has to move on every tick of the fade and
// stand still once the banner is gone, or the page would be redrawn for nothing.
TEST_F (AmpPageTest, KeysModeMovesTheStampThroughTheBannerFadeOnly)
{
    const UiClock::Stepped clock;
    const auto still = page->stateStamp();
    EXPECT_EQ (page->stateStamp(), still);
    set ("keysOn", 1.0f);
    // This call does more than read: `stateStamp` notices that keys mode came on and starts the
    // banner's clock.
    juce::int64 last = page->stateStamp();
    EXPECT_NE (last, still);
    EXPECT_EQ (page->keysBannerLevel(), 1.0f);

    for (double t = 33.0; t < 2500.0; t += 33.0)
    {
        clock.step (33.0);
        const auto now = page->stateStamp();
        // Ticks come every 33 ms. The 64th, at 2112 ms, is the first one checked, and the last in
        // the loop is at 2475 ms, just before the banner ends.
        if (t > 2110.0)   // the fade: every tick is a new strength
            EXPECT_NE (now, last) << t;
        last = now;
    }
    clock.step (100.0);
    const auto after = page->stateStamp();
    EXPECT_EQ (page->keysBannerLevel(), 0.0f);
    for (int i = 0; i < 5; ++i)
    {
        clock.step (33.0);
        EXPECT_EQ (page->stateStamp(), after);
    }

    // Halfway through the fade the banner is at half strength.
    set ("keysOn", 0.0f);
    // The off state has to be seen by a stamp as well, otherwise switching keys mode on again
    // would not count as a new start and the banner would stay gone.
    page->stateStamp();
    set ("keysOn", 1.0f);
    page->stateStamp();
    // The banner is gone at 2500 ms, so half strength 200 ms before that fits a fade over the last
    // 400 ms.
    clock.step (2300.0);
    EXPECT_NEAR (page->keysBannerLevel(), 0.5f, 1e-4f);
}

//==============================================================================
/** Paints the page into an image of `scale` pixels per unit and returns what was drawn. */
struct Painted
{
    juce::Image image;
    // Draws into `image` and keeps a list of the images, fills and glyph heights it was asked for.
    // It is returned with the image so a test can examine the calls after painting is over.
    std::unique_ptr<testui::RecordingContext> context;
};
Painted paintAt (AmpPage& page, float scale)
{
    Painted out { juce::Image (juce::Image::ARGB, juce::roundToInt (1280 * scale), juce::roundToInt (720 * scale), true), nullptr };
    out.context = std::make_unique<testui::RecordingContext> (out.image);
    juce::Graphics g (*out.context);
    // The page paints in its own 1280 x 720 units and this transform brings them to the image's
    // pixels, so a scale of 0.5 fills a 640 x 360 image.
    g.addTransform (juce::AffineTransform::scale (scale));
    page.paint (g);
    return out;
}

TEST_F (AmpPageTest, TheTwoTimesFaceIsDrawnOnlyAboveOnePointZeroOneAndAtExactlyTwiceTheSize)
{
    set ("ampModel", 2.0f);
    // Slots 0 to 4 hold the faces at normal size and the double-size ones sit five further on, so
    // face 2 pairs with slot 7. Images share their pixels by reference count, so `two` keeps the
    // picture alive while the slot holds another.
    const auto one = page->faceArt[2], two = page->faceArt[7];
    ASSERT_TRUE (one.isValid() && two.isValid());
    const struct
    {
        float scale;
        int extraWidth;
        bool twoTimes;
    } cases[] = { { 1.0f, 0, false }, { 1.009f, 0, false }, { 1.02f, 0, true }, { 2.0f, 0, true }, { 2.0f, 1, false } };
    for (const auto& c : cases)
    {
        // One extra column makes the picture 2561 wide, no longer exactly double, so even at scale
        // 2 the normal face has to be drawn.
        page->faceArt[7] = c.extraWidth == 0 ? two : juce::Image (juce::Image::RGB, two.getWidth() + 1, two.getHeight(), true);
        const auto painted = paintAt (*page, c.scale);
        ASSERT_FALSE (painted.context->images.empty());
        const auto& face = painted.context->images.front();
        EXPECT_EQ (face.image.getWidth(), c.twoTimes ? 2560 : 1280) << c.scale;
        EXPECT_EQ (face.transform.getTranslationX(), 0.0f);
        // The transform is recorded in page units, without the paint scale: 2560 x 0.5 covers the
        // same 1280 units as the normal face at 1.0.
        EXPECT_NEAR (face.transform.mat00, c.twoTimes ? 0.5f : 1.0f, 1e-6f) << c.scale;
    }
    page->faceArt[7] = two;

    // The model is clamped into the faces; any skin turns the bass head into face 2.
    const struct
    {
        // The value is cut, not rounded, so 3.9 gives face 3. Clamping comes before the skin rule:
        // 7 becomes 4 and, with a skin, face 2. CAPTURE stays face 3 under a skin.
        float model;
        int skin, face;
    } faces[] = { { -1.0f, 0, 0 }, { 7.0f, 0, 4 }, { 3.9f, 0, 3 }, { 4.0f, 4, 2 }, { 7.0f, 1, 2 }, { 3.0f, 2, 3 } };
    for (const auto& f : faces)
        EXPECT_EQ (AmpPage::faceFor (f.model, f.skin), f.face) << f.model << " " << f.skin;
}

TEST_F (AmpPageTest, PaintAtHalfScaleEnlargesTheLegendsByTheirRules)
{
    // Returns each glyph height once, sorted, because only the presence of a size matters and not
    // how often it was drawn.
    const auto heights = [] (const Painted& painted) {
        std::vector<float> h = painted.context->glyphHeights;
        std::sort (h.begin(), h.end());
        h.erase (std::unique (h.begin(), h.end()), h.end());
        return h;
    };
    const auto has = [] (const std::vector<float>& h, float v) {
        return std::any_of (h.begin(), h.end(), [v] (float x) { return std::abs (x - v) < 1e-3f; });
    };

    set ("ampModel", 2.0f);
    // `paintAt` scales only the drawing, so the component's own transform is set to the same
    // factor, and taken off again before the full-size paint.
    page->setTransform (juce::AffineTransform::scale (0.5f));
    EXPECT_TRUE (has (heights (paintAt (*page, 0.5f)), 14.0f));   // knob names: 7 / 0.5
    page->setTransform ({});
    const auto full = heights (paintAt (*page, 1.0f));
    EXPECT_TRUE (has (full, 10.5f));
    EXPECT_FALSE (has (full, 14.0f));
    // The label scale is static and shared by every page, so paint has to put it back to 1 or the
    // next page would draw its legends enlarged.
    EXPECT_EQ (vorn::ui::PageBase::sLabelScale, 1.0f);

    set ("ampModel", 4.0f);
    page->setTransform (juce::AffineTransform::scale (0.5f));
    const auto half = heights (paintAt (*page, 0.5f));
    // At half scale 11 / 0.5 would ask for 22, but the cap allows 12 x 1.2 = 14.4, and for the
    // smaller legends 9.5 x 1.2 = 11.4.
    EXPECT_TRUE (has (half, 14.4f));   // base 12: the 1.2 cap beats 11 / 0.5
    EXPECT_TRUE (has (half, 11.4f));   // base 9.5
    page->setTransform (juce::AffineTransform::scale (0.96f));
    // Near full size the enlargement is slight: 12.5 units at 0.96 come out 12 pixels high.
    EXPECT_TRUE (has (heights (paintAt (*page, 0.96f)), 12.5f));
    page->setTransform ({});
    EXPECT_EQ (vorn::ui::PageBase::sLabelScale, 1.0f);
}

TEST_F (AmpPageTest, TextsOfTheFacesAndThePanel)
{
    const struct
    {
        float model;
        const char* title;
    } titles[] = { { 0, "VADUDA \xc2\xb7 CLEAN" }, { 2, "RIVAVOVORA \xc2\xb7 HIGH GAIN" }, { 4, "DIVEZI DO \xc2\xb7 BASS" } };
    for (const auto& t : titles)
    {
        set ("ampModel", t.model);
        // The middle dot is two bytes in UTF-8, so the text has to go through fromUTF8; the plain
        // String constructor expects ASCII.
        EXPECT_EQ (page->titleLine(), juce::String::fromUTF8 (t.title));
    }
    // The readout drops the fraction, so 119.9 shows as 119 and not 120.
    EXPECT_EQ (AmpPage::xoverReadout (119.9f), "119 Hz");
    EXPECT_EQ (AmpPage::xoverReadout (40.0f), "40 Hz");
}

TEST_F (AmpPageTest, TheKeysBannerFadesAndThePillTakesItsPlace)
{
    const UiClock::Stepped clock;
    // Finds a shape by its place and size, each within 0.01, and returns the colour of the first
    // match. An empty result means the shape was not drawn, which is how the banner and the pill
    // are told apart.
    const auto fillAt = [] (const Painted& painted, juce::Rectangle<float> r) -> std::optional<juce::Colour> {
        for (const auto& f : painted.context->fills)
            if (f.bounds.getPosition().getDistanceFrom (r.getPosition()) < 0.01f
                && std::abs (f.bounds.getWidth() - r.getWidth()) < 0.01f && std::abs (f.bounds.getHeight() - r.getHeight()) < 0.01f)
                return f.colour;
        return std::nullopt;
    };
    const struct
    {
        float model;
        double afterMs;
        juce::Rectangle<float> shape;
        // The banner's alpha is its strength times 0.78 x 255: 198.9 rounds to 199, and half of
        // that, 99.45, to 99.
        juce::uint8 alpha;
    } cases[] = {
        { 2, 1000, { 360, 260, 560, 76 }, 199 },   // full strength: 0.78
        { 2, 2300, { 360, 260, 560, 76 }, 99 },    // half strength
        { 4, 1000, { 360, 540, 560, 76 }, 199 },   // lower on the bass head's face
        { 2, 2500, { 976, 196, 142, 22 }, 0xb8 },  // then the pill
        { 4, 3000, { 1012, 92, 142, 22 }, 0xb8 },
    };
    for (const auto& c : cases)
    {
        // Each case restarts the banner by letting a stamp see keys mode off and then on. The
        // clock runs on from case to case, as only the time since that start counts.
        set ("keysOn", 0.0f);
        set ("ampModel", c.model);
        page->stateStamp();
        set ("keysOn", 1.0f);
        page->stateStamp();
        clock.step (c.afterMs);
        const auto colour = fillAt (paintAt (*page, 1.0f), c.shape);
        ASSERT_TRUE (colour.has_value()) << c.afterMs << " on " << c.model;
        EXPECT_EQ (colour->getAlpha(), c.alpha) << c.afterMs << " on " << c.model;
    }

    // A click inside the banner dismisses it; the pill shows at once.
    set ("ampModel", 2.0f);
    set ("keysOn", 0.0f);
    page->stateStamp();
    set ("keysOn", 1.0f);
    page->stateStamp();
    EXPECT_EQ (page->keysBannerLevel(), 1.0f);
    // A start this far back puts the banner well past its 2500 ms without moving the clock, so the
    // next paint draws the pill.
    page->keysBannerStartMs = -1e9;
    EXPECT_TRUE (fillAt (paintAt (*page, 1.0f), { 976, 196, 142, 22 }).has_value());
}

} // namespace amp_page_test
