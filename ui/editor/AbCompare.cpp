/*
 * Keeps two whole-rig snapshots and swaps them with the live settings, so two sounds can be
 * compared. The trees, the rig bar identities and the live slot's index sit in the processor; this
 * code only reads and replaces them. A slot's snapshot can lag behind what plays while that slot
 * is live, so both a flip and a copy out of it capture the live settings first.
 */
#include "AbCompare.h"

#include "ui/rigbar/RigBar.h"

namespace vorn::ui
{

namespace
{
const juce::String kAbName ("A/B");

juce::String slotName (int slot) { return slot == 0 ? "A" : "B"; }
} // namespace

AbCompare::AbCompare (VornProcessor& processorToCompare, std::function<RigBar*()> rigBar,
                      std::function<void (const juce::String&)> toast, std::function<void()> refreshTopBar)
    : processor (processorToCompare), rigBarOf (std::move (rigBar)), toastText (std::move (toast)),
      refresh (std::move (refreshTopBar))
{
}

void AbCompare::click (int target, bool shift)
{
    target = juce::jlimit (0, 1, target);
    if (shift)
        copyInto (target);
    else
        flip (target);
}

void AbCompare::flip (int target)
{
    auto& slot = processor.compareSlot;
    auto& rigs = processor.compareRigs;
    auto& ids = processor.compareIdentities;
    if (slot == target)
        return;

    // Read before the empty slot is filled below, since the identity step and the toast both
    // depend on whether this was a first visit.
    const bool had = rigs[(size_t) target].isValid();
    auto* bar = rigBarOf ? rigBarOf() : nullptr;
    if (bar != nullptr)
        ids[(size_t) slot] = bar->identity();

    // Must come before applyRigTree, which replaces the live settings; otherwise the edits made in
    // the slot being left would be lost.
    rigs[(size_t) slot] = processor.makeRigTree (kAbName);
    const int old = slot;
    slot = target;

    juce::String message;
    if (rigs[(size_t) target].isValid())
        message = processor.applyRigTree (rigs[(size_t) target]);
    else
        rigs[(size_t) target] = rigs[(size_t) old].createCopy();   // the live settings already are this

    if (bar != nullptr)
    {
        // A stored rig without a stored identity, as when no bar existed at the time, leaves the
        // bar's identity alone.
        if (had && ids[(size_t) target].isValid())
            bar->restoreIdentity (ids[(size_t) target]);
        else if (! had)
            ids[(size_t) target] = ids[(size_t) old].createCopy();
        bar->timerCallback();
    }

    if (message.isNotEmpty())
        toastText (message);
    else if (had)
        toastText ("Now playing " + slotName (target));
    else
        toastText ("B is a copy of A: change it, then flip A / B to compare");
    refresh();
}

void AbCompare::copyInto (int target)
{
    auto& rigs = processor.compareRigs;
    auto& ids = processor.compareIdentities;
    // The slots are 0 and 1, so target 1 gives source 0. With A live, a copy into B changes only
    // the stored B; with B live it also changes what plays.
    const int other = 1 - target;
    const bool intoLive = processor.compareSlot == target;
    auto* bar = rigBarOf ? rigBarOf() : nullptr;

    if (! intoLive)
    {
        // The other slot is live: its settings are stored first, with the identity on show.
        if (bar != nullptr)
            ids[(size_t) target] = bar->identity();
        rigs[(size_t) other] = processor.makeRigTree (kAbName);
    }
    else
    {
        // Nothing was ever stored in the source, so the live rig stays and no toast appears.
        if (! rigs[(size_t) other].isValid())
            return;
        if (bar != nullptr)
            ids[(size_t) target] = ids[(size_t) other].createCopy();
    }

    // A copy into the live slot replaces what plays; a rig that did not apply cleanly says so, as a
    // flip does, rather than passing for a copy.
    juce::String message;
    if (rigs[(size_t) other].isValid())
    {
        // A ValueTree assignment shares one tree, so without createCopy a change to one slot's
        // tree would show in both.
        rigs[(size_t) target] = rigs[(size_t) other].createCopy();
        if (intoLive)
            message = processor.applyRigTree (rigs[(size_t) target]);
    }
    if (bar != nullptr && intoLive && ids[(size_t) target].isValid())
        bar->restoreIdentity (ids[(size_t) target]);

    toastText (message.isNotEmpty() ? message : (target == 1 ? juce::String ("A copied into B") : juce::String ("B copied into A")));
    refresh();
}

void AbCompare::toggleMatch()
{
    const bool on = processor.isMatchOn();
    // Set before the sync so that the sync runs with the new value; the null undo manager keeps
    // the switch out of undo.
    processor.apvts.state.setProperty ("matchOn", ! on, nullptr);
    processor.syncNonRealtimeState();
    refresh();
}

} // namespace vorn::ui
