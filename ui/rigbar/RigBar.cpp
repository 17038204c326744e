/*
 * Keeps track of which rig is loaded and whether it has been changed, draws that in the bar, and
 * carries out the rig actions: stepping, loading, saving, renaming, deleting, importing and
 * exporting. The identity (kind, name, factoryIndex, edited) lives in the bar and is mirrored into
 * the processor's state by storeInfo. The timer compares the two to catch changes from elsewhere,
 * and compares sound fingerprints with the baseline to set the edited mark. Loads and saves end in
 * adopt, which restarts that baseline. Menus hand back numeric ids to the matching "Chosen"
 * method, and asynchronous callbacks hold a SafePointer because the bar may be gone when they run.
 */
#include "RigBar.h"
#include "RigBarMenu.h"

#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigMigrations.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/FactoryRigMatch.h"
#include "platform/OpenExternally.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/SafeWrite.h"
#include "store/Share.h"
#include "ui/editor/ShareFlows.h"
#include "ui/Art.h"
#include "ui/library/Library.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

#include <cstdlib>

namespace vorn::ui
{
namespace
{
// The leading dot belongs to the constant: doExport appends it directly to a sanitized name.
constexpr const char* kRigExt = ".vornrig";

/** The factory rig called exactly `rigName` (case-sensitive, no retired names followed); -1 when
    the table has none. */
int factoryIndexNamed (const juce::String& rigName)
{
    const auto& rigs = rigPresets();
    // A plain linear search; the position found is the factory index used throughout the bar, so
    // it holds only for the table as it stands now. That is why saved setlists and states refer to
    // rigs by name.
    for (size_t i = 0; i < rigs.size(); ++i)
        if (rigName == juce::String (juce::CharPointer_UTF8 (rigs[i].name)))
            return (int) i;
    return -1;
}

// The index is not checked here, so callers must pass one that is inside the table. The names are
// read explicitly as UTF-8, because a juce::String built from a plain char pointer expects ASCII.
juce::String factoryName (int index)
{
    return juce::String (juce::CharPointer_UTF8 (rigPresets()[(size_t) index].name));
}

/** Wraps a position around a list of n: the remainder of truncating division, made positive. */
int wrapped (int position, int n)
{
    // Needs n > 0. With n = 5, position -1 gives (5 - 1) % 5 = 4 and position 5 gives (5 + 0) % 5
    // = 0, so stepping past either end comes in at the other.
    return (n + position % n) % n;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** "1 capture / IR", "3 captures / IRs". */
juce::String filesText (int count)
{
    return juce::String (count) + (count == 1 ? " capture / IR" : " captures / IRs");
}

/** The first of base, base + " 2", base + " 3" ... that no user rig is called yet. */
juce::String freeRigName (const juce::String& base)
{
    auto candidate = base;
    // With "Lead" and "Lead 2" taken, the loop tries "Lead", "Lead 2" and stops at "Lead 3". A
    // base that is free comes back unchanged.
    for (int n = 2; RigStore::exists (RigStore::rigsDir(), candidate, kRigExt); ++n)
        candidate = base + " " + juce::String (n);
    return candidate;
}
} // namespace

RigBar::RigBar (VornProcessor& processorToShow, Host& windowHost) : processor (processorToShow), host (&windowHost)
{
    // Taken before readInfo, which may replace it with the sentinel for a rig stored as edited.
    // The next lines rely on that order: with the sentinel there is nothing to settle, otherwise
    // the baseline follows the state for the first three ticks.
    baseline = processor.stateFingerprint();
    readInfo();
    settleTicks = baseline == kEditedSentinel ? 0 : 3;
    startTimer (kTickMs);
}

RigBar::~RigBar() = default;

//==============================================================================
void RigBar::readInfo()
{
    // Starts from "unsaved" so that each path below that finds no usable rig ends there. Kind 0 is
    // an unsaved rig, 1 a factory rig and 2 a user rig.
    kind = 0;
    name = {};
    factoryIndex = -1;
    edited = false;
    snapshot = {};

    // A ValueTree is a handle to shared data, so the migrations and the setProperty calls below
    // change the processor's own state, not a copy.
    auto state = processor.apvts.state;
    migrateLegacyArtistRig (state);
    migrateRetiredFactoryGroup (state);
    migrateRetiredFactoryGroupSettings();

    auto stored = state.getProperty ("rigName").toString();
    // The start-up rig's two older names; both now stand for CHUGS.
    if (stored == "RIVAVOVORA DEFAULT" || stored == "DEFAULT (PALM CHUG)")
        stored = "CHUGS";

    if (stored.isNotEmpty())
    {
        const auto storedKind = state.getProperty ("rigKind").toString();
        // A user rig is taken at its word, without checking that its file still exists. An artist
        // rig leaves kind at 0 and so becomes unsaved. Any other kind, also a missing one, is
        // looked up in the factory table and becomes unsaved when the name is not there.
        if (storedKind == "user")
        {
            kind = 2;
            name = stored;
        }
        else if (storedKind == "artist")
        {
            artistIndex = -1;
        }
        else if (const int index = factoryIndexNamed (stored); index >= 0)
        {
            kind = 1;
            name = stored;
            factoryIndex = index;
        }

        if ((bool) state.getProperty ("rigEdited", false))
        {
            // A factory rig marked edited that still sounds like the table is not edited at all.
            if (kind == 1 && FactoryRigMatch::matches (processor, factoryIndex))
            {
                state.setProperty ("rigEdited", false, nullptr);
            }
            else
            {
                // The fingerprint of the unedited rig is unknown here, so the sentinel stands in
                // for it: the timer keeps finding a difference and the edited mark stays until a
                // load or save takes a new baseline.
                baseline = kEditedSentinel;
                edited = kind != 0;
            }
        }

        // Clears the name that could not be resolved. Otherwise timerCallback would see a stored
        // name that differs from the bar's empty one and read the state again on each tick.
        if (kind == 0)
            state.setProperty ("rigName", juce::String(), nullptr);
    }
}

// Writes the bar's identity into the processor's state. Whoever changes kind or name must call
// this afterwards: timerCallback takes a difference between the stored name and the bar's for a
// change from outside and throws the bar's version away.
void RigBar::storeInfo()
{
    auto state = processor.apvts.state;
    state.setProperty ("rigName", kind != 0 ? name : juce::String(), nullptr);
    // An unsaved rig is written as "factory" too, which does no harm because readInfo looks at the
    // kind only when the name is not empty.
    state.setProperty ("rigKind", kind == 2 ? "user" : "factory", nullptr);
    state.setProperty ("rigArtist", juce::String(), nullptr);
    state.setProperty ("rigArtistUrl", juce::String(), nullptr);
    state.setProperty ("rigEdited", edited, nullptr);
}

// Does two jobs per tick: first it checks whether the rig was replaced from outside, then whether
// the sound has moved away from the baseline. The first check returns early, so a newly found rig
// is not compared until the next tick.
void RigBar::timerCallback()
{
    const auto storedName = processor.apvts.state.getProperty ("rigName").toString();
    if (storedName != (kind != 0 ? name : juce::String()))
    {
        // Someone else changed the rig (a MIDI program change, a restored session). Its captures
        // may still be loading: let the baseline follow the state for three ticks. A rig that came
        // stored as edited keeps its mark; any other starts from a fresh baseline, also when the
        // rig before it carried the edited mark.
        readInfo();
        if (! edited)
        {
            baseline = processor.stateFingerprint();
            settleTicks = 3;
        }
        else
        {
            settleTicks = 0;
        }
        repaint();
        return;
    }

    const auto current = fingerprintNow();
    // While settling, the baseline is overwritten with the current fingerprint, so the comparison
    // below finds no difference and late changes from loading do not count as edits. From 3 the
    // counter goes 2, 1, 0, and on reaching 0 the snapshot is taken that loadFactory later uses to
    // go back.
    if (settleTicks > 0)
    {
        baseline = current;
        if (--settleTicks == 0)
        {
            if (kind == 0)
                return;   // nothing to keep, and an unsaved rig is never edited
            snapshot = processor.makeRigTree (name);
        }
    }

    // Works in both directions: turning a control away from the baseline sets the mark, and
    // turning it back to the same fingerprint clears it again. The state is written and the bar
    // repainted only when the mark flips.
    const bool candidate = kind != 0 && current != baseline;
    if (candidate != edited)
    {
        edited = candidate;
        storeInfo();
        repaint();
    }
}

// Recomputes the fingerprint only when rigWatch reports a change and otherwise returns the last
// one, which keeps the idle tick cheap. The reference points at a member that the next call may
// overwrite.
const juce::String& RigBar::fingerprintNow()
{
    if (rigWatch.changed (processor))
        lastFingerprint = processor.stateFingerprint();
    return lastFingerprint;
}

// Packs the identity, the baseline and the snapshot into one tree that restoreIdentity can read
// back. The snapshot is copied because a ValueTree can have only one parent, and the bar goes on
// using its own.
juce::ValueTree RigBar::identity() const
{
    juce::ValueTree id ("RIG_ID");
    id.setProperty ("kind", kind, nullptr);
    id.setProperty ("name", name, nullptr);
    id.setProperty ("factoryIndex", factoryIndex, nullptr);
    id.setProperty ("artistIndex", artistIndex, nullptr);
    id.setProperty ("baseline", baseline, nullptr);
    id.setProperty ("dirty", edited, nullptr);
    if (snapshot.isValid())
        id.appendChild (snapshot.createCopy(), nullptr);
    return id;
}

void RigBar::restoreIdentity (const juce::ValueTree& id)
{
    // A tree of another type is ignored and leaves the bar as it is.
    if (! id.isValid() || ! id.hasType ("RIG_ID"))
        return;
    // The number comes from stored data, so it is clamped to the kinds the bar knows. A missing
    // kind reads as 0, an unsaved rig, and the edited mark is then dropped as well.
    kind = juce::jlimit (0, 3, (int) id.getProperty ("kind", 0));
    name = id.getProperty ("name").toString();
    // By name, not by the stored number: the table may have moved on since the snapshot.
    factoryIndex = kind == 1 ? rigIndexByName (name) : -1;
    artistIndex = (int) id.getProperty ("artistIndex", -1);
    edited = kind != 0 && (bool) id.getProperty ("dirty", false);
    const auto rig = id.getChildWithName ("VORN_RIG");
    snapshot = rig.isValid() ? rig.createCopy() : juce::ValueTree();
    // An edited rig gets its old baseline back, so undoing the edits by hand can still clear the
    // mark. An unedited one takes the sound as it is now and settles for three ticks, which also
    // renews the snapshot.
    baseline = edited ? id.getProperty ("baseline").toString() : processor.stateFingerprint();
    settleTicks = edited ? 0 : 3;
    storeInfo();
    repaint();
}

//==============================================================================
bool RigBar::isCurrent (const NavEntry& entry) const
{
    // User rigs are compared by exact name, factory rigs by table index. An unsaved rig therefore
    // matches no entry.
    if (entry.kind == 2)
        return kind == 2 && entry.name == name;
    if (entry.kind == 1)
        return kind == 1 && entry.index == factoryIndex;
    return false;
}

// Reads the setlist from its UI setting, one "kind|name" line per rig. Lines that no longer lead
// to a rig are left out of the result but stay in the stored text until the next setSetlist writes
// the shorter list.
std::vector<RigBar::NavEntry> RigBar::setlist() const
{
    std::vector<NavEntry> entries;
    const auto text = RigStore::uiSetting ("setlist").toString();
    if (text.isEmpty())
        return entries;

    // Listing the rigs folder parses every rig file: only done when a user rig line asks.
    juce::StringArray userRigs;
    bool listed = false;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Counts the entries kept so far, not the lines read, so unusable lines do not use up
        // places.
        if ((int) entries.size() >= kSetlistLimit)
            break;
        // "1|CHUGS" gives kind 1 and name "CHUGS". Only the first bar splits the line, so "2|A|B"
        // keeps the name "A|B". A line without a bar yields an empty name and is skipped.
        const int entryKind = std::atoi (line.upToFirstOccurrenceOf ("|", false, false).toRawUTF8());
        const auto entryName = line.fromFirstOccurrenceOf ("|", false, false);
        if (entryName.isEmpty())
            continue;
        if (entryKind == 2)
        {
            if (! listed)
            {
                userRigs = RigStore::list (RigStore::rigsDir(), kRigExt);
                listed = true;
            }
            // The match is case-sensitive, like isCurrent, so an entry that gets through here can
            // also be recognised as the current rig.
            if (userRigs.contains (entryName, false))
                entries.push_back ({ 2, -1, entryName });
        }
        else if (entryKind == 1)
        {
            if (const int index = factoryIndexNamed (entryName); index >= 0)
                entries.push_back ({ 1, index, entryName });
        }
    }
    return entries;
}

void RigBar::setSetlist (const std::vector<NavEntry>& entries)
{
    juce::StringArray lines;
    for (const auto& entry : entries)
    {
        // Entries beyond the limit are dropped from the end without a message; addCurrentToSetlist
        // refuses earlier, so its caller can tell.
        if (lines.size() >= kSetlistLimit)
            break;
        // The index is not stored, only the name, so the setlist survives a reordered factory
        // table.
        lines.add (juce::String (entry.kind) + "|" + entry.name);
    }
    RigStore::setUiSetting ("setlist", lines.joinIntoString ("\n"));
    repaint();
}

// Returns false and changes nothing when the rig is unsaved, the setlist is full or the rig is
// already in it. A rig thus cannot be added twice through here.
bool RigBar::addCurrentToSetlist()
{
    auto entries = setlist();
    if (kind == 0 || (int) entries.size() >= kSetlistLimit)
        return false;
    for (const auto& entry : entries)
        if (isCurrent (entry))
            return false;
    entries.push_back (kind == 1 ? NavEntry { 1, factoryIndex, name } : NavEntry { 2, -1, name });
    setSetlist (entries);
    return true;
}

void RigBar::moveInSetlist (int index, int delta)
{
    auto entries = setlist();
    // Swaps an entry with the one `delta` places away. Moving the first up or the last down gives
    // a position outside the list and is ignored, not wrapped round.
    const int other = index + delta;
    if (index < 0 || index >= (int) entries.size() || other < 0 || other >= (int) entries.size())
        return;
    std::swap (entries[(size_t) index], entries[(size_t) other]);
    setSetlist (entries);
}

void RigBar::clearSetlist()
{
    RigStore::setUiSetting ("setlist", juce::String());
    repaint();
}

std::vector<RigBar::NavEntry> RigBar::fullList()
{
    std::vector<NavEntry> entries;
    const auto guitar = factoryRigsInCategory (false);
    const auto bass = factoryRigsInCategory (true);
    // The order the arrows step in without a setlist: group 0 guitar, group 0 bass, group 1 guitar
    // and so on, then the user rigs. A factory rig outside groups 0 to 3 would not be reached.
    for (int group = 0; group < 4; ++group)
        for (const auto* category : { &guitar, &bass })
            for (int index : *category)
                if (factoryRigGroup (index) == group)
                    entries.push_back ({ 1, index, factoryName (index) });
    for (const auto& userRig : RigStore::list (RigStore::rigsDir(), kRigExt))
        entries.push_back ({ 2, -1, userRig });
    return entries;
}

void RigBar::step (int dir)
{
    // Zero counts as forwards, so the arithmetic below works with a sign of exactly -1 or 1.
    const int sign = dir < 0 ? -1 : 1;

    // A setlist with at least one usable entry takes over the arrows completely; the full list is
    // built only when there is none. On the last of five entries, a step forwards asks for
    // position 5, which wraps to 0.
    if (const auto entries = setlist(); ! entries.empty())
    {
        const int n = (int) entries.size();
        for (int j = 0; j < n; ++j)
            if (isCurrent (entries[(size_t) j]))
                return load (entries[(size_t) wrapped (j + sign, n)]);
        // A rig outside the setlist plays: the arrows enter the setlist at its ends.
        return load (entries[(size_t) (sign < 0 ? n - 1 : 0)]);
    }

    const auto entries = fullList();
    const int n = (int) entries.size();
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i)
        if (isCurrent (entries[(size_t) i]))
            return load (entries[(size_t) wrapped (i + sign, n)]);

    // An unsaved rig (or a user rig whose file is gone): enter the rigs that suit the amp side
    // in use, the bass-amp rigs in Bass Mode and the guitar rigs otherwise.
    const auto* bassOn = processor.apvts.getRawParameterValue ("bassOn");
    // A missing parameter counts as Bass Mode off.
    const bool bassMode = bassOn != nullptr && bassOn->load() > 0.5f;
    // Finds the first and last factory rig on the wanted side in one pass. If guitar rigs sit at
    // positions 0, 1 and 4, first is 0 and last is 4.
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
        if (entries[(size_t) i].kind == 1 && isBassRig (entries[(size_t) i].index) == bassMode)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    // Forwards enters at the first suitable rig, backwards at the last. If no factory rig suits,
    // the fallbacks are the very first and very last entry, which exist because the empty list has
    // returned above.
    load (entries[(size_t) (sign > 0 ? juce::jmax (first, 0) : (last >= 0 ? last : n - 1))]);
}

void RigBar::load (const NavEntry& entry)
{
    if (entry.kind == 1)
        loadFactory (entry.index);
    else if (entry.kind == 2)
        loadUser (entry.name);
}

juce::PopupMenu RigBar::setlistEditorMenu (const std::vector<NavEntry>& entries) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("EDIT SETLIST  (up to " + juce::String (kSetlistLimit) + " rigs)");
    const int n = (int) entries.size();
    bool listed = false;
    for (int p = 0; p < n; ++p)
    {
        const auto& entry = entries[(size_t) p];
        // Remembers whether the current rig was met in the loop, so that "+ Add current rig" below
        // is greyed out in the cases where addCurrentToSetlist would refuse.
        listed = listed || isCurrent (entry);
        juce::PopupMenu sub;
        // The id is a block of one hundred per action plus the position: "Remove" on the third rig
        // is 402. The blocks stay apart only while positions are below 100, so the setlist limit
        // must not go past that.
        sub.addItem (100 + p, "Load");
        sub.addItem (200 + p, "Move up", p > 0);
        sub.addItem (300 + p, "Move down", p < n - 1);
        sub.addItem (400 + p, "Remove");
        menu.addSubMenu (juce::String (p + 1) + "   " + entry.name.toUpperCase(), sub, true, nullptr, isCurrent (entry));
    }
    if (n == 0)
        menu.addItem (9, "No rigs in the setlist yet", false);   // an id outside every block: never acted on
    menu.addSeparator();
    menu.addItem (1, "+ Add current rig", kind != 0 && n < kSetlistLimit && ! listed);
    menu.addItem (2, "Clear setlist", n > 0);
    return menu;
}

// Carries out an editor choice and returns whether the editor should open again. Adding, moving
// and removing return true so that several changes can be made in a row; loading, clearing and
// dismissing the menu (id 0) return false.
bool RigBar::setlistEditorChosen (int id, const std::vector<NavEntry>& entries)
{
    if (id == 1)
    {
        if (addCurrentToSetlist())
            host->toast ("Added \"" + name + "\" to the setlist: < > now step through the setlist");
        return true;
    }
    if (id == 2)
    {
        clearSetlist();
        host->toast ("Setlist cleared: < > step through every rig again");
        return false;
    }
    // Undoes the numbering of setlistEditorMenu: 302 becomes block 3, position 2, which moves the
    // third rig down.
    const int block = id / 100, position = id % 100;
    if (id >= 100 && id < 200)
    {
        if (position < (int) entries.size())
            load (entries[(size_t) position]);
        return false;
    }
    if (block == 2 || block == 3)
    {
        moveInSetlist (position, block == 2 ? -1 : 1);
        return true;
    }
    if (block == 4)
    {
        auto fresh = setlist();
        if (position < (int) fresh.size())
        {
            fresh.erase (fresh.begin() + position);
            setSetlist (fresh);
        }
        return true;
    }
    return false;
}

void RigBar::showSetlistEditor()
{
    // The callback gets a copy of these entries, so a "Load" choice refers to the rig the menu
    // showed at that position.
    const auto entries = setlist();
    const auto well = localAreaToGlobal (juce::Rectangle<int> (8, 25, getWidth() - 16, 30));
    juce::Component::SafePointer<RigBar> bar (this);
    setlistEditorMenu (entries).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (well),
                                               [bar, entries] (int id)
                                               {
                                                   // The pointer is tested a second time because acting
                                                   // on the choice could have deleted the bar.
                                                   // Reopening goes through showSetlistEditor, so the
                                                   // new menu is built from the changed setlist.
                                                   if (bar != nullptr && bar->setlistEditorChosen (id, entries) && bar != nullptr)
                                                       bar->showSetlistEditor();
                                               });
}

//==============================================================================
void RigBar::adopt (int newKind, const juce::String& newName, int newFactoryIndex, const juce::ValueTree& newSnapshot)
{
    // Makes a rig the one on show after it was loaded or saved. The fields must be set before
    // takeNewBaseline, which writes them into the processor's state. The factory index is kept for
    // kind 1 alone, so a stale one cannot match in isCurrent.
    kind = newKind;
    name = newName;
    factoryIndex = newKind == 1 ? newFactoryIndex : -1;
    artistIndex = -1;
    snapshot = newSnapshot;
    takeNewBaseline();
}

void RigBar::takeNewBaseline()
{
    // Declares the present sound unedited. Two settling ticks follow in which the baseline still
    // moves with the state, and at their end the timer replaces the snapshot, also one that was
    // just passed to adopt.
    baseline = processor.stateFingerprint();
    edited = false;
    settleTicks = 2;
    storeInfo();
    repaint();
}

void RigBar::loadUser (const juce::String& rigName)
{
    const auto tree = RigStore::load (RigStore::rigsDir(), rigName, kRigExt);
    // Returns before anything is touched, so the rig that was playing stays loaded and keeps its
    // name.
    if (! tree.isValid())
    {
        host->toast ("Couldn't read rig " + quoted (rigName));
        return;
    }
    const auto message = processor.loadUserRigTree (tree);

    // A match measured with the older DI may be too loud: measure again, but only ever lower it,
    // and only while this rig still plays.
    const auto storedDb = (double) tree.getProperty ("matchDb", 0.0);
    // A rig without "matchV" counts as version 1. doSave writes 2 after measuring, so such rigs
    // are not measured again. The work is only scheduled here: the callback runs after a delay,
    // when adopt below has already set the kind and name it checks.
    if ((int) tree.getProperty ("matchV", 1) <= 1 && storedDb > 0.0)
        measureLater (tree, [rigName, storedDb] (RigBar& bar, const RigMatch::Found& found) {
            if (bar.kind != 2 || bar.name != rigName)
                return;
            // With 4 dB stored, a result of 2.5 dB is applied and one of 5 dB is ignored. The rig
            // file itself is not rewritten.
            if (found.trimDb < (float) storedDb)
                bar.processor.setRigMatchDb (found.trimDb);
        });

    // No snapshot is passed on; the timer takes one once the rig has settled.
    adopt (2, rigName, -1, {});
    host->toast (message.isNotEmpty() ? message : "RIG: " + rigName);
}

void RigBar::loadFactory (int index)
{
    if (index < 0 || index >= (int) rigPresets().size())
        return;
    // The snapshot is missing until settling has finished, and also for a rig that came stored as
    // edited. In those cases choosing the rig again falls through to a fresh load from the table.
    if (kind == 1 && factoryIndex == index && snapshot.isValid())
    {
        // The rig on show again: back to how it stood once loaded, not a fresh load from the table.
        const auto message = processor.applyRigTree (snapshot);
        takeNewBaseline();
        host->toast (message.isNotEmpty() ? message : "RIG: " + name + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  back to the saved settings")));
        return;
    }
    host->loadFactoryRig (index);
    adopt (1, factoryName (index), index, {});
}

void RigBar::doSave (const juce::String& rigName, bool overwrite)
{
    const auto tree = processor.makeRigTree (rigName);
    // A failed save leaves the bar as it was: the old name stays on show and the edited mark is
    // kept.
    if (const auto error = RigStore::save (RigStore::rigsDir(), rigName, kRigExt, tree, overwrite); error.isNotEmpty())
    {
        host->toast (error);
        return;
    }
    // The number identifies this save. If the same name is saved again before the measurement
    // ends, the count goes from 1 to 2, and the first callback, still holding 1, leaves the newer
    // file alone.
    const int write = noteWrite (rigName);
    adopt (2, rigName, -1, tree.createCopy());
    host->toast ("Saved rig " + quoted (rigName) + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  matching loudness...")));

    measureLater (tree, [rigName, write, tree] (RigBar& bar, const RigMatch::Found& found) {
        // A copy, because changing the captured tree would change the data behind the other
        // handles to it.
        auto measured = tree.createCopy();
        measured.setProperty ("matchDb", (double) found.trimDb, nullptr);
        // Marks the value as measured the new way, which keeps loadUser from measuring again.
        measured.setProperty ("matchV", 2, nullptr);
        // Not back into a file deleted or renamed meanwhile, nor over a newer save of the name.
        if (RigStore::exists (RigStore::rigsDir(), rigName, kRigExt) && bar.writesOf[RigStore::sanitize (rigName)] == write)
            RigStore::save (RigStore::rigsDir(), rigName, kRigExt, measured, true);

        if (bar.kind == 2 && bar.name == rigName)
        {
            // Applies the result to the playing sound, if this rig is still on. The new trim must
            // not count as an edit by the user, so the baseline is taken again; if the user did
            // edit meanwhile, the baseline stays and so does the mark.
            bar.processor.setRigMatchDb (found.trimDb);
            if (! bar.edited)
                bar.takeNewBaseline();
        }
        bar.host->toast ("MATCH: " + quoted (rigName) + " measured " + juce::String (found.loudness, 1) + " LUFS  ->  "
                         + (found.trimDb >= 0.0f ? "+" : "") + juce::String (found.trimDb, 1) + " dB");
    });
}

void RigBar::saveAs()
{
    const bool factoryRig = kind == 1 || kind == 3;
    // Proposes "My Rig" for an unsaved rig, "CHUGS (mine)" for the factory rig CHUGS and "Lead 2"
    // for the user rig "Lead". The proposal is not checked here; a taken name leads to the replace
    // question below.
    const auto proposed = kind == 0 ? juce::String ("My Rig") : factoryRig ? name + " (mine)" : name + " 2";
    juce::Component::SafePointer<RigBar> bar (this);
    host->dialog().open ("SAVE RIG AS", factoryRig ? "Factory rigs are read-only. Name your copy:" : "Name this rig:", proposed,
                         true, "SAVE", false, [bar] (const juce::String& chosen) {
                             if (bar == nullptr)
                                 return;
                             const auto n = chosen.trim();
                             // Only a free name is saved at once, with overwriting off. A taken
                             // one needs a second dialog, and only its confirmation saves with
                             // overwriting on.
                             if (! RigStore::exists (RigStore::rigsDir(), n, kRigExt))
                                 return bar->doSave (n, false);
                             bar->host->dialog().open ("REPLACE RIG?", "A rig called " + quoted (n) + " already exists. Replace it?", {},
                                                       false, "REPLACE", true, [bar, n] (const juce::String&) {
                                                           if (bar != nullptr)
                                                               bar->doSave (n, true);
                                                       });
                         });
}

void RigBar::renameRig (const juce::String& rigName)
{
    juce::Component::SafePointer<RigBar> bar (this);
    host->dialog().open ("RENAME RIG", "New name for " + quoted (rigName) + ":", rigName, true, "RENAME", false,
                         [bar, rigName] (const juce::String& chosen) {
                             if (bar == nullptr)
                                 return;
                             const auto n = chosen.trim();
                             // On an error nothing else happens, so the bar goes on showing the
                             // old name.
                             if (const auto error = RigStore::rename (RigStore::rigsDir(), rigName, n, kRigExt); error.isNotEmpty())
                                 return bar->host->toast (error);
                             // Counts as a write of the new name, so a measurement still pending
                             // for an earlier rig of that name does not overwrite the renamed
                             // file. One pending for the old name stops at its own test that the
                             // file exists.
                             bar->noteWrite (n);
                             if (bar->kind == 2 && bar->name == rigName)
                             {
                                 // Same sound under a new name: the baseline and the edited mark stay.
                                 bar->name = n;
                                 bar->storeInfo();
                                 bar->repaint();
                             }
                             bar->host->toast ("Renamed to " + quoted (n));
                         });
}

void RigBar::deleteRig (const juce::String& rigName)
{
    // Decides the wording of the question only. Another rig may be loaded while the dialog is
    // open, so the callback checks again before it changes the bar.
    const bool current = kind == 2 && name == rigName;
    juce::Component::SafePointer<RigBar> bar (this);
    host->dialog().open ("DELETE RIG?",
                         "Delete " + quoted (rigName) + "? It moves to the Trash."
                             + (current ? " The current sound stays loaded." : ""),
                         {}, false, "DELETE", true, [bar, rigName] (const juce::String&) {
                             if (bar == nullptr)
                                 return;
                             if (const auto error = RigStore::remove (RigStore::rigsDir(), rigName, kRigExt); error.isNotEmpty())
                                 return bar->host->toast (error);
                             bar->host->toast ("Deleted " + quoted (rigName));
                             if (bar->kind == 2 && bar->name == rigName)
                             {
                                 // The sound plays on, now as an unsaved rig.
                                 bar->kind = 0;
                                 bar->name = {};
                                 bar->edited = false;
                                 bar->storeInfo();
                                 bar->repaint();
                             }
                         });
}

void RigBar::importFile (const juce::File& file)
{
    auto xml = SafeParse::parseXmlFile (file);
    // A share file is told from a rig file by its root tag, not by its extension, and is handed to
    // the window, which deals with it from there.
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase ("VORN_SHARE"))
    {
        host->importShareRigFile (file);
        return;
    }
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("VORN_RIG"))
    {
        host->toast ("Not a VORN rig file: " + file.getFileName());
        return;
    }

    auto rig = juce::ValueTree::fromXml (*xml);
    auto rigName = rig.getProperty ("name").toString();
    // A rig without a name of its own takes the file's. If "Lead" exists already, the import
    // becomes "Lead (imported)", and the next one "Lead (imported) 2".
    if (rigName.isEmpty())
        rigName = file.getFileNameWithoutExtension();
    // A second import of the same rig is kept beside the first, never over a user rig.
    if (RigStore::exists (RigStore::rigsDir(), rigName, kRigExt))
        rigName = freeRigName (rigName + " (imported)");

    // The final name goes into the tree before it is stored, so the name inside the rig agrees
    // with the one it is filed under.
    rig.setProperty ("name", rigName, nullptr);
    const auto [count, error] = storeImported (rig, rigName);
    if (error.isNotEmpty())
    {
        host->toast (error);
        return;
    }
    // The import wrote a file of this name, so older measurements of the name must not write over
    // it.
    noteWrite (rigName);
    loadUser (rigName);
    // Comes after loadUser, whose own message it follows; a rig without unpacked files leaves it
    // at that first message.
    if (count >= 1)
        host->toast ("Imported rig " + quoted (rigName) + " with " + filesText (count));
}

// Imports a received rig and returns an empty string on success or the message to show on failure.
// It works on a copy, so the caller's tree keeps its name and creator.
juce::String RigBar::importShareTree (const juce::ValueTree& received, const juce::String& creator)
{
    auto rig = received.createCopy();
    if (! rig.hasType ("VORN_RIG"))
        return "That isn't an VORN preset.";

    auto base = rig.getProperty ("name").toString().trim();
    if (base.isEmpty())
        base = "Shared preset";
    // The creator is added only when the plain name is taken; without a creator, "Lead" becomes
    // "Lead (shared)". freeRigName then adds a number if that is taken as well.
    if (RigStore::exists (RigStore::rigsDir(), base, kRigExt))
        base << (creator.isNotEmpty() ? " (" + creator + ")" : juce::String (" (shared)"));
    const auto rigName = freeRigName (base);

    rig.setProperty ("name", rigName, nullptr);
    if (creator.isNotEmpty())
        rig.setProperty ("creator", creator, nullptr);
    const auto [count, error] = storeImported (rig, rigName);
    if (error.isNotEmpty())
        return error;
    noteWrite (rigName);
    loadUser (rigName);
    host->toast ("Imported " + quoted (rigName) + (creator.isNotEmpty() ? " by " + creator : juce::String())
                 + (count >= 1 ? " with " + filesText (count) : juce::String()));
    return {};
}

void RigBar::doImport()
{
    juce::Component::SafePointer<RigBar> bar (this);
    host->chooseOpen ("Import VORN rig", "*.vornrig", [bar] (const juce::File& file) {
        // An empty file is what the chooser reports when the user cancels.
        if (bar != nullptr && file != juce::File())
            bar->importFile (file);
    });
}

void RigBar::doExport()
{
    const auto suggested = RigStore::inFolder (RigStore::rigsDir(), RigStore::sanitize (kind != 0 ? name : "My Rig") + kRigExt);
    juce::Component::SafePointer<RigBar> bar (this);
    host->chooseSave ("Export VORN rig", suggested, [bar] (const juce::File& chosen) {
        if (bar == nullptr || chosen == juce::File())
            return;
        // Always a rig file. The chooser asked about replacing what was picked; a different file
        // of the forced name was never shown, so ask here.
        const auto target = chosen.withFileExtension (kRigExt);
        // Picking "lead.txt" gives the target "lead.vornrig". If that exists, the question below
        // is the only warning; if the picked name already had the extension, the two are equal and
        // the chooser has asked.
        if (target != chosen && target.exists())
            return bar->host->dialog().open ("REPLACE FILE?", "A file called " + quoted (target.getFileName()) + " already exists. Replace it?",
                                             {}, false, "REPLACE", true, [bar, chosen, target] (const juce::String&) {
                                                 if (bar != nullptr)
                                                     bar->writeExport (chosen, target);
                                             });
        bar->writeExport (chosen, target);
    });
}

void RigBar::writeExport (const juce::File& chosen, const juce::File& target)
{
    // An unsaved rig is exported under the name of the file the user picked.
    const auto rigName = kind != 0 ? name : chosen.getFileNameWithoutExtension();
    // The test answers true for files that lie inside the factory captures or IRs folder and false
    // for the rest. An empty folder path is ruled out first, so a missing factory folder matches
    // nothing.
    const auto exported = RigStore::embedFiles (processor.makeRigTree (rigName), [] (const juce::File& f) {
        for (auto contentKind : { Library::captures, Library::irs })
            if (const auto dir = ContentFolders::factoryDir (contentKind); dir != juce::File() && f.isAChildOf (dir))
                return true;
        return false;
    });
    // Without an EMBED child this asks an invalid tree, which has no children, so the count is 0.
    const int count = exported.getChildWithName ("EMBED").getNumChildren();

    // Written beside the target and moved over it only once complete: a failed write (a full disk)
    // leaves an earlier export whole.
    const auto xml = exported.createXml();
    const auto status = xml != nullptr ? SafeWrite::replaceWithText (target, xml->toString())
                                       : "Couldn't write " + target.getFullPathName();
    if (status.isNotEmpty())
    {
        host->toast (status);
        return;
    }
    host->toast ("Exported " + target.getFileName()
                 + (count >= 1 ? " (with " + filesText (count) + " inside: share it as one file)" : juce::String()));
}

std::pair<int, juce::String> RigBar::storeImported (const juce::ValueTree& rig, const juce::String& rigName)
{
    // Through the share import: of the rig's file references only the unpacked copies and the
    // factory files stay, so a received rig cannot name a private file of this machine that the
    // next export or share would carry away.
    juce::ValueTree document ("VORN_SHARE");
    document.appendChild (rig.createCopy(), nullptr);
    const auto [saved, status] = share::importRig (document, ShareFlows::shareDirs(), rigName, false);
    // An invalid tree means the import failed. The caller must get a non-empty message in that
    // case, since it takes an empty one for success, so a general one stands in when there is no
    // status.
    if (! saved.isValid())
        return { 0, status.isNotEmpty() ? status : juce::String ("Couldn't write " + rigName) };

    // Counts the files that came with the rig: absolute paths lying directly in this rig's import
    // folder. A file used in two places counts once, and factory files, being in another folder,
    // do not count.
    const auto folder = RigStore::inFolder (RigStore::importedFilesDir(), RigStore::sanitize (rigName));
    juce::StringArray unpacked;
    RigStore::forEachFiles (saved, [&] (juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto path = files.getProperty (files.getPropertyName (i)).toString();
            if (path.startsWithChar ('/') && juce::File (path).getParentDirectory() == folder)
                unpacked.addIfNotAlreadyThere (path);
        }
    });
    return { unpacked.size(), {} };
}

// Measures a rig's loudness in the background after a short delay and hands the result to onFound.
// The bar may be deleted during the delay or during the measurement, so it is tested after both,
// and onFound can rely on a live bar.
void RigBar::measureLater (const juce::ValueTree& rig, std::function<void (RigBar&, const RigMatch::Found&)> onFound)
{
    juce::Component::SafePointer<RigBar> bar (this);
    // The rig is copied now, so later changes to the caller's tree do not reach the measurement.
    juce::Timer::callAfterDelay (kMatchDelayMs, [bar, rig = rig.createCopy(), onFound] {
        if (bar == nullptr)
            return;
        RigMatch::measureInBackground (bar->processor, rig, bar->measureMatch, [bar, onFound] (const RigMatch::Found& found) {
            if (bar != nullptr)
                onFound (*bar, found);
        });
    });
}

int RigBar::noteWrite (const juce::String& rigName)
{
    // A name not seen before starts at 0, so its first write returns 1. The key is the sanitized
    // name, so two spellings that sanitize alike share one counter.
    return ++writesOf[RigStore::sanitize (rigName)];
}

//==============================================================================
int RigBar::hit (juce::Point<float> p) const
{
    const float w = (float) getWidth();
    struct Area
    {
        int code;
        float left, right, top, bottom;
        bool active;
    };
    // Must match the rectangles in paint. In a bar 600 wide, DELETE spans 318 to 376 and SAVE 376
    // to 422; the right edge is excluded, so x = 376 belongs to SAVE alone. An area that is not
    // active gives noArea, so it neither lights up nor reacts to a click.
    const Area areas[] = {
        { previousIcon, 8.0f, 34.0f, 3.0f, 21.0f, true },
        { nextIcon, 36.0f, 62.0f, 3.0f, 21.0f, true },
        { deleteArea, w - 282.0f, w - 224.0f, 3.0f, 21.0f, kind == 2 },
        { saveArea, w - 224.0f, w - 178.0f, 3.0f, 21.0f, saveActive() },
        { saveAsArea, w - 178.0f, w - 100.0f, 3.0f, 21.0f, true },
        { shareArea, w - 96.0f, w - 34.0f, 2.0f, 22.0f, true },
        { moreArea, w - 32.0f, w - 6.0f, 3.0f, 21.0f, true },
    };
    for (const auto& area : areas)
        if (area.active && p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom)
            return area.code;
    return noArea;
}

bool RigBar::inNameWell (juce::Point<float> p) const
{
    // The same rectangle that paint fills with the well image and the menus use as their target.
    // tooltipAt repeats it in whole pixels, so a change here has to be made in those places too.
    return p.x >= 8.0f && p.x < (float) getWidth() - 8.0f && p.y >= 25.0f && p.y < 55.0f;
}

void RigBar::drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> area, bool hovered, bool) const
{
    const float cx = area.getX() + 13.0f, cy = area.getY() + 9.0f;
    // The sign mirrors the chevron. With cx = 21, the previous arrow runs from 24.5 to its point
    // at 17.5, the next arrow the other way round.
    const float tip = icon == previousIcon ? -3.5f : 3.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - tip, cy - 7.0f);
    chevron.lineTo (cx + tip, cy);
    chevron.lineTo (cx - tip, cy + 7.0f);
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xa6));
    // The dark copy one pixel lower is a shadow and has to be drawn before the coloured stroke
    // that covers most of it.
    g.strokePath (chevron, stroke, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (hovered ? colours::amber : colours::text.withAlpha ((juce::uint8) 0xc7));
    g.strokePath (chevron, stroke);
}

void RigBar::paint (juce::Graphics& g)
{
    using juce::Rectangle;
    const float w = (float) getWidth();
    const auto centred = juce::Justification::centred;

    drawIcon (g, previousIcon, { 8.0f, 3.0f, 26.0f, 18.0f }, hover == previousIcon, false);
    drawIcon (g, nextIcon, { 36.0f, 3.0f, 26.0f, 18.0f }, hover == nextIcon, false);

    // The top row: a word the rig on show cannot use is drawn faint.
    g.setFont (VornLookAndFeel::uiFont (11.0f, true).withExtraKerningFactor (0.12f));
    const auto word = [&] (const char* text, Rectangle<float> area, bool active, int code)
    {
        g.setColour (! active ? colours::dim.withAlpha ((juce::uint8) 0x66)
                              : hover == code ? colours::amber : colours::text.withAlpha ((juce::uint8) 0xe0));
        g.drawText (text, area, centred, true);
    };
    word ("DELETE", { w - 282.0f, 3.0f, 58.0f, 18.0f }, kind == 2, deleteArea);
    word ("SAVE", { w - 224.0f, 3.0f, 46.0f, 18.0f }, saveActive(), saveArea);
    word ("SAVE AS...", { w - 178.0f, 3.0f, 78.0f, 18.0f }, true, saveAsArea);

    auto share = colours::amber;
    if (hover == shareArea)
    {
        // Moves a channel a fifth of the way towards white: 155 becomes 255 - 0.8 * 100 = 175, and
        // 255 stays 255.
        const auto lift = [] (juce::uint8 channel) { return (juce::uint8) juce::roundToInt (255.0f - 0.8f * (255.0f - (float) channel)); };
        share = juce::Colour (lift (share.getRed()), lift (share.getGreen()), lift (share.getBlue()));
    }
    g.setColour (share.withAlpha ((juce::uint8) (hover == shareArea ? 0x29 : 0x14)));
    g.fillRoundedRectangle ({ w - 96.0f, 2.0f, 62.0f, 20.0f }, 3.0f);
    g.setColour (share);
    g.drawRoundedRectangle ({ w - 95.5f, 2.5f, 61.0f, 19.0f }, 3.0f, 1.2f);
    juce::Path glyph;
    glyph.startNewSubPath (w - 90.0f, 11.0f);   // the tray, open at the top
    glyph.lineTo (w - 90.0f, 18.0f);
    glyph.lineTo (w - 81.0f, 18.0f);
    glyph.lineTo (w - 81.0f, 11.0f);
    glyph.startNewSubPath (w - 85.5f, 14.0f);   // the arrow out of it
    glyph.lineTo (w - 85.5f, 6.0f);
    glyph.startNewSubPath (w - 88.0f, 8.5f);
    glyph.lineTo (w - 85.5f, 6.0f);
    glyph.lineTo (w - 83.0f, 8.5f);
    g.strokePath (glyph, juce::PathStrokeType (1.2f));
    g.drawText ("SHARE", Rectangle<float> (w - 79.0f, 2.0f, 45.0f, 20.0f), centred, true);

    g.setColour (hover == moreArea ? colours::amber : colours::text.withAlpha ((juce::uint8) 0xd9));
    for (const float y : { 7.0f, 12.0f, 17.0f })
        g.fillEllipse (w - 19.0f - 1.6f, y - 1.6f, 3.2f, 3.2f);

    art::drawNine (g, art::img ("well"), { 8.0f, 25.0f, w - 16.0f, 30.0f }, 22, 7.0f);

    // The tag: the place in the setlist wins over the rig's kind.
    const float a = juce::jmax (w - 40.0f, 0.0f);
    // Shares out the width inside the well: the tag takes up to 56, then the arrow up to 16 of
    // what is left. A 600 wide bar has a = 560, t = 56 and m = 16. In a 90 wide bar a = 50 goes
    // entirely to the tag, and m is 0 rather than negative.
    const float t = juce::jmin (a, 56.0f);
    const float m = juce::jmin (a - t, 16.0f);
    const auto shownTag = tag();
    g.setFont (VornLookAndFeel::uiFont (9.0f, true).withExtraKerningFactor (0.1f));
    g.setColour (shownTag.lit ? colours::amber.withAlpha ((juce::uint8) 0xd9) : colours::dim);
    g.drawText (shownTag.text, Rectangle<float> (20.0f, 25.0f, t, 30.0f), juce::Justification::centredLeft, true);

    const float cx = 20.0f + a - m / 2.0f;
    juce::Path down;
    down.startNewSubPath (cx - 5.0f, 37.5f);
    down.lineTo (cx, 42.5f);
    down.lineTo (cx + 5.0f, 37.5f);
    g.setColour (colours::text.withAlpha ((juce::uint8) 0xcc));
    g.strokePath (down, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The name, centred in the bar and shrunk when long; the badge and the EDITED mark follow
    // its right end as drawn.
    editedDot = {};
    const auto nameFont = VornLookAndFeel::uiFont (15.0f, true).withExtraKerningFactor (0.04f);
    const auto shown = kind != 0 ? name.toUpperCase() : juce::String ("UNSAVED RIG");
    // Leaves 97 free on both sides, which is what centres the name in the bar: 97 + 406 + 97 for a
    // width of 600.
    const float n = juce::jmax (w - 194.0f, 0.0f);
    g.setFont (nameFont);
    g.setColour (kind != 0 ? colours::text : colours::dim);
    VornLookAndFeel::drawFitted (g, shown, { 97, 25, (int) n, 30 }, centred, 1);
    float width = nameFont.getStringWidthFloat (shown.trim());
    // Estimates how wide the fitted text came out, down to 0.6 of its natural width. With n = 406,
    // a name 505 wide is scaled by 404 / 505 = 0.8 to 404, so its right end e is 97 + 203 + 202 =
    // 502.
    if (width > n - 2.0f && width > 0.0f)
        width *= juce::jmax ((n - 2.0f) / width, 0.6f);
    const float e = 97.0f + n / 2.0f + width / 2.0f;

    // The badge and the edited dot use the same spot right of the name, so an edited rig shows the
    // dot and not the badge. The badge goes by name alone, whatever the kind of rig.
    if (kind != 0 && ! edited)
    {
        if (const auto defaultName = VornProcessor::defaultRigName(); defaultName.isNotEmpty() && defaultName == name)
        {
            const float b = e + 8.0f;
            g.setColour (colours::dim.withAlpha ((juce::uint8) 0xcc));
            g.drawRoundedRectangle ({ b + 0.5f, 33.5f, 49.0f, 13.0f }, 2.5f, 1.0f);
            g.setFont (VornLookAndFeel::uiFont (8.5f, true).withExtraKerningFactor (0.1f));
            g.drawText ("DEFAULT", Rectangle<float> (b, 33.0f, 50.0f, 14.0f), centred, true);
        }
    }

    if (edited)
    {
        editedDot = { e + 7.0f, 37.5f, 6.0f, 6.0f };
        g.setColour (colours::amber.withAlpha ((juce::uint8) 0x47));
        g.fillEllipse (editedDot.expanded (2.5f));
        g.setColour (colours::amber);
        g.fillEllipse (editedDot);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (e + 8.0f, 38.5f, 2.0f, 2.0f);

        const float r = a - t - m;
        // Reserves up to 60 at the right for the word, just before the down arrow. At a width of
        // 600, r is 488 and the area runs from 504 to 560. When a long name pushes the dot too
        // close to the word, the word is left out and the dot alone tells of the edit.
        const float room = juce::jmin (r, 60.0f);
        const Rectangle<float> area (r + t + 20.0f - room, 25.0f, juce::jmax (room - 4.0f, 0.0f), 30.0f);
        const auto font = VornLookAndFeel::uiFont (9.5f, true).withExtraKerningFactor (0.12f);
        // Right-aligned: the word starts its own width left of the area's right edge.
        if (area.getRight() - font.getStringWidthFloat ("EDITED") > editedDot.getRight() + 6.0f)
        {
            g.setFont (font);
            g.setColour (colours::amber.withAlpha ((juce::uint8) 0xeb));
            g.drawText ("EDITED", area, juce::Justification::centredRight, true);
        }
    }

    g.setFont (VornLookAndFeel::uiFont (9.0f, true).withExtraKerningFactor (0.25f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.drawText ("RIGS", Rectangle<float> (72.0f, 4.0f, 80.0f, 18.0f), juce::Justification::centredLeft, true);
    g.setColour (colours::topLabel);
    g.drawText ("RIGS", Rectangle<float> (72.0f, 3.0f, 80.0f, 18.0f), juce::Justification::centredLeft, true);
}

void RigBar::mouseMove (const juce::MouseEvent& e)
{
    const int code = hit (e.position);
    setMouseCursor (code != noArea || inNameWell (e.position) ? juce::MouseCursor::PointingHandCursor
                                                              : juce::MouseCursor::NormalCursor);
    // Repaints only when the mouse enters another area, not on each movement.
    if (code != hover)
    {
        hover = code;
        repaint();
    }
}

void RigBar::mouseExit (const juce::MouseEvent&)
{
    hover = noArea;
    repaint();
}

void RigBar::mouseUp (const juce::MouseEvent& e)
{
    // Acts on release, according to where the mouse is then. Clicks on inactive words arrive as
    // noArea and fall to the default case, which concerns the name well alone.
    switch (hit (e.position))
    {
        case saveArea:
            // SAVE writes straight over a user rig without asking; any other rig has no file of
            // its own to write to and goes through the name dialog.
            if (kind == 2)
                doSave (name, true);
            else
                saveAs();
            break;
        case saveAsArea:   showSaveAsMenu(); break;
        case deleteArea:   deleteRig (name); break;
        case moreArea:     showMoreMenu(); break;
        case previousIcon: step (-1); break;
        case nextIcon:     step (1); break;
        case shareArea:    host->shareRigFile(); break;
        default:
            // The browser comes first; the plain popup list is shown only when the window reports
            // that it did not open one.
            if (inNameWell (e.position) && ! host->openPresetMenu())
                showClassicList();
            break;
    }
}

RigBar::Tag RigBar::tag() const
{
    if (kind == 0)
        return {};
    const auto entries = setlist();
    // For the second of five setlist rigs the tag reads "SET 2/5". If the rig is not in the
    // setlist, the tag falls back to its kind; an unsaved rig has no tag at all.
    for (size_t j = 0; j < entries.size(); ++j)
        if (isCurrent (entries[j]))
            return { "SET " + juce::String ((int) j + 1) + "/" + juce::String ((int) entries.size()), true };
    return kind == 2 ? Tag { "USER", true } : Tag { kind == 1 ? "FACTORY" : "", false };
}

juce::String RigBar::tooltipAt (juce::Point<int> p) const
{
    if (hit (p.toFloat()) == moreArea)
        return "More: rename, import or export a rig file, show the rigs folder, share, load the default rig";
    // Away from the menu dots, a tooltip appears only over the name well and only while the rig is
    // edited.
    if (! edited || p.x < 8 || p.x > getWidth() - 9 || p.y < 25 || p.y > 54)
        return {};
    const auto quoted = "\"" + name + "\"";
    if (kind == 2)
        return "EDITED: changed since it was loaded or saved. SAVE keeps the changes; pick " + quoted
             + " again to go back to the saved rig";
    return "EDITED: changed since it was loaded. SAVE AS keeps your version; pick " + quoted
         + " again to go back to the original";
}

juce::String RigBar::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

//==============================================================================
void RigBar::present (const RigBarMenu& menu, juce::Rectangle<int> screenArea, std::function<void (int)> onResult)
{
    // When a handler is set it takes over completely, and no popup menu is built or shown.
    if (presentMenu)
    {
        presentMenu (menu, screenArea, std::move (onResult));
        return;
    }
    auto options = juce::PopupMenu::Options().withTargetComponent (this);
    // An empty area leaves the menu placed by the target component itself; a width or item height
    // that is not positive leaves the menu's default.
    if (! screenArea.isEmpty())
        options = options.withTargetScreenArea (screenArea);
    if (menu.minimumWidth > 0)
        options = options.withMinimumWidth (menu.minimumWidth);
    if (menu.standardItemHeight > 0)
        options = options.withStandardItemHeight (menu.standardItemHeight);
    menu.toPopupMenu().showMenuAsync (options, std::move (onResult));
}

void RigBar::showSaveAsMenu()
{
    juce::Component::SafePointer<RigBar> bar (this);
    present (RigBarMenu::saveAs (VornProcessor::defaultRigName().isNotEmpty()),
             localAreaToGlobal (juce::Rectangle<int> (juce::roundToInt ((float) getWidth() - 178.0f), 3, 78, 18)),
             [bar] (int id)
             {
                 if (bar != nullptr)
                     bar->saveAsChosen (id);
             });
}

void RigBar::showMoreMenu()
{
    juce::Component::SafePointer<RigBar> bar (this);
    present (RigBarMenu::more (kind == 2, VornProcessor::defaultRigName()), {},
             [bar] (int id)
             {
                 if (bar != nullptr)
                     bar->moreChosen (id);
             });
}

void RigBar::showManageMenu()
{
    juce::Component::SafePointer<RigBar> bar (this);
    // The menu ids are positions in this list. The callback keeps the same copy, so an id still
    // means the rig it was shown with when files come or go while the menu is open.
    const auto userRigs = RigStore::list (RigStore::rigsDir(), kRigExt);
    present (RigBarMenu::manage (userRigs), localAreaToGlobal (juce::Rectangle<int> (8, 25, getWidth() - 16, 30)),
             [bar, userRigs] (int id)
             {
                 if (bar != nullptr)
                     bar->manageChosen (id, userRigs);
             });
}

void RigBar::showClassicList()
{
    juce::Component::SafePointer<RigBar> bar (this);
    const auto userRigs = RigStore::list (RigStore::rigsDir(), kRigExt);
    present (RigBarMenu::rigList (userRigs, kind, name, factoryIndex, getWidth()),
             localAreaToGlobal (juce::Rectangle<int> (8, 25, getWidth() - 16, 30)),
             [bar, userRigs] (int id)
             {
                 if (bar != nullptr)
                     bar->rigListChosen (id, userRigs);
             });
}

void RigBar::saveAsChosen (int id)
{
    if (id == 1)
    {
        saveAs();
    }
    else if (id == 2)
    {
        saveAsDefault();
    }
    else if (id == 3)
    {
        // The file stays on disk; without the setting the processor starts on BLUES CRUNCH again.
        // A setting that was not kept is told by the window's write-failure toast instead.
        if (RigStore::setUiSetting ("defaultRig", juce::var()).isEmpty())
            host->toast ("VORN opens on BLUES CRUNCH again");
        repaint();
    }
}

void RigBar::saveAsDefault()
{
    const auto rigName = kind != 0 ? name : juce::String ("UNSAVED RIG");
    auto tree = processor.makeRigTree (rigName);
    // The file has the fixed name "DefaultRig", so a new default replaces the old one. The rig's
    // real name and kind travel inside it as properties.
    tree.setProperty ("defaultName", rigName, nullptr);
    tree.setProperty ("defaultKind", kind == 2 ? "user" : "factory", nullptr);
    const auto error = RigStore::save (RigStore::rootDir().getChildFile ("Default"), "DefaultRig", kRigExt, tree, true);
    // The file is written before the setting, so a failed save leaves the setting pointing at the
    // previous default.
    if (error.isNotEmpty())
        host->toast (error);
    // Announced only when the setting was kept; a refused one is told by the write-failure toast.
    else if (RigStore::setUiSetting ("defaultRig", rigName).isEmpty())
        host->toast ("VORN opens on \"" + rigName + "\" from now on");
    repaint();
}

void RigBar::moreChosen (int id)
{
    switch (id)
    {
        case 1:
            if (kind == 2)
                renameRig (name);
            else
                host->toast ("Only your own rigs can be renamed");
            break;
        case 2: doImport(); break;
        case 3: doExport(); break;
        case 4: revealRigsFolder(); break;
        case 5:
            if (processor.loadStartupDefault())
            {
                // The order matters: readInfo takes over the identity from the processor's state,
                // and takeNewBaseline writes the bar's identity back. The other way round, the
                // previous rig's name would be written over the state.
                readInfo();
                takeNewBaseline();
                host->toast ("RIG: " + VornProcessor::defaultRigName());
            }
            else
            {
                // Without a usable saved default, the factory start rig is loaded instead.
                loadFactory (startRigIndex());
            }
            break;
        case 6: host->openShare(); break;
        default: break;
    }
}

void RigBar::manageChosen (int id, const juce::StringArray& userRigs)
{
    // Takes the position back out of the id: 3002 renames the third rig of the list and 4002
    // deletes it. Each range has room for 1000 rigs, and an id outside both is ignored.
    if (id >= 3000 && id < 4000)
        renameRig (RigBarMenu::nameAt (userRigs, id - 3000));
    else if (id >= 4000 && id < 5000)
        deleteRig (RigBarMenu::nameAt (userRigs, id - 4000));
}

void RigBar::rigListChosen (int id, const juce::StringArray& userRigs)
{
    // User rigs start at 1000, factory rigs at 2000 with their table index, so 2007 loads factory
    // rig 7. The rename and delete ids are passed on unchanged to manageChosen, and 0, a dismissed
    // menu, matches nothing.
    if (id >= 1000 && id < 2000)
        loadUser (RigBarMenu::nameAt (userRigs, id - 1000));
    else if (id >= 2000 && id < 3000)
        loadFactory (id - 2000);
    else if (id >= 3000 && id < 5000)
        manageChosen (id, userRigs);
    else if (id == 5000)
        saveAs();
    else if (id == 5001)
        revealRigsFolder();
}

void RigBar::revealRigsFolder()
{
    const auto folder = RigStore::rigsDir();
    // The folder may not exist before the first save, so it is created before it is shown; for an
    // existing folder this does nothing.
    folder.createDirectory();
    platform::revealInFolder (folder);
}

} // namespace vorn::ui
