#include "RigBar.h"

#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigMigrations.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/FactoryRigMatch.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/Share.h"
#include "ui/editor/ShareFlows.h"
#include "ui/library/Library.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"

#include <cstdlib>

namespace vorn::ui
{
namespace
{
constexpr const char* kRigExt = ".vornrig";

/** The factory rig called exactly `rigName` (case-sensitive, no retired names followed); -1 when
    the table has none. */
int factoryIndexNamed (const juce::String& rigName)
{
    const auto& rigs = rigPresets();
    for (size_t i = 0; i < rigs.size(); ++i)
        if (rigName == juce::String (juce::CharPointer_UTF8 (rigs[i].name)))
            return (int) i;
    return -1;
}

juce::String factoryName (int index)
{
    return juce::String (juce::CharPointer_UTF8 (rigPresets()[(size_t) index].name));
}

/** Wraps a position around a list of n: the remainder of truncating division, made positive. */
int wrapped (int position, int n)
{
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
    for (int n = 2; RigStore::exists (RigStore::rigsDir(), candidate, kRigExt); ++n)
        candidate = base + " " + juce::String (n);
    return candidate;
}
} // namespace

RigBar::RigBar (VornProcessor& processorToShow, Host& windowHost) : processor (processorToShow), host (&windowHost)
{
    baseline = processor.stateFingerprint();
    readInfo();
    settleTicks = baseline == kEditedSentinel ? 0 : 3;
    startTimer (kTickMs);
}

RigBar::~RigBar() = default;

//==============================================================================
void RigBar::readInfo()
{
    kind = 0;
    name = {};
    factoryIndex = -1;
    edited = false;
    snapshot = {};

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
                baseline = kEditedSentinel;
                edited = kind != 0;
            }
        }

        if (kind == 0)
            state.setProperty ("rigName", juce::String(), nullptr);
    }
}

void RigBar::storeInfo()
{
    auto state = processor.apvts.state;
    state.setProperty ("rigName", kind != 0 ? name : juce::String(), nullptr);
    state.setProperty ("rigKind", kind == 2 ? "user" : "factory", nullptr);
    state.setProperty ("rigArtist", juce::String(), nullptr);
    state.setProperty ("rigArtistUrl", juce::String(), nullptr);
    state.setProperty ("rigEdited", edited, nullptr);
}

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

    const auto current = processor.stateFingerprint();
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

    const bool candidate = kind != 0 && current != baseline;
    if (candidate != edited)
    {
        edited = candidate;
        storeInfo();
        repaint();
    }
}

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
    if (! id.isValid() || ! id.hasType ("RIG_ID"))
        return;
    kind = juce::jlimit (0, 3, (int) id.getProperty ("kind", 0));
    name = id.getProperty ("name").toString();
    // By name, not by the stored number: the table may have moved on since the snapshot.
    factoryIndex = kind == 1 ? rigIndexByName (name) : -1;
    artistIndex = (int) id.getProperty ("artistIndex", -1);
    edited = kind != 0 && (bool) id.getProperty ("dirty", false);
    const auto rig = id.getChildWithName ("VORN_RIG");
    snapshot = rig.isValid() ? rig.createCopy() : juce::ValueTree();
    baseline = edited ? id.getProperty ("baseline").toString() : processor.stateFingerprint();
    settleTicks = edited ? 0 : 3;
    storeInfo();
    repaint();
}

//==============================================================================
bool RigBar::isCurrent (const NavEntry& entry) const
{
    if (entry.kind == 2)
        return kind == 2 && entry.name == name;
    if (entry.kind == 1)
        return kind == 1 && entry.index == factoryIndex;
    return false;
}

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
        if ((int) entries.size() >= kSetlistLimit)
            break;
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
        if (lines.size() >= kSetlistLimit)
            break;
        lines.add (juce::String (entry.kind) + "|" + entry.name);
    }
    RigStore::setUiSetting ("setlist", lines.joinIntoString ("\n"));
    repaint();
}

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
    const int sign = dir < 0 ? -1 : 1;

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
    const bool bassMode = bassOn != nullptr && bassOn->load() > 0.5f;
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
        if (entries[(size_t) i].kind == 1 && isBassRig (entries[(size_t) i].index) == bassMode)
        {
            if (first < 0)
                first = i;
            last = i;
        }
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
        listed = listed || isCurrent (entry);
        juce::PopupMenu sub;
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
    const auto entries = setlist();
    const auto well = localAreaToGlobal (juce::Rectangle<int> (8, 25, getWidth() - 16, 30));
    juce::Component::SafePointer<RigBar> bar (this);
    setlistEditorMenu (entries).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (well),
                                               [bar, entries] (int id)
                                               {
                                                   if (bar != nullptr && bar->setlistEditorChosen (id, entries) && bar != nullptr)
                                                       bar->showSetlistEditor();
                                               });
}

//==============================================================================
void RigBar::adopt (int newKind, const juce::String& newName, int newFactoryIndex, const juce::ValueTree& newSnapshot)
{
    kind = newKind;
    name = newName;
    factoryIndex = newKind == 1 ? newFactoryIndex : -1;
    artistIndex = -1;
    snapshot = newSnapshot;
    takeNewBaseline();
}

void RigBar::takeNewBaseline()
{
    baseline = processor.stateFingerprint();
    edited = false;
    settleTicks = 2;
    storeInfo();
    repaint();
}

void RigBar::loadUser (const juce::String& rigName)
{
    const auto tree = RigStore::load (RigStore::rigsDir(), rigName, kRigExt);
    if (! tree.isValid())
    {
        host->toast ("Couldn't read rig " + quoted (rigName));
        return;
    }
    const auto message = processor.loadUserRigTree (tree);

    // A match measured with the older DI may be too loud: measure again, but only ever lower it,
    // and only while this rig still plays.
    const auto storedDb = (double) tree.getProperty ("matchDb", 0.0);
    if ((int) tree.getProperty ("matchV", 1) <= 1 && storedDb > 0.0)
        measureLater (tree, [rigName, storedDb] (RigBar& bar, const RigMatch::Found& found) {
            if (bar.kind != 2 || bar.name != rigName)
                return;
            if (found.trimDb < (float) storedDb)
                bar.processor.setRigMatchDb (found.trimDb);
        });

    adopt (2, rigName, -1, {});
    host->toast (message.isNotEmpty() ? message : "RIG: " + rigName);
}

void RigBar::loadFactory (int index)
{
    if (index < 0 || index >= (int) rigPresets().size())
        return;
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
    if (const auto error = RigStore::save (RigStore::rigsDir(), rigName, kRigExt, tree, overwrite); error.isNotEmpty())
    {
        host->toast (error);
        return;
    }
    const int write = noteWrite (rigName);
    adopt (2, rigName, -1, tree.createCopy());
    host->toast ("Saved rig " + quoted (rigName) + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  matching loudness...")));

    measureLater (tree, [rigName, write, tree] (RigBar& bar, const RigMatch::Found& found) {
        auto measured = tree.createCopy();
        measured.setProperty ("matchDb", (double) found.trimDb, nullptr);
        measured.setProperty ("matchV", 2, nullptr);
        // Not back into a file deleted or renamed meanwhile, nor over a newer save of the name.
        if (RigStore::exists (RigStore::rigsDir(), rigName, kRigExt) && bar.writesOf[RigStore::sanitize (rigName)] == write)
            RigStore::save (RigStore::rigsDir(), rigName, kRigExt, measured, true);

        if (bar.kind == 2 && bar.name == rigName)
        {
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
    const auto proposed = kind == 0 ? juce::String ("My Rig") : factoryRig ? name + " (mine)" : name + " 2";
    juce::Component::SafePointer<RigBar> bar (this);
    host->dialog().open ("SAVE RIG AS", factoryRig ? "Factory rigs are read-only. Name your copy:" : "Name this rig:", proposed,
                         true, "SAVE", false, [bar] (const juce::String& chosen) {
                             if (bar == nullptr)
                                 return;
                             const auto n = chosen.trim();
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
                             if (const auto error = RigStore::rename (RigStore::rigsDir(), rigName, n, kRigExt); error.isNotEmpty())
                                 return bar->host->toast (error);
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
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase ("VORN_SHARE"))
    {
        host->importShareRigFile (file);
        return;
    }
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("VORN_RIG"))
    {
        host->toast ("Not an VORN rig file: " + file.getFileName());
        return;
    }

    auto rig = juce::ValueTree::fromXml (*xml);
    auto rigName = rig.getProperty ("name").toString();
    if (rigName.isEmpty())
        rigName = file.getFileNameWithoutExtension();
    // A second import of the same rig is kept beside the first, never over a user rig.
    if (RigStore::exists (RigStore::rigsDir(), rigName, kRigExt))
        rigName = freeRigName (rigName + " (imported)");

    rig.setProperty ("name", rigName, nullptr);
    const auto [count, error] = storeImported (rig, rigName);
    if (error.isNotEmpty())
    {
        host->toast (error);
        return;
    }
    noteWrite (rigName);
    loadUser (rigName);
    if (count >= 1)
        host->toast ("Imported rig " + quoted (rigName) + " with " + filesText (count));
}

juce::String RigBar::importShareTree (const juce::ValueTree& received, const juce::String& creator)
{
    auto rig = received.createCopy();
    if (! rig.hasType ("VORN_RIG"))
        return "That isn't an VORN preset.";

    auto base = rig.getProperty ("name").toString().trim();
    if (base.isEmpty())
        base = "Shared preset";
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
    const auto rigName = kind != 0 ? name : chosen.getFileNameWithoutExtension();
    const auto exported = RigStore::embedFiles (processor.makeRigTree (rigName), [] (const juce::File& f) {
        for (auto contentKind : { Library::captures, Library::irs })
            if (const auto dir = Library::factoryDir (contentKind); dir != juce::File() && f.isAChildOf (dir))
                return true;
        return false;
    });
    const int count = exported.getChildWithName ("EMBED").getNumChildren();

    // Written beside the target and moved over it only once complete: a failed write (a full disk)
    // leaves an earlier export whole.
    bool written = false;
    if (auto xml = exported.createXml())
    {
        juce::TemporaryFile temp (target);
        written = xml->writeTo (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
    }
    if (! written)
    {
        host->toast ("Couldn't write " + target.getFullPathName());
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
    if (! saved.isValid())
        return { 0, status.isNotEmpty() ? status : juce::String ("Couldn't write " + rigName) };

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

void RigBar::measureLater (const juce::ValueTree& rig, std::function<void (RigBar&, const RigMatch::Found&)> onFound)
{
    juce::Component::SafePointer<RigBar> bar (this);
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
    return ++writesOf[RigStore::sanitize (rigName)];
}

void RigBar::paint (juce::Graphics& g)
{
    g.setColour (colours::text);
    g.setFont (VornLookAndFeel::uiFont (14.0f, true));
    g.drawText (kind != 0 && name.isNotEmpty() ? name : juce::String ("NO RIG"), getLocalBounds().reduced (12, 0),
                juce::Justification::centred, true);
}

juce::String RigBar::getTooltip()
{
    return {};
}

} // namespace vorn::ui
