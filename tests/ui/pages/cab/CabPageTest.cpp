// The cabinet page without a window: which controls show for each cab, view, bass cabinet and
// loaded IR; what refresh derives (rig changes, the impedance and speaker texts, the type
// buttons, dimming); the state stamp and the side view's easing; the distance slider's snapping,
// the PHASE button and the impedance menu; the microphone geometry and its hit test; and the IR
// actions on IR files written into temporary factory and user folders.

#include "engine/Params.h"
#include "support/ContentDirScope.h"
#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "engine/Params.h"
#include "store/RigStore.h"
#include "ui/UiClock.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/MenuTextCombo.h"
#include "ui/pages/cab/SnapDistSlider.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace cab_page_test
{
using vorn::VornProcessor;
using vorn::ui::CabPage;

/** A short decaying impulse response, readable by the cabinet's loader. */
juce::File writeIr (const juce::File& file, float sign = 1.0f)
{
    // The folder is made first because a JUCE file stream does not create missing folders. An
    // existing file is deleted because the stream would append to it, leaving the old audio in
    // front of the new.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the WAV when it is destroyed, which happens as this
    // function returns. Callers can therefore hand the file to a loader at once.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    juce::AudioBuffer<float> ir (1, 512);
    // Sample 0 is 0.8 and sample 1 about -0.47, since every odd sample is flipped and scaled by
    // 0.6. By the last sample the decay has reached about 2e-6, so the response ends without a
    // step. A sign of -1 gives the same response in opposite polarity.
    for (int i = 0; i < 512; ++i)
        ir.setSample (0, i, sign * 0.8f * std::exp (-(float) i / 40.0f) * (i % 2 == 0 ? 1.0f : -0.6f));
    writer->writeFromAudioSampleBuffer (ir, 0, 512);
    return file;
}

// Builds a mouse event in the component's own coordinates. The event counts as a drag whenever the
// position differs from the press point, so a press or release in place passes the same point
// twice. Both times are now, so handlers see a press of no duration.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> down, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, down,
                             now, 1, at != down);
}

// Returns the first control whose "pid" or "comboPid" property equals the id, or nullptr when no
// control carries it. A caller that dereferences the result directly relies on the id being
// present on the page.
juce::Component* withPid (CabPage& page, const juce::String& id)
{
    for (auto* c : page.controls)
        if (c->getProperties()["pid"].toString() == id || c->getProperties()["comboPid"].toString() == id)
            return c;
    return nullptr;
}

// Runs the message loop for a short while so that work posted to it is done before the test reads
// the outcome. The impedance menu test calls it between choosing an item and checking the
// selection and the parameter.
void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** One processor for the suite; every test starts from its start values, its start IRs (the
    built-in cabinet on cab A, none on cab B), no stash, no factory IRs and a page built afresh. */
struct CabPageTest : ::testing::Test
{
    static inline std::unique_ptr<RuntimeDirScope> runtime;
    static inline std::unique_ptr<UserDirScope> userDir;
    static inline std::unique_ptr<ContentDirScope> content;
    static inline juce::File contentRoot;
    static inline std::unique_ptr<VornProcessor> shared;
    // Normalised start values, stored by position in the processor's parameter list. SetUp writes
    // them back by the same index, so the list must keep its order and length while the suite
    // runs.
    static inline std::vector<float> startValues;
    static inline std::array<juce::String, 2> startIrs;

    static void SetUpTestSuite()
    {
        // The folder scopes stand before the processor is built, and TearDownTestSuite releases
        // them in reverse after the processor is gone. Keep this order, or the processor would
        // start or end outside the temporary folders.
        runtime = std::make_unique<RuntimeDirScope>();
        userDir = std::make_unique<UserDirScope>();
        // JUCE only picks an unused name here and creates nothing. The folder itself comes into
        // being when SetUp creates its "irs" subfolder.
        contentRoot = juce::File::createTempFile ("cab-content");
        content = std::make_unique<ContentDirScope> (contentRoot);
        shared = std::make_unique<VornProcessor> (false);
        shared->loadDefaultCab (false);   // every test starts from the built-in cabinet's two IRs
        // The snapshot of values and IR paths is taken after the built-in cabinet has been loaded,
        // so both describe the same state.
        for (auto* q : shared->getParameters())
            startValues.push_back (q->getValue());
        startIrs = shared->irPaths;
    }
    static void TearDownTestSuite()
    {
        shared.reset();
        content.reset();
        contentRoot.deleteRecursively();
        userDir.reset();
        runtime.reset();
    }

    // The reference is bound when the fixture object is constructed. GoogleTest does that after
    // SetUpTestSuite, so the shared processor exists by then.
    VornProcessor& p = *shared;
    testui::StubServices services;
    std::unique_ptr<CabPage> page;
    juce::File files;

    // Table tests also call this themselves at the start of each case, so one case cannot colour
    // the next. It replaces the page, so any pointer or reference to a control taken earlier is
    // dangling afterwards and must be fetched again.
    void SetUp() override
    {
        const auto& params = p.getParameters();
        // Values that already match are left alone, which spares the processor and a page still
        // alive from the previous case a round of needless change notifications.
        for (int i = 0; i < params.size(); ++i)
            if (params[i]->getValue() != startValues[(size_t) i])
                params[i]->setValueNotifyingHost (startValues[(size_t) i]);
        // Cab A goes back to its two start files and is reloaded only where the path differs. Cab
        // B has no start IR, so any it holds is cleared.
        for (int m = 0; m < 2; ++m)
        {
            if (p.irPaths[(size_t) m] != startIrs[(size_t) m])
                p.loadIr (m, juce::File (startIrs[(size_t) m]));
            if (p.cabB.cab.hasUserIr[m].load())
                p.clearIrB (m);
        }
        p.stashedIrPaths = {};
        services.toasts.clear();
        // The rig's identity is set before the page is built, so the new page takes START as the
        // rig it already knows. Set afterwards, the first refresh would see a rig change and reset
        // the view and the edited cab.
        p.apvts.state.setProperty ("rigKind", "factory", nullptr);
        p.apvts.state.setProperty ("rigName", "START", nullptr);
        p.apvts.state.setProperty ("rigEdited", false, nullptr);
        files = userDir->root.getChildFile ("irfiles");   // kept for the suite: tests write their own names
        files.createDirectory();
        // Emptying the factory folder makes the ring of factory IRs start out empty. A test that
        // needs factory files writes its own, and their order then depends on those names alone.
        contentRoot.getChildFile ("irs").deleteRecursively();
        contentRoot.getChildFile ("irs").createDirectory();
        page = std::make_unique<CabPage> (p, services);
        // The literal points used by the drop, EQ and microphone tests are positions on a page of
        // this size.
        page->setBounds (0, 0, 1280, 720);
    }
    void TearDown() override { page.reset(); }

    // Takes a value in the parameter's own units, such as Hz, dB or an index, and converts it to
    // the 0 to 1 range that hosts use. If the id is unknown, the assertion leaves this helper
    // only; the calling test is marked as failed but goes on.
    void set (const juce::String& id, float plain)
    {
        auto* q = p.apvts.getParameter (id);
        ASSERT_NE (q, nullptr) << id;
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
    // Gives an empty string when there has been no toast, so checks on the text need no separate
    // test for an empty list.
    juce::String lastToast() const { return services.toasts.isEmpty() ? juce::String() : services.toasts[services.toasts.size() - 1]; }
    // Returns a copy made under the processor's lock, so callers can walk through the lines
    // without holding it.
    juce::StringArray log() const
    {
        const std::lock_guard<std::mutex> lock (p.eventLogLock);
        return p.eventLog;
    }
    // Compares the ends of lines, so anything a line carries in front of the message does not
    // matter. SetUp does not clear the log, so the text must be particular enough not to match a
    // line left by an earlier test.
    bool logged (const juce::String& text) const
    {
        for (const auto& line : log())
            if (line.endsWith (text))
                return true;
        return false;
    }
};

//==============================================================================
TEST_F (CabPageTest, VisibilityFollowsShownCabViewBassArtAndLoadedIrs)
{
    // Both files hold identical samples. Only the name can make the page treat the first as a bass
    // cabinet and the second as a guitar cabinet.
    const auto bassIr = writeIr (files.getChildFile ("Studio 4x10 Bass.wav"));
    const auto guitarIr = writeIr (files.getChildFile ("Studio V30.wav"));
    struct Case
    {
        const char* name;
        bool dual;
        int editCab, view;
        bool bassOnA, irOnB, clearA1;
        // expected
        bool cabA, cabB, ohmsA, ampTap, dist, eq, dualView, dualClear, timeAlign, header, clearBtn;
    };
    // Distance sliders, EQ controls and the dual controls belong to views 0, 1 and 2 in turn, and
    // the header buttons go with view 0. Cab A's type buttons give way to cab B's only with dual
    // on and editCab at 1. The time-align button is expected hidden in all nine rows.
    const Case cases[] {
        { "single, distance", false, 0, 0, false, false, false, true, false, true, true, true, false, false, false, true, false, true },
        { "single, IR EQ", false, 0, 1, false, false, false, true, false, true, true, false, true, false, false, false, false, true },
        { "single, DUAL CAB", false, 0, 2, false, false, false, true, false, true, true, false, false, true, false, false, false, true },
        { "dual off keeps cab A though cab B was picked", false, 1, 0, false, false, false, true, false, true, true, true, false, false, false, true, false, true },
        { "dual on, cab B edited", true, 1, 0, false, false, false, false, true, false, true, true, false, false, false, true, true, false },
        { "bass art hides cab A's ohms and the tap", false, 0, 0, true, false, false, true, false, false, false, true, false, false, false, true, false, true },
        { "bass art, cab B edited shows the tap", true, 1, 0, true, false, false, false, true, false, true, true, false, false, false, true, true, false },
        { "cab B's IR shows the view's clear button", false, 0, 2, false, true, false, true, false, true, true, false, false, true, true, false, false, true },
        { "a cleared mic hides its clear button", false, 0, 0, false, false, true, true, false, true, true, true, false, false, false, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        p.loadIr (0, c.bassOnA ? bassIr : guitarIr);
        if (c.irOnB)
            p.loadIrB (guitarIr, 0);
        if (c.clearA1)
            p.clearIr (0);
        set ("cabBOn", c.dual ? 1.0f : 0.0f);
        page->editCab = c.editCab;
        page->setView (c.view);
        page->refresh();

        // This is the cab whose controls should be on screen. With the dual cab off it is cab A
        // even when editCab is 1, which is what the fourth row checks; the other cab's slider must
        // then be hidden.
        const int s = c.dual ? c.editCab : 0;
        EXPECT_EQ (page->cabTypeBtn[0][0]->isVisible(), c.cabA);
        EXPECT_EQ (page->cabTypeBtn[1][0]->isVisible(), c.cabB);
        EXPECT_EQ (page->ohmsCombo[0]->isVisible(), c.ohmsA);
        EXPECT_EQ (page->ohmsCombo[1]->isVisible(), c.cabB);
        EXPECT_EQ (page->ampTapCombo->isVisible(), c.ampTap);
        EXPECT_EQ (page->distSlider[s][1]->isVisible(), c.dist);
        EXPECT_FALSE (page->distSlider[1 - s][1]->isVisible());
        EXPECT_EQ (page->eqOnBtn[s][0]->isVisible(), c.eq);
        EXPECT_EQ (page->eqKnob[s][1][5]->isVisible(), c.eq);
        EXPECT_EQ (page->dualControls.front()->isVisible(), c.dualView);
        EXPECT_EQ (page->dualClearIrBtn->isVisible(), c.dualClear);
        EXPECT_EQ (page->timeAlignBtn->isVisible(), c.timeAlign);
        EXPECT_EQ (page->dualBtn->isVisible(), c.header);
        EXPECT_EQ (page->phaseBtn->isVisible(), c.header);
        EXPECT_EQ (page->clearIrBtn[0][0]->isVisible(), c.clearBtn);
        // The first of the current type buttons follows the shown cab, while the fourth stays cab
        // A's button whichever cab is shown.
        EXPECT_EQ (page->curCabTypeBtn[0], page->cabTypeBtn[s][0]);
        EXPECT_EQ (page->curCabTypeBtn[3], page->cabTypeBtn[0][3]);
    }
}

TEST_F (CabPageTest, PanKnobsResetToTheirSides)
{
    const struct { const char* id; double reset; } cases[] { { "mic1Pan", -1.0 }, { "mic2Pan", 1.0 }, { "cabBm1Pan", 0.0 }, { "cabBm2Pan", 0.0 } };
    for (const auto& c : cases)
    {
        // The cast gives nullptr both for a missing control and for one that is not a slider, so
        // the single assertion below covers both.
        auto* knob = dynamic_cast<juce::Slider*> (withPid (*page, c.id));
        ASSERT_NE (knob, nullptr) << c.id;
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled()) << c.id;
        EXPECT_EQ (knob->getDoubleClickReturnValue(), c.reset) << c.id;
    }
}

TEST_F (CabPageTest, GuitarCabTypeDropsBassIrsEvenOnTheCurrentType)
{
    const auto bassIr = writeIr (files.getChildFile ("Big Bass 8x10.wav"));
    p.loadIr (0, bassIr);
    // Mic 2 still holds the built-in cabinet's guitar IR. It is remembered to show that the type
    // button removes the bass IR from mic 1 and leaves its neighbour alone.
    const auto mic2 = page->irFile (0, 1);
    ASSERT_TRUE (page->hasIr (0, 0));
    ASSERT_EQ ((int) p.apvts.getRawParameterValue ("cabType")->load(), 0);

    // The parameter already has this value, so the click changes no parameter. The bass IR can
    // only be dropped by the click handler itself, not by a reaction to a parameter change.
    page->cabTypeBtn[0][0]->onClick();   // 4x12, already the type
    EXPECT_FALSE (page->hasIr (0, 0));
    EXPECT_TRUE (page->hasIr (0, 1));
    EXPECT_EQ (page->irFile (0, 1), mic2);

    page->cabTypeBtn[0][2]->onClick();
    EXPECT_EQ ((int) p.apvts.getRawParameterValue ("cabType")->load(), 2);
    EXPECT_TRUE (page->hasIr (0, 1));
}

//==============================================================================
TEST_F (CabPageTest, AnotherRigResetsTheEditedCabAndTheDualView)
{
    const auto ir = writeIr (files.getChildFile ("B Cab.wav"));
    struct Case
    {
        const char* name;
        const char* kind;
        const char* rig;
        bool dual;
        // expected
        int view, editCab;
        bool irKept;
    };
    // The same rig leaves view 2, cab B and its IR as they were. A new rig with dual off returns
    // to view 0 and cab A, and drops cab B's IR for a factory rig but not for a user rig. With
    // dual on, only the edited cab goes back to A.
    const Case cases[] {
        { "the same rig resets nothing", "factory", "START", false, 2, 1, true },
        { "a factory rig with the dual cab off", "factory", "OTHER", false, 0, 0, false },
        { "a user rig keeps cab B's IR", "user", "MINE", false, 0, 0, true },
        { "with the dual cab on the view stays", "factory", "OTHER", true, 2, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        p.loadIrB (ir, 0);
        set ("cabBOn", c.dual ? 1.0f : 0.0f);
        // View and edited cab are moved away from their start values before the rig changes.
        // Otherwise a reset to 0 could not be told from nothing having happened.
        page->editCab = 1;
        page->setView (2);
        p.apvts.state.setProperty ("rigKind", c.kind, nullptr);
        p.apvts.state.setProperty ("rigName", c.rig, nullptr);
        page->refresh();
        EXPECT_EQ (page->view, c.view);
        EXPECT_EQ (page->editCab, c.editCab);
        EXPECT_EQ (page->viewTab[0]->getToggleState(), c.view == 0);
        EXPECT_EQ (page->viewTab[2]->getToggleState(), c.view == 2);
        EXPECT_EQ (page->hasIr (1, 0), c.irKept);
    }

    // Marking the rig edited resets nothing; unmarking it again counts as a new rig.
    SetUp();
    page->setView (2);
    p.apvts.state.setProperty ("rigEdited", true, nullptr);
    page->refresh();
    EXPECT_EQ (page->view, 2);
    p.apvts.state.setProperty ("rigEdited", false, nullptr);
    page->refresh();
    EXPECT_EQ (page->view, 0);
}

TEST_F (CabPageTest, ImpedanceTextsNameTheCabAsFarAsTheyFit)
{
    const juce::String ohm = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x03a9);
    struct Case
    {
        int width;
        bool dual;
        int cab;
        int type;
        juce::String shown;   // the face at the default 8 ohms
        juce::String third;
    };
    // The wording shortens in steps. At 300 wide, cab and type both fit; at 40 the single cab
    // loses its type and reads "CAB 8" with the ohm sign; at 20 cab B is down to its letter. The
    // closing value stays in each form.
    const Case cases[] {
        { 300, false, 0, 0, "4x12 8" + ohm, "4x12 16" + ohm },
        { 40, false, 0, 1, "CAB 8" + ohm, "CAB 16" + ohm },
        { 300, true, 0, 0, "CAB A 4x12 8" + ohm, "CAB A 4x12 16" + ohm },
        { 300, true, 1, 2, "CAB B 1x12 8" + ohm, "CAB B 1x12 16" + ohm },
        { 20, true, 1, 2, "B 8" + ohm, "B 16" + ohm },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        set ("cabBOn", c.dual ? 1.0f : 0.0f);
        set (c.cab == 0 ? "cabType" : "cabBType", (float) c.type);
        auto& box = *page->ohmsCombo[c.cab];
        // The width must be set before refresh, because refresh picks the wording for the width it
        // finds. The opened menu is not bound to that width and keeps the full "8 ohms" texts.
        box.setSize (c.width, box.getHeight());
        page->refresh();
        EXPECT_EQ (box.getText(), c.shown);
        EXPECT_EQ (box.getItemText (2), c.third);
        EXPECT_EQ (box.menuTexts, juce::StringArray ({ "4 ohms", "8 ohms", "16 ohms" }));
    }
}

TEST_F (CabPageTest, SpeakerFaceNamesTheIrsSpeakerWhenBothMicsAgree)
{
    const auto v30a = writeIr (files.getChildFile ("Room V30 A.wav"));
    const auto v30b = writeIr (files.getChildFile ("Room V30 B.wav"));
    const auto unknown = writeIr (files.getChildFile ("Room Mystery.wav"));
    struct Case
    {
        const char* name;
        juce::File mic1, mic2;
        bool mic2On;
        int width;
        juce::String first;
    };
    const Case cases[] {
        { "both V30", v30a, v30b, true, 300, "V30 (STOCK)" },
        { "too narrow", v30a, v30b, true, 50, "STOCK" },
        { "one unidentified", v30a, unknown, true, 300, "STOCK" },
        { "the unidentified one is off", v30a, unknown, false, 300, "V30 (STOCK)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases run without a fresh SetUp, so each sets everything its result depends on: both
        // IRs, the mic 2 switch and the width. A new case that leaves one out would inherit it
        // from the row before.
        p.loadIr (0, c.mic1);
        p.loadIr (1, c.mic2);
        set ("mic2On", c.mic2On ? 1.0f : 0.0f);
        auto& box = *page->speakerCombo[0];
        box.setSize (c.width, box.getHeight());
        page->refresh();
        EXPECT_EQ (box.getItemText (0), c.first);
        // Just the first entry, the stock speaker, takes on the IR's speaker name. The second
        // entry and the texts of the opened menu keep the plain speaker names.
        EXPECT_EQ (box.getItemText (1), vorn::speakerNames()[1]);
        EXPECT_EQ (box.menuTexts, vorn::speakerNames());
    }
}

TEST_F (CabPageTest, DimsImpedanceInBassModeAndTheDualViewUnderSmartBypass)
{
    auto* tap = page->ampTapCombo;
    page->setView (2);
    page->refresh();
    EXPECT_FLOAT_EQ (tap->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (page->dualControls.front()->getAlpha(), 1.0f);

    set ("bassOn", 1.0f);
    page->refresh();
    // JUCE keeps a component's alpha in 8 bits, so 0.32 reads back as 82 / 255, about 0.3216. The
    // tolerance of 0.003 covers that rounding; full opacity is stored exactly and can be compared
    // without it.
    EXPECT_NEAR (tap->getAlpha(), 0.32f, 0.003f);
    EXPECT_NEAR (page->ohmsCombo[1]->getAlpha(), 0.32f, 0.003f);
    EXPECT_NEAR (withPid (*page, "cabBOhms")->getAlpha(), 0.32f, 0.003f);   // the DUAL CAB view's own combo
    // Bass mode dims the impedance controls alone. The dual view's type button stays bright here
    // and dims further down, once the smart bypass is active.
    EXPECT_FLOAT_EQ (page->dualTypeBtn[0]->getAlpha(), 1.0f);
    set ("bassOn", 0.0f);

    // A full-rig amp capture with the smart bypass: the cab and the DUAL CAB view are out.
    auto& slot = p.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    // SetUp restores parameters and IRs but not these capture flags, so the test saves them and
    // puts them back at the end. The checks in between use EXPECT, which does not leave the test,
    // so a failed check still reaches the restore.
    const bool loaded = slot.loaded.load(), declared = slot.fullRigDeclared.load();
    slot.loaded = true;
    slot.fullRigDeclared = true;
    set ("ampModel", 3.0f);
    set ("cabAuto", 1.0f);
    EXPECT_TRUE (page->smartBypassActive());
    page->refresh();
    EXPECT_NEAR (page->dualTypeBtn[0]->getAlpha(), 0.32f, 0.003f);
    EXPECT_NEAR (tap->getAlpha(), 0.32f, 0.003f);
    EXPECT_FLOAT_EQ (page->viewTab[0]->getAlpha(), 1.0f);
    set ("cabAuto", 0.0f);
    page->refresh();
    EXPECT_FLOAT_EQ (page->dualTypeBtn[0]->getAlpha(), 1.0f);
    slot.loaded = loaded;
    slot.fullRigDeclared = declared;
}

TEST_F (CabPageTest, StampMovesForWhatThePageShows)
{
    // Taking a stamp is not a plain read: each call also moves the side view's eased distance one
    // step. Several calls let a new page come to rest, so that a later difference comes from the
    // change under test.
    const auto settle = [this] {
        page->stateStamp();
        page->stateStamp();
        return page->stateStamp();
    };
    struct Case
    {
        const char* id;
        float to;
        bool editB;
        bool moves;
    };
    // Cab B's mic level appears twice on purpose: it moves the stamp while cab B is edited and
    // leaves it alone while cab A is shown. Cab A's own level, the mic blend and the stereo switch
    // do not move it.
    const Case cases[] {
        { "cabType", 2.0f, false, true },     { "mic2EqQ", 3.0f, false, true },     { "mic1Angle", 30.0f, false, true },
        { "cabSpkSrc2", 2.0f, false, true },  { "cabBBlend", 0.2f, false, true },   { "mic1Dist", 6.0f, false, true },
        { "cabBm1Level", -6.0f, true, true }, { "cabBm1Level", -6.0f, false, false }, { "mic1Level", -6.0f, false, false },
        { "micBlend", 0.1f, false, false },   { "cabStereo", 0.0f, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + (c.editB ? " editing cab B" : ""));
        SetUp();
        if (c.editB)
        {
            set ("cabBOn", 1.0f);
            page->editCab = 1;
        }
        const auto before = settle();
        set (c.id, c.to);
        // Each call leaves 0.62 of the remaining gap, so even a glide over the full range is
        // within 0.002 of its target after 14 calls. After 40 the easing is over, and any
        // difference left comes from the parameter.
        for (int i = 0; i < 40; ++i)
            page->stateStamp();   // the side view lands
        EXPECT_EQ (page->stateStamp() != before, c.moves);
    }

    SetUp();
    const auto before = settle();
    // Putting the hover back must also bring back the old stamp. The stamp is therefore a value
    // worked out from the state, not a counter that grows with each change.
    page->eqHover = { 0, 2 };
    EXPECT_NE (page->stateStamp(), before);
    page->eqHover = { -1, -1 };
    EXPECT_EQ (page->stateStamp(), before);
    page->editCab = 1;   // the dual cab is off: the edited cab does not show
    EXPECT_EQ (page->stateStamp(), before);
    p.loadIr (0, writeIr (files.getChildFile ("Another.wav")));
    EXPECT_NE (page->stateStamp(), before);
}

TEST_F (CabPageTest, SideViewGlidesToTheDistanceAndLandsOnce)
{
    // The first stamp gives the eased distance its starting place. The change of distance after it
    // is then seen as a glide from there.
    page->stateStamp();
    const float start = page->sideDist[0];
    set ("mic1Dist", 7.0f);
    // Distances are drawn as a share of 12 inches, so 7 in is 0.5833. From 1 in, for instance, the
    // gap of 0.5 would shrink to 0.31 after one tick and to 0.19 after two.
    const float target = 7.0f / 12.0f;
    float last = start;
    int landed = 0;
    for (int tick = 0; tick < 40; ++tick)
    {
        page->stateStamp();
        const float now = page->sideDist[0];
        // Exact equality is meant: a plain easing step only comes nearer to the target, so
        // reaching it to the last bit shows that the value was set to it.
        if (now == target)
        {
            // Only the first landing is checked for the size of its last step. On later ticks the
            // previous value already is the target, and the difference would be zero whatever
            // happened.
            if (++landed == 1)
                EXPECT_LT (std::abs (target - last), 0.002f) << "lands from within the snap gap";
        }
        else
        {
            EXPECT_NEAR (now - last, 0.38f * (target - last), 1e-6f) << "tick " << tick;
            EXPECT_LT (now, target);
        }
        last = now;
    }
    EXPECT_GT (landed, 0);
    EXPECT_EQ (page->sideDist[0], target);

    // Dragged in the side view the drawing follows the parameter at once.
    page->sideDragMic = 0;
    // With a drag marked for mic 1, a single stamp takes the drawing all the way to 2 in. Easing
    // here would make the microphone trail behind the pointer.
    set ("mic1Dist", 2.0f);
    page->stateStamp();
    EXPECT_EQ (page->sideDist[0], 2.0f / 12.0f);
    page->sideDragMic = -1;
}

//==============================================================================
TEST_F (CabPageTest, DistanceSliderSnapsUnlessAltAsksForTenths)
{
    auto& slider = *page->distSlider[0][0];
    // The table shows stops at 0, 2, 4, 6, 8 and 12 but none at 10: 9.9 goes down to 8 and 10.1 up
    // to 12. Halfway values take the lower stop, as 3 gives 2, and values past the ends are held
    // at 0 and 12.
    const struct { double value, snapped; } cases[] { { 2.9, 2 }, { 3.1, 4 }, { 9.9, 8 }, { 10.1, 12 }, { 3, 2 }, { 5, 4 },
                                                      { 7, 6 }, { -1, 0 }, { 14, 12 } };
    // The current modifiers are one global of JUCE, shared with all tests in the process. They are
    // saved here and put back after the last check, or a held Alt would leak into other tests.
    const auto saved = juce::ModifierKeys::currentModifiers;
    for (const auto& c : cases)
    {
        juce::ModifierKeys::currentModifiers = {};
        EXPECT_EQ (slider.snapValue (c.value, juce::Slider::absoluteDrag), c.snapped) << c.value;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
        EXPECT_NEAR (slider.snapValue (c.value, juce::Slider::absoluteDrag), juce::jlimit (0.0, 12.0, c.value), 1e-9) << c.value;
    }
    juce::ModifierKeys::currentModifiers = {};
    slider.holdFine = true;   // a touch that rested before it moved
    EXPECT_NEAR (slider.snapValue (2.94, juce::Slider::absoluteDrag), 2.9, 1e-9);
    juce::ModifierKeys::currentModifiers = saved;

    EXPECT_EQ (slider.getTextFromValue (4.0), "4.0 in");
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 1.0);
}

TEST_F (CabPageTest, ATouchThatRestsBeforeItMovesDragsInTenths)
{
    // JUCE has no touch sources on Linux, so the press's touch bookkeeping is set as mouseDown
    // sets it for a finger, and the moves are the distances mouseDrag measures.
    vorn::ui::UiClock::Stepped clock;
    auto& slider = *page->distSlider[0][0];
    // A move has to exceed 3 units before it decides anything; the rest before that first real
    // move then picks tenths or snapping. 400 ms is long enough for tenths and 150 ms is not. The
    // third row never exceeds 3, so it stays undecided and snaps despite its long rest.
    const struct { double restMs; int firstMove, secondMove; bool decided, fine; } cases[] {
        { 400.0, 4, 40, true, true },    // rested, then moved: tenths for the whole touch
        { 150.0, 5, 40, true, false },   // moved at once: snaps
        { 400.0, 3, 3, false, false },   // exactly 3 units has not decided yet
        { 0.0, 4, 40, true, false },
    };
    const auto saved = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = {};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.restMs);
        // One slider serves all rows, so its touch state is cleared by hand each time. The press
        // time comes from the same stepped clock that is advanced below, which makes the rest
        // exactly restMs long.
        slider.isTouch = true;
        slider.holdFine = false;
        slider.movedPastSlop = false;
        slider.pressTimeMs = (juce::uint32) vorn::ui::UiClock::nowMs();
        clock.step (c.restMs);
        slider.touchMoved (c.firstMove);
        // In the second row the next move arrives 1150 ms after the press, well past the time that
        // counts as a rest. It must still snap, since the first move at 150 ms settled the matter.
        clock.step (1000.0);   // resting later changes nothing once decided
        slider.touchMoved (c.secondMove);
        EXPECT_EQ (slider.movedPastSlop, c.decided);
        EXPECT_EQ (slider.holdFine, c.fine);
        EXPECT_NEAR (slider.snapValue (2.94, juce::Slider::absoluteDrag), c.fine ? 2.9 : 2.0, 1e-9);
    }
    juce::ModifierKeys::currentModifiers = saved;
}

TEST_F (CabPageTest, PhaseButtonShowsPolarityInColourAndText)
{
    auto& button = *page->phaseBtn;
    // Polarity chooses the colour and the mouse state chooses the strength of the fill: alpha 0x24
    // at rest, 0x38 under the mouse and 0x4c while pressed.
    const struct { bool inverted; juce::Button::ButtonState state; juce::uint32 led; int fillAlpha; } cases[] {
        { false, juce::Button::buttonNormal, 0xff4cd964, 0x24 }, { false, juce::Button::buttonOver, 0xff4cd964, 0x38 },
        { true, juce::Button::buttonNormal, 0xffffb000, 0x24 },  { true, juce::Button::buttonDown, 0xffffb000, 0x4c },
    };
    for (const auto& c : cases)
    {
        // The toggle is set without notification, so the button's listeners do not run and only
        // its look changes.
        button.setToggleState (c.inverted, juce::dontSendNotification);
        button.setState (c.state);
        const auto image = testui::paintOf (button);
        const int cy = button.getHeight() / 2;
        EXPECT_EQ (image.getPixelAt (11, cy).getARGB(), c.led);
        // The fill between the LED's glow and the text: the state colour at the state's alpha.
        const auto fill = image.getPixelAt (3, 3);
        // Colours are stored multiplied by their alpha. At alpha 36 one stored step stands for
        // about 7 steps of the full colour, so the channels below are compared to within 10 rather
        // than exactly.
        EXPECT_NEAR (fill.getAlpha(), c.fillAlpha, 2);
        const juce::Colour led (c.led);
        EXPECT_NEAR (fill.getRed(), led.getRed(), 10);
        EXPECT_NEAR (fill.getGreen(), led.getGreen(), 10);
        EXPECT_NEAR (fill.getBlue(), led.getBlue(), 10);
    }
    button.setState (juce::Button::buttonNormal);
}

TEST_F (CabPageTest, ImpedanceMenuShowsOhmsAndChoosesByPosition)
{
    set ("cabOhms", 1.0f);
    auto& box = *page->ohmsCombo[0];
    juce::StringArray texts;
    int ticked = 0;
    const auto menu = box.menu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    EXPECT_EQ (texts, juce::StringArray ({ "4 ohms", "8 ohms", "16 ohms" }));
    // Item ids start at 1 while the parameter counts from 0. Parameter value 1 therefore ticks id
    // 2, and choosing id 3 below writes 2.
    EXPECT_EQ (ticked, 2);
    box.menuChosen (3);
    pump();
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (p.apvts.getRawParameterValue ("cabOhms")->load(), 2.0f);
    // A JUCE popup menu reports 0 when it is closed without a choice. The earlier selection must
    // survive that.
    box.menuChosen (0);
    pump();
    EXPECT_EQ (box.getSelectedId(), 3);

    juce::StringArray tapFaces;
    for (int i = 0; i < 3; ++i)
        tapFaces.add (page->ampTapCombo->getItemText (i));
    EXPECT_EQ (tapFaces.joinIntoString ("|"), juce::String (juce::CharPointer_UTF8 ("AMP 4 \xce\xa9|AMP 8 \xce\xa9|AMP 16 \xce\xa9")));
}

//==============================================================================
TEST_F (CabPageTest, MicGeometryOnTheArt)
{
    // Pos 1 on a guitar cab: 100 art units off the speaker centre, 60 page units in the single view.
    set ("cabType", 0.0f);
    set ("mic1Pos", 1.0f);
    set ("mic2Pos", 1.0f);
    // In the single view, art coordinates are scaled by 0.6 and moved by (168, 2). Mic 1's speaker
    // centre lands at x 318.6 and the mic 60 further left at 258.6; mic 2 mirrors this, from 490.2
    // to 550.2. Raising the position moves the two apart.
    EXPECT_NEAR (page->micPoint (0).x, 0.6f * 251.0f + 168.0f - 60.0f, 1e-3f);
    EXPECT_NEAR (page->micPoint (1).x, 0.6f * 537.0f + 168.0f + 60.0f, 1e-3f);
    EXPECT_NEAR (page->micPoint (1).y, 0.6f * 236.0f + 2.0f, 1e-3f);

    // At 12 in the body hangs (26, 96) from the head; at 0 in they meet.
    set ("mic2Dist", 12.0f);
    // One stamp is enough on a page that has not been stamped before: the body takes its place at
    // 12 in directly instead of gliding there.
    page->stateStamp();
    EXPECT_NEAR ((page->bodyPoint (1) - page->micPoint (1)).x, 26.0f, 1e-3f);
    EXPECT_NEAR ((page->bodyPoint (1) - page->micPoint (1)).y, 96.0f, 1e-3f);
    set ("mic2Dist", 0.0f);
    // The negative value discards the eased distance, so the body is placed from the parameter,
    // now 0 in. Without it the body would still hang where the last stamp left it.
    page->sideDist[1] = -1.0f;
    EXPECT_EQ (page->bodyPoint (1), page->micPoint (1));
    // 12 in are 30.48 cm, shown with one decimal as 30.5 cm. 40 in are 101.6 cm, which is past a
    // metre and shown as 1.02 m.
    EXPECT_EQ (CabPage::distText (12.0f), "30.5 cm");
    EXPECT_EQ (CabPage::distText (40.0f), "1.02 m");

    EXPECT_FLOAT_EQ (page->geoK(), 1.0f);
    set ("cabBOn", 1.0f);
    EXPECT_NEAR (page->geoK(), 0.78333f, 1e-5f);
    // The dual stage stands both bodies on y 388, centred on x 214 and 602.
    const auto t = page->xf (1);
    set ("cabBType", 2.0f);
    const auto t1x12 = page->xf (1);
    // In art units the 1x12's body is centred on x 206 + 203 = 409 and ends at y 150 + 428 = 578.
    // The transform must carry that point to (602, 388), so its offset changes with the cab type.
    EXPECT_NEAR (t1x12.k * (206.0f + 203.0f) + t1x12.dx, 602.0f, 1e-3f);
    EXPECT_NEAR (t1x12.k * (150.0f + 428.0f) + t1x12.dy, 388.0f, 1e-3f);
    EXPECT_NE (t.dx, t1x12.dx);
}

TEST_F (CabPageTest, MicHitsPreferTheMicDrawnOnTop)
{
    // The 1x12 puts both mics on one speaker: at Pos 0 they overlap and mic 2 takes the press.
    set ("cabType", 2.0f);
    set ("mic1Pos", 0.0f);
    set ("mic2Pos", 0.0f);
    const auto at = page->bodyPoint (1);
    page->mouseDown (mouseAt (*page, at, at));
    EXPECT_EQ (page->dragMic, 1);
    page->mouseUp (mouseAt (*page, at, at));
    EXPECT_EQ (page->dragMic, -1);

    // Cab B's mic 2 switched off is neither drawn nor hit.
    set ("cabBOn", 1.0f);
    set ("cabBType", 0.0f);
    page->editCab = 1;
    set ("cabBm2Pos", 1.0f);
    set ("cabBm2On", 0.0f);
    const auto mic2 = page->bodyPoint (1);
    page->mouseDown (mouseAt (*page, mic2, mic2));
    EXPECT_EQ (page->dragMic, -1);
    page->mouseUp (mouseAt (*page, mic2, mic2));
    // The same 24 by 24 patch around the mic is painted with the mic off and on. More than 20 of
    // its 576 pixels must differ, which ties the drawing to the switch, just as the presses before
    // and after tie the hit test to it.
    const auto area = juce::Rectangle<float> (mic2.x - 12.0f, mic2.y - 12.0f, 24.0f, 24.0f).toNearestInt();
    const auto off = testui::paintOf (*page).getClippedImage (area).createCopy();
    set ("cabBm2On", 1.0f);
    const auto on = testui::paintOf (*page).getClippedImage (area).createCopy();
    int differing = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            differing += off.getPixelAt (x, y) != on.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20);
    page->mouseDown (mouseAt (*page, mic2, mic2));
    EXPECT_EQ (page->dragMic, 1);
    page->mouseUp (mouseAt (*page, mic2, mic2));
}

//==============================================================================
TEST_F (CabPageTest, FactoryIrsStepPackByPackAndWrap)
{
    const auto irs = contentRoot.getChildFile ("irs");
    // The part of a name before " - " is its pack, so "b Pack" and "B Pack" are two packs.
    // Capitals sort before small letters, which puts B and "Cabs plain" ahead of a and b. The
    // files are written out of order so that the ring has to sort them.
    for (const char* name : { "a pack - x.wav", "b Pack - One.wav", "B Pack - Two.wav", "B Pack - Alpha.wav", "Cabs plain.wav" })
        writeIr (irs.getChildFile (name));
    juce::StringArray ring;
    for (const auto& f : CabPage::factoryRing())
        ring.add (f.getFileName());
    // Packs in case-sensitive order of their names, files in library order within each.
    EXPECT_EQ (ring, juce::StringArray ({ "B Pack - Alpha.wav", "B Pack - Two.wav", "Cabs plain.wav", "a pack - x.wav", "b Pack - One.wav" }));

    // From the built-in cabinet NEXT takes the first, PREV the last; both wrap.
    const struct { int dir; const char* expected; } steps[] {
        { 1, "B Pack - Alpha.wav" }, { 1, "B Pack - Two.wav" }, { -1, "B Pack - Alpha.wav" }, { -1, "b Pack - One.wav" }, { 1, "B Pack - Alpha.wav" },
    };
    for (const auto& s : steps)
    {
        page->stepIr (0, s.dir);
        EXPECT_EQ (page->irFile (0, 0).getFileName(), s.expected);
        EXPECT_EQ (lastToast(), "IR loaded on mic 1: " + juce::String (s.expected));
    }
    EXPECT_TRUE (logged ("USER pressed IR PREV arrow (mic 1): b Pack - One.wav"));

    // Mic 2 still has its start IR, so stepping back from it gives the last file of the ring.
    // Where mic 1 stands in the ring has no influence.
    page->stepIr (1, -1);
    EXPECT_EQ (page->irFile (0, 1).getFileName(), "b Pack - One.wav");

    // Cab B while it is edited.
    set ("cabBOn", 1.0f);
    page->editCab = 1;
    page->stepIr (0, 1);
    EXPECT_EQ (page->irFile (1, 0).getFileName(), "B Pack - Alpha.wav");
}

TEST_F (CabPageTest, NoFactoryIrsIsSaidSo)
{
    const auto before = page->irFile (0, 0);
    page->stepIr (0, 1);
    EXPECT_EQ (lastToast(), "No factory IRs installed");
    EXPECT_EQ (page->irFile (0, 0), before);
    // The press is logged although nothing was loaded, with no file name after the colon. Since
    // lines are compared by their ends, the space after the colon is part of what must match.
    EXPECT_TRUE (logged ("USER pressed IR NEXT arrow (mic 1): "));
}

TEST_F (CabPageTest, UserIrsStepThroughTheirFolderAndFallBackToTheFactoryList)
{
    const auto folder = files.getChildFile ("mine");
    const auto u1 = writeIr (folder.getChildFile ("u1.wav"));
    writeIr (folder.getChildFile ("u2.wav"));
    writeIr (folder.getChildFile ("sub/u3.wav"));
    // The player's IR folder: its whole tree, in natural order of the paths (sub/u3, u1, u2).
    vorn::RigStore::setUiSetting ("userIrFolder", folder.getFullPathName());
    // u1 is the middle of the three, so the steps go to u2, wrap round to sub/u3 and return to u1.
    p.loadIr (0, u1);
    const char* expected[] { "u2.wav", "u3.wav", "u1.wav" };
    for (const char* name : expected)
    {
        page->stepIr (0, 1);
        EXPECT_EQ (page->irFile (0, 0).getFileName(), juce::String (name)) << lastToast();
    }

    // UI settings are not reset by SetUp, so the folder is cleared here. The rest of this test
    // needs it gone, and later tests would otherwise step through it too.
    vorn::RigStore::setUiSetting ("userIrFolder", juce::var());

    // Outside that folder a file steps through its own folder; alone there, through the factory
    // list from the factory file of the same name.
    const auto irs = contentRoot.getChildFile ("irs");
    for (const char* name : { "P - 1.wav", "P - 2.wav", "P - 3.wav" })
        writeIr (irs.getChildFile (name));
    // This file is the only one in its folder, so there is nothing to step to. Its name matches
    // the factory's "P - 2.wav", and the next one there is "P - 3.wav".
    p.loadIr (0, writeIr (files.getChildFile ("alone/P - 2.wav")));
    page->stepIr (0, 1);
    EXPECT_EQ (page->irFile (0, 0), irs.getChildFile ("P - 3.wav"));
}

TEST_F (CabPageTest, DropsGoToTheMicUnderThem)
{
    const auto ir = writeIr (files.getChildFile ("Dropped.wav"));
    struct Case
    {
        const char* name;
        int x, y;
        bool dual, mic2Free;
        int cab, mic;
    };
    // In the column, y 344 still belongs to mic 1 and 345 to mic 2. On the art of a single cab the
    // half decides, but a free mic 2 takes the drop even on the left. In the dual view the cab
    // under the pointer is chosen first, and its free mic 2 is not preferred when mic 1 is free as
    // well.
    const Case cases[] {
        { "column, upper panel", 900, 344, false, false, 0, 0 },
        { "column, lower panel", 900, 345, false, false, 0, 1 },
        { "left half of the art", 300, 200, false, false, 0, 0 },
        { "left half, mic 2 free", 300, 200, false, true, 0, 1 },
        { "right half of the art", 500, 200, false, false, 0, 1 },
        { "dual: on cab B", 602, 300, true, false, 1, 0 },
        { "dual: on cab A", 214, 300, true, true, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        if (c.mic2Free)
            p.clearIr (1);
        set ("cabBOn", c.dual ? 1.0f : 0.0f);
        // In the dual cases the page starts out editing the other cab, so the check on editCab
        // below shows that the drop itself switched it.
        page->editCab = c.dual && c.cab == 0 ? 1 : 0;
        EXPECT_TRUE (page->handleFileDrop (ir, { c.x, c.y }));
        EXPECT_EQ (page->irFile (c.cab, c.mic), ir);
        EXPECT_EQ (lastToast(), "IR loaded on mic " + juce::String (c.mic + 1) + ": Dropped.wav");
        if (c.dual)
            EXPECT_EQ (page->editCab, c.cab);
    }
    EXPECT_TRUE (logged ("USER dropped IR on the CAB page (mic 2): Dropped.wav"));

    // Other extensions are refused; a file that is no audio keeps the IR and says why.
    SetUp();
    const auto text = files.getChildFile ("notes.txt");
    text.replaceWithText ("hello");
    EXPECT_FALSE (page->handleFileDrop (text, { 300, 200 }));
    EXPECT_TRUE (services.toasts.isEmpty());
    const auto broken = files.getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");
    const auto before = page->irFile (0, 0);
    // The result tells whether the file was accepted as an IR by its extension, not whether it
    // loaded. A broken WAV is thus taken, the failure is told in a toast and the old IR stays.
    EXPECT_TRUE (page->handleFileDrop (broken, { 300, 200 }));
    EXPECT_EQ (page->irFile (0, 0), before);
    EXPECT_TRUE (lastToast().isNotEmpty());
    EXPECT_FALSE (lastToast().startsWith ("IR loaded"));
}

TEST_F (CabPageTest, DefaultCabSwapsWithTheUsersIrs)
{
    // With nothing of the user's: the built-in cabinet, quietly.
    page->defaultCab();
    EXPECT_TRUE (services.toasts.isEmpty());

    const auto mine = writeIr (files.getChildFile ("My Cab.wav"));
    p.loadIr (0, mine);
    // The first press puts the user's IR aside and the second brings it back. The count of two
    // toasts at the end also confirms that the press made without a user IR added none.
    page->defaultCab();
    EXPECT_EQ (lastToast(), "Built-in cab loaded. Press DEFAULT CAB again to get your IR back");
    EXPECT_NE (page->irFile (0, 0), mine);
    page->defaultCab();
    EXPECT_EQ (lastToast(), "Your IR is back");
    EXPECT_EQ (page->irFile (0, 0), mine);
    EXPECT_EQ (services.toasts.size(), 2);
}

TEST_F (CabPageTest, VodoveButtonSaysWhenItsIrsDidNotLoad)
{
    // The factory folder is empty at this point, so the button has no IRs to load and must say
    // something other than its success text.
    page->cabTypeBtn[0][3]->onClick();
    EXPECT_FALSE (lastToast().startsWith ("VODOVE 810"));
    EXPECT_TRUE (lastToast().isNotEmpty());

    const auto irs = contentRoot.getChildFile ("irs");
    writeIr (irs.getChildFile ("VORN Bass 8x10 - Dynamic (VORN original, CC0).wav"));
    writeIr (irs.getChildFile ("VORN Bass 8x10 - Ribbon (VORN original, CC0).wav"), -1.0f);
    // Stereo is switched off beforehand so that the button can be seen to switch it on; the two
    // mics go to left and right.
    set ("cabStereo", 0.0f);
    page->cabTypeBtn[0][3]->onClick();
    EXPECT_EQ (lastToast(), "VODOVE 810 bass cab loaded (VORN 8x10: dynamic L / ribbon R)");
    EXPECT_EQ (p.apvts.getRawParameterValue ("cabStereo")->load(), 1.0f);
    EXPECT_TRUE (page->bassArt());
    page->refresh();
    EXPECT_TRUE (page->cabTypeBtn[0][3]->getToggleState());
    EXPECT_FALSE (page->cabTypeBtn[0][0]->getToggleState());
}

//==============================================================================
// The IR EQ handles, edited with the mouse.

/** Counts the change gestures begun and ended per parameter id. */
struct GestureCount : juce::AudioProcessorListener
{
    // The listener registers itself here and leaves in its destructor. As a local of a test it is
    // gone before the shared processor, which would otherwise call a dead object.
    explicit GestureCount (VornProcessor& processorToWatch) : proc (processorToWatch) { proc.addListener (this); }
    ~GestureCount() override { proc.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { ++begun[idOf (i)]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ++ended[idOf (i)]; }
    juce::String idOf (int i) const
    {
        auto* q = dynamic_cast<juce::AudioProcessorParameterWithID*> (proc.getParameters()[i]);
        return q != nullptr ? q->paramID : juce::String (i);
    }
    VornProcessor& proc;
    // Reading either map with [] adds an entry for an id it does not hold. A check on size(),
    // which counts the parameters touched, therefore counts looked-up ids as well.
    std::map<juce::String, int> begun, ended;
};

/** Holds the page while a test wheels over it and counts the wheel moves the page passes up. */
struct WheelCountingParent : juce::Component
{
    // The page belongs to the fixture and outlives this parent, which only borrows it as a child
    // and detaches it again on destruction. JUCE passes a wheel move that a component does not use
    // to its parent, and that is how moves arrive here.
    explicit WheelCountingParent (juce::Component& child) : page (child) { addAndMakeVisible (page); }
    ~WheelCountingParent() override { removeChildComponent (&page); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    juce::Component& page;
    int wheels = 0;
};

// Bands run from 0 to 4: low cut, low shelf, mid, high shelf and high cut. The point is worked out
// from the current parameters, so fetch it again after changing one that moves the handle.
juce::Point<float> handleAt (CabPage& page, int mic, int band)
{
    juce::Point<float> h;
    page.eqHandlePos (mic, band, h);
    return h;
}

TEST_F (CabPageTest, EqHitTestNeedsTheViewTheSwitchAndTheNearestHandle)
{
    page->setView (1);
    set ("mic1EqLc", 120.0f);   // the low cut's handle right on the low shelf's: a tie
    set ("mic1EqLowHz", 120.0f);
    const auto h0 = handleAt (*page, 0, 0), h1 = handleAt (*page, 0, 1), h2 = handleAt (*page, 0, 2);
    ASSERT_EQ (h0, h1);
    using Hit = std::pair<int, int>;
    EXPECT_EQ (page->eqHitTest (h1, false), Hit (0, 0));   // the lower band wins
    EXPECT_EQ (page->eqHitTest (h2 + juce::Point<float> (3.0f, 0.0f), false), Hit (0, 2));
    EXPECT_EQ (page->eqHitTest (handleAt (*page, 1, 2), false), Hit (1, 2));
    // 16 pixels is just out of reach for the mouse but within reach for a finger, which the last
    // argument stands for.
    EXPECT_EQ (page->eqHitTest (h2 + juce::Point<float> (0.0f, 16.0f), false), Hit (-1, -1));
    EXPECT_EQ (page->eqHitTest (h2 + juce::Point<float> (0.0f, 16.0f), true), Hit (0, 2));   // a finger reaches further
    EXPECT_EQ (page->eqHitTest ({ 400.0f, 561.0f }, true), Hit (-1, -1));
    set ("mic1EqOn", 0.0f);
    EXPECT_EQ (page->eqHitTest (h2, false), Hit (-1, -1));
    set ("mic1EqOn", 1.0f);
    page->setView (0);
    EXPECT_EQ (page->eqHitTest (h2, false), Hit (-1, -1));
}

TEST_F (CabPageTest, EqHandleDragsMoveFrequencyAndGainWithOneGesturePerParameter)
{
    page->setView (1);
    GestureCount gestures (p);
    const auto h = handleAt (*page, 0, 1);   // LOW shelf at 120 Hz, 0 dB
    // All the drags below are given relative to this press point, and so are their results: the
    // second is 60 pixels up from the press, not from the first drag.
    page->mouseDown (mouseAt (*page, h, h));
    const auto to = h + juce::Point<float> (34.2f, -30.0f);   // a tenth of the plot right, 10 dB up
    page->mouseDrag (mouseAt (*page, to, h));
    // The plot is 342 pixels wide and covers a factor of 1000 in frequency. 34.2 pixels therefore
    // multiply 120 Hz by 1000 to the power 0.1, giving about 239 Hz. Vertically 3 pixels are 1 dB.
    EXPECT_NEAR (page->getParam ("mic1EqLowHz"), 120.0f * std::pow (1000.0f, 0.1f), 0.5f);
    EXPECT_NEAR (page->getParam ("mic1EqLow"), 10.0f, 0.01f);
    page->mouseDrag (mouseAt (*page, h + juce::Point<float> (0.0f, -60.0f), h));
    EXPECT_NEAR (page->getParam ("mic1EqLow"), 12.0f, 0.01f);    // held at +12
    page->mouseDrag (mouseAt (*page, h + juce::Point<float> (0.0f, -0.6f), h));
    EXPECT_EQ (page->getParam ("mic1EqLow"), 0.0f);              // within 0.25 dB snaps to 0
    page->mouseDrag (mouseAt (*page, h + juce::Point<float> (0.0f, -0.6f), h, juce::ModifierKeys::altModifier));
    EXPECT_NEAR (page->getParam ("mic1EqLow"), 0.2f, 0.01f);     // unless Alt is held
    page->mouseUp (mouseAt (*page, h, h));
    EXPECT_EQ (page->eqDrag.mic, -1);
    for (const char* id : { "mic1EqLowHz", "mic1EqLow" })
    {
        EXPECT_EQ (gestures.begun[id], 1) << id;
        EXPECT_EQ (gestures.ended[id], 1) << id;
    }
    // Four drags have gone by, yet each of the two parameters shows one gesture, open from the
    // press to the release. A size of 2 shows that no third parameter was touched.
    EXPECT_EQ (gestures.begun.size(), 2u);
}

TEST_F (CabPageTest, EqDragEndsCutsAndCommandDragShapesTheMidQ)
{
    page->setView (1);
    const auto drag = [this] (int band, juce::Point<float> by, juce::ModifierKeys mods) {
        const auto h = handleAt (*page, 0, band);
        page->mouseDown (mouseAt (*page, h, h, mods));
        page->mouseDrag (mouseAt (*page, h + by, h, mods));
        page->mouseUp (mouseAt (*page, h + by, h, mods));
    };
    const float q0 = page->getParam ("mic1EqQ");
    // Dragging up by 50 pixels multiplies Q by e, about 2.72, so a Q of 0.9 would become 2.45. The
    // result is capped at 6.
    drag (2, { 0.0f, -50.0f }, juce::ModifierKeys::commandModifier);
    EXPECT_NEAR (page->getParam ("mic1EqQ"), juce::jmin (6.0f, q0 * std::exp (1.0f)), 0.01f);
    EXPECT_NEAR (page->getParam ("mic1EqFreq"), 1200.0f, 0.5f);   // Q mode leaves frequency alone

    // Near the ends of the range a cut jumps to the end itself. This drag goes about 43 pixels
    // right, a hair past 19000 Hz, and must give exactly 20000; the low cut below goes about 50
    // pixels left, just under 22 Hz, and must give 20.
    set ("mic1EqHc", 8000.0f);
    // 19000 Hz lies this far right of 8000 Hz on the plot.
    drag (4, { 342.0f * std::log (19000.0f / 8000.0f) / std::log (1000.0f) + 0.01f, 0.0f }, {});
    EXPECT_EQ (page->getParam ("mic1EqHc"), 20000.0f);
    set ("mic1EqLc", 60.0f);
    drag (0, { 342.0f * std::log (22.0f / 60.0f) / std::log (1000.0f) - 0.01f, 0.0f }, {});
    EXPECT_EQ (page->getParam ("mic1EqLc"), 20.0f);
}

TEST_F (CabPageTest, EqDoubleClickResetsExactlyTheBand)
{
    page->setView (1);
    // The first three values belong to the band that gets the double click. The low shelf's gain
    // is the control: it must keep its 4 dB there and after a double click on an empty spot.
    set ("mic2EqFreq", 3000.0f), set ("mic2EqMid", 5.0f), set ("mic2EqQ", 2.0f), set ("mic2EqLow", 4.0f);
    const auto h = handleAt (*page, 1, 2);
    page->mouseDoubleClick (mouseAt (*page, h, h));
    EXPECT_NEAR (page->getParam ("mic2EqFreq"), 1200.0f, 0.5f);
    EXPECT_EQ (page->getParam ("mic2EqMid"), 0.0f);
    EXPECT_NEAR (page->getParam ("mic2EqQ"), 0.9f, 1.0e-4f);
    EXPECT_EQ (page->getParam ("mic2EqLow"), 4.0f);
    page->mouseDoubleClick (mouseAt (*page, { 400.0f, 300.0f }, { 400.0f, 300.0f }));
    EXPECT_EQ (page->getParam ("mic2EqLow"), 4.0f);
}

TEST (CabPageGeometry, EqCurveFollowsThePhysicalPixelScale)
{
    // The plot is 342 units wide and gets one segment per physical pixel, rounded: at 1.25 that is
    // 427.5, so 428. Scales below 1 do not go under 342.
    const std::pair<float, int> cases[] { { 0.5f, 342 }, { 1.0f, 342 }, { 1.25f, 428 }, { 1.5f, 513 }, { 2.0f, 684 } };
    for (auto [scale, segments] : cases)
        EXPECT_EQ (CabPage::eqCurveSegments (scale), segments) << scale;
}

TEST (CabPageGeometry, InfoBoxOpensLeftNearTheRightEdgeAndStaysBelowThePanelTop)
{
    struct Case
    {
        float panelX;
        juce::Point<float> handle, box;
    };
    // On the right the box starts 14 beyond the handle, as 60 gives 74; on the left it starts 132
    // before it, as 380 gives 248. Its top is 44 above the handle but not above 490: a handle at
    // 520 would give 476 and is held.
    const Case cases[] {
        { 34.0f, { 60.0f, 561.0f }, { 74.0f, 517.0f } },     // room on the right: opens right
        { 34.0f, { 260.0f, 561.0f }, { 274.0f, 517.0f } },   // last handle that still fits on the right
        { 34.0f, { 380.0f, 561.0f }, { 248.0f, 517.0f } },   // near the right edge: opens left
        { 410.0f, { 750.0f, 520.0f }, { 618.0f, 490.0f } }, // mic 2's panel, high handle: held at 490
        { 34.0f, { 100.0f, 514.0f }, { 114.0f, 490.0f } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CabPage::eqInfoBoxAt (c.handle, c.panelX), c.box) << c.handle.toString();
}

TEST (CabPageGeometry, SideViewSpansTheAxisAndKeepsTheBubbleInside)
{
    // The axis runs from 140 to 502, so half way is 140 + 181 = 321, and values outside 0 to 1
    // stay at its ends. The bubble starts 6 left of the mic until its left edge reaches 408, which
    // happens with the mic at 414.
    const std::pair<float, float> xs[] { { -0.2f, 140.0f }, { 0.0f, 140.0f }, { 0.5f, 321.0f }, { 1.0f, 502.0f }, { 1.3f, 502.0f } };
    for (auto [u, x] : xs)
        EXPECT_EQ (CabPage::sideX (u), x) << u;
    const std::pair<float, float> bubbles[] { { 140.0f, 134.0f }, { 300.0f, 294.0f }, { 414.0f, 408.0f }, { 502.0f, 408.0f } };
    for (auto [micX, left] : bubbles)
        EXPECT_EQ (CabPage::sideBubbleLeft (micX), left) << micX;
}

TEST_F (CabPageTest, SideViewPlacesZeroAndTwelveInchesAtTheAxisEnds)
{
    for (auto [inches, x] : { std::pair<float, float> { 0.0f, 140.0f }, { 12.0f, 502.0f } })
    {
        // No stamp is taken between the setting and the check, so this place follows the parameter
        // at once and not the eased drawing.
        set ("mic1Dist", inches);
        EXPECT_NEAR (CabPage::sideX (page->distNormC (0, 0)), x, 1.0e-3f) << inches;
    }
}

TEST_F (CabPageTest, WheelDuringABandDragShapesOnlyTheDraggedMid)
{
    WheelCountingParent parent (*page);
    juce::MouseWheelDetails up {};
    up.deltaY = 0.25f;
    page->setView (1);
    GestureCount gestures (p);
    const float q0 = page->getParam ("mic1EqQ");

    // The mid band's drag already holds the Q gesture: the wheel writes into it.
    const auto mid = handleAt (*page, 0, 2);
    page->mouseDown (mouseAt (*page, mid, mid));
    // A wheel step of 0.25 multiplies Q by exp(0.3), about 1.35. It writes into the gesture the
    // press has opened; a second begin inside it would make the count below 2.
    page->mouseWheelMove (mouseAt (*page, mid, mid), up);
    EXPECT_NEAR (page->getParam ("mic1EqQ"), q0 * std::exp (0.3f), 0.01f);
    page->mouseUp (mouseAt (*page, mid, mid));
    EXPECT_EQ (gestures.begun["mic1EqQ"], 1);
    EXPECT_EQ (gestures.ended["mic1EqQ"], 1);

    // Another band's drag: the wheel is not the page's, even over the mid handle.
    const float q1 = page->getParam ("mic1EqQ");
    const auto low = handleAt (*page, 0, 1);
    page->mouseDown (mouseAt (*page, low, low));
    // The pointer is over the mid handle, but the press was on the low shelf. What is being
    // dragged decides, so Q stays and the wheel goes up to the parent, whose count of 1 also shows
    // that the first wheel was not passed on.
    page->mouseWheelMove (mouseAt (*page, mid, low), up);
    page->mouseUp (mouseAt (*page, low, low));
    EXPECT_EQ (page->getParam ("mic1EqQ"), q1);
    EXPECT_EQ (parent.wheels, 1);
}

TEST_F (CabPageTest, WheelShapesMidQStepsMicDistanceOrReachesTheParent)
{
    WheelCountingParent parent (*page);
    juce::MouseWheelDetails up {};
    up.deltaY = 0.25f;
    auto down = up;
    down.deltaY = -0.25f;

    page->setView (1);
    GestureCount gestures (p);
    const auto h = handleAt (*page, 0, 2);
    const float q0 = page->getParam ("mic1EqQ");
    // With no drag in progress the wheel has to open and close a gesture of its own, so that the
    // host sees one complete edit.
    page->mouseWheelMove (mouseAt (*page, h, h), up);
    EXPECT_NEAR (page->getParam ("mic1EqQ"), q0 * std::exp (0.3f), 0.01f);
    EXPECT_EQ (gestures.begun["mic1EqQ"], 1);
    EXPECT_EQ (gestures.ended["mic1EqQ"], 1);
    EXPECT_EQ (page->eqHover.mic, 0);
    EXPECT_EQ (page->eqHover.handle, 2);

    // Over a microphone on the photograph: Alt steps a tenth, else to the next usual placement.
    page->setView (0);
    struct Case
    {
        float from;
        const juce::MouseWheelDetails* wheel;
        bool alt;
        float to;
    };
    // Wheel up moves the mic closer and wheel down moves it away. Without Alt, 5 in goes on to 6
    // and 4 in back to 2; with Alt the step is 0.1. At 0 and 12 in the value stays put.
    const Case cases[] { { 1.0f, &up, true, 0.9f }, { 1.0f, &down, true, 1.1f }, { 0.0f, &up, true, 0.0f },
                         { 12.0f, &down, true, 12.0f }, { 1.0f, &down, false, 2.0f }, { 4.0f, &up, false, 2.0f },
                         { 5.0f, &down, false, 6.0f }, { 0.0f, &up, false, 0.0f } };
    for (const auto& c : cases)
    {
        set ("mic1Dist", c.from);
        const auto at = page->micPoint (0);
        page->mouseWheelMove (mouseAt (*page, at, at, c.alt ? juce::ModifierKeys::altModifier : juce::ModifierKeys()), *c.wheel);
        EXPECT_NEAR (page->getParam ("mic1Dist"), c.to, 1.0e-4f) << c.from << (c.alt ? " alt" : "");
    }
    // The moves that changed nothing at 0 and 12 in count as used too. Otherwise a parent that
    // scrolls would start to move once the mic reached its end.
    EXPECT_EQ (parent.wheels, 0);
    page->mouseWheelMove (mouseAt (*page, { 700.0f, 40.0f }, { 700.0f, 40.0f }), up);
    EXPECT_EQ (parent.wheels, 1);
}

TEST_F (CabPageTest, EqEditsCabBWhenCabBIsShownAndHoverSetsTheCursor)
{
    set ("cabBOn", 1.0f);
    page->editCab = 1;
    page->setView (1);
    const auto h = handleAt (*page, 0, 3);
    const float before = page->getParam ("mic1EqHigh");
    page->mouseDown (mouseAt (*page, h, h));
    // 15 pixels down are 5 dB less at 3 pixels per dB. The edit must reach cab B's parameter and
    // leave cab A's of the same band as it was.
    page->mouseDrag (mouseAt (*page, h + juce::Point<float> (0.0f, 15.0f), h));
    page->mouseUp (mouseAt (*page, h, h));
    EXPECT_NEAR (page->getParam ("cabBm1EqHigh"), -5.0f, 0.01f);
    EXPECT_EQ (page->getParam ("mic1EqHigh"), before);

    // This is the handle's place from before the drag. The handle now sits 15 pixels lower, still
    // within the mouse's reach, which ends short of 16.
    page->mouseMove (mouseAt (*page, h, h));
    EXPECT_EQ (page->eqHover.handle, 3);
    EXPECT_EQ (page->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    page->mouseExit (mouseAt (*page, h, h));
    EXPECT_EQ (page->eqHover.mic, -1);
    EXPECT_EQ (page->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (CabPageTest, TwoFingersPinchTheMidQAndTheFirstGoesOnWithoutAJump)
{
    // JUCE makes no touch sources on Linux: the fingers go straight to the IR EQ branches.
    page->setView (1);
    set ("mic1EqQ", 1.0f);
    const auto mid = handleAt (*page, 0, 2), high = handleAt (*page, 0, 3);
    const auto finger = [] (int index, juce::Point<float> at) { return CabPage::EqPointer { at, index, true, {} }; };

    ASSERT_TRUE (page->eqMouseDown (finger (0, mid)));
    page->eqMouseDrag (finger (0, mid + juce::Point<float> (10.0f, -6.0f)));
    const auto first = mid + juce::Point<float> (10.0f, -6.0f);
    // The fingers start 40 pixels apart with Q at 1, and Q follows 40 divided by their distance:
    // 80 apart gives 0.5 and 20 apart gives 2. Both are measured from the start of the pinch, not
    // from the previous move.
    ASSERT_TRUE (page->eqMouseDown (finger (1, first + juce::Point<float> (0.0f, 40.0f))));
    page->eqMouseDrag (finger (1, first + juce::Point<float> (0.0f, 80.0f)));   // twice as far apart: half the Q
    EXPECT_NEAR (page->getParam ("mic1EqQ"), 0.5f, 0.01f);
    page->eqMouseDrag (finger (1, first + juce::Point<float> (0.0f, 20.0f)));   // half as far: twice the Q
    EXPECT_NEAR (page->getParam ("mic1EqQ"), 2.0f, 0.01f);
    page->eqMouseUp (finger (1, first + juce::Point<float> (0.0f, 20.0f)));
    EXPECT_EQ (page->eqDrag.pinchSource, -1);
    const float hz = page->getParam ("mic1EqFreq"), gain = page->getParam ("mic1EqMid");
    // The first finger reports the same point as before the pinch. Frequency and gain must stay as
    // they are, so the band's drag goes on from where the pinch left it.
    page->eqMouseDrag (finger (0, first));                                      // the first finger, still where it was
    EXPECT_NEAR (page->getParam ("mic1EqFreq"), hz, 0.5f);
    EXPECT_NEAR (page->getParam ("mic1EqMid"), gain, 0.01f);
    page->eqMouseUp (finger (0, first));
    EXPECT_EQ (page->eqDrag.mic, -1);

    // A second finger while another band is dragged does nothing.
    ASSERT_TRUE (page->eqMouseDown (finger (0, high)));
    // The press is reported as handled although it starts no pinch, since the first finger holds
    // the high shelf and not the mid. Its moves leave Q at the 2 from the first half of the test.
    EXPECT_TRUE (page->eqMouseDown (finger (1, mid)));
    page->eqMouseDrag (finger (1, mid + juce::Point<float> (0.0f, 50.0f)));
    EXPECT_EQ (page->eqDrag.pinchSource, -1);
    EXPECT_EQ (page->eqDrag.handle, 3);
    EXPECT_NEAR (page->getParam ("mic1EqQ"), 2.0f, 0.01f);
    // Lifting the idle second finger must not end the first finger's drag, so the band stays held
    // until the first finger goes up too.
    page->eqMouseUp (finger (1, mid));
    EXPECT_EQ (page->eqDrag.mic, 0);
    page->eqMouseUp (finger (0, high));
    EXPECT_EQ (page->eqDrag.mic, -1);
}

} // namespace cab_page_test
