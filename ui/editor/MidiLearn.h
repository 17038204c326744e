#pragma once

#include "engine/VornProcessor.h"
#include "ui/EditorServices.h"
#include "ui/PageBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vorn::ui
{

/** The right-click menu of every control bound to a parameter (a "pid" property): start MIDI learn
    for it, clear its controller, show the whole controller map, or restore the default map.

    The window registers it on its canvas for the canvas and every descendant; the press still
    reaches the control itself. The map and the learn target belong to the processor and are
    shared with the audio thread, so every write here is one atomic exchange of one entry.
    Message thread only. */
class MidiLearn : public juce::MouseListener
{
public:
    /** The parameter a press landed on, and how the menu names it ("B: " for chain B). */
    struct Target
    {
        juce::String id;
        bool chainB = false;
        juce::String label;
    };

    /** The menu items' results. */
    enum Item : int
    {
        learn = 1,
        clear = 2,
        showMap = 3,
        resetMap = 4
    };

    /** `window` is the editor that owns this listener (a result arriving after it closed is
        ignored); `canvas` is where the walk up from a pressed control stops; `chainBPages` are
        the window's chain B pages. */
    MidiLearn (juce::Component& window, VornProcessor& mainProcessor, juce::Component& canvas,
               const juce::OwnedArray<PageBase>& chainBPages, EditorServices& services);
    ~MidiLearn() override;

    /** A right-click on a parameter-bound control opens the menu at the mouse. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** The parameter of the first control from `pressed` up to (not including) the canvas that
        carries a "pid"; none when there is none, when it names no parameter of its chain, or
        when it is a chain B control and the processor has no chain B. */
    std::optional<Target> targetFor (juce::Component* pressed) const;
    /** The lowest controller mapped to `code`; -1 when none (or the code is negative). */
    static int mappedCc (const VornProcessor& p, int code);
    /** The menu for a target: a header with the label (and "  (CC n)" when mapped), learn, clear
        (enabled only when mapped), a separator, show map, reset map. */
    juce::PopupMenu menuFor (const Target& target) const;
    /** Carries out a chosen item (0: dismissed, nothing). */
    void handleResult (int result, const Target& target);
    /** The text of "Show MIDI map": the three leading lines, then one line per bound controller
        that names an existing parameter. */
    static juce::String mapText (const VornProcessor& p);

    /** Shows the menu and later calls back with the result; tests put their own in place to read
        and answer the menu. By default an asynchronous popup menu at `screenArea`. */
    std::function<void (const juce::PopupMenu& menu, juce::Rectangle<int> screenArea, std::function<void (int)> onResult)>
        presentMenu;
    /** Shows the map listing; by default an information alert window. */
    std::function<void (const juce::String& title, const juce::String& text)> showMessage;

private:
    juce::Component::SafePointer<juce::Component> window;
    VornProcessor& processor;
    juce::Component& canvas;
    const juce::OwnedArray<PageBase>& pagesB;
    EditorServices& services;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};

} // namespace vorn::ui
