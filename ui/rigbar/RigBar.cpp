#include "RigBar.h"

#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigMigrations.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/FactoryRigMatch.h"
#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "store/Share.h"
#include "ui/editor/ShareFlows.h"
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
        host->toast ("Couldn't read rig \"" + rigName + "\"");
        return;
    }
    const auto message = processor.loadUserRigTree (tree);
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
    juce::String name = rig.getProperty ("name").toString().trim();
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    if (RigStore::exists (RigStore::rigsDir(), name, ".vornrig"))
        name << " (imported)";

    RigStore::extractEmbedded (rig, RigStore::importedFilesDir().getChildFile (RigStore::sanitize (name)));
    if (const auto error = RigStore::save (RigStore::rigsDir(), name, ".vornrig", rig, false); error.isNotEmpty())
    {
        host->toast (error);
        return;
    }

    const auto problem = processor.applyRigTree (rig);
    adopt (2, name, -1, {});
    host->toast (problem.isNotEmpty() ? problem : "Imported \"" + name + "\"");
}

juce::String RigBar::importShareTree (const juce::ValueTree& rig, const juce::String& creator)
{
    auto base = rig.getProperty ("name").toString().trim();
    if (base.isEmpty())
        base = "Shared Rig";
    auto name = base;
    for (int n = 2; RigStore::exists (RigStore::rigsDir(), name, ".vornrig") && n < 1000; ++n)
        name = base + " (" + juce::String (n) + ")";

    // The store's import keeps only the file references the share itself brought, so the rig
    // goes to it inside a share again.
    juce::ValueTree share ("VORN_SHARE");
    share.appendChild (rig.createCopy(), nullptr);
    const auto [saved, status] = share::importRig (share, ShareFlows::shareDirs(), name, false);
    if (! saved.isValid())
        return status.isNotEmpty() ? status : juce::String ("That VORN preset is empty.");

    const auto problem = processor.applyRigTree (saved);
    adopt (2, name, -1, {});
    host->toast (problem.isNotEmpty() ? problem
                                     : "Imported \"" + name + "\"" + (creator.isNotEmpty() ? " by " + creator : juce::String()));
    return {};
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
