// A text field has a caret (and its blinking timer) only while it has the keyboard.
#include "ui/editor/FocusCarets.h"

#include <gtest/gtest.h>

namespace focus_carets_test
{
using vorn::ui::FocusCarets;

// The focus changes are passed in by direct calls, so the test needs no window on the desktop and
// no real keyboard focus.
TEST (FocusCarets, OnlyTheFieldWithTheKeyboardHasACaret)
{
    // Two separate component trees: `stranger` sits under `outside`, which is never added to
    // `window`.
    juce::Component window, panel, outside;
    juce::TextEditor first, second, stranger, readOnly;
    window.addAndMakeVisible (panel);
    panel.addAndMakeVisible (first);
    panel.addAndMakeVisible (second);
    panel.addAndMakeVisible (readOnly);
    readOnly.setReadOnly (true);
    outside.addAndMakeVisible (stranger);

    // Declared after the fields, so it is destroyed before them.
    FocusCarets carets (window);
    carets.hideUnfocused();
    EXPECT_FALSE (first.isCaretVisible());
    EXPECT_FALSE (second.isCaretVisible());
    EXPECT_TRUE (stranger.isCaretVisible()) << "a field of another window is not ours to change";

    carets.globalFocusChanged (&first);
    EXPECT_TRUE (first.isCaretVisible());
    carets.globalFocusChanged (&second);
    EXPECT_FALSE (first.isCaretVisible());
    EXPECT_TRUE (second.isCaretVisible());
    // Focus moving to a read-only field still takes the caret from the field that had it.
    carets.globalFocusChanged (&readOnly);
    EXPECT_FALSE (second.isCaretVisible());
    EXPECT_FALSE (readOnly.isCaretVisible());
    carets.globalFocusChanged (&stranger);
    // Null means that no component has the focus.
    carets.globalFocusChanged (nullptr);
    EXPECT_TRUE (stranger.isCaretVisible());
}

} // namespace focus_carets_test
