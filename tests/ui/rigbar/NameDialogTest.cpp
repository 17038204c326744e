// The name and confirmation dialog driven by key presses and button clicks: blank names, trimmed
// names, confirmations, cancel, a second request opened from inside the first one's callback,
// modified keys, the red destructive accent and the name length limit.

#include "ui/rigbar/NameDialog.h"

#include <gtest/gtest.h>

namespace name_dialog_test
{
namespace
{
// Runs the message loop for 5 ms. Button::triggerClick and the text editor's Return and Escape
// post a message instead of acting at once, so a check made before this call would still see the
// old state. The dialog's own keyPressed acts directly and needs no pump.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

const juce::KeyPress kReturn (juce::KeyPress::returnKey);
const juce::KeyPress kEscape (juce::KeyPress::escapeKey);

/** A dialog over the canvas that records every callback it makes. */
struct NameDialog : ::testing::Test
{
    vorn::ui::NameDialog dialog;
    juce::StringArray calls;

    // The exact rectangles expected further down hold for this canvas size only.
    void SetUp() override { dialog.setBounds (0, 0, 1280, 840); }

    void askName (const juce::String& initial)
    {
        dialog.open ("SAVE RIG", "Name this rig:", initial, true, "SAVE", false,
                     [this] (const juce::String& text) { calls.add (text); });
    }
    void confirm()
    {
        // The fourth argument, false here, leaves out the text field, and the sixth, true here,
        // marks the request as destructive. askName passes the opposite of both.
        dialog.open ("DELETE RIG?", "Delete the rig \"Lead\"? It moves to the Trash.", "", false, "DELETE", true,
                     [this] (const juce::String& text) { calls.add ("confirmed:" + text); });
    }
};
} // namespace

TEST_F (NameDialog, ReturnCommitsTrimmedNamesAndKeepsBlankOnesOpen)
{
    struct Case
    {
        const char* typed;
        bool closes;
        const char* received;
    };
    // A refused name has nullptr as its received text, which is read only when closes is true.
    const Case cases[] = { { "   ", false, nullptr }, { "", false, nullptr }, { "  My Rig  ", true, "My Rig" },
                           { "Lead", true, "Lead" } };
    for (const auto& c : cases)
    {
        calls.clear();
        // After a refused name the dialog is still open, so the next case also covers opening a
        // request over a pending one.
        askName (c.typed);
        // Return typed into the field, as the player does.
        EXPECT_TRUE (dialog.nameField.keyPressed (kReturn));
        pump();
        EXPECT_EQ (dialog.isVisible(), ! c.closes) << "'" << c.typed << "'";
        if (c.closes)
            EXPECT_EQ (calls, juce::StringArray (c.received));
        else
            EXPECT_TRUE (calls.isEmpty()) << "a blank name never reaches the caller";
    }

    // The dialog's own Return and the OK button follow the same rule.
    calls.clear();
    askName ("  ");
    // The key counts as handled even though the blank name is refused.
    EXPECT_TRUE (dialog.keyPressed (kReturn));
    dialog.okButton.triggerClick();
    pump();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_TRUE (calls.isEmpty());
    // The refused request is still pending, so correcting the text is enough for OK to commit it.
    // The outer spaces go and the one inside "Crunch 2" stays.
    dialog.nameField.setText (" Crunch 2 ", juce::dontSendNotification);
    dialog.okButton.triggerClick();
    pump();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (calls, juce::StringArray ("Crunch 2"));
}

TEST_F (NameDialog, AConfirmationHidesTheFieldAndCallsBackWithEmptyText)
{
    confirm();
    EXPECT_FALSE (dialog.nameField.isVisible());
    EXPECT_EQ (dialog.okButton.getButtonText(), "DELETE");
    // The card is centred across the canvas, (1280 - 440) / 2 = 420, but sits 60 px above the
    // middle: its centre is at 276 + 84 = 360, the canvas's at 420.
    EXPECT_EQ (dialog.cardArea(), juce::Rectangle<int> (420, 276, 440, 168));
    EXPECT_TRUE (dialog.keyPressed (kReturn));
    EXPECT_EQ (calls, juce::StringArray ("confirmed:"));

    confirm();
    dialog.okButton.triggerClick();
    pump();
    EXPECT_EQ (calls, juce::StringArray ("confirmed:", "confirmed:"));
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (NameDialog, EscapeAndCancelCallNothingNowOrLater)
{
    // Escape on the dialog, Escape in the field, and the CANCEL button.
    const std::function<void()> cancels[] = { [this] { EXPECT_TRUE (dialog.keyPressed (kEscape)); },
                                              [this] { EXPECT_TRUE (dialog.nameField.keyPressed (kEscape)); },
                                              [this] { dialog.cancelButton.triggerClick(); } };
    for (const auto& cancel : cancels)
    {
        askName ("Lead");
        cancel();
        pump();
        EXPECT_FALSE (dialog.isVisible());
        // Cancelling has to drop the callback as well as hide the dialog; a callback left behind
        // would let the stray commit deliver the cancelled name.
        EXPECT_TRUE (dialog.onOk == nullptr);
        dialog.commit();   // a stray commit after the cancel
        EXPECT_TRUE (calls.isEmpty());
    }
}

TEST_F (NameDialog, ASecondRequestOpenedInsideTheCallbackShowsAndRunsOnlyItsOwnCallback)
{
    int firstRuns = 0;
    juce::StringArray replaced;
    // This callback runs while the first commit is still in progress. The dialog must therefore be
    // hidden and reset before the callback is called: doing it afterwards would close the request
    // that the callback has just opened.
    dialog.open ("SAVE RIG AS", "Name:", "Lead", true, "SAVE", false,
                 [&] (const juce::String& name)
                 {
                     ++firstRuns;
                     // The inner callback keeps its own copy of the name, because it runs on a
                     // later key press, after the outer callback and its reference parameter are
                     // gone.
                     dialog.open ("REPLACE RIG?", "\"" + name + "\" exists. Replace it?", "", false, "REPLACE", true,
                                  [&replaced, name] (const juce::String&) { replaced.add (name); });
                 });
    EXPECT_TRUE (dialog.keyPressed (kReturn));
    EXPECT_EQ (firstRuns, 1);
    ASSERT_TRUE (dialog.isVisible()) << "the replace question shows";
    // Passing false asks whether the dialog is modal at all, not whether it is the foremost modal
    // component.
    EXPECT_TRUE (dialog.isCurrentlyModal (false)) << "and holds the window's keys like the first";
    EXPECT_EQ (dialog.title, "REPLACE RIG?");
    EXPECT_FALSE (dialog.nameField.isVisible());

    EXPECT_TRUE (dialog.keyPressed (kReturn));
    EXPECT_EQ (replaced, juce::StringArray ("Lead"));
    EXPECT_EQ (firstRuns, 1) << "closing the second request does not run the first again";
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.isCurrentlyModal (false)) << "hidden, it leaves the keys to the window";
}

TEST_F (NameDialog, ModifiedReturnAndEscapeAreLeftToOthers)
{
    askName ("Lead");
    const juce::KeyPress keys[] = { { juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0 },
                                    { juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0 },
                                    { juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0 },
                                    { 'a', juce::ModifierKeys(), 'a' } };
    for (const auto& key : keys)
        EXPECT_FALSE (dialog.keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_TRUE (calls.isEmpty());
}

TEST_F (NameDialog, DestructiveAccentLastsOnlyForItsOwnRequest)
{
    const auto accent = [this] { return dialog.okButton.getProperties()["accent"].toString(); };
    confirm();
    EXPECT_EQ (accent(), "ffff5f32");
    EXPECT_EQ (dialog.okButton.getProperties()["tint"].toString(), "ffff5f32") << "the unlit label shows it too";
    EXPECT_TRUE (dialog.destructive);
    // Opened over the confirmation without closing it first, so open itself has to overwrite the
    // red accent, the flag and the button text.
    askName ("Lead");
    EXPECT_EQ (accent(), "ffffae42");
    EXPECT_FALSE (dialog.destructive);
    EXPECT_EQ (dialog.okButton.getButtonText(), "SAVE");
    EXPECT_EQ (dialog.nameField.getBounds(), juce::Rectangle<int> (456, 343, 368, 30));
    // The two buttons are centred as a pair: 490 + 136 + a gap of 28 = 654, and the span from 490
    // to 790 has its middle at 640, half the canvas width.
    EXPECT_EQ (dialog.okButton.getBounds(), juce::Rectangle<int> (654, 400, 136, 34));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (490, 400, 136, 34));

    // The title colour follows the request too: count red title pixels in each case.
    const auto redTitlePixels = [this]
    {
        juce::Image image (juce::Image::ARGB, 1280, 840, true);
        juce::Graphics g (image);
        // Calling paint directly draws the dialog without its child components, so a red DELETE
        // button cannot add to the count.
        dialog.paint (g);
        const auto card = dialog.cardArea();
        int red = 0;
        for (int y = card.getY() + 20; y < card.getY() + 60; ++y)
            for (int x = card.getX() + 100; x < card.getRight() - 100; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // The destructive ff5f32 is 255, 95, 50 and passes. The normal accent ffae42 is
                // 255, 174, 66 and fails on green.
                red += (p.getRed() > 200 && p.getGreen() < 150 && p.getBlue() < 120) ? 1 : 0;
            }
        return red;
    };
    EXPECT_EQ (redTitlePixels(), 0);
    confirm();
    EXPECT_GT (redTitlePixels(), 20);
}

TEST_F (NameDialog, NamesStopAt256Characters)
{
    askName ("");
    // Inserting at the caret goes through the editor's input filter, as typing does. The 44
    // characters over the limit are cut off; the insert as a whole is not refused.
    dialog.nameField.insertTextAtCaret (juce::String::repeatedString ("x", 300));
    EXPECT_EQ (dialog.nameField.getText().length(), 256);
}

} // namespace name_dialog_test
