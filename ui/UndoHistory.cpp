#include "UndoHistory.h"

#include "ui/UiClock.h"
#include "ui/rigbar/RigBar.h"

#include <cmath>

namespace vorn::ui
{

namespace
{
    /** Equal as the history sees values: same length, every value the same, and a NaN is always
        a difference (a parameter that reads NaN must not hide an edit). */
    bool sameValues (const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (! (a[i] == b[i]))
                return false;
        return true;
    }

    bool anyMouseButtonHeld()
    {
        // JUCE 7 has no back and forward flags; left, right and middle are all it reports.
        return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }
}

bool UndoHistory::Snap::operator== (const Snap& other) const
{
    return sameValues (valuesA, other.valuesA) && sameValues (valuesB, other.valuesB)
           && compareText == other.compareText;
}

//==============================================================================
UndoHistory::Step::Step (UndoHistory& owner, Snap beforeEdit, Snap afterEdit)
    : history (&owner), before (std::move (beforeEdit)), after (std::move (afterEdit))
{
}

bool UndoHistory::Step::perform()
{
    if (fresh)
    {
        fresh = false;
        return true;
    }
    history->restore (after);
    return true;
}

bool UndoHistory::Step::undo()
{
    history->restore (before);
    return true;
}

//==============================================================================
UndoHistory::UndoHistory (VornProcessor& mainProcessor)
    : processor (mainProcessor), paramsA (rigParameters (mainProcessor))
{
    if (processor.chainB != nullptr)
        paramsB = rigParameters (*processor.chainB);
}

UndoHistory::~UndoHistory()
{
    stopTimer();
}

std::vector<juce::AudioProcessorParameter*> UndoHistory::rigParameters (VornProcessor& p)
{
    std::vector<juce::AudioProcessorParameter*> kept;
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            if (! VornProcessor::isSessionOnly (withId->getParameterID()))
                kept.push_back (param);
    return kept;
}

void UndoHistory::read (const std::vector<juce::AudioProcessorParameter*>& params, std::vector<float>& out)
{
    out.clear();
    for (auto* param : params)
        out.push_back (param->getValue());
}

void UndoHistory::values (VornProcessor& p, std::vector<float>& out)
{
    read (rigParameters (p), out);
}

void UndoHistory::setAll (VornProcessor& p, const std::vector<float>& v)
{
    size_t i = 0;
    for (auto* param : p.getParameters())
    {
        if (i >= v.size())
            return;
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        if (withId == nullptr || VornProcessor::isSessionOnly (withId->getParameterID()))
            continue;
        const float now = param->getValue();
        if (! (v[i] == now))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (v[i]);
            param->endChangeGesture();
        }
        ++i;
    }
}

juce::String UndoHistory::otherXml (juce::ValueTree tree)
{
    if (! tree.isValid())
        return {};
    tree.removeChild (tree.getChildWithName ("PARAMS"), nullptr);
    auto chainB = tree.getChildWithName ("CHAIN_B");
    if (chainB.getNumChildren() > 0)
    {
        auto inner = chainB.getChild (0);
        inner.removeChild (inner.getChildWithName ("PARAMS"), nullptr);
    }
    if (auto xml = tree.createXml())
        return xml->toString();
    return {};
}

UndoHistory::Snap UndoHistory::capture() const
{
    Snap s;
    read (paramsA, s.valuesA);
    read (paramsB, s.valuesB);
    s.rigTree = processor.makeRigTree ({});
    s.compareText = otherXml (s.rigTree.createCopy());
    if (getRigBar)
        if (auto* bar = getRigBar())
            s.rigId = bar->identity();
    return s;
}

void UndoHistory::push (const Snap& before, const Snap& after)
{
    manager.beginNewTransaction();
    manager.perform (new Step (*this, before, after));
}

void UndoHistory::rebaseline()
{
    rigWatch.changed (processor);
    baseline = capture();
}

void UndoHistory::commitNow()
{
    rigWatch.changed (processor);
    auto now = capture();
    if (touched && now != baseline)
        push (baseline, now);
    baseline = std::move (now);
    touched = false;
    if (onChange)
        onChange();
}

void UndoHistory::restore (const Snap& snap)
{
    restoring = true;

    // Files, pedal order, tempo and chain B's rig come back through the rig tree, and only when
    // they differ: applying a rig reloads captures, which a knob's undo must not do. What the
    // apply says about missing files is dropped; the values are set all the same.
    if (otherXml (processor.makeRigTree ({})) != snap.compareText)
        processor.applyRigTree (snap.rigTree);

    setAll (processor, snap.valuesA);
    if (processor.chainB != nullptr)
        setAll (*processor.chainB, snap.valuesB);

    if (getRigBar && snap.rigId.isValid())
        if (auto* bar = getRigBar())
            bar->restoreIdentity (snap.rigId);

    // The rig as it now is, which may differ from the snapshot (a capture that is gone).
    rebaseline();
    touched = false;
    restoring = false;
    if (onChange)
        onChange();
}

void UndoHistory::timerCallback()
{
    if (restoring)
        return;

    const double now = UiClock::nowMs();
    if (touched)
    {
        // Nothing is polled while a gesture is open: a drag is one step, however long.
        if (! buttonDown && ! anyMouseButtonHeld() && now - lastTouchMs >= kSettleMs)
            commitNow();
        return;
    }

    // The quiet poll: the whole rig only when something of it moved since the last look (a
    // value, the state, a file); a rig at rest costs the poll next to nothing.
    if (! rigWatch.changed (processor))
        return;

    auto current = capture();
    if (current == baseline)
        return;

    if (now - lastTouchMs < kLateChangeMs)
    {
        push (baseline, current);
        baseline = std::move (current);
        if (onChange)
            onChange();
    }
    else
    {
        baseline = std::move (current);
    }
}

void UndoHistory::touch (bool pressed)
{
    touched = true;
    if (pressed)
        buttonDown = true;
    lastTouchMs = UiClock::nowMs();
}

void UndoHistory::release()
{
    buttonDown = false;
    lastTouchMs = UiClock::nowMs();
}

void UndoHistory::attach (std::function<RigBar*()> rigBarOfWindow, std::function<void()> refreshArrows)
{
    getRigBar = std::move (rigBarOfWindow);
    onChange = std::move (refreshArrows);
    rebaseline();
    touched = false;
    startTimer (kPollMs);
    if (onChange)
        onChange();
}

void UndoHistory::detach()
{
    stopTimer();
    commitNow();
    getRigBar = nullptr;
    onChange = nullptr;
}

UndoHistory::KeyAction UndoHistory::keyAction (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    if (mods.isCommandDown() && ! mods.isAltDown() && code == 'z')
        return mods.isShiftDown() ? KeyAction::redo : KeyAction::undo;
    if (mods.isCtrlDown() && ! mods.isShiftDown() && ! mods.isAltDown() && code == 'y')
        return KeyAction::redo;
    return KeyAction::touch;
}

} // namespace vorn::ui
