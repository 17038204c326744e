// Where the keys of the window go: a click on a control leaves them with the window, so Return
// and Space never replay it while the undo keys keep working; a dialog over the window takes
// them all, its name field the typing, even when the window gets the keyboard back only after
// the dialog opened (a closing menu hands it back that way).

#include "EditorWindowFixture.h"
#include "store/RigStore.h"
#include "ui/ControlFocus.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/rigbar/RigBar.h"
#include "ui/rigbar/SharePanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace dialog_keys_window_test
{
using namespace editor_window_test;

namespace
{
    constexpr const char* kRigExt = ".vornrig";

    /** The first control below `top` that `accept` takes and that a click at its centre reaches. */
    juce::Component* clickable (VornEditor& editor, juce::Component& top, const std::function<bool (juce::Component&)>& accept)
    {
        for (auto* child : top.getChildren())
        {
            if (child->isShowing() && vorn::ui::ControlFocus::isControl (*child) && accept (*child))
            {
                const auto centre = editor.getLocalPoint (child, child->getLocalBounds().getCentre());
                if (editor.getComponentAt (centre) == child)
                    return child;
            }
            if (auto* inner = clickable (editor, *child, accept))
                return inner;
        }
        return nullptr;
    }
} // namespace

struct DialogKeys : EditorWindow
{
    void TearDown() override
    {
        for (const auto& name : vorn::RigStore::list (vorn::RigStore::rigsDir(), kRigExt))
            vorn::RigStore::fileFor (vorn::RigStore::rigsDir(), name, kRigExt).deleteFile();
        EditorWindow::TearDown();
    }

    juce::Point<float> centreOf (juce::Component& c)
    {
        return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }
    bool key (int code, int modifiers = 0, juce::juce_wchar character = 0)
    {
        const bool used = peer().handleKeyPress (juce::KeyPress (code, juce::ModifierKeys (modifiers), character));
        pump();
        return used;
    }
    void type (const juce::String& text)
    {
        for (auto c : text)
            key ((int) c, 0, c);
    }

    /** SAVE AS... in the rig bar, then its first item picked with the keys, as a player does: the
        menu's window has the keyboard meanwhile and gives it back to the editor's window once the
        dialog is already open. */
    void openSaveRigAsThroughTheMenu()
    {
        auto& bar = *editor->rigBar;
        click (editor->getLocalPoint (&bar, juce::Point<int> (bar.getWidth() - 139, 12)).toFloat());
        pump();
        auto& desktop = juce::Desktop::getInstance();
        auto* menuWindow = desktop.getComponent (desktop.getNumComponents() - 1);
        ASSERT_NE (menuWindow, editor.get()) << "no menu on screen";
        peer().handleFocusLoss();
        menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pump (100);
        peer().handleFocusGain();
        pump();
        ASSERT_TRUE (editor->dialog().isShowing());
        ASSERT_EQ (editor->dialog().title, "SAVE RIG AS");
    }

    juce::Component& ampPowerLever()
    {
        editor->showPage (0);
        pump();
        return *dynamic_cast<vorn::ui::AmpPage&> (*editor->pages[0]).powerLever;
    }
};

TEST_F (DialogKeys, SaveRigAsTakesTheTypedNameAndReturnAfterAClickOnASwitch)
{
    // The amp switched off by a click, then the rig saved under a typed name: Return saves, it
    // does not switch the amp back on, and the file holds every parameter the processor has.
    auto& lever = ampPowerLever();
    const float ampWasOn = raw (processor, "ampOn");
    click (centreOf (lever));
    ASSERT_NE (raw (processor, "ampOn"), ampWasOn) << "the click reached the amp switch";

    openSaveRigAsThroughTheMenu();
    type ("Keys Rig");
    key (juce::KeyPress::returnKey);

    EXPECT_FALSE (editor->dialog().isShowing());
    EXPECT_NE (raw (processor, "ampOn"), ampWasOn) << "Return went to the amp switch";
    const auto saved = vorn::RigStore::load (vorn::RigStore::rigsDir(), "Keys Rig", kRigExt);
    ASSERT_TRUE (saved.isValid()) << "no rig saved under the typed name; rigs: "
                                  << vorn::RigStore::list (vorn::RigStore::rigsDir(), kRigExt).joinIntoString (", ");
    const auto params = saved.getChildWithName ("PARAMS");
    int compared = 0;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (params.hasProperty (withId->getParameterID()))
            {
                EXPECT_FLOAT_EQ ((float) (double) params[withId->getParameterID()], parameter->getValue()) << withId->getParameterID();
                ++compared;
            }
    EXPECT_GT (compared, 300) << "the saved rig lacks its parameters";
}

TEST_F (DialogKeys, EscapeClosesSaveRigAsWithoutSaving)
{
    click (centreOf (ampPowerLever()));
    const auto after = valuesOf (processor);
    openSaveRigAsThroughTheMenu();
    type ("Never Saved");
    key (juce::KeyPress::escapeKey);

    EXPECT_FALSE (editor->dialog().isShowing());
    EXPECT_TRUE (vorn::RigStore::list (vorn::RigStore::rigsDir(), kRigExt).isEmpty());
    EXPECT_EQ (valuesOf (processor), after);
    EXPECT_NE (editor->rigBar->name, "Never Saved");
}

TEST_F (DialogKeys, ReturnAndSpaceAfterAClickOnAControlChangeNothingAndTheUndoKeysStillWork)
{
    struct Case
    {
        const char* what;
        int page;
        std::function<bool (juce::Component&)> accept;
    };
    const auto pidIs = [] (const char* id) {
        return [id] (juce::Component& c) { return c.getProperties()["pid"].toString() == id; };
    };
    const auto pedalSwitch = [] (juce::Component& c) {
        return dynamic_cast<juce::Button*> (&c) != nullptr && c.getProperties()["pid"].toString().endsWith ("On");
    };
    const auto buttonText = [] (const char* text) {
        return [text] (juce::Component& c) {
            auto* b = dynamic_cast<juce::Button*> (&c);
            return b != nullptr && b->getButtonText() == text;
        };
    };
    const Case cases[] = {
        { "the amp's power switch", 0, pidIs ("ampOn") },
        { "the amp's GAIN knob", 0, pidIs ("ampGain") },
        { "a pedal's footswitch", 1, pedalSwitch },
        { "the GATE ON switch", 0, [this] (juce::Component& c) {
              return c.getParentComponent() == editor->root.get() && c.getBounds() == juce::Rectangle<int> (144, 16, 56, 20);
          } },
        { "a page tab", 0, buttonText ("CAB") },
    };
    auto& history = *processor.undoHistory;
    for (const auto& c : cases)
    {
        restoreStartValues (processor);
        history.commitNow();
        history.manager.clearUndoHistory();
        editor->showPage (c.page);
        pump();
        auto* control = clickable (*editor, *editor->root, c.accept);
        ASSERT_NE (control, nullptr) << c.what;
        const auto before = valuesOf (processor);

        click (centreOf (*control));
        const auto clicked = valuesOf (processor);
        for (int code : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::spaceKey })
        {
            key (code, 0, (juce::juce_wchar) (code == juce::KeyPress::spaceKey ? ' ' : 0));
            EXPECT_EQ (valuesOf (processor), clicked) << c.what << ": key " << code;
        }
        // Ctrl+Z takes back what the click did, Ctrl+Y brings it again.
        key ('z', juce::ModifierKeys::ctrlModifier);
        EXPECT_EQ (valuesOf (processor), before) << c.what << ": undo";
        key ('y', juce::ModifierKeys::ctrlModifier);
        EXPECT_EQ (valuesOf (processor), clicked) << c.what << ": redo";
    }
}

TEST_F (DialogKeys, NoKeyReachesTheWindowBehindAnOpenDialogAndReturnOrEscapeAnswerIt)
{
    // One undoable step (the amp switched by a click) waits behind every dialog.
    auto& history = *processor.undoHistory;
    click (centreOf (ampPowerLever()));
    history.commitNow();
    ASSERT_TRUE (history.manager.canUndo());
    const auto clicked = valuesOf (processor);

    juce::StringArray answers;
    struct Case
    {
        const char* what;
        std::function<void()> open;
        int closingKey;
        const char* answer;   // what the dialog called back with, null for nothing
        std::function<bool()> isOpen;
    };
    auto& dialog = editor->dialog();
    const auto dialogOpen = [&dialog] { return dialog.isShowing(); };
    const auto askName = [&] {
        editor->askName ("SAVE PRESET", "Name this preset:", "Lead", "SAVE", [&answers] (const juce::String& n) { answers.add (n); });
    };
    const auto confirm = [&] { editor->confirm ("DELETE PRESET?", "Delete it?", "DELETE", [&answers] { answers.add ("confirmed"); }); };
    const Case cases[] = {
        { "a name, Return", askName, juce::KeyPress::returnKey, "Lead", dialogOpen },
        { "a name, Escape", askName, juce::KeyPress::escapeKey, nullptr, dialogOpen },
        { "a confirmation, Return", confirm, juce::KeyPress::returnKey, "confirmed", dialogOpen },
        { "a confirmation, Escape", confirm, juce::KeyPress::escapeKey, nullptr, dialogOpen },
        { "the share panel, Escape", [this] { editor->openShare(); }, juce::KeyPress::escapeKey, nullptr,
          [this] { return editor->sharePanel->isShowing(); } },
    };
    for (const auto& c : cases)
    {
        answers.clear();
        // The window loses the keyboard while the dialog opens and gets it back after.
        peer().handleFocusLoss();
        c.open();
        pump();
        peer().handleFocusGain();
        pump();
        ASSERT_TRUE (c.isOpen()) << c.what;

        key ('z', juce::ModifierKeys::ctrlModifier);
        key ('y', juce::ModifierKeys::ctrlModifier);
        key ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
        if (! (dialog.isShowing() && dialog.showText))   // a space in a name field is typing
            key (juce::KeyPress::spaceKey, 0, ' ');
        EXPECT_EQ (valuesOf (processor), clicked) << c.what;
        EXPECT_TRUE (history.manager.canUndo() && ! history.manager.canRedo()) << c.what;
        EXPECT_TRUE (c.isOpen()) << c.what;

        key (c.closingKey);
        EXPECT_FALSE (c.isOpen()) << c.what;
        EXPECT_EQ (answers, c.answer != nullptr ? juce::StringArray (c.answer) : juce::StringArray()) << c.what;
    }

    // With the dialogs gone the undo key reaches the window again.
    EXPECT_TRUE (key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_NE (valuesOf (processor), clicked);
}

TEST_F (DialogKeys, NoControlAnywhereInTheWindowTakesTheKeyboard)
{
    // Every page with the controls it shows only for some amps or views, and the capture browser
    // that the AMP page builds when first asked.
    dynamic_cast<vorn::ui::AmpPage&> (*editor->pages[0]).showCaptureBrowser (true);
    std::vector<juce::Component*> open { editor->root.get() };
    int controls = 0;
    while (! open.empty())
    {
        auto* c = open.back();
        open.pop_back();
        if (vorn::ui::ControlFocus::isControl (*c))
        {
            ++controls;
            EXPECT_FALSE (c->getWantsKeyboardFocus() || c->getMouseClickGrabsKeyboardFocus())
                << typeid (*c).name() << " \"" << c->getName() << "\" pid " << c->getProperties()["pid"].toString();
        }
        for (auto* child : c->getChildren())
            open.push_back (child);
    }
    EXPECT_GT (controls, 500);
    dynamic_cast<vorn::ui::AmpPage&> (*editor->pages[0]).showCaptureBrowser (false);
}
} // namespace dialog_keys_window_test

namespace dialog_keys_window_test
{
TEST_F (DialogKeys, SaveRigAsCardHidesThePageBehindIt)
{
    // The card is opaque: over two pages as different as the amp and the post rack, every
    // pixel of it, title and nameplate included, is the same.
    juce::Image shots[2];
    const int pages[2] = { 0, 4 };
    for (int i = 0; i < 2; ++i)
    {
        editor->showPage (pages[i]);
        pump();
        editor->dialog().open ("SAVE RIG AS", "Name this rig:", "Crunch Lead 2", true, "SAVE", false, [] (const juce::String&) {});
        pump();
        editor->root->repaint();
        shots[i] = gallery::snapshot (*editor, 1.0f);
        editor->dialog().cancel();
        pump();
    }
    const auto card = editor->dialog().cardArea();
    int differing = 0;
    for (int y = card.getY(); y < card.getBottom(); ++y)
        for (int x = card.getX(); x < card.getRight(); ++x)
            differing += shots[0].getPixelAt (x, y) == shots[1].getPixelAt (x, y) ? 0 : 1;
    EXPECT_EQ (differing, 0) << "of " << card.getWidth() * card.getHeight() << " pixels in " << card.toString();
}
} // namespace dialog_keys_window_test
