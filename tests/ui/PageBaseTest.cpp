// The page framework: which switches dim a knob (with the cabinet's smart bypass), the first
// tick's refresh, the knob factory's bounds and properties, setParam's single gesture, the link
// phases of a drag, the parameter ids the pages' controls carry for MIDI learn, and the editor
// services' optional operations.

#include "store/ContentFolders.h"
#include "support/ProcessorTestSupport.h"
#include "support/RecordingContext.h"
#include "support/RuntimeDirScope.h"
#include "support/StubServices.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "ui/Colours.h"
#include "ui/PageBase.h"
#include "ui/Switches.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/post/PostPage.h"
#include "ui/pages/prefx/PreFxPage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace page_base_test
{
using vorn::VornProcessor;
using vorn::ui::PageBase;

namespace
{
// The test plays the part of the page's state: it writes stamp, and tick reads it through
// stateStamp and calls refresh when it differs from the last one seen. Counting the refreshes
// shows how often a tick did that work.
struct CountingPage : PageBase
{
    using PageBase::PageBase;
    int refreshes = 0;
    juce::int64 stamp = 0;
    juce::int64 stateStamp() override { return stamp; }
    void refresh() override { ++refreshes; }
};

/** Sets plain parameter values of a processor and puts them back afterwards. */
struct ParamScope
{
    VornProcessor& p;
    // Normalised values in the order they were replaced. A parameter set several times appears
    // several times.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> saved;
    explicit ParamScope (VornProcessor& proc) : p (proc) {}
    // Undoing goes backwards so that the oldest value is written last. If a switch at 1 is set to
    // 0 and then to 1, the list holds 1, 0; backwards it ends at 1, forwards it would end at 0.
    ~ParamScope()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->first->setValueNotifyingHost (it->second);
    }
    // Takes a value in the parameter's own units and converts it to 0..1 before writing. The ID
    // must exist, because the pointer is used without a check.
    void set (const char* id, float plain)
    {
        auto* q = p.apvts.getParameter (id);
        saved.emplace_back (q, q->getValue());
        q->setValueNotifyingHost (q->convertTo0to1 (plain));
    }
};

/** Counts the host gestures and value changes a parameter sees. */
struct Watch : juce::AudioProcessorParameter::Listener
{
    juce::AudioProcessorParameter& watched;
    int changes = 0, gestures = 0;
    // Registers itself by address and leaves in the destructor, so the parameter has to outlive
    // the watch. A complete gesture calls back at its start and at its end and therefore counts as
    // 2.
    explicit Watch (juce::AudioProcessorParameter& q) : watched (q) { watched.addListener (this); }
    ~Watch() override { watched.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { ++gestures; }
};

bool unlit (juce::Component* knob)
{
    // A knob that has not been dimmed yet may lack the property; it counts as lit.
    return (bool) knob->getProperties().getWithDefault ("unlit", false);
}
} // namespace

TEST (PageBase, OwnAndMasterSwitches)
{
    // A control can answer to a switch of its own and to a master above it: "mic1Dist" to "mic1On"
    // and "cabOn", "v2Pan" to "v2On" and "vlOn". A switch is its own switch, as the "hzOn" row
    // shows, so the dimming needs an exception for knobs bound to one.
    const struct { const char* id; const char* own; const char* master; } cases[] = {
        { "hzThresh", "hzOn", "" },     { "pcap2Level", "pcap2On", "" }, { "cabBLevel", "cabOn", "" },
        { "v2Pan", "v2On", "vlOn" },    { "vlMix", "vlOn", "" },         { "mic1Dist", "mic1On", "cabOn" },
        { "slShimmer", "slShimOn", "slOn" }, { "orShim", "orShimOn", "orOn" }, { "bxLow", "bassOn", "" },
        { "hzOn", "hzOn", "" },         { "tempo", "", "" },             { "Gain", "", "" },
        { "mic", "", "" },              { "v", "", "" },                 { "micXGain", "micOn", "" },
        { "qbEq3", "qbEqOn", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (PageBase::ownSwitchFor (c.id), juce::String (c.own)) << c.id;
        EXPECT_EQ (PageBase::masterSwitchFor (c.id), juce::String (c.master)) << c.id;
    }
}

TEST (PageBase, TickDimsKnobsOfSwitchedOffEffects)
{
    auto& p = sharedProcessor();
    testui::StubServices services;
    CountingPage page (p, services);
    ParamScope params (p);
    auto* hz = page.addKnob ("hzThresh", { 100, 100 }, 20, "arc", juce::Colours::orange, false);
    auto* v2 = page.addKnob ("v2Pan", { 200, 100 }, 20, "arc", juce::Colours::orange, true);
    auto* vl = page.addKnob ("vlMix", { 300, 100 }, 20, "arc", juce::Colours::orange, false);
    auto* shim = page.addKnob ("slShimmer", { 400, 100 }, 20, "arc", juce::Colours::orange, false);
    auto* bx = page.addKnob ("bxLow", { 500, 100 }, 20, "arc", juce::Colours::orange, false);
    auto* mic = page.addKnob ("mic1Dist", { 600, 100 }, 20, "arc", juce::Colours::orange, false);
    auto* sw = page.addKnob ("hzOn", { 700, 100 }, 20, "arc", juce::Colours::orange, false);

    // The rows build on each other: each changes one parameter and then states the whole picture.
    // After "slShimOn" goes to 1 the shim knob is lit, and "slOn" 0 in the next row dims it again
    // through the master. Inserting or moving a row changes what the later ones should expect.
    const struct { const char* id; float value; bool hz, v2, vl, shim, bx, mic; } steps[] = {
        { "hzOn", 0, true, true, true, true, true, false },    // start: vlOn, slShimOn, bassOn off
        { "hzOn", 1, false, true, true, true, true, false },
        { "vlOn", 1, false, false, false, true, true, false },
        { "v2On", 0, false, true, false, true, true, false },
        { "v2On", 1, false, false, false, true, true, false },
        { "slShimOn", 1, false, false, false, false, true, false },
        { "slOn", 0, false, false, false, true, true, false },
        { "bassOn", 1, false, false, false, true, false, false },
        { "mic1On", 0, false, false, false, true, false, true },
        { "mic1On", 1, false, false, false, true, false, false },
        { "cabOn", 0, false, false, false, true, false, true },
    };
    // The shared processor keeps values from other tests, so every switch the table relies on is
    // set here first, apart from "hzOn", which the first row sets.
    params.set ("vlOn", 0);
    params.set ("v2On", 1);
    params.set ("slShimOn", 0);
    params.set ("slOn", 1);
    params.set ("bassOn", 0);
    params.set ("mic1On", 1);
    params.set ("cabOn", 1);
    // Any value but 3 keeps the cabinet's smart bypass out of this test; otherwise the mic knob
    // could be dim with both its switches on.
    params.set ("ampModel", 0);
    for (const auto& s : steps)
    {
        params.set (s.id, s.value);
        page.tick();
        EXPECT_EQ (unlit (hz), s.hz) << s.id << "=" << s.value;
        EXPECT_EQ (unlit (v2), s.v2) << s.id << "=" << s.value;
        EXPECT_EQ (unlit (vl), s.vl) << s.id << "=" << s.value;
        EXPECT_EQ (unlit (shim), s.shim) << s.id << "=" << s.value;
        EXPECT_EQ (unlit (bx), s.bx) << s.id << "=" << s.value;
        EXPECT_EQ (unlit (mic), s.mic) << s.id << "=" << s.value;
        EXPECT_FALSE (unlit (sw));   // a knob bound to its own switch is never dimmed
    }

    // With the legacy glow nothing changes any more.
    auto& legacy = PageBase::legacyGlow();
    // The flag is a reference to shared state, so it is saved and put back by hand. The check in
    // between is an EXPECT, which lets the test run on to the restoring line even when it fails.
    const bool wasLegacy = legacy;
    legacy = true;
    // Turning the cabinet on would normally light the mic knob. It keeps the dimming from the last
    // row because a tick in legacy mode leaves the property as it is.
    params.set ("cabOn", 1);
    page.tick();
    EXPECT_TRUE (unlit (mic));
    legacy = wasLegacy;
}

// A tick on a hidden page leaves the dimming owed, and becoming visible settles that debt within
// setVisible. With no hidden tick in between nothing is owed, so the knob keeps its old look until
// the next tick.
TEST (PageBase, AHiddenPageDimsItsKnobsAsItComesIntoView)
{
    auto& p = sharedProcessor();
    testui::StubServices services;
    CountingPage page (p, services);
    ParamScope params (p);
    auto* hz = page.addKnob ("hzThresh", { 100, 100 }, 20, "arc", juce::Colours::orange, false);
    params.set ("hzOn", 1);
    page.setVisible (true);
    page.tick (true);
    ASSERT_FALSE (unlit (hz));

    // Hidden, its ticks leave the knobs alone but still follow the page's state.
    page.setVisible (false);
    params.set ("hzOn", 0);
    // A stamp other than the initial 0, so that lastStamp can reach 7 only if the hidden tick
    // really read the state.
    page.stamp = 7;
    page.tick (false);
    EXPECT_FALSE (unlit (hz));
    EXPECT_EQ (page.lastStamp, 7);

    // Shown again, the knobs are up to date before anything paints them.
    page.setVisible (true);
    EXPECT_TRUE (unlit (hz));
    params.set ("hzOn", 1);
    page.tick (true);
    EXPECT_FALSE (unlit (hz));

    // Shown without a hidden tick in between, nothing is redone on the way.
    page.setVisible (false);
    params.set ("hzOn", 0);
    page.setVisible (true);
    EXPECT_FALSE (unlit (hz));
}

// The mic knob is dimmed when a capture is loaded, "ampModel" is 3, and the rig is either declared
// full or guessed full with an answer of 1. The first two rows meet the rule; each of the others
// breaks one part of it.
TEST (PageBase, CabinetSmartBypassDimsMicKnobs)
{
    auto& p = sharedProcessor();
    testui::StubServices services;
    CountingPage page (p, services);
    ParamScope params (p);
    auto* mic = page.addKnob ("mic1Dist", { 100, 100 }, 20, "arc", juce::Colours::orange, false);
    // Both switches of the mic are on, which leaves the smart bypass as the one reason for
    // dimming.
    params.set ("cabOn", 1);
    params.set ("mic1On", 1);
    params.set ("ampModel", 3);

    // A reference into the shared processor, and these fields are not parameters, so ParamScope
    // cannot restore them. They are copied here and written back at the end of the test.
    auto& slot = p.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    const bool wasLoaded = slot.loaded, wasDeclared = slot.fullRigDeclared, wasGuessed = slot.fullRigGuessed;
    const int wasAnswer = p.fullRigAnswer;
    const struct { bool loaded, declared, guessed; int answer; float model; bool dimmed; } cases[] = {
        { true, true, false, -1, 3, true },    // declared full rig
        { true, false, true, 1, 3, true },     // guessed, and the player said bypass
        { true, false, true, 0, 3, false },    // guessed, kept
        { true, false, true, -1, 3, false },   // guessed, not asked
        { false, true, false, -1, 3, false },  // nothing loaded
        { true, true, false, -1, 2, false },   // another amp plays
    };
    for (const auto& c : cases)
    {
        // All five inputs are written for each row, so the rows do not depend on their order.
        slot.loaded = c.loaded;
        slot.fullRigDeclared = c.declared;
        slot.fullRigGuessed = c.guessed;
        p.fullRigAnswer = c.answer;
        params.set ("ampModel", c.model);
        page.tick();
        EXPECT_EQ (unlit (mic), c.dimmed) << c.loaded << c.declared << c.guessed << c.answer << c.model;
    }
    slot.loaded = wasLoaded;
    slot.fullRigDeclared = wasDeclared;
    slot.fullRigGuessed = wasGuessed;
    p.fullRigAnswer = wasAnswer;
}

TEST (PageBase, FirstTickRefreshesOnceThenOnStampChanges)
{
    testui::StubServices services;
    CountingPage page (sharedProcessor(), services);
    // The stamp is still 0, the same as a fresh page's, yet the first tick must refresh so that
    // the page shows the current state. The second tick sees no change and must not add to the
    // count.
    page.tick();
    page.tick();
    EXPECT_EQ (page.refreshes, 1);
    page.stamp = 42;
    page.tick();
    page.tick();
    EXPECT_EQ (page.refreshes, 2);
    EXPECT_EQ (page.lastStamp, 42);
}

TEST (PageBase, KnobFactoryBoundsAndProperties)
{
    testui::StubServices services;
    CountingPage page (sharedProcessor(), services);
    // The offsets tell where the knob's centre lies inside its bounds. Half the width would not do
    // for odd sizes: a 43-pixel knob starting at 78 has its centre 22 in, at 100, not at 21.5.
    const struct { bool sprites; const char* style; juce::Rectangle<int> bounds; double off; } cases[] = {
        { true, "arc", { 66, 66, 69, 69 }, 34.0 },
        { false, "amp", { 78, 78, 43, 43 }, 22.0 },
        { false, "arc", { 70, 70, 60, 60 }, 30.0 },
    };
    for (const auto& c : cases)
    {
        // Set before the knob is made, because the factory uses it for both the bounds and the
        // "sprite" property.
        page.spriteKnobs = c.sprites;
        auto* knob = page.addKnob ("ampGain", { 100, 100 }, 20, c.style, juce::Colour (0xffffae42), true);
        EXPECT_EQ (knob->getBounds(), c.bounds) << c.style << c.sprites;
        auto& props = knob->getProperties();
        EXPECT_DOUBLE_EQ ((double) props["cOffX"], c.off);
        EXPECT_DOUBLE_EQ ((double) props["cOffY"], c.off);
        EXPECT_DOUBLE_EQ ((double) props["skirt"], 20.0);
        EXPECT_EQ (props["accent"].toString(), "ffffae42");
        EXPECT_EQ (props["pid"].toString(), "ampGain");
        EXPECT_EQ ((bool) props["sprite"], c.sprites);
        EXPECT_TRUE ((bool) props["bipolar"]);
        EXPECT_EQ (knob->getParentComponent(), &page);
        EXPECT_TRUE (knob->isVisible());
        EXPECT_EQ (knob->getTooltip(), "Gain");
        EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), 4.0);   // the parameter's default
    }
    // One page serves all three cases, so the knobs add up. The stray knob comes after this count
    // on purpose.
    EXPECT_EQ (page.controls.size(), 3);
    EXPECT_EQ (page.sliderAttachments.size(), 3);

    // An unknown ID binds nothing: no tooltip, no default.
    auto* stray = page.addSmallKnob ("noSuchParam", { 0, 0, 30, 30 }, false);
    EXPECT_TRUE (stray->getTooltip().isEmpty());
    EXPECT_EQ (stray->getBounds(), juce::Rectangle<int> (0, 0, 30, 30));
}

TEST (PageBase, SetParamIsOneGestureAndUnknownIdsDoNothing)
{
    auto& p = sharedProcessor();
    testui::StubServices services;
    CountingPage page (p, services);
    ParamScope params (p);
    // Starts away from the 0.5 written next, so the call makes a real change. It also stores the
    // original value, which covers what setParam does afterwards, since setParam itself records
    // nothing here.
    params.set ("hzThresh", 0.138f);
    {
        Watch watch (*p.apvts.getParameter ("hzThresh"));
        page.setParam ("hzThresh", 0.5f);
        // One start and one end. A host needs the pair around the change to record it as a single
        // edit.
        EXPECT_EQ (watch.gestures, 2);
        EXPECT_EQ (watch.changes, 1);
        EXPECT_NEAR (page.getParam ("hzThresh"), 0.5f, 1e-6f);
    }
    // Reading an unknown ID gives 0 instead of failing, so a caller cannot tell it from a
    // parameter that stands at 0.
    EXPECT_EQ (page.getParam ("noSuchParam"), 0.0f);
    page.setParam ("noSuchParam", 1.0f);   // nothing to see, nothing must break

    // An ID read from a buffer that later holds another ID reads the other parameter then.
    params.set ("ampGain", 3.0f);
    // The lookup has to go by the text, not by the address of the characters: a result remembered
    // for this buffer alone would still give 0.5 after the copy below. Sixteen bytes hold either
    // name with its terminator.
    char id[16] = "hzThresh";
    EXPECT_NEAR (page.getParam (id), 0.5f, 1e-6f);
    std::strcpy (id, "ampGain");
    EXPECT_NEAR (page.getParam (id), 3.0f, 1e-5f);
    // The overload that takes a String must agree with the one for plain characters.
    EXPECT_NEAR (page.getParam (juce::String (id)), 3.0f, 1e-5f);
}

TEST (PageBase, LinkedKnobMirrorsDragsButNotCodeChanges)
{
    auto& p = sharedProcessor();
    // The second chain is a processor of its own and may be absent, so the test stops here before
    // using the pointer.
    ASSERT_NE (p.chainB, nullptr);
    testui::StubServices services;
    CountingPage page (p, services);
    ParamScope params (p);
    ParamScope paramsB (*p.chainB);
    params.set ("dualLink", 1);
    // The two gains differ so that a relative move can be told from a copied value. The knob goes
    // from 4 to 6, and the mirror must go from 5 to 7; copying would give 6.
    params.set ("ampGain", 4);
    paramsB.set ("ampGain", 5);
    auto* knob = page.addKnob ("ampGain", { 100, 100 }, 20, "amp", juce::Colours::orange, false);
    auto* mirror = p.chainB->apvts.getParameter ("ampGain");

    {
        Watch watch (*mirror);
        // The drag callbacks are called by hand in place of mouse events. The link needs the start
        // first, to know where the move began, and the end last, to close the gesture on the other
        // chain.
        knob->onDragStart();
        // Synchronous notification runs the knob's handlers inside the call, so the mirror has
        // been updated before the next step.
        knob->setValue (5.0, juce::sendNotificationSync);
        knob->setValue (6.0, juce::sendNotificationSync);
        knob->onDragEnd();
        EXPECT_EQ (watch.gestures, 2);   // one gesture start, one end
        // How many writes the moves cause is left open; the final value below is what counts.
        EXPECT_GE (watch.changes, 1);
        EXPECT_NEAR (mirror->convertFrom0to1 (mirror->getValue()), 7.0f, 1e-3f);   // moved by the same 2
    }
    {
        // Host automation, undo and setParam reach the knob without calling the link.
        Watch watch (*mirror);
        auto* source = p.apvts.getParameter ("ampGain");
        // The attachment carries this value to the knob, so the knob does change. With no drag
        // under way the other chain must see neither a value nor a gesture.
        source->setValueNotifyingHost (source->convertTo0to1 (3.0f));
        EXPECT_NEAR (knob->getValue(), 3.0, 1e-3);
        EXPECT_EQ (watch.changes + watch.gestures, 0);
    }
}

TEST (PageBase, ClickAreaFiresOnClicksNotDrags)
{
    testui::StubServices services;
    CountingPage page (sharedProcessor(), services);
    juce::Component* clicked = nullptr;
    int clicks = 0;
    auto* area = page.addClickArea ({ 10, 10, 50, 20 }, [&] (juce::Component& c) { clicked = &c; ++clicks; }, "Tip");
    // The last argument says whether the mouse was dragged. Such a release is no click, even
    // though it ends inside the area.
    area->mouseUp (testui::mouseUpAt (*area, 5, 5, true));
    EXPECT_EQ (clicks, 0);
    area->mouseUp (testui::mouseUpAt (*area, 5, 5, false));
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (clicked, area);
    EXPECT_EQ (area->getTooltip(), "Tip");
    // The area joins the same list as the knobs, which is how code that walks a page's controls
    // finds it.
    EXPECT_EQ (page.controls.getLast(), area);
}

TEST (PageBase, EveryControlThatSetsOneParameterCarriesItsId)
{
    // Right-click MIDI learn knows a control by its "pid". Each press pad and lever of every page
    // is worked; when that moves one parameter, the control must name it. Every "pid" names a
    // parameter.
    RuntimeDirScope runtime;
    // The folder scopes come before the processor, so they are in place when it is built and are
    // removed after it is gone.
    UserDirScope user;
    // A processor of its own, because this test presses pads that may move many parameters at
    // once.
    VornProcessor p (false);
    testui::StubServices services;
    using Make = std::function<std::unique_ptr<PageBase>()>;
    // Pages are made on demand inside the loop and dropped at the end of their turn, so one page
    // exists at a time and no other page reacts to the presses.
    const std::pair<const char*, Make> pages[] = {
        { "amp", [&] { return std::make_unique<vorn::ui::AmpPage> (p, services); } },
        { "cab", [&] { return std::make_unique<vorn::ui::CabPage> (p, services); } },
        { "pedals", [&] { return std::make_unique<vorn::ui::PreFxPage> (p, services); } },
        { "post", [&] { return std::make_unique<vorn::ui::PostPage> (p, services); } },
        { "eq", [&] { return std::make_unique<vorn::ui::EqPage> (p, services); } },
    };
    // A snapshot in the order of getParameters. Two snapshots can be compared by index, and an
    // index leads back to its parameter.
    const auto values = [&p]
    {
        std::vector<float> v;
        for (auto* q : p.getParameters())
            v.push_back (q->getValue());
        return v;
    };
    int worked = 0;
    for (const auto& [name, make] : pages)
    {
        SCOPED_TRACE (name);
        auto page = make();
        page->setBounds (0, 0, 1280, 720);
        for (auto* control : page->controls)
        {
            const auto pid = control->getProperties()["pid"].toString();
            if (pid.isNotEmpty())
                EXPECT_NE (p.apvts.getParameter (pid), nullptr) << pid;

            // A control counts as bound when every press of a short sequence that moves anything
            // moves the same one switch or choice: a pad four times, a lever up twice and down
            // twice. A preset pad moves several, or different ones, and a tap-tempo pad moves a
            // continuous time; neither needs an id.
            std::vector<std::function<void()>> presses;
            // Four presses take an on/off pad there and back twice. A pad without a handler is
            // passed over.
            if (auto* press = dynamic_cast<vorn::ui::PressButton*> (control); press != nullptr && press->onClick)
                presses.assign (4, press->onClick);
            // The heights 0.2 and 0.8 fall in the upper and lower part of the lever. Going both
            // ways matters because a lever already at one end does not move when pushed further
            // that way.
            if (auto* lever = dynamic_cast<vorn::ui::ThreeWayToggle*> (control))
                for (const float y : { 0.2f, 0.2f, 0.8f, 0.8f })
                    presses.push_back ([lever, y]
                                       { lever->mouseUp (testui::mouseUpAt (*lever, lever->getWidth() / 2.0f, lever->getHeight() * y, false)); });
            if (presses.empty())
                continue;
            // Kept to undo the whole sequence, so that the next control starts from the same
            // state.
            const auto start = values();
            juce::StringArray movedAny;
            bool oneParameter = true;
            for (const auto& press : presses)
            {
                const auto before = values();
                press();
                const auto after = values();
                juce::StringArray moved;
                for (size_t i = 0; i < before.size(); ++i)
                    if (after[i] != before[i])
                        moved.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[(int) i])->paramID);
                // A press that moves nothing says nothing about the binding, such as a lever
                // pushed against its stop.
                if (moved.isEmpty())
                    continue;
                // Once false it stays false. A pad that moves A and then B fails at the second
                // press, because the first entry of movedAny is A.
                oneParameter = oneParameter && moved.size() == 1 && (movedAny.isEmpty() || movedAny[0] == moved[0]);
                // Merging adds only IDs not yet in the list, so a pad that moves one switch four
                // times still leaves a single entry.
                movedAny.mergeArray (moved);
            }
            // Done before the checks, straight from the normalised values, and for every
            // parameter, since a preset pad can move many.
            for (size_t i = 0; i < start.size(); ++i)
                p.getParameters()[(int) i]->setValueNotifyingHost (start[i]);
            auto* tip = dynamic_cast<juce::SettableTooltipClient*> (control);
            // The start of the tooltip goes into the failure text, because a control without an ID
            // has little else to be known by.
            const auto what = tip != nullptr ? tip->getTooltip().substring (0, 60) : juce::String();
            const auto* moved = movedAny.size() == 1 ? p.apvts.getParameter (movedAny[0]) : nullptr;
            // JUCE reports a huge default number of steps for a continuous parameter, so a limit
            // of 1000 separates switches and choices from times and levels.
            const bool discrete = moved != nullptr && moved->getNumSteps() < 1000;
            // A control bound to one switch or choice must carry exactly that ID, so an empty one
            // fails. For the others an ID is optional, but if present it must be among the
            // parameters that moved.
            if (oneParameter && discrete)
            {
                ++worked;
                EXPECT_EQ (pid, movedAny[0]) << what;
            }
            else if (pid.isNotEmpty() && ! movedAny.isEmpty())
                EXPECT_TRUE (movedAny.contains (pid)) << pid << " " << what;
        }
    }
    // Without this the test would pass even if no control had counted as bound.
    EXPECT_GT (worked, 0);
}

TEST (PageBase, ALabelGrownBesideThePagesEdgeStaysOnThePage)
{
    // Drawn at half size a short label grows and gets a dark backing; beside the page's edge
    // both move inward instead of running off the page (in the dual view, onto its neighbour).
    struct Case
    {
        juce::Rectangle<int> area;
        juce::Justification justification;
        float expectedBackingX;   // design units
    };
    // At half scale the text area grows by 1.6 and the backing adds 4.4 on both sides. The first
    // label would start at 1186 - 22.8 - 4.4 = 1158.8 and end at 1289.2, past the edge, so it
    // moves left to 1149.6. The third would start at 4 - 4.4 = -0.4 and moves to 0.
    const Case cases[] {
        { { 1186, 676, 76, 14 }, juce::Justification::centred, 1280.0f - 121.6f - 8.8f },   // the keys plate's HORN / DRUM
        { { 1230, 600, 50, 14 }, juce::Justification::centred, 1280.0f - 80.0f - 8.8f },
        { { 4, 600, 50, 14 }, juce::Justification::centredLeft, 0.0f },
        { { 600, 600, 76, 14 }, juce::Justification::centred, 600.0f - 22.8f - 4.4f },   // away from the edges: as it was
    };
    for (const auto& c : cases)
    {
        testui::Canvas canvas (640, 360, 0.5f);
        // The scale is static and shared by all pages. It is put back right after the drawing and
        // before the ASSERT, which would leave the test early and hand the half scale on to later
        // tests.
        const float saved = PageBase::sLabelScale;
        PageBase::sLabelScale = 0.5f;
        PageBase::drawLabel (canvas.g, "HORN / DRUM", c.area, 10.5f, juce::Colours::white, c.justification, true);
        PageBase::sLabelScale = saved;
        ASSERT_FALSE (canvas.context.fills.empty());
        // The backing has to be drawn before the text to lie behind it, so it is the first fill.
        const auto backing = canvas.context.fills.front().bounds;
        EXPECT_NEAR (backing.getX(), c.expectedBackingX, 0.01f) << c.area.toString();
        EXPECT_GE (backing.getX(), -0.01f);
        EXPECT_LE (backing.getRight(), 1280.01f);
        for (const auto& glyph : canvas.context.glyphs)   // device pixels: half the design units
            EXPECT_LE (glyph.ink.getRight(), 640.0f) << c.area.toString();
    }
}

TEST (EditorServices, OptionalOperationsAnswerFalse)
{
    testui::StubServices services;
    // The calls go through the interface, as a page makes them. A false answer lets the caller
    // know that the operation was not carried out.
    vorn::ui::EditorServices& s = services;
    EXPECT_FALSE (s.loadAmpBaseRig (0));
    EXPECT_FALSE (s.loadFactoryRigByName ("TWIN CLEAN"));
    // The fallback is shared by the whole process and must be an empty path here, so a test that
    // sets it has to reset it.
    EXPECT_EQ (vorn::ContentFolders::fallbackForTests, juce::File());
}
} // namespace page_base_test
