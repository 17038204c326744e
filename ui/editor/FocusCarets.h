#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** A text field shows its caret only while it has the keyboard. The framework gives every
    editable text field a blinking caret whose timer runs from the field's first layout on,
    focused or not, so each hidden dialog's field would wake the event loop about three times a
    second for good. Here the fields under `window` have no caret until one takes the keyboard,
    and lose it again when it goes. Message thread. */
class FocusCarets : public juce::FocusChangeListener
{
public:
    explicit FocusCarets (juce::Component& window);
    ~FocusCarets() override;

    /** Takes the caret from every text field under the window that does not have the keyboard
        (one built after the window is found when it first takes the keyboard). */
    void hideUnfocused();

    /** The keyboard went to `focused` (or nowhere). */
    void globalFocusChanged (juce::Component* focused) override;

private:

    juce::Component& window;
    juce::Component::SafePointer<juce::TextEditor> withCaret;
};

} // namespace vorn::ui
