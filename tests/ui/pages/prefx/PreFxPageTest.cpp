// The pedal board page without a window: where its units and controls stand (board, row 1,
// scroll, swaps), the DUREVUDAVEV and sprite knob geometry, the lights, printing, captions,
// menus, the state stamp and refresh.

#include "engine/rig/PostCabOrder.h"
#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "support/UserDirScope.h"
#include "ui/UiClock.h"
#include "ui/VornLookAndFeel.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/pages/prefx/PedalPrinting.h"
#include "ui/pages/prefx/PedalTips.h"
#include "ui/pages/prefx/PreFxPageGrip.h"
#include "ui/pages/prefx/PreFxPageLiftTimer.h"
#include "ui/pages/prefx/SingKnob.h"

#include <gtest/gtest.h>

namespace pre_fx_page_test
{
using vorn::VornProcessor;
using vorn::ui::PreFxPage;

// Resolves a name against the committed capture folder. VORN_TESTDATA_DIR comes from the build,
// and nothing here checks that the file exists, so a misspelt name first shows up as a load error
// in the caller.
juce::File modelFile (const char* name)
{
    return juce::File (VORN_TESTDATA_DIR).getChildFile ("nam/models").getChildFile (name);
}

// Looks through the direct children for the first whose "pid" property equals `id`. A child
// without that property reads as an empty string and is passed over. The result is nullptr when
// nothing matches, so callers that dereference it at once rely on the control being there.
juce::Component* byPid (juce::Component& page, const juce::String& id)
{
    for (auto* c : page.getChildren())
        if (c->getProperties()["pid"].toString() == id)
            return c;
    return nullptr;
}

/** A mouse event on `c` at page point `pagePoint` (converted to c's coordinates). */
juce::MouseEvent eventAt (juce::Component& c, juce::Component& page, juce::Point<float> pagePoint, int clicks = 1,
                          juce::ModifierKeys mods = {})
{
    // Tests give positions in page units because a grip moves while it is dragged. Converting at
    // the moment the event is built keeps the pointer where the test put it, and when `c` is the
    // page itself the point stays as it is.
    const auto local = c.getLocalPoint (&page, pagePoint);
    const auto now = juce::Time::getCurrentTime();
    // The press position passed here is the event's own position, so getDistanceFromDragStart() is
    // zero even for a drag. Travel therefore has to be measured against the point of the earlier
    // mouseDown() call, which is why the tests send the press first.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, local, now, clicks, false);
}

// Component bounds are whole pixels, while the knob's true centre is fractional and is stored as
// an offset from the top left corner. Adding the two gives a centre that can be compared within a
// thousandth. The double cast picks the var conversion before narrowing to float.
juce::Point<float> knobCentre (juce::Component& knob)
{
    return { (float) knob.getX() + (float) (double) knob.getProperties()["cOffX"],
             (float) knob.getY() + (float) (double) knob.getProperties()["cOffY"] };
}

/** One processor and one page for the whole suite; every test starts from the factory orders,
    the listed switches at their defaults, no capture pedal loaded and row 1 unscrolled. */
struct PreFxPageTest : ::testing::Test
{
    // Static, because one processor and one page serve the whole suite. The order here is the
    // order of construction in SetUpTestSuite(), and TearDownTestSuite() releases in reverse.
    static inline std::unique_ptr<RuntimeDirScope> runtime;
    static inline std::unique_ptr<UserDirScope> userDir;
    static inline std::unique_ptr<VornProcessor> shared;
    static inline std::unique_ptr<testui::StubServices> services;
    static inline std::unique_ptr<PreFxPage> sharedPage;

    static void SetUpTestSuite()
    {
        // Both directory scopes are in place before the processor is made, and the processor and
        // services before the page, which is constructed from references to them.
        runtime = std::make_unique<RuntimeDirScope>();
        userDir = std::make_unique<UserDirScope>();
        shared = std::make_unique<VornProcessor> (false);
        services = std::make_unique<testui::StubServices>();
        sharedPage = std::make_unique<PreFxPage> (*shared, *services);
        // The expected coordinates in the tests belong to a page of 1280 by 720 at the origin.
        // Another size would invalidate them.
        sharedPage->setBounds (0, 0, 1280, 720);
    }
    static void TearDownTestSuite()
    {
        // The page goes first because it was built on the processor and the services. Resetting
        // the pointers by hand also fixes the moment of destruction, which would otherwise wait
        // for static teardown.
        sharedPage.reset();
        services.reset();
        shared.reset();
        userDir.reset();
        runtime.reset();
    }

    // GoogleTest makes a new fixture object for each test, after SetUpTestSuite() has run, so
    // dereferencing the shared pointers here finds live objects. State written through these
    // references survives into the next test unless SetUp() resets it.
    VornProcessor& p = *shared;
    PreFxPage& page = *sharedPage;

    // Some tests also call this by hand between loop passes, perhaps with a pedal still settling,
    // so it has to work from a gesture left half finished and not just from a fresh page.
    void SetUp() override
    {
        // Thirteen units in signal order. 0 to 6 are the board pedals HORIZON, NEUTRON, PULSAR,
        // VODOVE, CRESCENT, ORBIT and CEPHEID, 7 to 10 are captures 1 to 4, 11 is ZAZOZUVE and 12
        // is DUREVUDAVEV.
        p.setPedalOrder ({ 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
        p.apvts.state.setProperty ("postOrder", "mg,mi,sg,sd", nullptr);
        for (int k = 0; k < 4; ++k)
            p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)].clear();
        // Parameters outside this list keep what an earlier test left in them. A test that depends
        // on another one sets it first, and one that changes another should put it back.
        for (const char* id : { "fxLoop", "bassOn", "keysOn", "ampOn", "auOn", "auPre", "auVoice", "miMode", "miSync", "miDiv",
                                "wmInterval", "wmMode", "ncOn", "cpOn", "cpIntensity" })
            setPlain (id, defaultOf (id));
        page.row1Scroll = 0.0f;
        // No pedal left lifted or settling by an earlier test.
        if (page.liftTimer != nullptr)
            page.liftTimer->stopTimer();
        // The gesture fields are written directly instead of ending the gesture through the page,
        // since a normal release could commit a drop and change the order just restored above.
        page.liftState = PreFxPage::idle;
        page.liftedUnit = page.dragUnit = page.dropIndex = -1;
        page.liftImage = {};
        page.lift = 0.0f;
        page.slideOffset.fill (0.0f);
        page.slideTarget.fill (0.0f);
        page.pressedBody = page.pressedRow = page.pressedPost = -1;
        page.bodyDragStarted = page.rowDragStarted = page.postDragStarted = false;
        // Cleared after the order and parameter writes, so that whatever those do to the flag is
        // not mistaken for an edit made by the test.
        p.apvts.state.setProperty ("rigEdited", false, nullptr);
        // Comes last so that the page reads the restored state. Writing the slide offsets moves no
        // component by itself, so layoutBoard() then stands the controls in their resting places.
        page.refresh();
        page.layoutBoard();
    }

    // getDefaultValue() is normalised to 0..1, and the conversion turns it into the plain unit
    // that setPlain() takes. The id must exist, as the pointer is not checked.
    float defaultOf (const char* id)
    {
        auto* q = p.apvts.getParameter (id);
        return q->convertFrom0to1 (q->getDefaultValue());
    }
    // Takes the value as the tests read it back through getRawParameterValue(), for example 6 for
    // the seventh entry of a choice. The host call accepts 0..1 only, hence the conversion.
    void setPlain (const char* id, float plain)
    {
        auto* q = p.apvts.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
    // Fills slots 0 to count - 1, so count may be at most 4. loadPedalCapture() returns an error
    // text, and an empty one means success. A failing ASSERT leaves just this helper, before the
    // refresh, and the calling test runs on.
    void loadCaptures (int count, const char* file = "wavenet.nam")
    {
        for (int k = 0; k < count; ++k)
            ASSERT_EQ (p.loadPedalCapture (k, modelFile (file)), juce::String());
        page.refresh();
    }
};

TEST_F (PreFxPageTest, BoardPedalsStandInTheirSlotsInBoardOrder)
{
    // Left edges of the pedal pictures, which reach beyond the bodies. The first body starts at
    // 7.6 and its picture 8.4 further left, at -0.8. Bodies are 181.2 wide with gaps of 7, so the
    // next picture is 188.2 on, at 187.4. CRESCENT's picture overhangs its body by 31.2, which
    // gives 760.4 - 31.2 = 729.2.
    const float factory[] = { -0.8f, 187.4f, 375.6f, 563.8f, 729.2f, 894.6f, 1082.8f };
    for (int u = 0; u < 7; ++u)
        EXPECT_NEAR (page.artLeft (u), factory[u], 1.0e-3f) << u;

    const auto keep = page.displayOrder;
    // With CRESCENT first, its picture starts at 7.6 - 31.2 = -23.6. Its body is just 135.6 wide,
    // so HORIZON's slot begins at 7.6 + 135.6 + 7 = 150.2. This shows that positions are summed
    // from the widths of the pedals in front and not taken from a fixed grid.
    page.displayOrder = { 4, 0, 1, 2, 3, 5, 6 };
    EXPECT_NEAR (page.artLeft (4), -23.6f, 1.0e-3f);
    EXPECT_NEAR (page.slotX (0), 150.2f, 1.0e-3f);
    page.displayOrder = keep;

    auto* foot = byPid (page, "hzOn");
    ASSERT_NE (foot, nullptr);
    EXPECT_EQ (foot->getBounds(), juce::Rectangle<int> (76, 200, 43, 43));
    auto* thresh = byPid (page, "hzThresh");
    ASSERT_NE (thresh, nullptr);
    EXPECT_NEAR (knobCentre (*thresh).x, 44.5f, 1.0e-3f);
    EXPECT_NEAR (knobCentre (*thresh).y, 57.48f, 1.0e-3f);
    // A pedal knob with a cap radius of 16.38 spans the whole front-view sprite frame.
    auto* release = byPid (page, "hzRelease");
    // The tolerance of one pixel allows for the fractional frame being turned into whole component
    // bounds.
    EXPECT_NEAR (release->getWidth(), 57, 1);
    EXPECT_NEAR (release->getHeight(), 57, 1);
    EXPECT_EQ ((int) release->getProperties()["knobPov"], 0);
    EXPECT_EQ ((int) thresh->getProperties()["knobPov"], 1);
}

// Row 1 is addressed by tile codes: 0 to 3 are the captures, -1 is MAGNETAR, 100 to 102 are MIRA,
// SPINAR and STARDUST, 103 is ZAZOZUVE and 104 is DUREVUDAVEV.
TEST_F (PreFxPageTest, RowOneTilesFollowThePostOrderAndTheScroll)
{
    struct Case
    {
        int code;
        float x, w;
    };
    // Ordinary tiles are 198 wide, a body of 181.2 with a margin of 8.4 on both sides, and they
    // overlap so that bodies stand 3 apart, a step of 184.2. MAGNETAR has no margin, so it starts
    // at 372.4 where a margined tile would start at 364. Capture 0 is shown although empty, as the
    // place to add one, while capture 1 is parked at -2000, out of sight.
    const Case cases[] = { { 103, -4.4f, 198.0f }, { 104, 179.8f, 198.0f }, { -1, 372.4f, 539.0636f }, { 100, 906.0636f, 198.0f },
                           { 101, 1090.2636f, 198.0f }, { 102, 1274.4636f, 198.0f }, { 0, 1458.6636f, 198.0f }, { 1, -2000.0f, 198.0f } };
    for (auto& c : cases)
    {
        const auto t = page.tile (c.code);
        EXPECT_NEAR (t.getX(), c.x, 1.0e-3f) << c.code;
        EXPECT_NEAR (t.getWidth(), c.w, 1.0e-3f) << c.code;
        EXPECT_NEAR (t.getY(), 310.6f, 1.0e-4f);
    }

    // An absurd scroll is cut to the point where the last shown tile ends at 1276, 4 inside the
    // page: 1458.6636 + 198 - 1276 = 380.6636.
    page.row1Scroll = 1.0e6f;
    page.clampRow1Scroll();
    EXPECT_NEAR (page.row1Scroll, 380.6636f, 1.0e-3f);

    // MIRA moved to the front: its tile takes MAGNETAR's place and MAGNETAR follows it.
    p.apvts.state.setProperty ("postOrder", "mi,mg,sg,sd", nullptr);
    page.row1Scroll = 0.0f;
    page.refresh();
    // MIRA's tile brings its left margin along, so it starts 8.4 before the place where MAGNETAR's
    // edge was. MAGNETAR then follows one ordinary step of 184.2 later.
    EXPECT_NEAR (page.tile (100).getX(), 372.4f - 8.4f, 1.0e-3f);
    EXPECT_NEAR (page.tile (-1).getX(), 372.4f + 184.2f, 1.0e-3f);
    auto* miraFoot = byPid (page, "miOn");
    auto* magFoot = byPid (page, "mgOn");
    const auto miraHome = miraFoot->getBounds(), magHome = magFoot->getBounds();
    p.apvts.state.setProperty ("postOrder", "mg,mi,sg,sd", nullptr);
    page.refresh();
    // Going back to the old order moves MIRA from 364 to 906.0636, a shift of 542 in whole pixels,
    // and MAGNETAR back by 184.2, which becomes 184. The footswitches must travel with their
    // tiles.
    EXPECT_EQ (miraFoot->getX() - miraHome.getX(), (int) std::nearbyint (906.0636f - 364.0f));
    EXPECT_EQ (magFoot->getX() - magHome.getX(), -184);
}

// With all four slots loaded there is no free slot left to offer, so the add area disappears and
// each capture has a tile of its own.
TEST_F (PreFxPageTest, FourCapturesWidenTheRowAndShowTheirControls)
{
    loadCaptures (4);
    EXPECT_FALSE (page.addCaptureArea->isVisible());
    for (int k = 0; k < 4; ++k)
    {
        // A tile that is not shown sits at -2000, so any x above -1000 means that it is part of
        // the row.
        EXPECT_GT (page.tile (k).getX(), -1000.0f);
        // Knobs, footswitch, remove, the arrows and the name; FULL and LITE only for a capture
        // with a lighter network, which this one has not.
        const auto& controls = page.captureControls[(size_t) k];
        // Fatal on purpose, because the loop below indexes nine entries. The last two, at 7 and 8,
        // are FULL and LITE.
        ASSERT_EQ (controls.size(), 9u);
        for (size_t j = 0; j < 9; ++j)
            EXPECT_EQ (controls[j]->isVisible(), j < 7) << k << " " << j;
    }
    page.row1Scroll = 1.0e6f;
    page.clampRow1Scroll();
    // Three more tiles than in the row with just the add place: 380.6636 + 3 * 184.2 = 933.2636.
    EXPECT_NEAR (page.row1Scroll, 933.2636f, 1.0e-3f);

    // Slot 1 freed: the add area lies on its tile, and only its controls hide.
    p.frontSlots[2].clear();
    page.row1Scroll = 0.0f;
    page.refresh();
    EXPECT_TRUE (page.addCaptureArea->isVisible());
    // The area is a component with whole pixel bounds, so it is compared with the rounded tile.
    // Slot 1 is the first free slot here, which is why the area lies there and not behind the last
    // capture.
    EXPECT_EQ (page.addCaptureArea->getBounds(), page.tile (1).toNearestInt());
    for (auto* c : page.captureControls[1])
        EXPECT_FALSE (c->isVisible());
    // The captures behind the gap stay where they are. Freeing a slot does not move later captures
    // down.
    EXPECT_TRUE (page.captureControls[2][0]->isVisible());
}

TEST_F (PreFxPageTest, ScrollingMovesRowOneControlsOnlyAndTheWheelScrollsOnlyOverRowOne)
{
    // One control each from MIRA, ZAZOZUVE and DUREVUDAVEV, which belong to row 1, and one from
    // the board, which must not follow the scroll.
    auto* mira = byPid (page, "miRate");
    auto* zaz = byPid (page, "wmTreadle");
    auto* fuzz = byPid (page, "syFuzz");
    auto* board = byPid (page, "puDrive");
    const int mx = mira->getX(), zx = zaz->getX(), fx = fuzz->getX(), bx = board->getX();
    page.row1Scroll = 100.0f;
    page.clampRow1Scroll();
    // Changing the scroll field moves nothing until the row is laid out again.
    page.layoutRow1();
    EXPECT_EQ (mira->getX(), mx - 100);
    EXPECT_EQ (zaz->getX(), zx - 100);
    EXPECT_EQ (fuzz->getX(), fx - 100);
    EXPECT_EQ (board->getX(), bx);
    page.row1Scroll = 0.0f;
    page.layoutRow1();

    struct Case
    {
        float y, dx, dy, scroll;
    };
    // One wheel unit scrolls by 80. In the second case the sideways delta of -0.5 gives 40 and the
    // vertical delta of 1 is ignored; added together they would have scrolled the other way.
    // Scrolling below zero stops at 0. The last two cases point below row 1 and above its top at
    // 310.6, where the wheel does nothing.
    const Case cases[] = { { 400.0f, 0.0f, -1.0f, 80.0f }, { 400.0f, -0.5f, 1.0f, 40.0f }, { 400.0f, 0.0f, 1.0f, 0.0f },
                           { 650.0f, 0.0f, -1.0f, 0.0f }, { 300.0f, 0.0f, -1.0f, 0.0f } };
    for (auto& c : cases)
    {
        page.row1Scroll = 0.0f;
        const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 500.0f, c.y }, {}, 1.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &page, &page, juce::Time(), { 500.0f, c.y }, juce::Time(), 1, false);
        juce::MouseWheelDetails wheel { c.dx, c.dy, false, false, false };
        page.mouseWheelMove (e, wheel);
        EXPECT_FLOAT_EQ (page.row1Scroll, c.scroll) << c.y << " " << c.dx << " " << c.dy;
    }
    page.row1Scroll = 0.0f;
    page.layoutRow1();
}

TEST_F (PreFxPageTest, ASwapMovesEveryControlWithItsPedal)
{
    // The positions are kept by index and compared after the swap, so this relies on refresh()
    // keeping the list of movers and its order.
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> before;
    for (auto& m : page.movers)
        before.push_back ({ m.component, m.component->getBounds() });
    juce::Component* ota = nullptr;
    // This control has no id to look it up by here, so it is recognised by its unit and its exact
    // place in the factory layout.
    for (auto& m : page.movers)
        if (m.unit == 1 && m.component->getBounds() == juce::Rectangle<int> (212, 178, 32, 14))
            ota = m.component;
    EXPECT_NE (ota, nullptr);

    p.setPedalOrder ({ 11, 12, 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    page.refresh();
    for (size_t i = 0; i < page.movers.size(); ++i)
    {
        const auto& m = page.movers[i];
        // HORIZON and NEUTRON have equal widths, so they trade places by exactly one step, 188.2,
        // which is 188 in whole pixels. The other pedals must not shift at all, and no control may
        // change its height on the page.
        const int expected = m.unit == 1 ? -188 : m.unit == 0 ? 188 : 0;
        EXPECT_EQ (m.component->getX() - before[i].second.getX(), expected) << m.unit;
        EXPECT_EQ (m.component->getY(), before[i].second.getY());
    }
    // A grip is centred on its pedal's body, and 90.6 is half of the body width of 181.2.
    for (int u : { 0, 1 })
        EXPECT_EQ (page.grips[(size_t) u]->getBounds().getCentreX(), (int) std::nearbyint (page.drawnLeft (u) + 90.6f));
    EXPECT_EQ (page.grips[4]->getTooltip(),
               "Drag CRESCENT (here or anywhere on the pedal) to move it on the board; signal runs left to right. Double-click: factory order");
}

TEST_F (PreFxPageTest, VoduruKnobsKeepTheirCentresAndDurevudavevFitsItsTile)
{
    const std::pair<const char*, float> knobs[] = { { "auLevel", 1143.0f }, { "auChorus", 1186.0f }, { "auSustain", 1229.0f } };
    for (auto& k : knobs)
    {
        auto* knob = byPid (page, k.first);
        ASSERT_NE (knob, nullptr);
        EXPECT_NEAR (knobCentre (*knob).x, k.second, 1.0e-3f);
        EXPECT_NEAR (knobCentre (*knob).y, 642.0f, 1.0e-3f);
        EXPECT_EQ ((int) knob->getProperties()["knobPov"], 0);
    }

    struct Case
    {
        float h, k;
    };
    // The scale follows the tile's height until it reaches a cap. At 463.5 the height still
    // decides, with 463.5 / 2026 = 0.228776. At 463.6 the quotient would pass 0.228788 and is held
    // there, and a height of 900 gives the same result.
    const Case cases[] = { { 282.6f, 282.6f / 2026.0f }, { 463.5f, 463.5f / 2026.0f }, { 463.6f, 0.228788f }, { 900.0f, 0.228788f } };
    for (auto& c : cases)
        EXPECT_NEAR (PreFxPage::durevudavevScale ({ 0.0f, 0.0f, 330.0f, c.h }), c.k, 1.0e-5f) << c.h;

    // The knobs sit on the photograph's knob centres in the row's tile.
    const auto t = page.tile (104);
    const float k = PreFxPage::durevudavevScale (t);
    // The photograph is placed so that its point (864, 1113) falls on the middle of the tile, 99
    // being half of 198. Any knob centre given in photograph pixels then maps to the page as
    // origin plus scale times centre, which the loop repeats for all seven.
    const float ox = t.getX() + 99.0f - 864.0f * k, oy = t.getCentreY() - 1113.0f * k;
    for (size_t i = 0; i < 7; ++i)
    {
        auto* knob = page.singKnobs[i];
        EXPECT_NEAR (knobCentre (*knob).x, ox + k * vorn::ui::kSingKnob[i].cx, 1.0e-3f);
        EXPECT_NEAR (knobCentre (*knob).y, oy + k * vorn::ui::kSingKnob[i].cy, 1.0e-3f);
    }
}

TEST_F (PreFxPageTest, CircuitKnobSnapsToItsPrintedTicks)
{
    struct Case
    {
        double value;
        float degrees;
    };
    // Knob 3 rounds its value to a whole position before looking up the angle: 2.4 becomes 2 and
    // 2.6 becomes 3. The printed ticks are not spread evenly, so the angle cannot be interpolated.
    // Values below 0 or above 5 use the end ticks.
    const Case cases[] = { { 2.4, -21.3f }, { 2.6, 18.6f }, { -1.0, -93.2f }, { 0.0, -93.2f }, { 5.0, 93.2f }, { 7.0, 93.2f } };
    for (auto& c : cases)
        EXPECT_NEAR (vorn::ui::SingKnobLnF::angleFor (3, c.value, 0.0f, 0.0f, 1.0f) * 180.0f / juce::MathConstants<float>::pi,
                     c.degrees, 1.0e-3f) << c.value;
    // Other knobs turn in proportion between the two end angles: 2 + 0.5 * (4 - 2) = 3. The plain
    // value of 0.3 plays no part in it.
    EXPECT_FLOAT_EQ (vorn::ui::SingKnobLnF::angleFor (0, 0.3, 0.5f, 2.0f, 4.0f), 3.0f);

    auto* circuit = dynamic_cast<juce::Slider*> (page.singKnobs[3]);
    ASSERT_NE (circuit, nullptr);
    EXPECT_DOUBLE_EQ (circuit->getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (circuit->getMaximum(), 5.0);
    EXPECT_DOUBLE_EQ (circuit->getInterval(), 1.0);
    // The start is 1.5 pi. The end of knob 0 is 2.75 pi, more than a full turn, because JUCE
    // measures clockwise from the top and wants the end angle above the start for a sweep that
    // passes the top.
    EXPECT_NEAR (circuit->getRotaryParameters().startAngleRadians, 4.712389f, 1.0e-5f);
    EXPECT_NEAR (dynamic_cast<juce::Slider*> (page.singKnobs[0])->getRotaryParameters().endAngleRadians, 8.639380f, 1.0e-5f);
}

TEST_F (PreFxPageTest, LightsFollowTheIndicators)
{
    struct Case
    {
        float reduction, light;
    };
    // The light loses 1/16 for each unit of reduction, so 3.2 gives 0.8, and it stops falling at
    // 0.6, reached at 6.4. A negative reduction counts as none.
    const Case cases[] = { { -1.0f, 1.0f }, { 0.0f, 1.0f }, { 3.2f, 0.8f }, { 6.4f, 0.6f }, { 20.0f, 0.6f } };
    for (auto& c : cases)
        EXPECT_NEAR (PreFxPage::neutronLight (c.reduction), c.light, 1.0e-6f) << c.reduction;

    // The CEPHEID follows its peak, which falls 1.5 % per paint, or the intensity floor.
    page.cepheidPeak = 0.0f;
    // These calls change the stored peak, so their order matters. The first sets the peak to 0.8
    // and, being the peak itself, gives full light. The second lowers the peak to 0.8 * 0.985 =
    // 0.788 and gives 0.6 + 0.4 * 0.4 / 0.788, about 0.803.
    EXPECT_NEAR (page.cepheidLight (0.8f, 1.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (page.cepheidPeak, 0.8f, 1.0e-6f);
    const float lit = page.cepheidLight (0.4f, 0.0f);
    EXPECT_NEAR (page.cepheidPeak, 0.788f, 1.0e-5f);
    EXPECT_NEAR (lit, 0.6f + 0.4f * 0.4f / 0.788f, 1.0e-5f);
    page.cepheidPeak = 0.0f;
    // At intensity 1 the floor works out as 0.5. A level of 0.25 sets a peak below that floor, so
    // the floor is the divisor and the light is 0.6 + 0.4 * 0.5 = 0.8. Without the floor, a quiet
    // signal would light the pedal fully.
    const float t = 0.5f * std::pow (0.98f + 0.02f, 1.4f);
    EXPECT_NEAR (page.cepheidLight (0.25f, 1.0f), 0.6f + 0.4f * 0.25f / t, 1.0e-5f);
    // The peak lives in the shared page and SetUp() does not reset it.
    page.cepheidPeak = 0.0f;
}

TEST_F (PreFxPageTest, PrintingSnapsToDevicePixelsAndTightensBeforeShrinking)
{
    // The height is rounded in device pixels and then converted back: at scale 2, 10.3 is 20.6
    // pixels, rounded to 21, which is 10.5 again in page units. At scale 1 it rounds to 10.
    EXPECT_FLOAT_EQ (vorn::ui::pedalFontHeight (10.3f, 2.0f), 10.5f);
    EXPECT_FLOAT_EQ (vorn::ui::pedalFontHeight (10.3f, 1.0f), 10.0f);
    EXPECT_FLOAT_EQ (vorn::ui::pedalFontHeight (10.3f, 0.5f), 10.0f);

    // One size and one spacing are chosen for the whole set of labels, so that all captions on a
    // pedal match. With room to spare the result is the full size of 11.5 with a spacing of 0.03.
    const auto roomy = vorn::ui::pedalLabelFit ({ "RATE", "MIX" }, 60.0f);
    EXPECT_FLOAT_EQ (roomy.first, 11.5f);
    EXPECT_NEAR (roomy.second, 0.03f, 1.0e-6f);
    // Nothing fits into a width of 1. The search then ends at its limits, 9.5 and -0.02, and
    // returns those instead of failing or shrinking further.
    const auto tight = vorn::ui::pedalLabelFit ({ "INTENSITY", "MIX" }, 1.0f);
    EXPECT_FLOAT_EQ (tight.first, 9.5f);
    EXPECT_NEAR (tight.second, -0.02f, 1.0e-6f);

    // A label that fits once tightened keeps the full size.
    const auto wide11 = vorn::ui::pedalLabelFit ({ "INTENSITY" }, 1.0e6f);
    EXPECT_FLOAT_EQ (wide11.first, 11.5f);
    juce::GlyphArrangement line;
    // Measures the label at full size with the tightest spacing, using the page's own font. That
    // width plus 0.01 for float error is just enough for the tightened label, so a search that
    // shrank before tightening would return a smaller size here.
    line.addLineOfText (vorn::ui::VornLookAndFeel::uiFont (11.5f, true).withExtraKerningFactor (-0.02f), "INTENSITY", 0.0f, 0.0f);
    const float tightWidth = line.getBoundingBox (0, -1, true).getWidth();
    const auto fitTight = vorn::ui::pedalLabelFit ({ "INTENSITY" }, tightWidth + 0.01f);
    EXPECT_FLOAT_EQ (fitTight.first, 11.5f);
    EXPECT_LT (fitTight.second, 0.0f);
}

TEST_F (PreFxPageTest, CaptureCaptionsAndPositions)
{
    using Order = std::array<int, 13>;
    struct Case
    {
        Order order;
        int slot;
        const char* caption;
    };
    // Capture slot s is unit 7 + s in the order. In its usual place behind the board a capture has
    // no caption, so the first row is empty instead of naming CEPHEID. Elsewhere the caption names
    // the unit directly in front, which may be another capture, as in the last row.
    const Case cases[] = {
        { { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 0, "" },
        { { 8, 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10 }, 1, "FIRST IN CHAIN" },
        { { 11, 12, 0, 1, 2, 7, 3, 4, 5, 6, 8, 9, 10 }, 0, "AFTER PULSAR" },
        { { 11, 12, 0, 1, 2, 8, 7, 3, 4, 5, 6, 9, 10 }, 0, "AFTER CAPTURE 2" },
    };
    for (auto& c : cases)
        EXPECT_EQ (PreFxPage::captureChainCaption (c.order, c.slot), juce::String (c.caption)) << c.caption;

    juce::Array<juce::File> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.add (juce::File ("/caps/c" + juce::String (i) + ".nam"));
    // The text holds a character outside ASCII, which juce::String takes correctly only through
    // fromUTF8().
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    // The file is found in spite of the different letter case. An empty list counts as one of one,
    // and a file that is not in the list is reported as the first, so the text does not show a
    // position of zero.
    EXPECT_EQ (PreFxPage::capturePositionText (twelve, "/CAPS/C3.nam", "PEDAL"), "3 / 12" + dot + "PEDAL");
    EXPECT_EQ (PreFxPage::capturePositionText ({}, "/caps/c3.nam", "PEDAL"), "1 / 1" + dot + "PEDAL");
    EXPECT_EQ (PreFxPage::capturePositionText (twelve, "/elsewhere/x.nam", "AMP"), "1 / 12" + dot + "AMP");
}

TEST_F (PreFxPageTest, SignalCaptionFollowsOrdersAndSwitches)
{
    // The post-cab units are not touched by the switches in this test, so their part of the
    // caption is shared by the exact comparisons.
    const juce::String tail = " > MAGNETAR > MIRA > SPINAR > STARDUST";
    const juce::String board = "ZAZOZUVE > DUREVUDAVEV > HORIZON > NEUTRON > PULSAR";
    setPlain ("ampOn", 1.0f);
    EXPECT_EQ (page.signalCaption(), "SIGNAL: " + board + " > VODOVE > CRESCENT > ORBIT > CEPHEID > AMP > CAB" + tail);

    // The loop takes VODOVE and the pedals behind it out from in front of the amp and puts them
    // after the cab. PULSAR and the units before it stay in front.
    setPlain ("fxLoop", 1.0f);
    EXPECT_EQ (page.signalCaption(), "SIGNAL: " + board + " > AMP > CAB > LOOP: VODOVE > CRESCENT > ORBIT > CEPHEID" + tail);

    // Added on top of the loop that is still on. Bass mode takes VODOVE out of the loop and puts
    // it first as the clean path, and VODURU, now set to run before the amp, appears in front of
    // PULSAR.
    setPlain ("bassOn", 1.0f);
    setPlain ("auOn", 1.0f);
    setPlain ("auPre", 1.0f);
    EXPECT_EQ (page.signalCaption(), "SIGNAL: VODOVE (clean DI) > ZAZOZUVE > DUREVUDAVEV > HORIZON > NEUTRON > VODURU > PULSAR"
                                     " > AMP > CAB (+ BASS LOWS / DI) > LOOP: CRESCENT > ORBIT > CEPHEID" + tail);
    // The switches add up, so the earlier ones are turned off one by one. VODURU stays on, and
    // without its pre setting it comes after the last board pedal.
    setPlain ("bassOn", 0.0f);
    setPlain ("fxLoop", 0.0f);
    setPlain ("auPre", 0.0f);
    setPlain ("keysOn", 1.0f);
    EXPECT_TRUE (page.signalCaption().contains ("CEPHEID (KEYS: no amp / cab) > VODURU > MAGNETAR"));
    setPlain ("keysOn", 0.0f);

    loadCaptures (3);
    // No refresh follows, so the caption has to come from the processor's current order and not
    // from what the page last displayed. Unit 9 is capture 3, now in front of everything else.
    p.setPedalOrder ({ 9, 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10 });
    EXPECT_TRUE (page.signalCaption().startsWith ("SIGNAL: CAPTURE 3 > ZAZOZUVE"));
    EXPECT_TRUE (page.signalCaption().contains ("CEPHEID > CAPTURE 1 > CAPTURE 2 > AMP"));

    // Chain B plays chain A's orders, so its page shows them.
    ASSERT_NE (p.chainB, nullptr);
    // The second page gets services of its own, so nothing it does can land in the toasts that
    // other tests read from the shared ones.
    testui::StubServices bServices;
    PreFxPage bPage (*p.chainB, bServices);
    EXPECT_EQ (&bPage.orderSource(), &p);
    // displayOrder holds just the board pedals. The order set above starts 9, 11, 12, and with
    // those and the other row 1 units left out, 0 to 6 remain in sequence.
    EXPECT_EQ (bPage.displayOrder, (std::array<int, 7> { 0, 1, 2, 3, 4, 5, 6 }));
    // The order is written to chain A alone. The page of chain B shows it after its own refresh,
    // since orderSource() leads it back to `p`.
    p.setPedalOrder ({ 11, 12, 6, 1, 2, 3, 4, 5, 0, 7, 8, 9, 10 });
    bPage.refresh();
    EXPECT_EQ (bPage.displayOrder, (std::array<int, 7> { 6, 1, 2, 3, 4, 5, 0 }));
}

TEST_F (PreFxPageTest, MenusAnswerThroughTheirResults)
{
    setPlain ("miSync", 0.0f);
    // Result ids from 101 up choose a division, here index 6, and also switch the sync on, since a
    // division has no use without it. Small ids choose the mode as id - 1 and leave the division
    // alone. An id of 0 means that the menu was dismissed.
    page.miraMenuResult (101 + 6);
    EXPECT_EQ (p.apvts.getRawParameterValue ("miDiv")->load(), 6.0f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("miSync")->load(), 1.0f);
    page.miraMenuResult (2);
    EXPECT_EQ (p.apvts.getRawParameterValue ("miMode")->load(), 1.0f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("miDiv")->load(), 6.0f);
    page.miraMenuResult (0);
    EXPECT_EQ (p.apvts.getRawParameterValue ("miMode")->load(), 1.0f);

    // Collects the ticked entries in menu order. The iterator's second argument makes it enter
    // submenus as well, where a ticked entry would otherwise be missed.
    auto ticked = [] (const juce::PopupMenu& menu) {
        juce::StringArray names;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().isTicked)
                names.add (it.getItem().text);
        return names;
    };
    EXPECT_EQ (ticked (page.miraMenu()), juce::StringArray ({ "BIAS", "1/8" }));

    // Here the mode ids start at 201, so 203 is index 2, and the interval ids start at 1, so 4 is
    // index 3. Choosing one must leave the other unchanged.
    page.zazozuveMenuResult (203);
    EXPECT_EQ (p.apvts.getRawParameterValue ("wmMode")->load(), 2.0f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("wmInterval")->load(), 0.0f);
    page.zazozuveMenuResult (4);
    EXPECT_EQ (p.apvts.getRawParameterValue ("wmInterval")->load(), 3.0f);
    EXPECT_EQ (ticked (page.zazozuveMenu()), juce::StringArray ({ "DIVE", "LATCH" }));

    auto* voices = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("auVoice"));
    const int n = voices->choices.size();
    struct Case
    {
        int from, step, to;
    };
    // Stepping wraps at both ends. The number of voices is read from the parameter, so the cases
    // still hold when the list grows, as long as it has at least five entries.
    const Case cases[] = { { 0, -1, n - 1 }, { n - 1, 1, 0 }, { 3, 1, 4 } };
    for (auto& c : cases)
    {
        setPlain ("auVoice", (float) c.from);
        page.stepVoduruVoice (c.step);
        EXPECT_EQ ((int) p.apvts.getRawParameterValue ("auVoice")->load(), c.to) << c.from;
    }
    // Menu ids count from 1, because PopupMenu keeps 0 for a dismissed menu. Id 3 is therefore
    // voice index 2, and the 0 further down must change nothing.
    page.voduruMenuResult (3);
    EXPECT_EQ ((int) p.apvts.getRawParameterValue ("auVoice")->load(), 2);
    EXPECT_EQ (ticked (page.voduruMenu()), juce::StringArray ({ voices->choices[2] }));
    page.voduruMenuResult (0);
    EXPECT_EQ ((int) p.apvts.getRawParameterValue ("auVoice")->load(), 2);
}

TEST_F (PreFxPageTest, TheStampFollowsWhatThePageDraws)
{
    // Reading the stamp twice without a change must give the same value. Otherwise the comparisons
    // below would prove nothing.
    const auto base = page.stateStamp();
    EXPECT_EQ (page.stateStamp(), base);

    // Folded in thousandths: a value that rounds to the same thousandth changes nothing.
    setPlain ("cpIntensity", 0.5f);
    const auto knobOnly = page.stateStamp();
    struct Case
    {
        const char* id;
        float value;
        bool changes;
    };
    // Switches and choices change what the page draws and so must change the stamp. The two
    // continuous knob values must not, so turning a knob does not alter it.
    const Case cases[] = { { "syLevel", 0.9f, false }, { "cpIntensity", 0.7f, false }, { "hzOn", 1.0f, true },
                           { "orShimOn", 1.0f, true }, { "auVoice", 3.0f, true }, { "mgShape", 2.0f, true } };
    for (auto& c : cases)
    {
        if (p.apvts.getParameter (c.id) == nullptr)
            continue;
        // Several of these parameters are not among those SetUp() resets, so the value is put back
        // after the case. The stamp is also read anew for each case, so one case cannot influence
        // the next.
        const float keep = p.apvts.getRawParameterValue (c.id)->load();
        const auto before = page.stateStamp();
        setPlain (c.id, c.value);
        EXPECT_EQ (page.stateStamp() != before, c.changes) << c.id;
        setPlain (c.id, keep);
    }
    juce::ignoreUnused (knobOnly);

    const auto unscrolled = page.stateStamp();
    // The scroll is written directly and not laid out, which shows that the stamp reads the field
    // itself and not the positions of the components.
    page.row1Scroll = 12.0f;
    EXPECT_NE (page.stateStamp(), unscrolled);
    page.row1Scroll = 0.0f;

    // Only the two front units change places and the board pedals look the same, yet the stamp
    // must differ because the full order is part of it.
    p.setPedalOrder ({ 12, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    EXPECT_NE (page.stateStamp(), unscrolled);

    p.setPedalOrder ({ 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    loadCaptures (1);
    const auto loaded = page.stateStamp();
    EXPECT_NE (loaded, unscrolled);
    loadCaptures (1);   // the same capture again: same name, same stamp
    EXPECT_EQ (page.stateStamp(), loaded);
}

TEST_F (PreFxPageTest, ACaptureFolderIsListedAtMostOncePerSecondOrWhenTheFileChanges)
{
    const auto folder = userDir->root.getChildFile ("pedal-captures");
    // The user directory lasts for the whole suite, so files left in this folder would upset the
    // counts below.
    folder.deleteRecursively();
    folder.createDirectory();
    for (const char* name : { "a.nam", "b.nam" })
        ASSERT_TRUE (modelFile ("wavenet.nam").copyFileTo (folder.getChildFile (name)));
    // The clock is stopped so that the age of the list depends only on the steps made here and not
    // on how fast the test runs.
    vorn::ui::UiClock::stopAt (10000.0);
    ASSERT_EQ (p.loadPedalCapture (0, folder.getChildFile ("a.nam")), juce::String());
    EXPECT_EQ (page.siblingsOf (0).size(), 2);

    ASSERT_TRUE (modelFile ("wavenet.nam").copyFileTo (folder.getChildFile ("c.nam")));
    vorn::ui::UiClock::step (999.0);
    EXPECT_EQ (page.siblingsOf (0).size(), 2);   // a paint within the second reuses the list
    // This step brings the age to exactly 1000 ms, the first moment at which the folder is read
    // again. At 999 the third file was still unseen.
    vorn::ui::UiClock::step (1.0);
    EXPECT_EQ (page.siblingsOf (0).size(), 3);

    const auto other = userDir->root.getChildFile ("other-captures");
    other.deleteRecursively();
    other.createDirectory();
    ASSERT_TRUE (modelFile ("wavenet.nam").copyFileTo (other.getChildFile ("x.nam")));
    ASSERT_EQ (p.loadPedalCapture (0, other.getChildFile ("x.nam")), juce::String());
    EXPECT_EQ (page.siblingsOf (0).size(), 1);   // another file: listed at once
    // The clock is set through static calls and so is shared with later tests. They would find it
    // standing still without this.
    vorn::ui::UiClock::release();
}

TEST_F (PreFxPageTest, TooltipsOfTheUnits)
{
    // The four captures share one text, and numbers outside the known units give an empty string
    // instead of failing.
    for (int u = 7; u <= 10; ++u)
        EXPECT_EQ (vorn::ui::fxtips::pedal (u), vorn::ui::fxtips::pedal (7));
    EXPECT_TRUE (vorn::ui::fxtips::pedal (13).isEmpty());
    EXPECT_TRUE (vorn::ui::fxtips::pedal (-1).isEmpty());
    EXPECT_TRUE (vorn::ui::fxtips::post (4).isEmpty());
    for (const char* id : { "puOn", "quOn", "orOn", "cpOn" })
        EXPECT_TRUE (dynamic_cast<juce::SettableTooltipClient*> (byPid (page, id))->getTooltip().endsWith (". Footswitch: on / bypass")) << id;
    EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient*> (byPid (page, "wmTrig"))->getTooltip().substring (0, 11), "HOLD / TAP:");
}

//==============================================================================
// Taking units with the mouse.

/** A point in `area` where no control covers the page and `hit` says `want`. */
juce::Point<float> freePoint (PreFxPage& page, juce::Rectangle<float> area, std::function<int (juce::Point<float>)> hit, int want)
{
    // Tries a grid of points 3 apart, starting 2 inside the area. A point counts only if no child
    // component covers it, since a real click there would go to that child. If none is found the
    // test is marked as failed, and the centre is returned so that the caller can go on.
    for (float y = area.getY() + 2.0f; y < area.getBottom(); y += 3.0f)
        for (float x = area.getX() + 2.0f; x < area.getRight(); x += 3.0f)
            if (page.pageItselfAt ({ x, y }) && hit ({ x, y }) == want)
                return { x, y };
    ADD_FAILURE() << "no free point in " << area.toString();
    return area.getCentre();
}

/** The page x of board insertion index `index` in the current board order. */
float insertionX (const PreFxPage& page, int index)
{
    // Index 0 is the left edge of the first body. Index k is the right edge of the k-th pedal, so
    // in factory order index 5 lies behind CRESCENT at 760.4 + 135.6 = 896. It uses the slots and
    // not the drawn positions, so a slide in progress has no effect. The index must not exceed 7.
    if (index == 0)
        return 7.6f;
    const int u = page.displayOrder[(size_t) index - 1];
    return page.slotX (u) + page.bodyWidth (u);
}

TEST_F (PreFxPageTest, HitTestsFindBodiesTilesAndGaps)
{
    // One loaded capture leaves slot 1 as the empty tile on show, so both kinds of capture tile
    // can be tested.
    loadCaptures (1);
    const auto zaz = page.tile (103), mira = page.tile (100), mag = page.tile (-1), cap0 = page.tile (0), cap1 = page.tile (1);
    const auto thresh = knobCentre (*byPid (page, "hzThresh"));
    struct Case
    {
        const char* what;
        int test;   // 0 body, 1 row-1 unit, 2 post-cab unit
        juce::Point<float> p;
        int want;
    };
    // The board's bodies run from y 12, included, to 294.6, excluded. CRESCENT is 135.6 wide, so
    // 140 falls into the gap behind it. ZAZOZUVE ignores its margin of 8.4, whereas a loaded
    // capture answers on its margin too. MAGNETAR has no margin and answers right up to its edges.
    // The MIRA case points at the middle of the 3 wide gap after its body.
    const Case cases[] = {
        { "board top edge", 0, { 30.0f, 12.0f }, 0 },
        { "board bottom edge", 0, { 30.0f, 294.6f }, -1 },
        { "over a knob", 0, thresh, -1 },
        { "CRESCENT's gap", 0, { page.drawnLeft (4) + 140.0f, 150.0f }, -1 },
        { "CRESCENT's body", 0, { page.drawnLeft (4) + 2.0f, 30.0f }, 4 },
        { "ZAZOZUVE's margin", 1, { zaz.getX() + 4.0f, 450.0f }, -1 },
        { "ZAZOZUVE's body", 1, { zaz.getX() + 10.0f, 450.0f }, 4 },
        { "DUREVUDAVEV's body", 1, page.tile (104).getCentre(), 5 },
        { "loaded capture's margin", 1, { cap0.getX() + 4.0f, 450.0f }, 0 },
        { "empty shown capture", 1, cap1.getCentre(), -1 },
        { "MAGNETAR's corner", 2, { mag.getX() + 0.5f, mag.getY() + 0.5f }, 0 },
        { "MAGNETAR's far edge", 2, { mag.getRight() - 0.5f, 590.0f }, 0 },
        { "MIRA's body", 2, mira.getCentre(), 1 },
        { "gap after MIRA", 2, { mira.getX() + 8.4f + 181.2f + 1.5f, 450.0f }, -1 },
        { "below row 1", 2, { mira.getCentre().x, 600.0f }, -1 },
    };
    for (const auto& c : cases)
    {
        // The three hit tests number their units differently. Row 1 returns 0 to 3 for captures, 4
        // for ZAZOZUVE and 5 for DUREVUDAVEV, and the post row returns 0 to 3 from MAGNETAR to
        // STARDUST. All three use -1 for nothing.
        const int got = c.test == 0 ? page.bodyUnitAt (c.p) : c.test == 1 ? page.captureBodyAt (c.p) : page.postUnitAt (c.p);
        EXPECT_EQ (got, c.want) << c.what;
    }
}

TEST_F (PreFxPageTest, DraggingAPedalWritesTheNewBoardOrderOnlyWhenItChanges)
{
    using Order = std::array<int, 13>;
    const Order factory { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const Order mixed { 11, 0, 7, 1, 2, 12, 3, 4, 5, 6, 8, 9, 10 };
    struct Case
    {
        const char* what;
        Order start;
        int unit;
        bool byGrip;
        int index;      // board insertion index to drop at (-1: use `y` at x of the pedal)
        float y;
        Order want;
    };
    // Only board pedals change places among themselves. In the second case NEUTRON and HORIZON
    // trade their places in the order while capture 7 and unit 12 between them stay put. Both
    // edges of a pedal's own slot mean no move. A release at y 400 lies outside the drop zone,
    // which ends at 384.6, 90 below the bodies.
    const Case cases[] = {
        { "HORIZON's grip to 5", factory, 0, true, 5, 150.0f, { 11, 12, 1, 2, 3, 4, 0, 5, 6, 7, 8, 9, 10 } },
        { "NEUTRON's body to 0", mixed, 1, false, 0, 150.0f, { 11, 1, 7, 0, 2, 12, 3, 4, 5, 6, 8, 9, 10 } },
        { "own left edge", factory, 2, true, 2, 150.0f, factory },
        { "own right edge", factory, 2, false, 3, 150.0f, factory },
        { "release to cancel", factory, 0, true, 5, 400.0f, factory },
    };
    for (const auto& c : cases)
    {
        p.setPedalOrder (c.start);
        p.apvts.state.setProperty ("rigEdited", false, nullptr);
        page.refresh();
        const auto before = p.apvts.state.getProperty ("pedalOrder").toString();
        // Taken before the press, while the page still shows the settled starting order.
        const auto x = insertionX (page, c.index);
        if (c.byGrip)
        {
            auto& grip = *page.grips[(size_t) c.unit];
            const auto at = grip.getBounds().toFloat().getCentre();
            grip.mouseDown (eventAt (grip, page, at));
            EXPECT_EQ (page.liftState, PreFxPage::lifted) << c.what;
            grip.mouseDrag (eventAt (grip, page, { x, c.y }));
            EXPECT_EQ (page.outsideDropZone, c.y > 384.6f) << c.what;
            grip.mouseUp (eventAt (grip, page, { x, c.y }));
        }
        else
        {
            const auto at = freePoint (page, { page.drawnLeft (c.unit), 20.0f, page.bodyWidth (c.unit), 270.0f },
                                       [this] (juce::Point<float> q) { return page.bodyUnitAt (q); }, c.unit);
            page.mouseDown (eventAt (page, page, at));
            page.mouseDrag (eventAt (page, page, { x, c.y }));
            page.mouseUp (eventAt (page, page, { x, c.y }));
        }
        EXPECT_EQ (p.getPedalOrder(), c.want) << c.what;
        const bool changed = c.want != c.start;
        EXPECT_EQ ((bool) p.apvts.state.getProperty ("rigEdited"), changed) << c.what;
        if (! changed)
        {
            // The stored text is compared as well, so a drop without effect must not even write
            // the same order again.
            EXPECT_EQ (p.apvts.state.getProperty ("pedalOrder").toString(), before) << c.what;
        }
        std::uint64_t code = 0;
        // Thirteen places of 4 bits each, the first in the lowest bits, take up 52 bits, so the
        // shift has to happen in a 64-bit type. A code starting with 11 and 12 ends in hex CB.
        for (int k = 0; k < 13; ++k)
            code |= (std::uint64_t) c.want[(size_t) k] << (4 * k);
        EXPECT_EQ (p.pedalOrderCode.load(), code) << c.what;
        EXPECT_EQ (page.liftState, PreFxPage::settling) << c.what;
        EXPECT_EQ (page.dragUnit, -1) << c.what;
        // The controls stand where the settle ends: their pedal's slot.
        page.liftTimer->stopTimer();
        page.liftState = PreFxPage::idle;
        page.slideOffset.fill (0.0f);
        page.layoutBoard();
        EXPECT_NEAR (page.grips[(size_t) c.unit]->getBounds().toFloat().getCentreX(),
                     page.slotX (c.unit) + page.bodyWidth (c.unit) / 2.0f, 1.0f) << c.what;
    }
}

TEST_F (PreFxPageTest, ABodyLiftsOnlyAfterSixUnitsAndKeepsThePressAsGrab)
{
    for (float travel : { 0.0f, 5.0f, 6.0f })
    {
        // The shared page may still be settling from the previous pass, so the fixture is reset
        // before each distance.
        SetUp();
        const auto at = freePoint (page, { page.drawnLeft (3), 20.0f, 181.2f, 270.0f },
                                   [this] (juce::Point<float> q) { return page.bodyUnitAt (q); }, 3);
        page.mouseDown (eventAt (page, page, at));
        page.mouseDrag (eventAt (page, page, at.translated (travel, 0.0f)));
        // A travel of exactly 6 already lifts, while 5 is still a click that wobbled.
        EXPECT_EQ (page.liftState, travel >= 6.0f ? PreFxPage::lifted : PreFxPage::idle) << travel;
        if (travel >= 6.0f)
        {
            // The grab offset comes from the press and not from the point where the threshold was
            // passed. The pedal therefore follows the pointer by the full 6 units, without lagging
            // behind by the threshold.
            EXPECT_FLOAT_EQ (page.grabOffsetX, at.x - page.slotX (3));
            EXPECT_NEAR (page.drawnLeft (3), page.slotX (3) + travel, 0.5f);
        }
        page.mouseUp (eventAt (page, page, at.translated (travel, 0.0f)));
        EXPECT_FALSE ((bool) p.apvts.state.getProperty ("rigEdited")) << travel;
    }
    // A grip lifts on the press alone and settles back on release without writing.
    auto& grip = *page.grips[2];
    const auto c = grip.getBounds().toFloat().getCentre();
    grip.mouseDown (eventAt (grip, page, c));
    EXPECT_EQ (page.liftState, PreFxPage::lifted);
    EXPECT_TRUE (page.liftImage.isValid());
    grip.mouseUp (eventAt (grip, page, c));
    EXPECT_EQ (page.liftState, PreFxPage::settling);
    EXPECT_FALSE ((bool) p.apvts.state.getProperty ("rigEdited"));
}

TEST_F (PreFxPageTest, EscapeCancelsALiftAndTheLiftedPedalStaysOnTheBoard)
{
    auto& grip = *page.grips[0];
    grip.mouseDown (eventAt (grip, page, grip.getBounds().toFloat().getCentre()));
    // Even with the pointer far outside the page, the lifted body stays between 4 and 1276. Its
    // position is the slot plus the slide offset.
    for (float x : { -5000.0f, 5000.0f })
    {
        grip.mouseDrag (eventAt (grip, page, { x, 150.0f }));
        const float left = page.slotX (0) + page.slideOffset[0];
        EXPECT_GE (left, 4.0f);
        EXPECT_LE (left, 1276.0f - 181.2f);
    }
    // Aims at a place where a release would change the order, so the unchanged order at the end
    // can only be due to the cancel.
    grip.mouseDrag (eventAt (grip, page, { insertionX (page, 5), 150.0f }));
    EXPECT_EQ (page.dropIndex, 5);
    EXPECT_FALSE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (page.liftState, PreFxPage::lifted);
    EXPECT_TRUE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (page.liftState, PreFxPage::settling);
    EXPECT_FALSE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));   // not while settling
    // The user still holds the button when pressing escape, so a release follows. It must not
    // carry out the drop that was cancelled.
    grip.mouseUp (eventAt (grip, page, { insertionX (page, 5), 150.0f }));
    EXPECT_EQ (p.getPedalOrder(), PreFxPage::kFactoryPedalOrder);
    EXPECT_FALSE ((bool) p.apvts.state.getProperty ("rigEdited"));
}

TEST_F (PreFxPageTest, DoubleClickOnAGripOrBodyRestoresTheFactoryOrderButNotOnAKnob)
{
    const std::array<int, 13> moved { 11, 12, 6, 5, 4, 3, 2, 1, 0, 7, 8, 9, 10 };
    // A lambda, because the free point has to be searched after each refresh, when PULSAR stands
    // where the moved order puts it.
    const auto body = [this] { return freePoint (page, { page.drawnLeft (2), 20.0f, 181.2f, 270.0f },
                                                 [this] (juce::Point<float> q) { return page.bodyUnitAt (q); }, 2); };
    for (int how = 0; how < 3; ++how)
    {
        p.setPedalOrder (moved);
        page.refresh();
        if (how == 0)
            page.grips[4]->mouseDoubleClick (eventAt (*page.grips[4], page, page.grips[4]->getBounds().toFloat().getCentre(), 2));
        else if (how == 1)
            page.mouseDoubleClick (eventAt (page, page, body(), 2));
        else
            page.mouseDoubleClick (eventAt (page, page, knobCentre (*byPid (page, "hzThresh")), 2));
        // The third case sends the double click to the page itself at a point covered by a knob.
        // The page has to notice the knob there and leave the order alone.
        EXPECT_EQ (p.getPedalOrder() == PreFxPage::kFactoryPedalOrder, how < 2) << how;
        EXPECT_EQ (page.displayOrder[0] == 0, how < 2) << how;
    }
}

TEST_F (PreFxPageTest, TheLiftEasesOnTheSteppedClock)
{
    // With the clock stepped by hand and the timer callback called directly, each tick has a known
    // length and the easing can be checked by formula.
    vorn::ui::UiClock::Stepped clock;
    auto& grip = *page.grips[0];
    grip.mouseDown (eventAt (grip, page, grip.getBounds().toFloat().getCentre()));
    grip.mouseDrag (eventAt (grip, page, { insertionX (page, 5), 150.0f }));
    const float target = page.slideTarget[1];
    // With HORIZON lifted and aimed behind CRESCENT, NEUTRON closes the gap to the left by one
    // body and one space, 181.2 + 7 = 188.2.
    ASSERT_NEAR (target, -188.2f, 1.0e-3f);
    auto& timer = *page.liftTimer;
    timer.timerCallback();   // first tick: 1/60 s
    // Each tick covers a share of 1 - exp(-dt / 0.035) of the remaining way. For 1/60 s that is
    // 0.3789. The lift eases in the same manner with a time constant of 0.03.
    EXPECT_NEAR (page.slideOffset[1], target * 0.3789f, 0.01f);
    EXPECT_NEAR (page.lift, 1.0f - std::exp (-1.0f / 60.0f / 0.03f), 1.0e-4f);
    clock.step (200.0);   // a stall counts as 50 ms
    const float before = page.slideOffset[1];
    timer.timerCallback();
    // Without the limit of 50 ms, a stall of 200 ms would make the pedals jump almost to their
    // targets in one tick.
    EXPECT_NEAR (page.slideOffset[1] - before, (target - before) * (1.0f - std::exp (-0.05f / 0.035f)), 0.01f);
    page.slideOffset[1] = target + 0.2f;   // within 0.25: snaps
    clock.step (16.0);
    timer.timerCallback();
    EXPECT_EQ (page.slideOffset[1], target);

    grip.mouseUp (eventAt (grip, page, { insertionX (page, 5), 150.0f }));
    // The limit of 200 ticks keeps the test from hanging if the settling does not come to an end.
    // The check after the loop then fails.
    int ticks = 0;
    while (page.liftState != PreFxPage::idle && ticks < 200)
    {
        // Read before the tick, because the tick that ends the settling clears these fields. It
        // may go idle only if the pedals were already within the snapping distance of 0.25 and the
        // lift had almost faded.
        const bool allSnapped = std::all_of (page.slideOffset.begin(), page.slideOffset.end(), [] (float o) { return std::abs (o) < 0.25f; });
        const float liftBefore = page.lift;
        clock.step (16.0);
        timer.timerCallback();
        ++ticks;
        if (page.liftState == PreFxPage::idle)
        {
            EXPECT_TRUE (allSnapped);
            EXPECT_LT (liftBefore, 0.01f + 1.0f - std::exp (-0.016f / 0.04f));
        }
    }
    EXPECT_EQ (page.liftState, PreFxPage::idle);
    // Going idle must also stop the timer and drop the picture of the pedal, or the page would
    // keep ticking and holding it without need.
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (page.liftedUnit, -1);
    EXPECT_FALSE (page.liftImage.isValid());
    EXPECT_EQ (page.slideOffset, (std::array<float, 7> {}));
}

TEST_F (PreFxPageTest, PostCabDragsMoveThePostOrder)
{
    struct Case
    {
        const char* what;
        int point;      // insertion point of the post row; -1: at y 650; -2: 5 units only
        const char* want;
    };
    const Case cases[] = {
        { "MIRA to point 0", 0, "mi,mg,sg,sd" },
        { "own left edge", 1, "mg,mi,sg,sd" },
        { "own right edge", 2, "mg,mi,sg,sd" },
        { "point 4: last", 4, "mg,sg,sd,mi" },
        { "below row 1", -1, "mg,mi,sg,sd" },
        { "five units", -2, "mg,mi,sg,sd" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        // Brings postOrderCode in line with the order just written to the state. Otherwise the
        // cases that change nothing would compare against the code of the pass before.
        p.syncNonRealtimeState();   // the engine plays the fixture's post order before the drag
        const auto at = freePoint (page, page.tile (100), [this] (juce::Point<float> q) { return page.postUnitAt (q); }, 1);
        // Five insertion points for four units: the left edge of the first tile and then each
        // right edge. In shownPostOrder, 0 is MAGNETAR with tile code -1, and 1 to 3 have the
        // codes 100 to 102. The last point lies beyond the right edge of the page, which a made-up
        // event can still reach.
        std::array<float, 5> points {};
        points[0] = page.tile (-1).getX();
        for (int k = 0; k < 4; ++k)
        {
            const int q = page.shownPostOrder[(size_t) k];
            points[(size_t) k + 1] = page.tile (q == 0 ? -1 : 99 + q).getRight();
        }
        // A y of 650 is below row 1 and cancels the drop. The move of 5 units stays under the
        // threshold of 6, so no drag begins at all.
        const juce::Point<float> to = c.point >= 0 ? juce::Point<float> (points[(size_t) c.point], 450.0f)
                                      : c.point == -1 ? juce::Point<float> (points[0], 650.0f) : at.translated (5.0f, 0.0f);
        page.mouseDown (eventAt (page, page, at));
        page.mouseDrag (eventAt (page, page, to));
        page.mouseUp (eventAt (page, page, to));
        EXPECT_EQ (p.apvts.state.getProperty ("postOrder").toString(), juce::String (c.want)) << c.what;
        const bool changed = juce::String (c.want) != "mg,mi,sg,sd";
        EXPECT_EQ ((bool) p.apvts.state.getProperty ("rigEdited"), changed) << c.what;
        const auto order = vorn::postcaborder::parse (c.want);
        EXPECT_EQ (page.shownPostOrder, order) << c.what;
        std::uint16_t code = 0;
        // Each of the four units takes 2 bits, the first in the lowest. The factory order gives 0
        // + 4 + 32 + 192 = 228, and with MIRA in front it is 225.
        for (int k = 0; k < 4; ++k)
            code |= (std::uint16_t) (order[(size_t) k] << (2 * k));
        EXPECT_EQ (p.postOrderCode.load(), code) << c.what;
    }
}

TEST_F (PreFxPageTest, RowOneUnitsMoveOnTheBoardOrBackToTheirDefaultPlace)
{
    using Order = std::array<int, 13>;
    const Order factory = PreFxPage::kFactoryPedalOrder;
    // Loaded once before the loop, since the cases change the order and not the contents of the
    // slots.
    loadCaptures (1);
    struct Case
    {
        const char* what;
        Order start;
        int row;          // 0 CAPTURE 1, 4 ZAZOZUVE
        int index;        // board index; -2 own tiles; -3 MAGNETAR's tile
        Order want;
    };
    // A board index places the unit directly before the board pedal now at that index, so CAPTURE
    // 1 at 3 comes after PULSAR, and at 0 it comes behind the front pair. Releasing over its own
    // tiles sends it back to its default place, while MAGNETAR's tile is no target and leaves the
    // order alone.
    const Case cases[] = {
        { "CAPTURE 1 to 3", factory, 0, 3, { 11, 12, 0, 1, 2, 7, 3, 4, 5, 6, 8, 9, 10 } },
        { "CAPTURE 1 to 0", factory, 0, 0, { 11, 12, 7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10 } },
        { "ZAZOZUVE to 0", { 12, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 4, 0, factory },
        { "CAPTURE 1 home", { 11, 12, 0, 7, 1, 2, 3, 4, 5, 6, 8, 9, 10 }, 0, -2, factory },
        { "over MAGNETAR", { 11, 12, 0, 7, 1, 2, 3, 4, 5, 6, 8, 9, 10 }, 0, -3, { 11, 12, 0, 7, 1, 2, 3, 4, 5, 6, 8, 9, 10 } },
    };
    for (const auto& c : cases)
    {
        p.setPedalOrder (c.start);
        p.apvts.state.setProperty ("rigEdited", false, nullptr);
        page.refresh();
        const auto area = c.row == 4 ? page.tile (103) : page.tile (c.row);
        const auto at = freePoint (page, area, [this] (juce::Point<float> q) { return page.captureBodyAt (q); }, c.row);
        // Moving 8 down is enough to pass the threshold of 6 and still stays within the unit's own
        // tile.
        const juce::Point<float> to = c.index >= 0 ? juce::Point<float> (insertionX (page, c.index), 150.0f)
                                      : c.index == -2 ? at.translated (0.0f, 8.0f) : page.tile (-1).getCentre();
        page.mouseDown (eventAt (page, page, at));
        page.mouseDrag (eventAt (page, page, to));
        page.mouseUp (eventAt (page, page, to));
        EXPECT_EQ (p.getPedalOrder(), c.want) << c.what;
        EXPECT_EQ ((bool) p.apvts.state.getProperty ("rigEdited"), c.want != c.start) << c.what;
    }
}

//==============================================================================
// Capture pedals: stepping, the folder menu, LITE / FULL, removing and dropping.

/** A scratch folder of captures made from a committed one, gone with the scope. */
struct CaptureFolder
{
    // Picks a name that is not yet in use, so tests running side by side do not share a folder.
    // The destructor deletes it with everything in it, after which a File still held by the
    // processor names something that no longer exists.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("prefx-captures", "", false);
    CaptureFolder() { dir.createDirectory(); }
    ~CaptureFolder() { dir.deleteRecursively(); }
    /** A copy of the small wavenet capture; `gearType` replaces its "amp" kind. */
    juce::File add (const juce::String& name, const juce::String& gearType = "amp")
    {
        const auto f = dir.getChildFile (name);
        // A plain text replacement that must match the spacing in the committed file exactly. If
        // it does not, the copy keeps its original kind without any error.
        f.replaceWithText (modelFile ("wavenet.nam").loadFileAsString().replace ("\"gear_type\": \"amp\"", "\"gear_type\": \"" + gearType + "\""));
        return f;
    }
};

TEST_F (PreFxPageTest, PreviousAndNextStepThroughTheFolderAndWrap)
{
    CaptureFolder folder;
    const auto a = folder.add ("a.nam"), b = folder.add ("b.nam"), c = folder.add ("c.nam");
    struct Case
    {
        const char* what;
        juce::File start;
        int zone;
        juce::File want;
    };
    // Zone 0 steps back and zone 1 forward through the folder in name order, wrapping at both
    // ends.
    const Case cases[] = {
        { "PREVIOUS on the first", a, 0, c },
        { "NEXT on the last", c, 1, a },
        { "NEXT on the middle", b, 1, c },
    };
    for (const auto& cs : cases)
    {
        ASSERT_EQ (p.loadPedalCapture (0, cs.start), juce::String());
        page.captureZoneAction (0, cs.zone);
        EXPECT_EQ (p.pedalCaptureFiles[0], cs.want) << cs.what;
        EXPECT_EQ (services->toasts.strings.getLast(), cs.want.getFileNameWithoutExtension()) << cs.what;
    }
    // A file no longer in its folder counts as the first: NEXT loads the second.
    const auto gone = folder.add ("d.nam");
    ASSERT_EQ (p.loadPedalCapture (0, gone), juce::String());
    gone.deleteFile();
    page.captureZoneAction (0, 1);
    EXPECT_EQ (p.pedalCaptureFiles[0], b);

    // With a single file the step has nowhere to go. It says so and leaves the slot as it was,
    // instead of loading the same file again.
    CaptureFolder single;
    const auto only = single.add ("only.nam");
    ASSERT_EQ (p.loadPedalCapture (1, only), juce::String());
    page.captureZoneAction (1, 0);
    EXPECT_EQ (services->toasts.strings.getLast(), "No other captures in this folder");
    EXPECT_EQ (p.pedalCaptureFiles[1], only);
}

TEST_F (PreFxPageTest, TheFolderMenuListsAtMostFourHundredAndLoadsThePick)
{
    // These files do not exist. The menu is built from the names alone, without touching the disk.
    juce::Array<juce::File> many;
    for (int i = 0; i < 450; ++i)
        many.add (juce::File ("/captures/c" + juce::String (i) + ".nam"));
    const auto menu = PreFxPage::pedalCaptureMenuOf (many, many[3]);
    juce::StringArray texts, ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
        {
            texts.add (it.getItem().text);
            if (it.getItem().isTicked)
                ticked.add (it.getItem().text);
        }
    // Of the 450 captures 400 are listed, and the entry for loading from a file comes on top of
    // that limit, so it remains reachable in a very large folder.
    EXPECT_EQ (texts.size(), 401);
    EXPECT_EQ (texts[0], "C0");
    EXPECT_EQ (texts[399], "C399");
    EXPECT_EQ (texts.strings.getLast(), "LOAD FROM FILE...");
    EXPECT_EQ (ticked, juce::StringArray ("C3"));

    CaptureFolder folder;
    const auto a = folder.add ("a.nam"), b = folder.add ("b.nam");
    ASSERT_EQ (p.loadPedalCapture (0, a), juce::String());
    // Ids count from 1 into the list handed over, so 2 is the second file. The result handler
    // works with the list it is given, so a folder that changes while the menu is open cannot
    // shift the choice.
    page.pedalCaptureMenuResult (0, { a, b }, 2);
    EXPECT_EQ (p.pedalCaptureFiles[0], b);
    page.pedalCaptureMenuResult (0, { a, b }, 0);   // dismissed
    EXPECT_EQ (p.pedalCaptureFiles[0], b);
}

TEST_F (PreFxPageTest, LiteAndFullWriteTheSlotsDigitsAndRemoveClearsOnlyTheSlot)
{
    loadCaptures (3);
    // The "(none)" default tells a missing property apart from an empty one. The assertions below
    // need that difference.
    auto lite = [this] { return p.apvts.state.getProperty ("pcapLite", "(none)").toString(); };
    // Zone 4 adds the slot's digit to the text and zone 3 takes it out again. When the last digit
    // goes, the whole property is removed.
    page.captureZoneAction (0, 4);
    page.captureZoneAction (2, 4);
    EXPECT_EQ (lite(), "02");
    page.captureZoneAction (0, 3);
    EXPECT_EQ (lite(), "2");
    page.captureZoneAction (2, 3);
    EXPECT_EQ (lite(), "(none)");

    setPlain ("pcap2On", 1.0f);
    const auto order = p.getPedalOrder();
    // Removing a capture empties the slot and forgets its file. The switch and the place in the
    // order stay, so they apply again to the next capture loaded into this slot.
    page.removeCapture (1);
    EXPECT_FALSE (page.slotLoaded (1));
    EXPECT_EQ (p.pedalCaptureFiles[1], juce::File());
    EXPECT_TRUE (page.slotLoaded (0) && page.slotLoaded (2));
    EXPECT_EQ (p.apvts.getRawParameterValue ("pcap2On")->load(), 1.0f);
    EXPECT_EQ (p.getPedalOrder(), order);
}

TEST_F (PreFxPageTest, DroppedCapturesReplaceTheOneUnderOrFillTheFirstFreeSlot)
{
    CaptureFolder folder;
    const auto amp = folder.add ("amp.nam"), pedal = folder.add ("pedal.nam", "pedal"), rig = folder.add ("rig.nam", "full_rig");
    const auto damaged = folder.dir.getChildFile ("damaged.nam");
    damaged.replaceWithText ("{ not a capture");
    // The index of a unit in the order, where a smaller one is earlier in the signal path. Slot 1
    // is unit 8.
    auto position = [this] (int unit) {
        const auto o = p.getPedalOrder();
        return (int) (std::find (o.begin(), o.end(), unit) - o.begin());
    };

    // False tells the caller that the page does not take this kind of file. A damaged capture
    // further down returns true, because the page has dealt with it by showing a message.
    EXPECT_FALSE (page.handleFileDrop (folder.dir.getChildFile ("take.wav"), { 640, 150 }));

    // A pedal capture on the background: the first free slot, switched on, left in place.
    setPlain ("pcap1On", 0.0f);
    EXPECT_TRUE (page.handleFileDrop (pedal, { 640, 150 }));
    page.refresh();
    EXPECT_EQ (p.pedalCaptureFiles[0], pedal);
    EXPECT_EQ (p.apvts.getRawParameterValue ("pcap1On")->load(), 1.0f);
    EXPECT_EQ (p.getPedalOrder(), PreFxPage::kFactoryPedalOrder);
    EXPECT_TRUE (services->toasts.strings.getLast().startsWith ("Pedal capture added: "));

    // An amp capture fills slot 1 and moves to the front of the board.
    EXPECT_TRUE (page.handleFileDrop (amp, { 640, 150 }));
    page.refresh();
    // Captures of an amp belong before the board pedals, so the page moves unit 8 ahead of
    // HORIZON, whereas the pedal capture dropped before stayed in its place.
    EXPECT_EQ (p.pedalCaptureFiles[1], amp);
    EXPECT_LT (position (8), position (0));

    // Onto the second loaded pedal: replaces slot 1; a full rig there stays at the front.
    const auto onSecond = page.tile (1).getCentre().toInt();
    EXPECT_TRUE (page.handleFileDrop (rig, onSecond));
    page.refresh();
    EXPECT_EQ (p.pedalCaptureFiles[1], rig);
    EXPECT_FALSE (page.slotLoaded (2));

    // A damaged file: its message, and slot, switch and order as they were.
    setPlain ("pcap2On", 0.0f);
    const auto order = p.getPedalOrder();
    const int toasts = services->toasts.size();
    EXPECT_TRUE (page.handleFileDrop (damaged, onSecond));
    EXPECT_EQ (services->toasts.size(), toasts + 1);
    EXPECT_FALSE (services->toasts.strings.getLast().startsWith ("Pedal capture added"));
    EXPECT_TRUE (page.slotLoaded (1));
    EXPECT_EQ (p.apvts.getRawParameterValue ("pcap2On")->load(), 0.0f);
    EXPECT_EQ (p.getPedalOrder(), order);

    // All four full and the drop not on a pedal: the toast.
    loadCaptures (4);
    EXPECT_TRUE (page.handleFileDrop (pedal, { 640, 150 }));
    EXPECT_EQ (services->toasts.strings.getLast(), "All 4 capture pedal slots are full");
    page.addToFirstFreeSlot();
    EXPECT_EQ (services->toasts.strings.getLast(), "All 4 capture pedal slots are full");
}

TEST_F (PreFxPageTest, TheOverlayDrawsTheLiftedPedalAndTheRowMarker)
{
    auto& grip = *page.grips[0];
    grip.mouseDown (eventAt (grip, page, grip.getBounds().toFloat().getCentre()));
    page.lift = 1.0f;
    const auto r = page.liftedRect (false);
    // At full lift the pedal is drawn 5 % larger around its centre and 6 higher: 181.2 * 1.05 =
    // 190.26, 282.6 * 1.05 = 296.73, and the top is 12 - 7.065 - 6 = -1.065. With no lift it
    // covers its body exactly, so the picture does not jump when it is picked up.
    EXPECT_NEAR (r.getWidth(), 190.26f, 1.0e-3f);
    EXPECT_NEAR (r.getHeight(), 296.73f, 1.0e-3f);
    EXPECT_NEAR (r.getY(), -1.065f, 1.0e-3f);
    page.lift = 0.0f;
    EXPECT_EQ (page.liftedRect (false), juce::Rectangle<float> (page.drawnLeft (0), 12.0f, 181.2f, 282.6f));
    grip.mouseUp (eventAt (grip, page, grip.getBounds().toFloat().getCentre()));
    // Clears the settling that the release above began, so that the row 1 drag starts from a page
    // at rest.
    SetUp();

    // A row-1 drag aimed at board index 0: the amber bar from -3.4 to 6.6 at the board's left edge.
    const auto at = freePoint (page, page.tile (103), [this] (juce::Point<float> q) { return page.captureBodyAt (q); }, 4);
    page.mouseDown (eventAt (page, page, at));
    page.mouseDrag (eventAt (page, page, { 7.6f, 150.0f }));
    ASSERT_EQ (page.rowDropIndex, 0);
    // Starts fully transparent, so an alpha above zero can only come from what the overlay
    // painted.
    juce::Image image (juce::Image::ARGB, 1280, 720, true);
    {
        juce::Graphics g (image);
        page.paintOverChildren (g);
    }
    EXPECT_EQ (image.getPixelAt (1, 150).getARGB(), vorn::ui::colours::amber.getARGB());
    EXPECT_GT (image.getPixelAt (5, 150).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (8, 150).getAlpha(), 0);
    // The processor is shared with the other tests, so the drag is led to a place where the
    // release cancels.
    page.mouseDrag (eventAt (page, page, { 640.0f, 700.0f }));   // away: nothing to write on release
    page.mouseUp (eventAt (page, page, { 640.0f, 700.0f }));
}

TEST_F (PreFxPageTest, DragBoxesNameTheCarriedUnitOrWhatAReleaseWouldDo)
{
    struct Case
    {
        int pressed, dropIndex;
        const char* want;
    };
    // For row 1 a drop index of 0 or more names the carried unit, -2 announces the default place
    // and -1 a cancel. Capture names count from 1, so slot 2 reads CAPTURE 3.
    const Case rowCases[] = {
        { 2, 3, "CAPTURE 3" },         { 0, 0, "CAPTURE 1" },          { 4, 1, "ZAZOZUVE" },
        { 5, 7, "DUREVUDAVEV" },       { 2, -2, "DEFAULT PLACE" },     { 5, -1, "release to cancel" },
    };
    for (auto& c : rowCases)
    {
        page.pressedRow = c.pressed;
        page.rowDropIndex = c.dropIndex;
        EXPECT_EQ (page.rowDragLabel(), c.want) << c.pressed << " " << c.dropIndex;
    }
    const Case postCases[] = {
        { 0, 2, "MAGNETAR" }, { 1, 0, "MIRA" }, { 2, 4, "SPINAR" }, { 3, 1, "STARDUST" }, { 1, -1, "post-cab only" },
    };
    for (auto& c : postCases)
    {
        page.pressedPost = c.pressed;
        page.postDropIndex = c.dropIndex;
        EXPECT_EQ (page.postDragLabel(), c.want) << c.pressed << " " << c.dropIndex;
    }
    // The labels were tested by writing the fields directly. SetUp() does not reset the two drop
    // indices itself, so they are put back here.
    page.pressedRow = page.rowDropIndex = page.pressedPost = page.postDropIndex = -1;
}

TEST (PedalBoardDefaultPlace, CapturesGoBehindTheBoardInSlotOrderAndTheFrontPairStaysPaired)
{
    using Order = std::array<int, 13>;
    struct Case
    {
        Order start;
        int unit;
        Order want;
    };
    // Just the named unit moves and the others keep their sequence. In the first row unit 12
    // leaves its place behind the board and lands directly after 11, its partner at the front.
    const Case cases[] = {
        { { 11, 0, 1, 2, 3, 4, 5, 6, 12, 7, 8, 9, 10 }, 12, { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { { 11, 12, 0, 8, 1, 2, 3, 4, 5, 6, 7, 9, 10 }, 8, { 11, 12, 0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10 } },
        { { 0, 1, 2, 3, 4, 5, 6, 8, 7, 11, 12, 9, 10 }, 8, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 9, 10 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PreFxPage::defaultPlace (c.start, c.unit), c.want) << c.unit;
}

} // namespace pre_fx_page_test
