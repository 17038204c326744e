#pragma once

#include "engine/VornProcessor.h"
#include "engine/rig/RigWatch.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vorn::ui
{

class RigBar;

/** Undo and redo of every rig edit, whatever made it (a knob, a pedal moved, a capture loaded, a
    factory rig picked). Nothing records edits: the history watches the whole rig (the parameter
    values of both chains and the rig tree) and turns each settled difference into one step.

    It tells the player's own edits from changes that come from elsewhere (MIDI, the host, a
    background load) by the touches the window reports: a change without a recent touch moves the
    reference point silently. The main processor owns it, so it outlives a closed window.

    Message thread only: the poll, the touches, the keys and the restores. */
class UndoHistory : public juce::Timer
{
public:
    /** One state of the rig, copied by value. Equal when the values of both chains and the
        comparison text are; the tree and the identity only serve restoring. */
    struct Snap
    {
        std::vector<float> valuesA, valuesB;
        juce::ValueTree rigTree;
        juce::String compareText;
        juce::ValueTree rigId;

        bool operator== (const Snap& other) const;
        bool operator!= (const Snap& other) const { return ! (*this == other); }
    };

    /** One undo step: the rig before and after a settled edit. */
    class Step : public juce::UndoableAction
    {
    public:
        Step (UndoHistory& owner, Snap beforeEdit, Snap afterEdit);
        ~Step() override = default;
        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override { return 1; }

        UndoHistory* history;
        Snap before, after;
        bool fresh = true;   // the first perform finds the rig already in `after`
    };

    /** What a key means to the history. */
    enum class KeyAction
    {
        undo,
        redo,
        touch
    };

    static constexpr int kPollMs = 100;
    static constexpr double kSettleMs = 350.0;      // a gesture ends this long after its last touch
    static constexpr double kLateChangeMs = 1500.0; // a change this soon after a touch is the player's (a capture still loading)
    static constexpr int kMaxSteps = 200;

    explicit UndoHistory (VornProcessor& mainProcessor);
    ~UndoHistory() override;

    /** The rig as it is now. */
    Snap capture() const;
    /** Normalised values of `p`'s rig parameters in list order: entries with an ID that no rig
        carries (tuner, looper, metronome, player) are left out. Clears `out` first. */
    static void values (VornProcessor& p, std::vector<float>& out);
    /** Writes `v` back over the same parameters, in one host gesture each, only where a value
        differs; stops at the shorter of the two lists. */
    static void setAll (VornProcessor& p, const std::vector<float>& v);
    /** The rig tree's XML without its parameter values (those are compared as numbers); removes
        them from `tree`. An invalid tree gives an empty text. */
    static juce::String otherXml (juce::ValueTree tree);

    /** Adds one step from `before` to `after`; the rig already is `after`. */
    void push (const Snap& before, const Snap& after);
    /** Ends a gesture now: a touched change becomes a step, then the rig is the new baseline. */
    void commitNow();
    /** Brings the processor, chain B and the rig bar to `snap`, then re-baselines on the result. */
    void restore (const Snap& snap);
    /** The 100 ms poll: commits a settled gesture, takes late changes as steps and others silently.
        While nothing of the rig moved since the last look it does nothing else. */
    void timerCallback() override;

    /** A window's touches: a press (button held until `release`), a wheel turn or a key. */
    void touch (bool pressed);
    void release();

    /** A window takes the history over: its rig bar and its arrow refresh, a fresh baseline, the
        poll running. Steps made before stay. */
    void attach (std::function<RigBar*()> rigBarOfWindow, std::function<void()> refreshArrows);
    /** The window closes: the poll stops, a pending gesture becomes a step, the callbacks go. */
    void detach();

    /** Undo for Command-Z, redo for Command-Shift-Z and Control-Y, a touch for any other key
        (Control-Z and Command-Alt-Z too). On Linux Command is Control. */
    static KeyAction keyAction (const juce::KeyPress& key);

    VornProcessor& processor;
    std::function<RigBar*()> getRigBar;   // the window's rig bar; empty while no window is open
    std::function<void()> onChange;       // the window's arrow refresh; empty while no window is open
    juce::UndoManager manager { 1, kMaxSteps };
    Snap baseline;
    bool touched = false;      // a gesture started and is not committed yet
    bool buttonDown = false;   // a mouse button went down on the canvas and has not come up
    bool restoring = false;
    double lastTouchMs = 0.0;  // on the interface clock
    RigWatch rigWatch;         // whether the rig moved since the baseline or the last poll

private:
    /** The parameters `values` reads, found once: a processor's parameter list is fixed when it
        is built, and a capture after each change should not repeat the ID checks. */
    static std::vector<juce::AudioProcessorParameter*> rigParameters (VornProcessor& p);
    static void read (const std::vector<juce::AudioProcessorParameter*>& params, std::vector<float>& out);
    /** The rig now as the new baseline, the watch told first (so a change made meanwhile shows). */
    void rebaseline();

    std::vector<juce::AudioProcessorParameter*> paramsA, paramsB;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};

} // namespace vorn::ui
