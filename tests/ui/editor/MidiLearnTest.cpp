// The right-click MIDI learn menu: which press opens it, what its header and items say, what each
// choice does to the processor's controller map, and a learn completed by a controller message
// that goes through the processor's audio callback.

#include "support/ProcessorTestSupport.h"
#include "support/UserDirScope.h"
#include "ui/UiClock.h"
#include "ui/editor/MidiLearn.h"
#include "ui/editor/VornEditor.h"

#include <gtest/gtest.h>

namespace midi_learn_test
{
using vorn::VornEditor;
using vorn::VornProcessor;
using vorn::ui::MidiLearn;

namespace
{
// The text holds UTF-8 bytes, so it goes through CharPointer_UTF8; a plain char literal is taken
// as ASCII by juce::String. This one has two spaces on each side, as the map listing does, while
// the learn toast has one.
const juce::String kArrow (juce::CharPointer_UTF8 ("  \xe2\x86\x92  "));

/** A press on `c` (its centre) with these buttons and keys, as the canvas listener receives it. */
juce::MouseEvent pressOn (juce::Component& c, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const auto at = c.getLocalBounds().getCentre().toFloat();
    // The position is in `c`'s own coordinates, and `c` is both the event's component and its
    // originator, so the parameter has to be found from `c` even though the tests call the
    // listener directly.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false);
}

const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

/** One menu as it would have been shown: its items in order. */
struct ShownMenu
{
    struct Row
    {
        juce::String text;
        int id = 0;
        bool enabled = false, header = false, separator = false;
    };
    std::vector<Row> rows;
    // Takes the id of a chosen item, so calling it plays the user's choice. It can be called
    // several times, or after the editor is gone.
    std::function<void (int)> answer;

    juce::String header() const { return rows.empty() ? juce::String() : rows.front().text; }
    // Header rows are passed over, so an id is matched against real items only. The pointer refers
    // into `rows` and is good only while this ShownMenu lives unchanged; it is null when no item
    // has the id.
    const Row* item (int id) const
    {
        for (const auto& r : rows)
            if (r.id == id && ! r.header)
                return &r;
        return nullptr;
    }
};

/** An editor whose learn menu is caught instead of shown, over a processor with an empty map and
    the amp gain knob on the AMP page of both chains. */
struct MidiLearnFixture : ::testing::Test
{
    // The order of these members matters. The user folder and the stepped clock are in place
    // before the editor is built, and since members are destroyed in reverse, the editor goes
    // before either of them.
    UserDirScope userDir;
    vorn::ui::UiClock::Stepped clock;
    VornProcessor& processor = sharedProcessor();
    std::unique_ptr<VornEditor> editor = std::make_unique<VornEditor> (processor);
    std::vector<ShownMenu> menus;
    juce::StringArray messages;
    juce::Slider* knobA = nullptr;
    juce::Slider* knobB = nullptr;

    void SetUp() override
    {
        // The processor is only referred to here, not built anew, so the map and the learn target
        // are emptied before each test. In both, -1 stands for nothing assigned.
        for (auto& entry : processor.ccMap)
            entry.store (-1);
        processor.learnTarget.store (-1);
        // Both knobs carry the same parameter id. Only the page they sit on tells chain A from
        // chain B, which is what the chain B test relies on.
        knobA = editor->pages[0]->addKnob ("ampGain", { 300.0f, 300.0f }, 80.0f, {}, juce::Colours::white, false);
        knobB = editor->pagesB[0]->addKnob ("ampGain", { 300.0f, 300.0f }, 80.0f, {}, juce::Colours::white, false);
        // Replaces the showing of the menu, so no window opens and nothing waits for a click. The
        // hooks capture the fixture, which outlives the editor that holds them.
        editor->midiLearn->presentMenu = [this] (const juce::PopupMenu& menu, juce::Rectangle<int>,
                                                 std::function<void (int)> onResult)
        {
            ShownMenu shown;
            // Without the recursive flag the iterator visits top-level items only, in the order
            // they would be shown.
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                shown.rows.push_back ({ item.text, item.itemID, item.isEnabled, item.isSectionHeader, item.isSeparator });
            }
            shown.answer = std::move (onResult);
            menus.push_back (std::move (shown));
        };
        // Each message adds two entries, title then text, so one message leaves a size of 2.
        editor->midiLearn->showMessage = [this] (const juce::String& title, const juce::String& text)
        {
            messages.add (title);
            messages.add (text);
        };
    }

    // The code that ccMap and learnTarget hold for the gain: its place in the parameter list for
    // chain A, and the same place plus 10000 for chain B.
    int code (bool chainB) const { return processor.codeOf ("ampGain", chainB); }

    /** Right-clicks a control and returns the menu it opened (fails when none opened). */
    ShownMenu rightClick (juce::Component& c)
    {
        // The count taken beforehand shows whether this very click opened a menu, since older
        // menus stay in the list. The result is a copy, so it stays usable when later clicks make
        // the list grow.
        const auto before = menus.size();
        editor->midiLearn->mouseDown (pressOn (c, rightButton));
        EXPECT_EQ (menus.size(), before + 1) << "no menu";
        return menus.empty() ? ShownMenu() : menus.back();
    }
};
} // namespace

TEST_F (MidiLearnFixture, HeaderNamesTheLowestMappedControllerAndClearFreesEveryOne)
{
    struct Case
    {
        std::vector<int> ccs;
        const char* header;
    };
    const Case cases[] = { { {}, "Gain" }, { { 20 }, "Gain  (CC 20)" }, { { 64, 20 }, "Gain  (CC 20)" } };
    for (const auto& c : cases)
    {
        for (auto& entry : processor.ccMap)
            entry.store (-1);
        // The map is indexed by controller number and holds parameter codes, so one parameter can
        // sit on several controllers. With 64 and 20 both set, the header names 20, whichever was
        // stored first.
        for (int cc : c.ccs)
            processor.ccMap[(size_t) cc].store (code (false));

        const auto menu = rightClick (*knobA);
        EXPECT_EQ (menu.header(), c.header);
        ASSERT_NE (menu.item (MidiLearn::clear), nullptr);
        EXPECT_EQ (menu.item (MidiLearn::clear)->enabled, ! c.ccs.empty()) << c.header;
        EXPECT_EQ (menu.item (MidiLearn::learn)->text, "MIDI Learn: move a controller...");
        EXPECT_TRUE (menu.item (MidiLearn::learn)->enabled);
        EXPECT_EQ (menu.item (MidiLearn::showMap)->text, "Show MIDI map");
        EXPECT_EQ (menu.item (MidiLearn::resetMap)->text, "Reset MIDI map to defaults");
    }

    // The last case mapped two controllers: clearing frees both and stores the map.
    processor.ccMap[5].store (code (false) + 1);   // another parameter's controller stays
    // The answer belongs to the menu of the last case, opened before CC 5 was mapped. Clearing
    // works on the map as it is now and matches the exact code, so the neighbouring code on CC 5
    // survives.
    menus.back().answer (MidiLearn::clear);
    EXPECT_EQ (processor.ccMap[20].load(), -1);
    EXPECT_EQ (processor.ccMap[64].load(), -1);
    EXPECT_EQ (processor.ccMap[5].load(), code (false) + 1);
    EXPECT_FALSE (processor.apvts.state.getProperty ("midiMap").toString().contains ("ampGain"));
    EXPECT_EQ (editor->toastText, "MIDI cleared for Gain");
}

TEST_F (MidiLearnFixture, ChainBControlsUseTheirOwnCodesAndPrefix)
{
    const int codeB = code (true);
    // Checked before the subtraction below, which means something only for a chain B code. A gain
    // at place 12 would have code 12 on chain A and 10012 on chain B.
    ASSERT_GE (codeB, 10000);
    EXPECT_EQ (codeB - 10000, code (false)) << "both chains list their parameters alike";
    processor.ccMap[21].store (codeB);
    processor.ccMap[22].store (code (false));   // chain A's gain does not show on B's menu

    const auto menu = rightClick (*knobB);
    EXPECT_EQ (menu.header(), "B: Gain  (CC 21)");

    // One caught menu answers three times. Clear has to come last, because the listing before it
    // still expects CC 21.
    menu.answer (MidiLearn::learn);
    EXPECT_EQ (processor.learnTarget.load(), codeB);
    EXPECT_EQ (editor->toastText, "MIDI LEARN: move a knob or press a footswitch on your controller for B: Gain");

    menu.answer (MidiLearn::showMap);
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[0], "VORN MIDI MAP");
    EXPECT_TRUE (messages[1].contains ("CC 21" + kArrow + "B: Gain\nCC 22" + kArrow + "Gain")) << messages[1];

    menu.answer (MidiLearn::clear);
    EXPECT_EQ (processor.ccMap[21].load(), -1);
    EXPECT_EQ (processor.ccMap[22].load(), code (false));
    EXPECT_EQ (editor->toastText, "MIDI cleared for B: Gain");
}

TEST_F (MidiLearnFixture, OnlyARightClickOnAKnownParameterOpensTheMenu)
{
    auto* plain = editor->pages[0]->addButton ("NO PID", { 10, 10, 80, 30 }, [] {});
    auto* unknown = editor->pages[0]->addButton ("UNKNOWN", { 100, 10, 80, 30 }, [] {});
    // This button does have a pid, so it tests the lookup of the parameter, while the plain button
    // tests a missing pid.
    unknown->getProperties().set ("pid", "noSuchParameter");
    // Any slider owned by the editor itself will do; the loop keeps the last one it meets.
    juce::Component* topBarKnob = nullptr;
    for (auto* c : editor->owned)
        if (dynamic_cast<juce::Slider*> (c) != nullptr)
            topBarKnob = c;
    ASSERT_NE (topBarKnob, nullptr);

    struct Case
    {
        const char* what;
        juce::Component* target;
        juce::ModifierKeys mods;
    };
    const Case cases[] = {
        { "left click on a bound knob", knobA, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) },
        // Control is the command key here; menus open on the right button only.
        { "control-left click", knobA,
          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) },
        { "page background", editor->pages[0], rightButton },
        { "control without pid", plain, rightButton },
        { "pid of no parameter", unknown, rightButton },
        { "top bar knob", topBarKnob, rightButton },
        { "canvas", editor->root.get(), rightButton },
    };
    for (const auto& c : cases)
    {
        editor->midiLearn->mouseDown (pressOn (*c.target, c.mods));
        EXPECT_TRUE (menus.empty()) << c.what;
        // Emptied after each case, so a menu opened by one target does not fail the cases after
        // it.
        menus.clear();
    }

    // A part inside a bound control (a child without its own pid) finds the control's parameter.
    juce::Component inner;
    // The parent does not take ownership. `inner` is a local and is destroyed before the fixture's
    // editor, and a component leaves its parent when it is destroyed.
    knobA->addAndMakeVisible (inner);
    inner.setBounds (0, 0, 10, 10);
    EXPECT_EQ (rightClick (inner).header(), "Gain");
}

TEST_F (MidiLearnFixture, MapListingSkipsCodesThatNameNoParameter)
{
    const auto lead = juce::String ("Program Change N loads rig N+1 of the list (factory rigs in menu order, then your rigs A-Z).\n"
                                    "Switch CCs: 0-63 = off, 64-127 = on.  Right-click any control to learn.\n");
    EXPECT_EQ (MidiLearn::mapText (processor), lead) << "an empty map lists only the leading lines";

    // Codes from 10000 up belong to chain B, so this one asks for place 89999 there. The next one
    // equals the size of the list, one past the last valid place, and so tests the exact bound.
    processor.ccMap[3].store (99999);                                 // past chain B's list
    processor.ccMap[4].store (processor.getParameters().size());      // past chain A's list
    processor.ccMap[7].store (code (false));
    processor.ccMap[9].store (code (true));
    // CC 3 and CC 4 leave no line and no gap. The rest follow in controller order, with a blank
    // line after the leading text that an empty map does not have.
    EXPECT_EQ (MidiLearn::mapText (processor), lead + "\nCC 7" + kArrow + "Gain\nCC 9" + kArrow + "B: Gain");

    // Reset replaces the whole map rather than adding to it: CC 80 gains its default and the
    // learned CC 7 is freed.
    rightClick (*knobA).answer (MidiLearn::resetMap);
    EXPECT_EQ (processor.ccMap[80].load(), processor.codeOf ("hzOn", false));
    EXPECT_EQ (processor.ccMap[7].load(), -1);
    EXPECT_EQ (editor->toastText, "MIDI map reset to defaults (CC 80-92: pedals, post FX, gate, tuner, rotary)");
}

TEST_F (MidiLearnFixture, AResultAfterTheWindowClosedChangesNothing)
{
    auto menu = rightClick (*knobA);
    // Destroys the window while the caught answer is still held, as when a menu outlives its
    // editor. knobA dangles from here on and must not be used.
    editor.reset();
    menu.answer (MidiLearn::learn);
    menu.answer (MidiLearn::resetMap);
    EXPECT_EQ (processor.learnTarget.load(), -1);
    // The defaults put a parameter on CC 80, so -1 here shows that the reset did not run.
    EXPECT_EQ (processor.ccMap[80].load(), -1);
}

TEST_F (MidiLearnFixture, LearnThenAControllerThroughTheProcessorMapsAndMovesTheParameter)
{
    // Must come before the first processBlock, and its block size matches the buffer's 128
    // samples.
    processor.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    auto sendCc = [&] (int cc, int value)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0);
        processor.processBlock (buffer, midi);
        // Called after each block, so that the checks see the finished result without waiting for
        // a timer.
        processor.drainMidi();
    };

    rightClick (*knobA).answer (MidiLearn::learn);
    EXPECT_TRUE (editor->toastText.startsWith ("MIDI LEARN: ")) << "the learn toast shows at once";

    // Even a value of 0 completes the learn. The target then returns to -1, so the next controller
    // moved is not learned as well.
    sendCc (20, 0);
    EXPECT_EQ (processor.ccMap[20].load(), code (false));
    EXPECT_EQ (processor.learnTarget.load(), -1);
    EXPECT_EQ (editor->toastText, "MIDI CC 20" + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")) + "Gain");
    EXPECT_EQ (rightClick (*knobA).header(), "Gain  (CC 20)");

    // The ends of the controller's range reach the ends of the gain's: 127 gives 10 and 0 gives 0.
    // Going up first makes the return to 0 a real change.
    sendCc (20, 127);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("ampGain")->load(), 10.0f);
    sendCc (20, 0);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("ampGain")->load(), 0.0f);
    processor.releaseResources();
}

} // namespace midi_learn_test
