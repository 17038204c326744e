#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn::ui
{

/** The window's one name and confirmation overlay: it dims the whole canvas and shows a card
    with a title, a prompt, optionally a one-line name field, and CANCEL and OK. Used to name
    rigs and module presets (save, save as, rename) and to confirm replacing or deleting them.

    The window owns one, over the whole 1280 x 840 canvas, hidden until `open`. While it shows it
    takes every click of the canvas and every key of the window (it is modal), and a name field
    holds the keyboard; only CANCEL, Escape or a commit close it. Message thread only. */
class NameDialog : public juce::Component
{
public:
    NameDialog();
    ~NameDialog() override;

    void paint (juce::Graphics& g) override;
    /** Return commits and Escape cancels (both without modifiers). Any other key that reaches
        the dialog itself while its name field does not hold the keyboard goes to the field. */
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    /** Showing makes the dialog modal, so keys meant for a component behind it come here;
        hiding ends that. */
    void visibilityChanged() override;
    /** The keyboard handed to the dialog moves on to its name field when that is shown. */
    void focusGained (FocusChangeType cause) override;

    /** Shows the dialog for one request. `onOk` replaces any earlier callback; it gets the
        trimmed text on commit (empty for a confirmation without a name field). `destructive`
        turns the OK button and the title red. */
    void open (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
               bool showText, const juce::String& okLabel, bool destructive,
               std::function<void (const juce::String&)> onOk);

    /** OK: a blank name keeps the dialog open with the focus in the field; otherwise the dialog
        hides and then runs its callback, which may open the dialog again. */
    void commit();
    /** CANCEL: hides the dialog and forgets the callback; nothing is called. */
    void cancel();

    /** The card: 440 wide, 196 high with the name field and 168 without, above the centre. */
    juce::Rectangle<int> cardArea() const;

    // The OK accent and the title colour of a destructive confirmation.
    static constexpr juce::uint32 kDestructiveAccent = 0xffff5f32;
    static constexpr juce::uint32 kDestructiveTitle = 0xffff7a52;

    juce::TextEditor nameField;
    juce::TextButton okButton { "SAVE" };
    juce::TextButton cancelButton { "CANCEL" };
    juce::String title, prompt;
    bool showText = true;
    bool destructive = false;
    std::function<void (const juce::String&)> onOk;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameDialog)
};

} // namespace vorn::ui
