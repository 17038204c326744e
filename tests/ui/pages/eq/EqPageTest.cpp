// The EQ page without a window: the graphic presets and the view switch, the TEN view's pointer
// editing driven by mouse events on the page (and by points with a source index where the
// window system sends no pinch or second finger), the click-to-type field, the TEN presets with
// their ring, list and edited mark, and the frequency texts.

#include "VornArt.h"
#include "dsp/eq/TenEqFactory.h"
#include "engine/Params.h"
#include "store/RigStore.h"
#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "support/UserDirScope.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/eq/TenPresetBar.h"
#include "ui/pages/eq/TenPresetMenu.h"
#include "ui/pages/eq/TenUi.h"
#include "ui/rigbar/ModulePresets.h"

#include "support/SharedProcessorSuite.h"

#include <gtest/gtest.h>

#include <map>

namespace eq_page_test
{
using vorn::VornProcessor;
using vorn::ui::EqPage;
using vorn::ui::ModulePresets;
using vorn::ui::TenPresetBar;
using vorn::ui::TenPresetMenu;

/** Services that keep the name dialog's and the confirmation's callbacks for the test to answer. */
struct Services : testui::StubServices
{
    // Nothing runs until the test calls it, which stands for the user pressing OK. The callback
    // stays here afterwards, so a test can answer the same dialog twice.
    std::function<void (const juce::String&)> named;
    juce::String nameTitle, nameInitial;
    std::function<void()> confirmed;
    juce::String confirmTitle;
    // Counts name dialogs only, so a test can prove that an action opened none.
    int asked = 0;

    void askName (const juce::String& title, const juce::String&, const juce::String& initial, const juce::String&,
                  std::function<void (const juce::String&)> onOk) override
    {
        ++asked;
        nameTitle = title;
        nameInitial = initial;
        named = std::move (onOk);
    }
    void confirm (const juce::String& title, const juce::String&, const juce::String&, std::function<void()> onOk) override
    {
        confirmTitle = title;
        confirmed = std::move (onOk);
    }
    // The newest toast, or an empty string before the first one.
    juce::String last() const { return toasts.isEmpty() ? juce::String() : toasts[toasts.size() - 1]; }
};

/** Counts the host gestures each parameter opens and closes. */
struct Gestures : juce::AudioProcessorListener
{
    // Keyed by parameter index; a parameter that was never touched reads as 0.
    std::map<int, int> begun, ended;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }
};

/** One processor for the suite; every test starts from the TEN and graphic EQ defaults with a
    fresh page (TEN view, so the TEN handlers run) of design size. */
struct EqPageTest : SharedProcessorSuite
{
    // The processor is shared by the suite, so parameter values outlive a test and SetUp has to
    // put them back.
    VornProcessor& p = *shared;
    Services services;
    std::unique_ptr<EqPage> page;

    // Some tests call this again for each row of a table, so it must work on a used fixture as
    // well: it restores the values, empties the preset folder and replaces the page. The toasts
    // and counters in the services are not cleared.
    void SetUp() override
    {
        // Only parameters whose ID starts with "teq" or "eq" are restored. A test that changes any
        // other parameter must put it back itself.
        for (auto* q : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (q))
                if (ranged->paramID.startsWith ("teq") || ranged->paramID.startsWith ("eq"))
                    ranged->setValueNotifyingHost (ranged->getDefaultValue());
        // User presets are files. Leftovers from an earlier test would lengthen the preset ring
        // and the list, whose sizes are checked below.
        vorn::RigStore::presetsDir ("VornTen").deleteRecursively();
        page = std::make_unique<EqPage> (p, services);
        page->setSize (1280, 720);
        page->setTenView (true);
    }
    void TearDown() override { page.reset(); }

    // Takes the value in the parameter's own units (dB, Hz, 0 or 1) and goes through the
    // normalised range, notifying the host as a control would.
    void set (const juce::String& id, float plain)
    {
        auto* q = p.apvts.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
    // Reads back in plain units, the counterpart of set().
    float get (const juce::String& id) const { return p.apvts.getRawParameterValue (id)->load(); }
    int indexOf (const juce::String& id) const { return p.apvts.getParameter (id)->getParameterIndex(); }

    // Both points are in page units; `down` is where the press began and must be the same for
    // every event of one drag. The was-dragged flag is always false, so a handler can tell a drag
    // from a click only by the positions.
    juce::MouseEvent event (juce::Point<float> at, juce::Point<float> down, juce::ModifierKeys mods = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, page.get(), page.get(), now, down, now, 1, false);
    }
    /** Press at `from`, drag through `to` (in `steps` moves), release there. */
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int steps = 4)
    {
        // The last move lands exactly on `to`. With `steps` at 0 the loop is skipped, and with it
        // the division.
        page->mouseDown (event (from, from, mods));
        for (int i = 1; i <= steps; ++i)
            page->mouseDrag (event (from + (to - from) * (float) i / (float) steps, from, mods));
        page->mouseUp (event (to, from, mods));
    }
    // A press and a release on one spot with no move event between them.
    void click (juce::Point<float> at, juce::ModifierKeys mods = {}) { drag (at, at, mods, 0); }

    // The menu belongs to the current page, so a reference taken here must not be kept across
    // another SetUp.
    TenPresetMenu& menu() { return *dynamic_cast<TenPresetMenu*> (page->presetMenu); }
};

// Page x of band b's cell is 150.4 + 108.8 b, for example 476.8 for band 3.
constexpr float kCellCentre0 = 150.4f;
constexpr float kCellStep = 108.8f;

//==============================================================================
TEST_F (EqPageTest, GraphicPresetsWriteGainsAndFiltersButNotTheSwitchAndApplyAgainWhenChosenAgain)
{
    // `item` is the combo's item ID, which counts from 1; the text check below subtracts 1 to get
    // the index.
    struct Case
    {
        int item;
        float eq1, eq9, hpf, lpf;
    };
    // FLAT comes last so that its zeros have to overwrite the values of DARK JAZZ; as the first
    // row it would only meet the defaults.
    const Case cases[] = {
        { 2, -3.0f, -1.0f, 62.37f, 13213.87f },   // TIGHT METAL
        { 6, 1.5f, -8.0f, 20.0f, 7096.27f },      // DARK JAZZ
        { 1, 0.0f, 0.0f, 20.0f, 20000.0f },       // FLAT
    };
    // The switch is off before any preset is chosen, so a preset that wrote it would show up in
    // the eqOn check of each row.
    set ("eqOn", 0.0f);
    page->setTenView (false);
    for (const auto& c : cases)
    {
        page->presetCombo->chosen (c.item);
        EXPECT_FLOAT_EQ (get ("eq1"), c.eq1) << c.item;
        EXPECT_FLOAT_EQ (get ("eq9"), c.eq9) << c.item;
        EXPECT_NEAR (get ("eqHpf"), c.hpf, 0.01f) << c.item;
        EXPECT_NEAR (get ("eqLpf"), c.lpf, 0.01f) << c.item;
        EXPECT_EQ (get ("eqOn"), 0.0f) << c.item;
        EXPECT_EQ (page->presetCombo->getText(), page->presetCombo->getItemText (c.item - 1));
    }

    // The combo still shows DARK JAZZ after a fader moved: choosing it again puts it back.
    page->presetCombo->chosen (6);
    set ("eq9", 3.0f);
    page->presetCombo->chosen (6);
    EXPECT_FLOAT_EQ (get ("eq9"), -8.0f);
    page->presetCombo->chosen (0);   // dismissed
    EXPECT_FLOAT_EQ (get ("eq9"), -8.0f);
}

TEST_F (EqPageTest, FaderCapsAndDragsUseSevenPointSevenFiveUnitsPerDecibel)
{
    // 0 dB sits at y 334.6, and 12 dB x 7.75 = 93 units to either side gives 241.6 and 427.6.
    EXPECT_NEAR (EqPage::faderCapY (12.0f), 241.6f, 1.0e-4f);
    EXPECT_NEAR (EqPage::faderCapY (-12.0f), 427.6f, 1.0e-4f);

    page->setTenView (false);
    // 93 units upwards from the 0 dB line is the whole way to +12 dB.
    drag ({ 366.5f, 334.6f }, { 366.5f, 334.6f - 93.0f });
    EXPECT_FLOAT_EQ (get ("eq1"), 12.0f);
    // 150 units would be about 19.4 dB.
    drag ({ 431.0f, 334.6f }, { 431.0f, 334.6f - 150.0f });
    EXPECT_FLOAT_EQ (get ("eq2"), 12.0f) << "stops at +12 dB";
    // 15.5 units down is 2 dB, and a quarter of that is 0.5 dB.
    drag ({ 495.5f, 334.6f }, { 495.5f, 334.6f + 15.5f }, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (get ("eq3"), -0.5f, 1.0e-5f) << "Shift: a quarter of the travel";
    // x 300 is well to the left of the first fader at 366.5, so the press takes hold of none.
    drag ({ 300.0f, 334.6f }, { 300.0f, 200.0f });
    EXPECT_EQ (page->faderDrag, -1);
}

TEST_F (EqPageTest, TurningTheTenEqOnBringsItsViewOnceUntilItGoesOffAndOnAgain)
{
    page->setTenView (false);
    // stateStamp also notices the TEN EQ being switched on. This first call lets the page see it
    // off, so that the next call meets a change.
    page->stateStamp();
    set ("teqOn", 1.0f);
    page->stateStamp();
    EXPECT_TRUE (page->tenView);
    EXPECT_TRUE (page->presetBar->isVisible());
    EXPECT_FALSE (page->presetCombo->isVisible());
    EXPECT_TRUE (page->tenBtn->getToggleState());

    // Going back by hand must last: the next stamp sees the TEN EQ on as before, which is no new
    // switch-on.
    page->setTenView (false);
    page->stateStamp();
    EXPECT_FALSE (page->tenView) << "stays in the graphic view while the TEN EQ stays on";
    set ("teqOn", 0.0f);
    // The page has to see the off state. Without this stamp, off and on would pass between two
    // calls and look like no change.
    page->stateStamp();
    set ("teqOn", 1.0f);
    page->stateStamp();
    EXPECT_TRUE (page->tenView);
}

TEST_F (EqPageTest, EachViewsStampFollowsOnlyWhatThatViewDraws)
{
    // `changes` says whether a new value of `id` must alter the stamp while the given view is
    // shown.
    struct Case
    {
        const char* id;
        float value;
        bool tenView;
        bool changes;
    };
    const Case cases[] = {
        { "teqDyn4", 1.0f, true, true }, { "teqThr10", -30.0f, true, true }, { "eq5", 4.0f, true, false },
        { "eq5", 4.0f, false, true },    { "eqLpf", 9000.0f, false, true },  { "teqG3", 4.0f, false, false },
    };
    // The first row takes its stamp in the TEN view, which uses up this switch-on. The graphic
    // rows further down are then not pulled back to the TEN view.
    set ("teqOn", 1.0f);
    for (const auto& c : cases)
    {
        page->setTenView (c.tenView);
        const auto before = page->stateStamp();
        // The old value is restored at the end of the row, so each row changes one parameter
        // against the same background.
        const float old = get (c.id);
        set (c.id, c.value);
        EXPECT_EQ (page->stateStamp() != before, c.changes) << c.id << (c.tenView ? " in the TEN view" : " in the graphic view");
        set (c.id, old);
    }
}

//==============================================================================
TEST_F (EqPageTest, DotsSitOnTheDisplaysAxesAndHitWithinTwentySixUnitsLowerBandFirst)
{
    // Mode 1 is the parametric mode, in which the dots are tested. 120 Hz lies at x = 96 + 1088 x
    // ln 6 / ln 1000 = 378.2, and +6 dB at y = 347 - 6 x 113 / 18 = 309.3.
    set ("teqMode", 1.0f);
    set ("teqG2", 6.0f);
    set ("teqF2", 120.0f);
    // Brings the page's dots in line with the parameters just set; the hit tests below come after
    // such a call each time.
    page->syncUiEq();
    EXPECT_EQ (page->tenDotAt ({ 378.2f, 309.3f }), 1);
    // 25.9 units away still hits and 26.2 no longer does, on either side of the 26-unit radius.
    EXPECT_EQ (page->tenDotAt ({ 378.2f, 309.3f + 25.9f }), 1);
    EXPECT_EQ (page->tenDotAt ({ 378.2f + 26.2f, 309.3f }), -1);

    // Two dots on one spot: the lower band.
    set ("teqF4", 120.0f);
    // Bands 1 and 3 (IDs count from 1, indices from 0) now share one spot, and the lower index
    // wins.
    set ("teqG4", 6.0f);
    page->syncUiEq();
    EXPECT_EQ (page->tenDotAt ({ 380.0f, 312.0f }), 1);

    // The tooltip follows the frequency: band 1 moved to 95 Hz reads as the bass region.
    set ("teqF1", 95.0f);
    set ("teqG1", -10.0f);
    page->syncUiEq();
    const auto tip = page->tooltipAt ({ 96.0f + 1088.0f * std::log (95.0f / 20.0f) / std::log (1000.0f), 347.0f + 10.0f * 113.0f / 18.0f });
    EXPECT_TRUE (tip.startsWith ("THUMP 95 Hz: bass (boom)")) << tip;
    EXPECT_TRUE (tip.endsWith ("Scroll or pinch = width (Q).")) << tip;
}

TEST_F (EqPageTest, PressesGrabByCellRowAndGeometry)
{
    set ("teqMode", 1.0f);
    // What a press at `at` must leave in tenEditBand and tenEditPart. For a cell, the parts are 4
    // for gain, 6 for Q and 7 for frequency; the round keys use bands from 100 and parts from 10.
    // Band -1 with part 0 means nothing was grabbed.
    struct Case
    {
        juce::Point<float> at;
        int band, part;
    };
    const Case cases[] = {
        { { 100.0f, 500.0f }, 0, 7 },                          // band 0's frequency row
        { { 203.0f, 500.0f }, -1, 0 },                         // between two cells
        { { kCellCentre0 + 3 * kCellStep, 515.0f }, 3, 4 },    // gain row
        { { kCellCentre0 + 3 * kCellStep, 485.0f }, 3, 4 },    // the title counts as gain
        { { kCellCentre0 + 4 * kCellStep, 528.0f }, 4, 6 },    // Q row
        { { 899.0f, 196.0f }, 100, 10 },                       // HPF key
        { { 1103.0f, 196.0f }, 102, 12 },                      // OUT key
    };
    for (const auto& c : cases)
    {
        page->mouseDown (event (c.at, c.at));
        EXPECT_EQ (page->tenEditBand, c.band) << c.at.toString();
        EXPECT_EQ (page->tenEditPart, c.part) << c.at.toString();
        // The grab is cleared by hand, not by a release. A release on the same spot would count as
        // a click and open the type-in field or switch a key.
        page->tenEditBand = -1;
        page->tenEditPart = 0;
    }
}

TEST_F (EqPageTest, DragsMoveTheirValueByTheirOwnScale)
{
    const float cell3 = kCellCentre0 + 3 * kCellStep;
    // `parametric` chooses teqMode for the row; `expected` is in the units of the parameter `id`.
    struct Case
    {
        const char* name;
        bool parametric;
        juce::Point<float> from, to;
        juce::ModifierKeys mods;
        const char* id;
        float expected;
    };
    // Upwards raises a value. On the TEN faders 34 / 3.4 = 10 dB, and 100 units would be 29 dB, so
    // the second row stops at +15. The Q row goes down by 90 x ln(1 / 0.3) / ln 40, about 29.4
    // units, which takes Q from 1 to 0.3. On the frequency row a third of 140 units is one decade,
    // so the value becomes ten times its start.
    const Case cases[] = {
        { "TEN fader, 3.4 units per dB", false, { 150.4f, 400.0f }, { 150.4f, 366.0f }, {}, "teqG1", 10.0f },
        { "TEN fader beyond +15", false, { 150.4f + kCellStep, 400.0f }, { 150.4f + kCellStep, 300.0f }, {}, "teqG2", 15.0f },
        { "cell, 6 units per dB", true, { cell3, 515.0f }, { cell3, 503.0f }, {}, "teqG4", 2.0f },
        { "cell with Shift, 24 units per dB", true, { cell3, 515.0f }, { cell3, 491.0f }, juce::ModifierKeys::shiftModifier, "teqG4", 1.0f },
        { "Q row, 90 units over 0.3..12", true, { cell3, 528.0f }, { cell3, 528.0f + 90.0f * std::log (1.0f / 0.3f) / std::log (40.0f) }, {}, "teqQ4", 0.3f },
        { "frequency row, 140 units over three decades", true, { cell3, 500.0f }, { cell3, 500.0f - 140.0f / 3.0f }, {}, "teqF4", 4000.0f },
    };
    for (const auto& c : cases)
    {
        // Two rows drag teqG4, and a drag adds to the value it finds, so each row needs the
        // defaults and a fresh page.
        SetUp();
        set ("teqMode", c.parametric ? 1.0f : 0.0f);
        drag (c.from, c.to, c.mods);
        // One percent suits the frequency row; the fixed 0.05 keeps the small dB and Q values from
        // needing an exact match.
        EXPECT_NEAR (get (c.id), c.expected, c.expected * 0.01f + 0.05f) << c.name;
        EXPECT_TRUE (page->typeIn->isVisible() == false) << c.name << ": a drag opens no field";
    }
}

TEST_F (EqPageTest, KeysTurnOverOneHundredEightyUnitsAndAClickInTheDeadZoneSwitches)
{
    const juce::Point<float> hpf (899.0f, 196.0f);
    // Starts the key at the bottom of its range, so that 180 units upwards must reach the very
    // top.
    set ("teqHpf", 20.0f);
    drag (hpf, hpf.translated (0.0f, -180.0f));
    // Checked as the normalised value because a key's travel covers the parameter's 0..1 range
    // evenly, not its hertz.
    EXPECT_NEAR (p.apvts.getParameter ("teqHpf")->getValue(), 1.0f, 1.0e-5f);
    EXPECT_EQ (get ("teqHpfOn"), 0.0f) << "a drag is no click";

    // Back within 3 units of the press height: the last value stays.
    page->mouseDown (event (hpf, hpf));
    page->mouseDrag (event (hpf.translated (0.0f, 60.0f), hpf));
    page->mouseDrag (event (hpf.translated (0.0f, 2.0f), hpf));
    page->mouseUp (event (hpf.translated (0.0f, 2.0f), hpf));
    EXPECT_NEAR (p.apvts.getParameter ("teqHpf")->getValue(), 1.0f - 60.0f / 180.0f, 1.0e-4f);
    EXPECT_EQ (get ("teqHpfOn"), 0.0f);

    // This press never leaves the 3-unit zone, so it counts as a click and turns the filter on.
    drag (hpf, hpf.translated (0.0f, 2.0f));
    EXPECT_EQ (get ("teqHpfOn"), 1.0f);
    click ({ 1103.0f, 196.0f });   // OUT: no switch
    EXPECT_EQ (get ("teqOut"), 0.0f);
}

TEST_F (EqPageTest, OnePressHoldsOneGesturePerParameterAndANewPressEndsWhatWasLeftOpen)
{
    Gestures gestures;
    // The processor outlives this test, so the listener must be removed before it goes out of
    // scope. Use only EXPECT checks up to removeListener: a failing ASSERT would return early and
    // leave the shared processor with a dead pointer.
    p.addListener (&gestures);
    set ("teqMode", 1.0f);
    const juce::Point<float> dot (96.0f + 1088.0f * std::log (4.0f) / std::log (1000.0f), 347.0f);   // band 0 at 80 Hz
    // Twelve moves change both gain and frequency, yet each of the two parameters may open and
    // close only one gesture.
    drag (dot, dot + juce::Point<float> (40.0f, -30.0f), {}, 12);
    const int g1 = indexOf ("teqG1"), f1 = indexOf ("teqF1");
    EXPECT_EQ (gestures.begun[g1], 1);
    EXPECT_EQ (gestures.begun[f1], 1);
    EXPECT_EQ (gestures.ended[g1], 1);
    EXPECT_EQ (gestures.ended[f1], 1);
    EXPECT_GT (get ("teqG1"), 2.0f);
    EXPECT_GT (get ("teqF1"), 80.0f);

    // A press whose release never came: the next press closes its gestures.
    page->syncUiEq();
    // The drag moved the dot, so the press has to aim at its new place, worked out from the
    // current values with the display's axis formulas.
    const juce::Point<float> moved (96.0f + 1088.0f * std::log (get ("teqF1") / 20.0f) / std::log (1000.0f),
                                    347.0f - get ("teqG1") * 113.0f / 18.0f);
    page->mouseDown (event (moved, moved));
    EXPECT_EQ (gestures.begun[g1], 2);
    // Nothing can be grabbed at this point, so the gestures that end here are those of the press
    // before it.
    page->mouseDown (event ({ 640.0f, 700.0f }, { 640.0f, 700.0f }));
    EXPECT_EQ (gestures.ended[g1], 2);
    EXPECT_EQ (gestures.ended[f1], 2);
    EXPECT_TRUE (page->gestureIds.isEmpty());
    p.removeListener (&gestures);
}

TEST_F (EqPageTest, PinchWheelAndSecondFingerSetQWithinItsRange)
{
    set ("teqMode", 1.0f);
    const juce::Point<float> dot (96.0f + 1088.0f * std::log (4.0f) / std::log (1000.0f), 347.0f);
    // Pinching together raises Q: the new Q is the old one divided by the factor. 0.1 is held at
    // 0.2, so 1 becomes 5.
    page->tenMagnify (dot, 0.1f);
    EXPECT_NEAR (get ("teqQ1"), 5.0f, 0.01f) << "the factor is limited to 1 / 0.2";
    // Band 0 is still the selected one. 5 / 0.2 would be 25, which the range holds at 12.
    page->tenMagnify ({ 640.0f, 700.0f }, 0.01f);   // no dot: the selected band
    EXPECT_NEAR (get ("teqQ1"), 12.0f, 0.01f);
    // A large factor lowers Q, here down to the bottom of the range.
    page->tenMagnify (dot, 100.0f);
    page->tenMagnify (dot, 100.0f);
    EXPECT_NEAR (get ("teqQ1"), 0.3f, 0.01f);

    // The wheel over a gain row: half a dB a notch, a quarter of it with Shift.
    const juce::Point<float> gainRow (kCellCentre0 + 3 * kCellStep, 515.0f);
    // The size of the wheel movement does not count: 0.1 and 2.0 are one notch each. The sum is
    // 0.5 + 0.125 = 0.625 dB.
    page->tenWheel (gainRow, 0.1f, {});
    page->tenWheel (gainRow, 2.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (get ("teqG4"), 0.625f, 0.051f);

    // A second finger while the first holds band 0: spreading them lowers Q.
    set ("teqQ1", 2.0f);
    // The second argument is the index of the finger. Finger 0 must hold a band before finger 1
    // can act as the pinch.
    page->tenDown (dot, 0, {});
    page->tenDown (dot.translated (40.0f, 0.0f), 1, {});
    EXPECT_EQ (page->pinchSource, 1);
    // The first move keeps the distance of 40 units and so leaves Q alone. The second doubles it
    // to 80, which halves Q from 2 to 1.
    page->tenDragTo (dot.translated (40.0f, 0.0f), 1, {});
    page->tenDragTo (dot.translated (80.0f, 0.0f), 1, {});
    EXPECT_NEAR (get ("teqQ1"), 1.0f, 0.01f);
    // The second finger lifts first: that ends the pinch but not the grab, which finger 0 releases
    // afterwards.
    page->tenUp (dot.translated (80.0f, 0.0f), 1);
    EXPECT_EQ (page->pinchSource, -1);
    EXPECT_EQ (page->tenEditBand, 0) << "the first finger still holds the band";
    page->tenUp (dot, 0);
}

TEST_F (EqPageTest, ClickToTypeReadsUnitsClampsAndRefusesWhatIsNoNumber)
{
    set ("teqMode", 1.0f);
    set ("teqG3", 2.5f);
    const float cell = kCellCentre0 + 2 * kCellStep;
    // A click on a value row opens the field with the current value as text, sign and unit
    // included.
    click ({ cell, 515.0f });
    ASSERT_TRUE (page->typeIn->isVisible());
    EXPECT_EQ (page->typeIn->getText(), "+2.5 dB");
    // The field is centred on the cell: 150.4 + 2 x 108.8 = 368, less half of the 108-unit width
    // gives 314. Vertically it surrounds the gain row at 515.
    EXPECT_EQ (page->typeIn->getBounds(), juce::Rectangle<int> (314, 507, 108, 16));

    // `y` selects the row: 500 is frequency, 515 gain and 528 Q.
    struct Case
    {
        float y;   // the row clicked
        const char* typed;
        const char* id;
        float expected;
    };
    // The order of the rows matters, since a refused text leaves what an earlier row wrote: "nan"
    // keeps the Q of 0.7, and the empty text and the overflowing number keep the gain of -3.
    // Numbers outside the range are held at its ends (50000 Hz gives 20000, +20 dB gives 15).
    // "abc" ends at the lowest frequency. In "1k2" the k stands for the decimal point, so it reads
    // 1200.
    const Case cases[] = {
        { 500.0f, "2.5k", "teqF3", 2500.0f },  { 500.0f, "1k2", "teqF3", 1200.0f },
        { 500.0f, "2500hz", "teqF3", 2500.0f }, { 500.0f, "2.5 KHz", "teqF3", 2500.0f },
        { 500.0f, "50000", "teqF3", 20000.0f }, { 500.0f, "abc", "teqF3", 20.0f },
        { 515.0f, "+20 db", "teqG3", 15.0f },  { 515.0f, "-3dB", "teqG3", -3.0f },
        { 528.0f, "q 3", "teqQ3", 3.0f },      { 528.0f, "0.7", "teqQ3", 0.7f },
        { 528.0f, "nan", "teqQ3", 0.7f },      { 500.0f, "NaN hz", "teqF3", 20.0f },
        { 515.0f, "", "teqG3", -3.0f },        { 515.0f, "1e999999999999 db", "teqG3", -3.0f },
    };
    for (const auto& c : cases)
    {
        click ({ cell, c.y });
        ASSERT_TRUE (page->typeIn->isVisible()) << c.typed;
        // The text is set silently and the commit is called directly, so exactly one commit runs
        // for each row.
        page->typeIn->setText (c.typed, juce::dontSendNotification);
        page->tenApplyTypeIn();
        EXPECT_NEAR (get (c.id), c.expected, c.expected * 0.001f + 0.01f) << c.typed;
        EXPECT_FALSE (page->typeIn->isVisible()) << c.typed;
        EXPECT_EQ (page->typeInBand, -1);
    }

    // Escape writes nothing; a second commit after the field closed writes nothing either.
    click ({ cell, 515.0f });
    page->typeIn->setText ("9", juce::dontSendNotification);
    // Escape closes the field, so the commit that follows finds nothing open and the typed 9 is
    // dropped.
    page->typeIn->onEscapeKey();
    page->tenApplyTypeIn();
    EXPECT_NEAR (get ("teqG3"), -3.0f, 0.01f);
    EXPECT_EQ (page->typeInPart, 0);
}

TEST_F (EqPageTest, FrequencyTextsRoundAsTheyShould)
{
    // Halves go to the even neighbour (80.5 gives 80, 81.5 gives 82, 12.5k gives 12k). The "k"
    // form starts at an unrounded 1000, so 999.6 still reads "1000", and a decimal of zero is left
    // out, as in "1k" for 1040.
    const std::pair<float, const char*> cases[] = { { 80.5f, "80" },  { 81.5f, "82" },    { 999.4f, "999" }, { 999.6f, "1000" },
                                                    { 1040.0f, "1k" }, { 1060.0f, "1.1k" }, { 1600.0f, "1.6k" }, { 12500.0f, "12k" },
                                                    { 20000.0f, "20k" } };
    for (const auto& [hz, expected] : cases)
        EXPECT_EQ (vorn::ui::tenui::hzText (hz), juce::String (expected)) << hz;
}

//==============================================================================
TEST_F (EqPageTest, AFactoryPresetSetsEveryValueAndReadsEditedOnlyWhileAValueDiffers)
{
    // These three differ from what the preset holds, so the checks below fail if it skips any of
    // them.
    set ("teqMode", 1.0f);
    set ("teqQ5", 3.0f);
    set ("teqShelfHi", 0.0f);
    // The argument is the index into kTenEqFactory, counted from 0; FLAT is 0.
    page->applyTenFactory (4);   // PALM MUTE TIGHT
    EXPECT_EQ (services.last(), "TEN: PALM MUTE TIGHT");
    EXPECT_EQ (get ("teqOn"), 1.0f);
    EXPECT_EQ (get ("teqMode"), 0.0f);
    // Only bands 1 and 2 are dynamic in this preset. Thresholds, Q and frequencies must be back at
    // their plain values even though the preset is mainly about gains.
    for (int b = 0; b < 10; ++b)
    {
        EXPECT_EQ (get (vorn::pid::teq ("Dyn", b)), b == 1 || b == 2 ? 1.0f : 0.0f) << b;
        EXPECT_FLOAT_EQ (get (vorn::pid::teq ("Thr", b)), -20.0f) << b;
        EXPECT_FLOAT_EQ (get (vorn::pid::teq ("Q", b)), 1.0f) << b;
        EXPECT_NEAR (get (vorn::pid::teq ("F", b)), vorn::dsp::TenEq::kGraphicHz[b], 0.01f) << b;
        EXPECT_FLOAT_EQ (get (vorn::pid::teq ("G", b)), vorn::dsp::kTenEqFactory[4].gainDb[b]) << b;
    }
    // Both shelf switches are 0 or 1, so a sum of 2 means that both are on.
    EXPECT_EQ (get ("teqShelfLo") + get ("teqShelfHi"), 2.0f);
    EXPECT_EQ (get ("teqHpfOn"), 1.0f);
    EXPECT_NEAR (get ("teqHpf"), 110.0f, 0.01f);
    EXPECT_EQ (get ("teqLpfOn"), 0.0f);
    // The low-pass frequency is written although its switch is off; otherwise an old value would
    // stay hidden behind the switch.
    EXPECT_NEAR (get ("teqLpf"), 9000.0f, 0.1f);
    EXPECT_FALSE (page->tenEdited());
    EXPECT_EQ (page->tenPresetName(), "PALM MUTE TIGHT");

    // "Edited" is a comparison of values, not a record of changes: putting the gain back to 0.0
    // clears the mark.
    set ("teqG5", 0.5f);
    EXPECT_TRUE (page->tenEdited());
    set ("teqG5", 0.0f);
    EXPECT_FALSE (page->tenEdited());
    // The comparison is made at four decimals: 110.00001 becomes 110.0000 and counts as equal,
    // while 110.001 does not.
    set ("teqHpf", 110.00001f);
    EXPECT_FALSE (page->tenEdited()) << "equal to four decimals";
    set ("teqHpf", 110.001f);
    EXPECT_TRUE (page->tenEdited());
    set ("teqHpf", 110.0f);
    // The fingerprint is a text of "id:value;" entries in a fixed order, from the EQ's switch to
    // the last band's threshold.
    EXPECT_TRUE (page->tenFingerprint().startsWith ("teqOn:1.0000;teqMode:0.0000;teqShelfLo:1.0000;"));
    EXPECT_TRUE (page->tenFingerprint().endsWith ("teqDyn10:0.0000;teqThr10:-20.0000;"));
    // The table's indices run from 0 to 11, so 12 is the first one outside it; the current preset
    // stays.
    page->applyTenFactory (12);
    EXPECT_EQ (page->tenFactoryIndex, 4) << "an index outside the table does nothing";
}

TEST_F (EqPageTest, StepsRunOneRingOfFactoryAndUserPresets)
{
    // `kind` is 0 for no preset, 1 for a factory preset and 2 for a user preset. `users` are the
    // names saved before the step.
    struct Case
    {
        const char* name;
        juce::StringArray users;
        int kind;              // the identity before the step
        juce::String current;  // factory name or user name
        int direction;
        juce::String expected;
    };
    // The ring is the twelve factory presets, FLAT at 0 to WARM JAZZ at 11, followed by the users
    // from 12. No preset steps as if from FLAT. A user name that is no longer listed counts as
    // position 12: with A and B the next is B at 13, with A alone it wraps to FLAT, and with none
    // 13 wraps round the twelve to 1, METAL TIGHTEN.
    const Case cases[] = {
        { "none, next", {}, 0, {}, 1, "METAL TIGHTEN" },
        { "none, previous", {}, 0, {}, -1, "WARM JAZZ" },
        { "none, previous, with users", { "A", "B" }, 0, {}, -1, "B" },
        { "last user, next", { "A", "B" }, 2, "B", 1, "FLAT" },
        { "FLAT, previous", { "A", "B" }, 1, "FLAT", -1, "B" },
        { "the only user, next", { "A" }, 2, "A", 1, "FLAT" },
        { "a vanished user counts as the first", { "A", "B" }, 2, "Gone", 1, "B" },
        { "a vanished user, one listed", { "A" }, 2, "Gone", 1, "FLAT" },
        { "a vanished user, none listed", {}, 2, "Gone", 1, "METAL TIGHTEN" },
    };
    for (const auto& c : cases)
    {
        // Removes the previous row's user presets, which would otherwise stay in the ring.
        SetUp();
        // save() reports success with an empty string. ASSERT is used because the step has no
        // meaning without the files.
        for (const auto& name : c.users)
            ASSERT_EQ (ModulePresets::save (p, "VornTen", name, true), juce::String()) << c.name;
        // The identity is written directly and not by loading, which is what allows a row to name
        // a user preset that has no file.
        page->tenPresetKind = c.kind;
        // FLAT is the only factory preset the table uses as a start, so index 0 is enough; another
        // one would need a lookup by name.
        if (c.kind == 1)
            page->tenFactoryIndex = 0;
        if (c.kind == 2)
            page->tenUserName = c.current;
        page->tenStep (c.direction);
        EXPECT_EQ (page->tenPresetName(), c.expected) << c.name;
        EXPECT_TRUE (services.last().endsWith (c.expected)) << c.name;
    }
}

TEST_F (EqPageTest, SaveRenameAndDeleteKeepTheIdentityAndTheList)
{
    page->applyTenFactory (7);   // SCOOPED 80s
    // False is SAVE and true is SAVE AS. SAVE can only overwrite a user preset, so from a factory
    // preset it has to ask for a name.
    page->tenSave (false);
    EXPECT_EQ (services.nameInitial, "SCOOPED 80s") << "SAVE of a factory preset asks for a name";
    // Blanks around the typed name are trimmed before it is used for the file, the toast and the
    // identity.
    services.named ("  Mine ");
    EXPECT_EQ (services.last(), "Saved TEN preset \"Mine\"");
    EXPECT_EQ (page->tenPresetKind, 2);
    EXPECT_EQ (page->tenUserName, "Mine");

    // Changes a value so that the preset reads as edited; the save that follows must clear the
    // mark without opening a dialog.
    set ("teqG1", 3.0f);
    const int asked = services.asked;
    page->tenSave (false);
    EXPECT_EQ (services.asked, asked) << "SAVE of the current user preset saves at once";
    EXPECT_FALSE (page->tenEdited());

    // SAVE AS always asks. Since "Mine" exists, the answer leads to a second question, and the
    // test has to call `confirmed` for the save to go ahead.
    page->tenSave (true);
    services.named ("Mine");
    EXPECT_EQ (services.confirmTitle, "REPLACE PRESET?");
    services.confirmed();
    EXPECT_EQ (services.last(), "Saved TEN preset \"Mine\"");
    // This answers the last name dialog a second time; blanks alone are trimmed to nothing.
    services.named ("   ");   // an empty name does nothing
    EXPECT_EQ (services.last(), "Saved TEN preset \"Mine\"");

    // The menu stays open through the rename and the delete, so the check on its last row further
    // down shows that the open list is refilled.
    page->tenShowMenu (true);
    EXPECT_EQ (menu().rows.getLast().kind, 5);
    page->tenRename();
    services.named ("Yours");
    EXPECT_EQ (services.last(), "Renamed to \"Yours\"");
    // A single entry proves that the old name is gone and was not just copied.
    EXPECT_EQ (ModulePresets::list ("VornTen"), juce::StringArray ("Yours"));

    page->tenDelete();
    EXPECT_EQ (services.confirmTitle, "DELETE PRESET?");
    // The preset is deleted only once the confirmation is answered; the page then falls back to
    // having no current preset.
    services.confirmed();
    EXPECT_EQ (services.last(), "Deleted \"Yours\"");
    EXPECT_EQ (page->tenPresetKind, 0);
    EXPECT_EQ (page->tenPresetName(), "TEN PRESETS");
    EXPECT_EQ (menu().rows.getLast().text, "None yet: save one");

    // Loading a preset that has no file only reports it and does not take the name as the current
    // one.
    page->applyTenUser ("Yours");
    EXPECT_EQ (services.last(), "Couldn't load \"Yours\"");
    EXPECT_EQ (page->tenPresetKind, 0);
}

TEST_F (EqPageTest, TheListFoldsFitsThePageAndActsOnRows)
{
    page->tenShowMenu (true);
    auto& m = menu();
    // Fifteen rows: two headings, twelve factory presets and the placeholder for an empty user
    // group. The height is 42 units above the rows, 22 for each row and 10 below.
    EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (730, 48, 260, 42 + 15 * 22 + 10));
    // Releases the mouse in the middle of a row. No press is sent, so the menu has to act on the
    // release alone.
    const auto up = [&] (int row) {
        const juce::Point<float> at (100.0f, 42.0f + 22.0f * (float) row + 11.0f);
        const auto now = juce::Time::getCurrentTime();
        m.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &m,
                                     &m, now, at, now, 1, false));
    };
    up (14);   // the placeholder
    EXPECT_TRUE (m.isVisible());
    up (0);
    // With the factory rows hidden the USER heading moves up to row 1. Folding it too leaves just
    // the two headings: 42 + 2 x 22 + 10 = 96.
    up (1);    // USER, now that FACTORY is folded
    EXPECT_EQ (m.rows.size(), 2);
    EXPECT_EQ (m.getHeight(), 96);
    // Opens the factory group again. Row 0 is its heading, so row 4 is factory preset 3.
    up (0);
    up (4);    // SMOOTH LEAD
    EXPECT_FALSE (m.isVisible());
    EXPECT_EQ (page->tenPresetName(), "SMOOTH LEAD");

    // Eleven user presets make 25 rows: the list is held to 560, which still fits below the bar
    // on a 720-unit page; on a shorter page it is lifted to end 8 units above the bottom.
    for (int i = 0; i < 11; ++i)
        ModulePresets::save (p, "VornTen", "Preset " + juce::String (i + 1), true);
    // The USER heading was folded above, and a folded group would hide the eleven new rows.
    m.userOpen = true;
    // Showing the menu again rebuilds its rows and its bounds. 25 rows would need 42 + 550 + 10 =
    // 602 units, more than the limit.
    page->tenShowMenu (true);
    EXPECT_EQ (m.rows.size(), 25);
    EXPECT_EQ (m.getHeight(), 560);
    EXPECT_EQ (m.getY(), 48);
    page->setSize (1280, 600);
    // The bounds depend on the page's height, so the menu is shown again after the resize; its top
    // moves from 48 to 32.
    page->tenShowMenu (true);
    EXPECT_EQ (m.getY(), 600 - 560 - 8);
    page->setSize (1280, 720);

    // The bar's name well opens and closes it; a press released in another zone does nothing.
    auto& bar = *page->presetBar;
    // Three zones of the bar are used: x 100 is the name well, 400 is SAVE and 500 is SAVE AS.
    const auto barEvent = [&] (float x) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 14.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &bar, &bar, now, { x, 14.0f }, now, 1, false);
    };
    bar.mouseDown (barEvent (100.0f));
    bar.mouseUp (barEvent (100.0f));
    EXPECT_FALSE (m.isVisible());
    const int asked = services.asked;
    // A factory preset is current, so SAVE and SAVE AS would both open the name dialog. The
    // unchanged count therefore shows that neither of them ran.
    bar.mouseDown (barEvent (400.0f));   // SAVE
    bar.mouseUp (barEvent (500.0f));     // released over SAVE AS
    EXPECT_EQ (services.asked, asked);
    bar.mouseDown (barEvent (500.0f));
    bar.mouseUp (barEvent (500.0f));
    EXPECT_EQ (services.asked, asked + 1);
}

namespace
{
    /** The caps' centre lines of the graphic view and the TEN faders' (page units). */
    constexpr float kCapX[9] = { 366.5f, 431.0f, 495.5f, 559.5f, 623.5f, 687.0f, 751.5f, 815.0f, 879.5f };
    // The same spacing as the parametric cells: band 0 at 150.4 and band 9 at 1129.6.
    float tenFaderX (int b) { return 150.4f + 108.8f * (float) b; }

    // An unknown name gives an empty image, which the size check at the start of each art test
    // turns into a failure.
    juce::Image embedded (const char* name)
    {
        int size = 0;
        const auto* data = VornArt::getNamedResource (name, size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }

    // Perceived brightness from 0 to 255, so that the thresholds below do not depend on a pixel's
    // hue.
    float luma (juce::Colour c) { return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue(); }

    /** The darkness-weighted centre (page units: pixel i spans [i, i + 1)) of one row from x0 to
        x1, against the lighter of the row's two ends. */
    float darkCentre (const juce::Image& art, int y, int x0, int x1)
    {
        // The brighter end stands for the bare face, in case the other end falls on a shadow or a
        // tick.
        const float ground = juce::jmax (luma (art.getPixelAt (x0, y)), luma (art.getPixelAt (x1, y)));
        double sum = 0.0, moment = 0.0;
        for (int x = x0; x <= x1; ++x)
        {
            // A pixel must be more than 6 levels darker than the ground to count, which keeps
            // grain and JPEG noise from pulling the centre.
            const double w = juce::jmax (0.0f, ground - 6.0f - luma (art.getPixelAt (x, y)));
            sum += w;
            moment += w * (x + 0.5);
        }
        // -1 means nothing dark was found; it lies far from every slot, so the comparison then
        // fails.
        return sum > 0.0 ? (float) (moment / sum) : -1.0f;
    }

    /** The centre of the printed (light) pixels in a box; -1 when there are none. */
    float inkCentre (const juce::Image& art, juce::Rectangle<int> box)
    {
        double sum = 0.0, moment = 0.0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (luma (art.getPixelAt (x, y)) > 140.0f)
                {
                    // Every light pixel counts the same, so the result is the middle of the ink's
                    // area and not of its outline. This explains the wider tolerances for labels
                    // than for slots.
                    sum += 1.0;
                    moment += x + 0.5;
                }
        return sum > 0.0 ? (float) (moment / sum) : -1.0f;
    }
} // namespace

TEST (EqFaceArt, EachCapRunsInItsOwnSlotWithItsBandPrintedUnderIt)
{
    const auto art = embedded ("eqf_art_jpg");
    // The picture has the size of the page, so its pixels and the page's units can be compared
    // directly.
    ASSERT_EQ (art.getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));
    for (int k = 0; k < 9; ++k)
    {
        // Rows between the dB ticks, over the whole travel of the cap (+12 .. -12 dB).
        for (int y : { 250, 265, 310, 360, 405, 420 })
        {
            // 14 pixels to each side stay well clear of the neighbouring slots, which are at least
            // 63.5 units away.
            const int x = (int) std::floor (kCapX[k]);
            EXPECT_NEAR (darkCentre (art, y, x - 14, x + 14), kCapX[k], 0.5f) << "band " << k << " at y " << y;
        }
        // The box is 56 wide, less than the distance between two slots, so a neighbour's label
        // does not reach its middle.
        EXPECT_NEAR (inkCentre (art, { (int) kCapX[k] - 28, 470, 56, 26 }), kCapX[k], 2.5f) << "label of band " << k;
    }
    // Between two slots the face is bare at mid travel: no third track in the way.
    for (int k = 0; k < 8; ++k)
    {
        // The point halfway between two caps, 399 for the first pair, must be clearly brighter
        // than the slot beside it.
        const int mid = (int) std::round ((kCapX[k] + kCapX[k + 1]) / 2.0f);
        EXPECT_GT (luma (art.getPixelAt (mid, 360)), luma (art.getPixelAt ((int) kCapX[k], 360)) + 20.0f) << k;
    }
}

TEST (EqFaceArt, TheSketchPutsEachBandsCentreOverItsFader)
{
    // Compared as a ratio so that one tolerance fits the low and the high bands alike.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR (EqPage::sketchHzAt (kCapX[k]) / vorn::kEqFreqs[k], 1.0f, 1.0e-4f) << k;
    // Frequency must rise strictly over the whole width, also beyond the outer caps at 366.5 and
    // 879.5 where no band centre pins it down. A flat or falling stretch would give two places the
    // same frequency.
    float last = 0.0f;
    for (float x = 350.0f; x <= 910.0f; x += 4.0f)
    {
        const float hz = EqPage::sketchHzAt (x);
        EXPECT_GT (hz, last) << x;
        last = hz;
    }
    // The ends of the sketch reach past the first and last band, so these two values check how the
    // curve continues there.
    EXPECT_NEAR (EqPage::sketchHzAt (350.0f), 54.0f, 2.0f);
    EXPECT_NEAR (EqPage::sketchHzAt (910.0f), 22200.0f, 400.0f);
}

TEST (EqFaceArt, TenPlatePrintsEachFadersFrequencyUnderIt)
{
    const auto art = embedded ("ten_plate_jpg");
    ASSERT_EQ (art.getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));
    // The box is 90 wide against a spacing of 108.8, so it holds one fader's print only.
    for (int b = 0; b < 10; ++b)
        EXPECT_NEAR (inkCentre (art, { (int) tenFaderX (b) - 45, 604, 90, 32 }), tenFaderX (b), 3.0f) << b;
}

} // namespace eq_page_test
