#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** Keeps the keyboard with the window, never with the control a player clicked last: buttons,
    switches, knobs, faders and combo boxes neither take the focus on a click nor accept it. A
    player who switched the amp or the gate and then presses Return or Space must not switch it
    again, and a name typed into a dialog must not land on the page behind it. The window's own
    shortcuts (undo, redo) keep working because the keys stay with the window. Text fields,
    lists and the overlays that read keys are left as they are. Message thread only. */
class ControlFocus
{
public:
    /** Applies the rule to `top` and to every component below it. */
    static void release (juce::Component& top);

    /** Whether the rule covers this component: a button, a slider or a combo box. */
    static bool isControl (const juce::Component& component);
};

} // namespace vorn::ui
